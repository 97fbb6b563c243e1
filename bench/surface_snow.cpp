// The snow terrain's rebuild, as the frame runs it on the main thread when
// the town's layout changes: the maps, the mesh, and both together, for a
// town with every building finished at share 0.8. No goal is set; it runs
// only when a site is marked out, turned or finished.
#include <benchmark/benchmark.h>

#include "world/surface_mesh.h"
#include "world/surface_snow.h"

namespace {

town::Town builtTown() {
  town::Town town;
  const int plots[town::kBuildingCount][2] = {{2, 0}, {-3, 1}, {-2, -1}, {1, 1}, {-3, -3}, {2, -3}, {-1, 2}};
  for (int b = 0; b < town::kBuildingCount; ++b) {
    town::Site s;
    s.building = static_cast<std::uint8_t>(b);
    s.plotX = plots[b][0];
    s.plotZ = plots[b][1];
    s.turns = static_cast<std::uint8_t>(b & 3);
    s.finished = true;
    town.sites.push_back(s);
  }
  return town;
}

void BM_BuildSurfaceMaps(benchmark::State& state) {
  const town::Town town = builtTown();
  for (auto _ : state) {
    game::SurfaceMaps maps = game::buildSurface(town, 0.8f);
    benchmark::DoNotOptimize(maps.snowHeight.data());
  }
}
BENCHMARK(BM_BuildSurfaceMaps)->Unit(benchmark::kMillisecond);

void BM_BuildSurfaceMesh(benchmark::State& state) {
  const game::SurfaceMaps maps = game::buildSurface(builtTown(), 0.8f);
  std::size_t vertices = 0;
  for (auto _ : state) {
    const std::vector<render::StaticVertex> mesh = game::buildSurfaceMesh(maps.snowHeight);
    vertices = mesh.size();
    benchmark::DoNotOptimize(mesh.data());
  }
  state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_BuildSurfaceMesh)->Unit(benchmark::kMillisecond);

// The whole rebuild the frame pays for (without the upload).
void BM_TerrainRebuild(benchmark::State& state) {
  const town::Town town = builtTown();
  for (auto _ : state) {
    const game::SurfaceMaps maps = game::buildSurface(town, 0.8f);
    const std::vector<render::StaticVertex> mesh = game::buildSurfaceMesh(maps.snowHeight);
    benchmark::DoNotOptimize(mesh.data());
  }
}
BENCHMARK(BM_TerrainRebuild)->Unit(benchmark::kMillisecond);

}  // namespace
