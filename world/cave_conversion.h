#pragma once
// The cell conversion: the distance field becomes the fill and material
// bytes of every cell, with seeded wall noise within 3.5 m of carved space.
// It runs once per generation on the game's worker pool; each cell depends only on
// its own field entries and the seed, so the grid is the same for any count.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/worker_pool.h"
#include "world/cave_field.h"
#include "world/cell_grid.h"

namespace game {

// The rock of a depth: foundation to -8 m, rock to -72 m, deep rock to
// -80 m, fungal rock to -152 m, bedrock below.
Material materialForDepth(std::int32_t metres);
Material materialForCellY(std::int32_t cellY);

// The cell value (fill * 256 + material) of grid index i.
std::uint16_t cellFromField(const CaveField& field, std::uint64_t seed, std::size_t i);

// Converts cells [begin, end) into `cells`.
void convertRange(const CaveField& field, std::uint64_t seed, std::uint16_t* cells,
                  std::size_t begin, std::size_t end);

// Cells per job of the pool's conversion.
inline constexpr std::size_t kConversionJobCells = 4096;

// Converts every cell of the grid (see convertField below).
void convertField(const CaveField& field, std::uint64_t seed, CellGrid& grid, WorkerPool& pool,
                  const std::function<void()>& alongside = {});

// Converts all N cells into `cells` in jobs of kConversionJobCells pulled by
// the pool's threads and the caller; returns when all are done. `alongside`,
// when given, runs once as the first job of the same batch: a serial chore
// that then costs one thread's share of the conversion instead of following
// it.
void convertField(const CaveField& field, std::uint64_t seed, std::uint16_t* cells,
                  std::size_t n, WorkerPool& pool, const std::function<void()>& alongside = {});

}  // namespace game
