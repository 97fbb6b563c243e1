#include "world/world_state.h"

namespace game {

WorldState::WorldState() : explored(kBlockCount, 0) {}

}  // namespace game
