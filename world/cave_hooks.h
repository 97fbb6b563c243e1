#pragma once
// What the save reader asks of the cave once a world is read, beyond its
// generation: the lift shaft cleared when the lift reaches the second layer.
#include "world/cell_grid.h"

namespace game {

// Empties the lift's column between the first room and the deep room
// through setCell; true when any cell changed. Still to be filled in by cave
// generation: until then it changes nothing.
bool clearShaft(CellGrid& grid);

}  // namespace game
