/*
 * Folds a grid's cells, in index order, into one 64-bit number and turns such a number into
 * fixed-width text.
 */
#include "world/world_hash.h"

#include <cstdio>

namespace game {

std::uint64_t cellsHash(const CellGrid& grid) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  const std::size_t n = grid.cells.size();
  std::size_t i = 0;
  // Four cells a word, taken as little-endian values whatever the machine.
  for (; i + 4 <= n; i += 4) {
    std::uint64_t word = 0;
    for (std::size_t k = 0; k < 4; ++k) word |= static_cast<std::uint64_t>(grid.cells[i + k]) << (16 * k);
    h = (h ^ word) * 0x100000001b3ull;
  }
  // The last one to three cells go in singly, each as a word of its own.
  for (; i < n; ++i) h = (h ^ grid.cells[i]) * 0x100000001b3ull;
  return h;
}

std::string hashText(std::uint64_t hash) {
  // Two characters of prefix, sixteen digits and the closing null.
  char text[19];
  std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(hash));
  return text;
}

}  // namespace game
