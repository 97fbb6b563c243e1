#pragma once
// What the save reader asks of the cave once a world is read, beyond its
// generation: the lift shaft cleared when the lift reaches the second layer.
#include "world/cell_grid.h"

namespace game {

// Empties the lift's column between the first room and the deep room
// (cells x and z -4..3, y -176..-29): every solid cell becomes air through
// setCell, so it is recorded and its chunks remeshed. True when any cell
// was cleared.
bool clearShaft(CellGrid& grid);

}  // namespace game
