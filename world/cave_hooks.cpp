#include "world/cave_hooks.h"

namespace game {

bool clearShaft(CellGrid& grid) {
  // The column x and z in [-2, 2) m, y in [-88, -14) m: from below the first
  // room's floor down to the deep room.
  bool changed = false;
  for (int y = -176; y <= -29; ++y)
    for (int z = -4; z <= 3; ++z)
      for (int x = -4; x <= 3; ++x) {
        const glm::ivec3 c(x, y, z);
        if (!grid.isSolid(c)) continue;
        grid.setCell(c, 0);
        changed = true;
      }
  return changed;
}

}  // namespace game
