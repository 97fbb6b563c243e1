// The cave-surface extraction of one 32^3 chunk on one core, as the chunk
// mesher asks for it (drawable vertices) and as collision does (triangles),
// over every chunk of a generated cave with a few dug cells, and the column
// probe that walking and settling use. Goal: under 0.5 ms per chunk.
#include <benchmark/benchmark.h>

#include <memory>

#include "world/cave_generation.h"
#include "world/cave_surface.h"

namespace {

const game::CellGrid& cave() {
  static std::unique_ptr<game::CellGrid> grid = [] {
    auto g = std::make_unique<game::CellGrid>();
    game::generateCave(*g, 0x0a11ce5eedull);
    for (int i = 0; i < 200; ++i) g->cells[game::CellGrid::cellIndex({(i * 37) % 100 - 50, -20 - i % 150, (i * 53) % 100 - 50})] = 0;
    return g;
  }();
  return *grid;
}

glm::ivec3 chunkLow(std::size_t key) {
  const int cx = static_cast<int>(key % 8), cz = static_cast<int>((key / 8) % 8), cy = static_cast<int>(key / 64);
  return {32 * (cx - 4), 32 * (cy - 10), 32 * (cz - 4)};
}

// range(0): 0 mesh vertices, 1 collision triangles. range(1): 0 every
// chunk, 1 only chunks that hold surface.
void BM_BuildTrianglesPerChunk(benchmark::State& state) {
  const game::CellGrid& g = cave();
  std::vector<std::size_t> keys;
  for (std::size_t key = 0; key < game::kChunkCount; ++key) {
    std::vector<game::SurfaceTriangle> probe;
    g.buildTriangles(chunkLow(key), chunkLow(key) + glm::ivec3(32), nullptr, &probe);
    if (state.range(1) == 0 || !probe.empty()) keys.push_back(key);
  }
  std::size_t next = 0, triangles = 0;
  std::vector<render::StaticVertex> mesh;
  std::vector<game::SurfaceTriangle> tris;
  for (auto _ : state) {
    const glm::ivec3 lo = chunkLow(keys[next++ % keys.size()]);
    mesh.clear();
    tris.clear();
    if (state.range(0) == 0)
      g.buildTriangles(lo, lo + glm::ivec3(32), &mesh, nullptr);
    else
      g.buildTriangles(lo, lo + glm::ivec3(32), nullptr, &tris);
    triangles += mesh.size() / 3 + tris.size();
    benchmark::DoNotOptimize(mesh.data());
    benchmark::DoNotOptimize(tris.data());
  }
  state.counters["chunks"] = static_cast<double>(keys.size());
  state.counters["triangles/chunk"] = static_cast<double>(triangles) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BuildTrianglesPerChunk)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"triangles", "surfaceOnly"})
    ->Unit(benchmark::kMicrosecond);

void BM_GroundBelow(benchmark::State& state) {
  const game::CellGrid& g = cave();
  float x = -40.0f;
  for (auto _ : state) {
    x = x > 40.0f ? -40.0f : x + 0.37f;
    benchmark::DoNotOptimize(g.groundBelow({x, -14.0f, 1.3f}, 2.0f));
  }
}
BENCHMARK(BM_GroundBelow)->Unit(benchmark::kMicrosecond);

}  // namespace
