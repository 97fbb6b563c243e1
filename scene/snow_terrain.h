#pragma once
// The snow terrain's mesh slot and the town layout it was built for. It
// outlives a world: the next world's town, laid out the same, keeps the
// terrain already there, and a new layout replaces the mesh in its slot.
// A new layout is built on the worker pool while the frame goes on (at a
// world's start, beside its first mesh) and handed to the renderer when the
// frame draws it.
#include <cstdint>
#include <future>
#include <vector>

#include "render/mesh_index.h"
#include "render/snow_cover.h"

namespace render {

// A terrain built for the layout of `layoutKey`: the ground map's texels
// and the snow's mesh made ready for its slot.
struct SnowTerrainBuild {
  std::uint64_t layoutKey = 0;
  float snowShare = 0.0f;
  std::vector<std::uint8_t> groundMap;
  PreparedMesh mesh;
  SnowCover cover;  // where the mesh covers the ground
  double buildMs = 0.0;  // the maps and the mesh, on the pool
};

struct SnowTerrain {
  int slot = -1;
  std::uint64_t layoutKey = 0;
  int builds = 0;  // how often the terrain was built this run
  std::future<SnowTerrainBuild> pending;  // a build on its way, if valid
  std::uint64_t pendingKey = 0;
};

}  // namespace render
