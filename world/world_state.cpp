/*
 * Builds worlds with no block explored, over a fresh or reused grid.
 */
#include "world/world_state.h"

#include <utility>

namespace game {

WorldState::WorldState() : explored(kBlockCount, 0) {}

WorldState::WorldState(CellGrid&& reused) : grid(std::move(reused)), explored(kBlockCount, 0) {}

}  // namespace game
