#pragma once
// The mine's frames, track and carts were placed on the planned passage
// floors; once every cell is final they are set onto the real walking
// surface, and those that no longer fit are dropped: a frame whose feet
// float or whose roof is too low, track over a gap, a cart in mid-air.
#include "world/cell_grid.h"

namespace game {

class WorkerPool;

// Rewrites the grid's three feature lists in place, each keeping its order.
// The surface queries only read the grid, so the features are settled on the
// pool's threads; the result does not depend on how many there are.
void settleFeatures(CellGrid& grid, WorkerPool& pool);
void settleFeatures(CellGrid& grid);

}  // namespace game
