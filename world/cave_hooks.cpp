#include "world/cave_hooks.h"

#include <algorithm>

namespace game {

// Until cave generation is built, a world's cave is solid rock: the saved
// differences still apply on top of it and load the same way every time.
void rebuildCave(CellGrid& grid, std::uint64_t seed) {
  (void)seed;
  std::fill(grid.cells.begin(), grid.cells.end(), makeCell(Material::Rock, 255));
  grid.featureLists = FeatureLists{};
  grid.gradeOre();
  grid.commitGeneration();
}

// Does nothing until cave generation takes it over.
bool clearShaft(CellGrid& grid) {
  (void)grid;
  return false;
}

}  // namespace game
