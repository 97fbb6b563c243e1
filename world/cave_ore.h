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

// Seams in their order: where two reach the same rock, the first one's ore
// stays (the second finds no rock). With a pool, the rows of the grid are
// carved by its threads, each running every seam over its row in order; each
// cell depends only on itself and the seams, so the cells are the same.
void carveIronSeams(CellGrid& grid, const std::vector<IronSeam>& seams, WorkerPool* pool = nullptr);
void carveCoalSeams(CellGrid& grid, const std::vector<CoalSeam>& seams, WorkerPool* pool = nullptr);
// One seam.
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
