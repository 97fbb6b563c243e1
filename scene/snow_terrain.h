#pragma once
// The snow terrain's mesh slot and the town layout it was built for. It
// outlives a world: the next world's town, laid out the same, keeps the
// terrain already there, and a new layout replaces the mesh in its slot.
#include <cstdint>

namespace render {

struct SnowTerrain {
  int slot = -1;
  std::uint64_t layoutKey = 0;
  int builds = 0;  // how often the terrain was built this run
};

}  // namespace render
