#pragma once
// A short fingerprint of a world's cells, logged by the host when its world
// is ready and by a client when the host's world arrives, so two logs show
// at a glance whether the peers hold the same cave.
#include <cstdint>
#include <string>

#include "world/cell_grid.h"

namespace game {

// 64-bit FNV-1a over the live cells, eight bytes at a time, little-endian.
std::uint64_t cellsHash(const CellGrid& grid);

// "0x" and sixteen lower-case hex digits.
std::string hashText(std::uint64_t hash);

}  // namespace game
