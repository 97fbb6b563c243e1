#pragma once
// The cell conversion: the distance field becomes the fill and material
// bytes of every cell, with seeded wall noise within 3.5 m of carved space.
// It runs once per generation on up to 16 threads; each cell depends only on
// its own field entries and the seed, so the grid is the same for any count.
#include <cstddef>
#include <cstdint>

#include "world/cave_field.h"
#include "world/cell_grid.h"

namespace game {

// The rock of a depth: foundation to -8 m, rock to -72 m, deep rock to
// -80 m, fungal rock to -152 m, bedrock below.
Material materialForDepth(std::int32_t metres);
Material materialForCellY(std::int32_t cellY);

// The cell value (fill * 256 + material) of grid index i.
std::uint16_t cellFromField(const CaveField& field, std::uint64_t seed, std::size_t i);

// Converts indices floor(j * N / T) up to floor((j + 1) * N / T).
void densityWorker(const CaveField& field, std::uint64_t seed, std::uint16_t* cells, unsigned j,
                   std::size_t n, unsigned t);

// max(1, min(hardware threads, 16)).
unsigned conversionThreadCount();

// Converts every cell of the grid (see convertField below).
void convertField(const CaveField& field, std::uint64_t seed, CellGrid& grid, unsigned threads);

// Converts all N cells into `cells` on `threads` threads (0: the hardware's
// count as above), started in order and joined in order before it returns.
// A thread that cannot be started has its share done on the calling thread.
void convertField(const CaveField& field, std::uint64_t seed, std::uint16_t* cells,
                  std::size_t n, unsigned threads);

}  // namespace game
