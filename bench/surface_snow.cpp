// The snow terrain's rebuild, as the frame runs it on the main thread when
// the town's layout changes: the maps, the mesh, and both together, for a
// town with every building finished at share 0.8. No goal is set; it runs
// only when a site is marked out, turned or finished.
#include <benchmark/benchmark.h>

#include <glm/gtc/matrix_transform.hpp>

#include "render/mesh_index.h"
#include "render/snow_cover.h"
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

// The map of where the snow covers the ground, made from the snow's mesh
// as prepared for its slot, on the pool beside the rebuild.
void BM_SnowCover(benchmark::State& state) {
  const game::SurfaceMaps maps = game::buildSurface(builtTown(), 0.8f);
  render::PreparedMesh prepared;
  render::prepareMesh(game::buildSurfaceMesh(maps.snowHeight), prepared);
  for (auto _ : state) {
    const render::SnowCover cover = render::buildSnowCover(prepared.mesh);
    benchmark::DoNotOptimize(cover.side);
  }
}
BENCHMARK(BM_SnowCover)->Unit(benchmark::kMillisecond);

// A frame's test of the ground against it, as the frame makes it on the
// main thread: every 4 m patch of the 128 m of ground from the town's eye.
void BM_GroundUnderSnow(benchmark::State& state) {
  const game::SurfaceMaps maps = game::buildSurface(builtTown(), 0.8f);
  render::PreparedMesh prepared;
  render::prepareMesh(game::buildSurfaceMesh(maps.snowHeight), prepared);
  const render::SnowCover cover = render::buildSnowCover(prepared.mesh);
  const glm::mat4 proj = glm::perspectiveRH_ZO(glm::radians(70.0f), 16.0f / 9.0f, 0.04f, 900.0f);
  const glm::vec3 eye(-3.0f, 1.55f, 7.5f);
  int hidden = 0;
  for (auto _ : state) {
    hidden = 0;
    for (float z = -64.0f; z < 64.0f; z += 4.0f)
      for (float x = -64.0f; x < 64.0f; x += 4.0f)
        hidden += render::groundUnderSnow(cover, {x, 0.0f, z}, {x + 4.0f, 0.0f, z + 4.0f}, eye, proj) ? 1 : 0;
    benchmark::DoNotOptimize(hidden);
  }
  state.counters["patches"] = 32 * 32;
  state.counters["hidden"] = hidden;
}
BENCHMARK(BM_GroundUnderSnow)->Unit(benchmark::kMicrosecond);

}  // namespace
