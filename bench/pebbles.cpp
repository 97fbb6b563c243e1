// One frame (one fixed step) of 20 awake ore piles of 160 pebbles each on a
// flat cave floor, with the contact grid and with the reference that tests
// every pebble against every other.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "player/pebbles.h"

namespace {

struct Scene {
  std::unique_ptr<game::CellGrid> grid = std::make_unique<game::CellGrid>();
  std::vector<game::Pile> start;
  Scene() {
    const std::uint16_t rock = game::makeCell(game::Material::Rock, 255);
    std::fill(grid->cells.begin(), grid->cells.end(), rock);
    for (int y = -20; y < -10; ++y)
      for (int z = -16; z < 16; ++z)
        for (int x = -16; x < 16; ++x) grid->cells[game::CellGrid::cellIndex({x, y, z})] = 0;
    grid->generated = grid->cells;
    for (int i = 0; i < 20; ++i) {
      game::Pile p;
      p.id = static_cast<std::uint32_t>(i + 1);
      p.position = glm::vec3(-6.0f + 3.0f * static_cast<float>(i % 5), -9.9f, -4.5f + 3.0f * static_cast<float>(i / 5));
      p.contents[1] = 100;
      p.contents[2] = 60;
      game::spawnPebbles(p);
      p.pebbles.resize(0);
      game::syncPebbles(p, *grid);  // 160 lying round the pile, all awake
      p.stepTime = 0.0f;
      start.push_back(p);
    }
    // A few frames in, so the pebbles are tumbling against each other.
    game::PebbleWorld w;
    for (int f = 0; f < 10; ++f) game::stepPebblePiles(start, *grid, 1.0f / 60.0f, w);
    for (auto& p : start)
      for (auto& q : p.pebbles) q.asleep = 0, q.restTime = 0.0f;
  }
};

Scene& scene() {
  static Scene s;
  return s;
}

void run(benchmark::State& state, bool everyPebble) {
  Scene& s = scene();
  game::PebbleWorld w;
  w.everyPebble = everyPebble;
  std::vector<game::Pile> piles;
  int steps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    piles = s.start;
    state.ResumeTiming();
    const game::PebbleStats stats = game::stepPebblePiles(piles, *s.grid, 1.0f / 60.0f, w);
    steps = stats.steps;
    benchmark::DoNotOptimize(piles.data());
  }
  state.counters["pebble_steps"] = steps;
}

void BM_TwentyAwakePilesContactGrid(benchmark::State& state) { run(state, false); }
void BM_TwentyAwakePilesEveryPebble(benchmark::State& state) { run(state, true); }

}  // namespace

BENCHMARK(BM_TwentyAwakePilesContactGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwentyAwakePilesEveryPebble)->Unit(benchmark::kMillisecond);
