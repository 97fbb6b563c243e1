// One frame's scene gathering in the cave: seed 7's cave meshed, the player
// at the coal face the --goto-ore option finds, lamp lit, with another
// player beside them, a chat line and an announcement on screen, every
// chunk box culled and the rock in sight laid out on the screen. The App
// has no window or device, so the renderer draws nothing and the frame is
// the gathering alone (the HUD's texts are made, their glyphs are not).
// Goals: under 0.5 ms of CPU a frame at the coal face and under 1 ms in the
// town with its buildings, trees and hay, and no heap allocation once the
// frame lists have grown ("allocs", per frame). Argument 0 gathers as for a
// graphics card; 1 as for a device that draws on the CPU, which also lays
// the seen rock out on the screen to leave out what it hides.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "app/app.h"
#include "bench/allocation_counter.h"
#include "core/tuning.h"
#include "core/worker_pool.h"
#include "player/digging.h"
#include "world/cave_generation.h"

namespace {

constexpr std::uint64_t kSeed = 7;

tuning::Table& table() {
  static tuning::Table t;
  return t;
}

// A solo world on seed 7's cave, its chunk meshes made and filed as the
// mesh synchronisation files them (slot numbers stand in for GPU slots).
std::unique_ptr<App> caveApp() {
  auto app = std::make_unique<App>();
  app->tuning = &table();
  app->game = std::make_unique<game::Game>(table());
  app->game->log = [](const std::string&) {};
  app->game->isHost = true;
  game::Game::WorldLoad load;
  game::generateCave(load.world.grid, kSeed);
  load.world.seed = kSeed;
  app->game->applyWorldLoad("HOST", std::move(load));
  app->mode = 2;

  game::CellGrid& grid = app->game->world.grid;
  std::vector<glm::ivec3> chunks;
  for (int key = 0; key < game::kChunkCount; ++key) chunks.push_back({key % 8, key / 64, (key / 8) % 8});
  std::vector<render::ChunkResult> results;
  render::meshChunks(grid, chunks, kSeed, {}, results, game::gamePool());
  render::ChunkMeshes& cm = app->played->meshes.chunkMeshes();
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    const int key = render::chunkKey(chunks[i]);
    // The lines of sight and the rock that hides what lies behind it, as
    // the synchronisation files them for every chunk.
    cm.passages[static_cast<std::size_t>(key)] = results[i].passages;
    app->played->meshes.fileRock(key, results[i].rock);
    if (results[i].vertices.empty()) continue;
    cm.slots[key] = static_cast<int>(i);
    render::ChunkBox box;
    if (render::vertexBounds(results[i].vertices, box)) cm.boxes[key] = box;
    if (!results[i].colliders.empty()) cm.colliders[key] = results[i].colliders;
  }
  cm.meshesReady = true;
  grid.takeChangedCells();
  grid.takeDirtyChunks();

  game::OreFace face;
  if (game::findOreFace(grid, 4, glm::vec3(0.0f), face)) {
    app->played->view.placeAt(face.standAt);
    float yaw = app->played->view.yaw(), pitch = app->played->view.pitch();
    game::faceToward(app->eyePosition(), (glm::vec3(face.ore) + 0.5f) * 0.5f, yaw, pitch);
    app->played->view.setLook(yaw, pitch);
  }
  app->time = 100.0f;
  // The renderer has no device to load the pickaxe's material into: mark it
  // loaded, as a real frame has it after the first.
  app->models.toolMaterialTier = std::clamp(app->game->world.town.pickaxeTier, 0, 3);
  app->game->world.town.lampTier = 1;
  game::Player& self = app->game->players[0];
  self.lampOn = 1;
  self.lampFuel = app->game->lampFuelSeconds();
  game::Player& other = app->game->players[1];
  other.inUse = 1;
  other.colour = 4;
  other.shownPosition = app->played->view.position() + glm::vec3(1.5f, 0.0f, 0.5f);
  other.lampOn = 1;
  other.lampFuel = app->game->lampFuelSeconds();
  // A chat line and an announcement on screen.
  app->game->chat.push_back({1, "ANA", "coal here, bring the crate", app->game->clock});
  app->game->messages.push_back({"The lift is at the first level", app->game->clock});
  return app;
}

// Warms the frame's lists up to their size, then gathers a frame each
// iteration, counting the heap allocations and the gather time per frame.
void gatherFrames(benchmark::State& state, App& app) {
  for (int i = 0; i < 16; ++i) app.renderFrame();
  const long long before = bench::allocations.load();
  double gatherMs = 0.0;
  for (auto _ : state) {
    app.time += 1.0f / 60.0f;
    app.renderFrame();
    gatherMs += app.played->frame.gatherMs();
  }
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(bench::allocations.load() - before),
                                                benchmark::Counter::kAvgIterations);
  state.counters["gather_ms"] = benchmark::Counter(gatherMs, benchmark::Counter::kAvgIterations);
}

void BM_GatherCaveFrame(benchmark::State& state) {
  static std::unique_ptr<App> app = caveApp();
  if (app->game->localSlot < 0) {
    state.SkipWithError("the solo world seated no local player");
    return;
  }
  app->played->frame.rockMapAlways = state.range(0) != 0;
  gatherFrames(state, *app);
  state.counters["chunks_drawn"] = app->played->frame.visibleChunks();
  state.counters["chunks_with_geometry"] = static_cast<double>(app->played->meshes.chunkMeshes().slots.size());
}
BENCHMARK(BM_GatherCaveFrame)->ArgName("cpu_device")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The same world's town with the developer layout: seven buildings (two of
// them still sites), the stock's hay in the Corral's trough, a door open,
// trees and hay all round, and the other player marking out a plot in view.
std::unique_ptr<App> townApp() {
  std::unique_ptr<App> app = caveApp();
  app->game->debugSetUpTown();
  app->game->doors.assign(app->game->world.town.sites.size(), 0);
  app->game->doors[0] = 1;
  // The first door stands open: a second is past its whole swing.
  app->played->shows.doorsStep(1.0f, app->game->world.town.sites.size(), [](int site) { return site == 0; });
  app->played->view.placeAt({8.0f, 0.05f, 12.0f});
  app->played->view.setLook(0.6f, -0.15f);
  game::Player& other = app->game->players[1];
  other.shownPosition = {2.0f, 0.05f, 6.0f};
  other.targetKind = 0;
  other.targetA = 2;
  other.targetB = 1;
  other.targetMode = 1;
  return app;
}

void BM_GatherTownFrame(benchmark::State& state) {
  static std::unique_ptr<App> app = townApp();
  app->played->frame.rockMapAlways = state.range(0) != 0;
  gatherFrames(state, *app);
  state.counters["lit_vertices"] = static_cast<double>(app->played->frame.lit().size() + app->played->frame.litHeldCount());
}
BENCHMARK(BM_GatherTownFrame)->ArgName("cpu_device")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
