#pragma once
// What the save reader asks of cave generation after it has read a world:
// the cave rebuilt from its seed, and the lift shaft cleared once the lift
// reaches the second layer. Cave generation fills these in.
#include <cstdint>

#include "world/cell_grid.h"

namespace game {

// Rebuilds the generated cave of a seed into the grid: every cell, the
// generated copy, the ore grades and the mine's features, with no changed
// cells and every chunk dirty.
void rebuildCave(CellGrid& grid, std::uint64_t seed);

// Empties the lift's column between the first room and the deep room
// through setCell; true when any cell changed.
bool clearShaft(CellGrid& grid);

}  // namespace game
