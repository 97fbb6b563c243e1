// The seeded draws sit under every generation stage and effect: keep them cheap.
#include <benchmark/benchmark.h>

#include "core/random.h"

static void BM_RandomRange(benchmark::State& state) {
  std::uint64_t s = 1;
  float sum = 0;
  for (auto _ : state) {
    sum += game::randomRange(s, -1.0f, 1.0f);
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RandomRange);

static void BM_NextU32(benchmark::State& state) {
  std::uint64_t s = 1;
  std::uint32_t x = 0;
  for (auto _ : state) {
    x ^= game::nextU32(s);
  }
  benchmark::DoNotOptimize(x);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NextU32);
