#include "world/cave_hooks.h"

namespace game {

bool clearShaft(CellGrid& grid) {
  (void)grid;
  return false;
}

}  // namespace game
