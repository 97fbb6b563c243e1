// The whole cave of one seed, on one thread and on all of them, and each
// stage on its own so that the report says where the time goes. Goal: the
// whole generation in under 1.5 s on 16 threads.
#include <benchmark/benchmark.h>

#include <chrono>

#include "world/cave_conversion.h"
#include "world/cave_generation.h"

namespace {

constexpr std::uint64_t kSeed = 0x0a11ce5eedull;

void reportCells(benchmark::State& state) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * game::kCellCount);
  state.counters["cells/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * game::kCellCount, benchmark::Counter::kIsRate);
}

void BM_GenerateCave(benchmark::State& state) {
  const unsigned threads = state.range(0) == 0 ? game::defaultThreadCount()
                                               : static_cast<unsigned>(state.range(0));
  game::CellGrid grid;
  for (auto _ : state) {
    game::CaveSummary summary = game::generateCave(grid, kSeed, threads);
    benchmark::DoNotOptimize(summary);
  }
  state.counters["threads"] = threads;
  reportCells(state);
}
// 0: every hardware thread, at most 16.
BENCHMARK(BM_GenerateCave)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The stages one by one on a single generation's state. The field's
// allocation and first fill are part of "field".
void BM_Stages(benchmark::State& state) {
  game::CellGrid grid;
  using Clock = std::chrono::steady_clock;
  double field = 0, upper = 0, deep = 0, convert = 0, finish = 0;
  auto seconds = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
  };
  for (auto _ : state) {
    game::CaveSummary summary;
    const auto t0 = Clock::now();
    game::CaveWork work(kSeed);
    const auto t1 = Clock::now();
    game::carveNaturalUpperCaves(work, grid, summary);
    game::layOutMine(work, grid, summary);
    const auto t2 = Clock::now();
    game::carveDeepCaves(work);
    const auto t3 = Clock::now();
    game::convertCells(work, grid);
    const auto t4 = Clock::now();
    game::finishCells(work, grid);
    const auto t5 = Clock::now();
    field += seconds(t0, t1);
    upper += seconds(t1, t2);
    deep += seconds(t2, t3);
    convert += seconds(t3, t4);
    finish += seconds(t4, t5);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["field_ms"] = field / n * 1e3;
  state.counters["upper_caves_ms"] = upper / n * 1e3;
  state.counters["deep_caves_ms"] = deep / n * 1e3;
  state.counters["conversion_ms"] = convert / n * 1e3;
  state.counters["ore_grade_commit_ms"] = finish / n * 1e3;
  reportCells(state);
}
BENCHMARK(BM_Stages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
