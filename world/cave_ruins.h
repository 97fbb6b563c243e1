#pragma once
// What is written straight into the cells after the conversion: the mine's
// rubble mounds, the deep hall's floor disc and pillars of ancient stone,
// short ruin walls on the deep level and the ancient glass grown around them.
// Ancient stone cannot be dug, so the ruins outlast every expedition.
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "world/cave_mine.h"
#include "world/cell_grid.h"

namespace game {

// Each of the block's eight cells inside the grid becomes fill * 256 +
// material (0 for air). Block (bx, by, bz) holds cells (2 bx + i, ...).
void setBlock(CellGrid& grid, const glm::ivec3& block, std::uint8_t material, std::uint8_t fill);
// Turns the block's fungal rock into ancient glass, one draw per such cell:
// likelier under a wall's base course (dy < 0) than beside it.
void glassInBlock(CellGrid& grid, const glm::ivec3& block, std::uint64_t& state, std::int32_t dy);

// Cones of rubble of the depth's rock; they fill only open cells.
void placeRubbleMounds(CellGrid& grid, const std::vector<Mound>& mounds, std::uint64_t worldSeed);
// A disc of ancient stone, radius 12.5 m, one block under the deep hall's floor.
void buildDeepHallFloor(CellGrid& grid);
// Eight pillars, 7 m tall, on a 10.5 m circle round the hall's centre.
void buildDeepHallPillars(CellGrid& grid);
// Six short walls on the deep level (main stream); returns where each stands.
std::vector<glm::ivec3> buildRuinWalls(CellGrid& grid, std::uint64_t& mainState,
                                       const std::vector<glm::vec3>& deepPoints);
// Ancient glass in the fungal rock round each wall (ruin stream).
void growRuinGlass(CellGrid& grid, std::uint64_t& ruinState, const std::vector<glm::ivec3>& walls);

}  // namespace game
