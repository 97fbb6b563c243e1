// Writing and reading a world save with 0, 10,000 and 1,000,000 changed
// cells. The host saves at every expedition's end and when it quits, and a
// joining player parses the same bytes, so both must stay quick; the aim
// is a worked world (10,000 changed cells) written in under 2 ms and 100 KB,
// and an untouched one in under 0.5 ms: the writer visits only the cells the
// grid marked as written, never the whole 40 MiB of cells.
//
// The host's saves during play (an expedition's end, the guardian beaten)
// are written behind the game: BM_SaveBehind is what the game thread pays
// for one (making the bytes and queuing them), BM_WriteSaveImage the
// background write's wall time (the load-back check, the temporary file,
// its fsync, the rename and the folder's fsync), and BM_WriteSave the
// whole save done at once, as leaving and quitting still do it and as
// every save did before.
//
// Reading uses the cached cave key, so it measures the save itself (the
// lists, restoring the generated cells and applying the differences), not
// cave generation.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

#include "core/random.h"
#include "core/worker_pool.h"
#include "world/save_writer.h"
#include "world/world_save.h"

namespace {

// One world per changed-cell count, built on first use (each is ~100 MiB).
game::WorldState& worldWith(std::int64_t changed) {
  static game::WorldState* worlds[3] = {};
  const int slot = changed == 0 ? 0 : (changed <= 10000 ? 1 : 2);
  if (!worlds[slot]) {
    auto* w = new game::WorldState();
    w->seed = 77;
    w->name = "Benchmark";
    for (std::uint32_t i = 0; i < game::kCellCount; ++i)
      w->grid.cells[i] = game::makeCell(game::Material::Rock, 255);
    w->grid.commitGeneration();
    std::uint64_t rng = 12345;
    std::int64_t done = 0;
    while (done < changed) {
      const std::uint32_t i = game::nextU32(rng) % game::kCellCount;
      if (w->grid.cells[i] == 0) continue;
      w->grid.cells[i] = 0;
      w->grid.markChanged(i);
      ++done;
    }
    for (int k = 0; k < 40; ++k) w->ropes.push_back({w->takeId(), {0, -10, 0}, 5});
    for (int k = 0; k < 20; ++k) w->rememberedPlayers.push_back({"player", {0, 0, 0}, 0, 100, 100, {}});
    w->town.notes = {"Ana marked out a Forge", "Bo gave 4 coal to the Forge"};
    worlds[slot] = w;
  }
  return *worlds[slot];
}

std::string benchPath() {
  return (std::filesystem::temp_directory_path() / ("orvane_bench_save_" + std::to_string(::getpid()) + ".sav"))
      .string();
}

void BM_WriteSave(benchmark::State& state) {
  game::WorldState& world = worldWith(state.range(0));
  const std::string path = benchPath();
  std::string error;
  for (auto _ : state) {
    if (!game::writeSave(path, world, &error)) state.SkipWithError(error.c_str());
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
  std::filesystem::remove(path);
}
BENCHMARK(BM_WriteSave)->Arg(0)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_SaveBehind(benchmark::State& state) {
  game::WorldState& world = worldWith(state.range(0));
  const std::string path = benchPath();
  game::SaveWriter writer;
  for (auto _ : state) {
    // The writer takes the newest image while one is on its way to the
    // disk, as a host saving faster than the disk would.
    writer.write(path, game::makeSaveImage(world), false);
  }
  writer.finish();
  for (const game::SaveWriter::Result& r : writer.takeResults())
    if (!r.ok) state.SkipWithError(r.error.c_str());
  std::filesystem::remove(path);
}
BENCHMARK(BM_SaveBehind)->Arg(0)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_WriteSaveImage(benchmark::State& state) {
  const game::SaveImage image = game::makeSaveImage(worldWith(state.range(0)));
  const std::string path = benchPath();
  std::string error;
  for (auto _ : state) {
    if (!game::writeSaveImage(path, image, &error)) state.SkipWithError(error.c_str());
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_WriteSaveImage)->Arg(0)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SerializeWorld(benchmark::State& state) {
  game::WorldState& world = worldWith(state.range(0));
  std::size_t bytes = 0;
  for (auto _ : state) {
    net::Writer w;
    game::serializeWorld(w, world);
    bytes = w.size();
    benchmark::DoNotOptimize(w.bytes.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SerializeWorld)->Arg(0)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ReadSave(benchmark::State& state) {
  game::WorldState& world = worldWith(state.range(0));
  net::Writer w;
  game::serializeWorld(w, world);
  static game::WorldState* target = nullptr;
  if (!target) {
    target = new game::WorldState();
    target->grid.cells = world.grid.generated;
    target->grid.commitGeneration();
  }
  std::string error;
  for (auto _ : state) {
    net::Reader r(w.bytes);
    std::uint64_t key = game::caveKey(world.seed);
    if (!game::parseSave(r, *target, &error, &key)) state.SkipWithError(error.c_str());
  }
  state.counters["bytes"] = static_cast<double>(w.size());
}
BENCHMARK(BM_ReadSave)->Arg(0)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
