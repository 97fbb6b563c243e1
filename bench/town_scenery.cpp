// One frame of the town's scenery: the gate, the board, the seven buildings
// of the developer layout (two still sites, one half given), all trees and
// hay with a few felled and cut, the heart and two marking outlines, drawn
// into lists that have grown to their size. Goals: a small share of a
// frame's CPU, and no heap allocation once warm ("allocs", per frame).
#include <benchmark/benchmark.h>

#include "bench/allocation_counter.h"
#include "bench/developer_town.h"
#include "scene/town_scenery.h"

namespace {

void BM_TownScenery(benchmark::State& state) {
  const town::Town town = bench::developerTown();
  const std::vector<std::int32_t> treesCut = {-1, 3, -1, 4}, hayCut = {4, -1, 4};
  const std::vector<float> doors = {1.2f, 0.0f};
  render::TownSceneryInput in;
  in.eye = {0.0f, 1.6f, 6.0f};
  in.town = &town;
  in.treesCut = &treesCut;
  in.hayCut = &hayCut;
  in.expedition = 5;
  in.doorAngles = &doors;
  in.costTotals.fill(40);
  in.outlines[0] = {2, 2, 1, render::ownOutlineColour(true)};
  in.outlines[1] = {-3, 2, 0, render::otherOutlineColour({0.9f, 0.4f, 0.1f}, false)};
  in.outlineCount = 2;
  render::VertexList lit, glow;
  std::vector<render::Light> lights;
  for (int i = 0; i < 4; ++i) {
    lit.clear();
    glow.clear();
    lights.clear();
    render::drawTownScenery(in, lit, glow, lights);
  }
  const long long before = bench::allocations.load();
  for (auto _ : state) {
    in.time += 1.0f / 60.0f;
    lit.clear();
    glow.clear();
    lights.clear();
    render::drawTownScenery(in, lit, glow, lights);
    benchmark::DoNotOptimize(lit.data());
  }
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(bench::allocations.load() - before),
                                                benchmark::Counter::kAvgIterations);
  state.counters["vertices"] = static_cast<double>(lit.size() + glow.size());
}
BENCHMARK(BM_TownScenery)->Unit(benchmark::kMicrosecond);

}  // namespace
