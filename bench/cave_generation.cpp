// The whole cave of one seed, every stage included, on one thread and on
// all of them, and each stage on its own so that the report says where the
// time goes. Goal: the new world's cave under 150 ms on all threads.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "core/worker_pool.h"
#include "world/cave_generation.h"

namespace {

constexpr std::uint64_t kSeed = 0x0a11ce5eedull;

void reportCells(benchmark::State& state) {
  state.counters["cells/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * game::kCellCount, benchmark::Counter::kIsRate);
}

void BM_GenerateCave(benchmark::State& state) {
  game::WorkerPool pool(static_cast<unsigned>(state.range(0)));
  game::CellGrid grid;
  for (auto _ : state) {
    game::CaveSummary summary = game::generateCave(grid, kSeed, pool);
    benchmark::DoNotOptimize(summary);
  }
  state.counters["threads"] = pool.concurrency();
  reportCells(state);
}
// 0: the game's default, every hardware thread up to 16.
BENCHMARK(BM_GenerateCave)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// As a world start runs it: a new world's grid, made outside the timed call,
// so the copies and grades the generation fills start as fresh memory.
void BM_GenerateNewWorld(benchmark::State& state) {
  game::WorkerPool pool(static_cast<unsigned>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    auto grid = std::make_unique<game::CellGrid>();
    state.ResumeTiming();
    game::CaveSummary summary = game::generateCave(*grid, kSeed, pool);
    benchmark::DoNotOptimize(summary);
    state.PauseTiming();
    grid.reset();
    state.ResumeTiming();
  }
  state.counters["threads"] = pool.concurrency();
  reportCells(state);
}
BENCHMARK(BM_GenerateNewWorld)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The stages one by one on a single generation's state, on `range(0)`
// threads. The field's allocation is "field"; its fill and every shape of
// stages 1 to 3 are drawn on the pool just before the conversion, so the
// carving stages only record their shapes.
void BM_Stages(benchmark::State& state) {
  game::WorkerPool pool(static_cast<unsigned>(state.range(0)));
  game::CellGrid grid;
  using Clock = std::chrono::steady_clock;
  std::map<std::string, double> total;
  auto seconds = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
  };
  for (auto _ : state) {
    game::CaveSummary summary;
    std::vector<std::pair<const char*, double>> steps;
    const auto t0 = Clock::now();
    game::CaveWork work(kSeed, pool);
    work.stepTimes = &steps;
    const auto t1 = Clock::now();
    game::carveNaturalUpperCaves(work, grid, summary);
    const auto t2 = Clock::now();
    game::layOutMine(work, grid, summary);
    const auto t3 = Clock::now();
    game::carveDeepCaves(work);
    const auto t4 = Clock::now();
    work.field->drawDeferred(pool);
    const auto t4b = Clock::now();
    game::convertCells(work, grid);
    const auto t5 = Clock::now();
    game::finishCells(work, grid);
    total["01_field_ms"] += seconds(t0, t1);
    total["02_upper_caves_ms"] += seconds(t1, t2);
    total["03_mine_ms"] += seconds(t2, t3);
    total["04_deep_caves_ms"] += seconds(t3, t4);
    total["05_field_fill_and_shapes_ms"] += seconds(t4, t4b);
    total["06_conversion_ms"] += seconds(t4b, t5);
    int i = 7;
    for (const auto& [name, s] : steps) {
      char key[64];
      std::snprintf(key, sizeof key, "%02d_%s_ms", i++, name);
      total[key] += s;
    }
  }
  const double n = static_cast<double>(state.iterations());
  for (const auto& [name, s] : total) state.counters[name] = s / n * 1e3;
  state.counters["threads"] = pool.concurrency();
}
BENCHMARK(BM_Stages)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
