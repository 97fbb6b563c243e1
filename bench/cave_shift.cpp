// The cave shift at an expedition's end on the host's main thread, at its
// worst: a cave with no tunnel spot and no ore, where every search runs
// until the shared try budget is spent. Goal: a few milliseconds.
#include <benchmark/benchmark.h>

#include <memory>

#include "world/cave_conversion.h"
#include "world/cave_shift.h"

namespace {

void BM_ShiftWithNoRoom(benchmark::State& state) {
  auto world = std::make_unique<game::WorldState>();
  for (std::uint32_t i = 0; i < game::kCellCount; ++i)
    world->grid.cells[i] = game::makeCell(game::materialForCellY(game::CellGrid::cellOfIndex(i).y), 255);
  // A few hundred supports make the protection test as slow as a busy cave's.
  for (std::uint32_t k = 0; k < 300; ++k)
    world->supports.push_back({k, {static_cast<float>(k % 20) * 5.0f - 50.0f, -30.0f, static_cast<float>(k / 20) * 5.0f - 40.0f}});
  std::uint32_t tries = 0;
  for (auto _ : state) {
    ++world->expedition;
    const game::CaveShift shift = game::shiftCave(*world, [](const std::string&) {});
    tries = shift.tries;
    benchmark::DoNotOptimize(shift.texts.data());
  }
  state.counters["tries"] = tries;
}
BENCHMARK(BM_ShiftWithNoRoom)->Unit(benchmark::kMillisecond);

}  // namespace
