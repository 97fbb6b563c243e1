#pragma once
// Ore: tilted iron seams, flat-lying coal seams, the rusty rock halo around
// iron and short veins in the deep level's fungal rock.
//
// Ore only rewrites the material byte of cells that are already rock (fungal
// rock for the veins); the fill byte is never touched, so ore never changes
// the shape of the cave.
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "world/cave_seams.h"
#include "world/cell_grid.h"

namespace game {

class WorkerPool;

// With a pool, a seam's cells are carved by its threads (each cell depends
// only on itself and the seam, so the cells are the same).
void carveIronSeam(CellGrid& grid, const IronSeam& seam, WorkerPool* pool = nullptr);
void carveCoalSeam(CellGrid& grid, const CoalSeam& seam, WorkerPool* pool = nullptr);
void addRustyRock(CellGrid& grid, std::uint64_t seed, WorkerPool* pool = nullptr);
void growVeins(CellGrid& grid, std::uint64_t& state, const std::vector<glm::vec3>& points,
               std::uint8_t material, std::uint8_t fromMaterial, std::int32_t count,
               std::int32_t minLength, std::int32_t maxLength);

// The 1 m block (2 x 2 x 2 cells) holding a position.
glm::ivec3 blockOfPosition(const glm::vec3& p);
void replaceInBlock(CellGrid& grid, const glm::ivec3& block, std::uint8_t fromMaterial,
                    std::uint8_t toMaterial);

}  // namespace game
