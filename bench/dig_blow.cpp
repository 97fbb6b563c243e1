// One blow on the host at a coal face of seed 7's cave (the --goto-ore coal
// face): the spread, the wear, the events and the ore drops of a knife blow
// (range 0: wears the cells) and of a pickaxe blow (range 1: digs them out);
// then the blow together with the re-mesh of every chunk it dirtied, on one
// core, up to the new vertices. Goal: under 5 ms on one core.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "core/tuning.h"
#include "core/worker_pool.h"
#include "game/game.h"
#include "scene/chunk_meshes.h"
#include "world/cave_generation.h"

namespace {

constexpr std::uint64_t kSeed = 7;

struct Face {
  std::unique_ptr<tuning::Table> table = std::make_unique<tuning::Table>();
  std::unique_ptr<game::Game> game;
  glm::ivec3 cell{0};
  glm::vec3 hit{0.0f}, eye{0.0f};
  std::vector<std::uint16_t> saved;  // the cells round the face, to put back

  Face() {
    game = std::make_unique<game::Game>(*table);
    game->isHost = true;
    game::Game::WorldLoad load;
    game::generateCave(load.world.grid, kSeed);
    load.world.seed = kSeed;
    game->applyWorldLoad("BENCH", std::move(load));
    game::OreFace face;
    game::findOreFace(game->world.grid, 4, glm::vec3(0.0f), face);
    cell = face.ore;
    eye = face.standAt + glm::vec3(0.0f, 1.55f, 0.0f);
    hit = (glm::vec3(cell) + 0.5f) * 0.5f;
    game->world.grid.takeChangedCells();
    game->world.grid.takeDirtyChunks();
    for (const glm::ivec3& c : box()) saved.push_back(game->world.grid.cellAt(c));
  }
  std::vector<glm::ivec3> box() const {
    std::vector<glm::ivec3> out;
    for (int dy = -4; dy <= 4; ++dy)
      for (int dz = -4; dz <= 4; ++dz)
        for (int dx = -4; dx <= 4; ++dx) out.push_back(cell + glm::ivec3(dx, dy, dz));
    return out;
  }
  void restore() {
    std::size_t i = 0;
    for (const glm::ivec3& c : box()) game->world.grid.setCell(c, saved[i++]);
    game->world.grid.takeChangedCells();
    game->world.grid.takeDirtyChunks();
    game->digWear.clear();
    game->cellWear.clear();
    game->hitMarks.clear();
    game->world.piles.clear();
  }
};

Face& face() {
  static Face f;
  return f;
}

void BM_HostBlow(benchmark::State& state) {
  Face& f = face();
  f.game->world.town.pickaxeTier = static_cast<int>(state.range(0));
  std::size_t removed = 0;
  for (auto _ : state) {
    f.game->dig(0, f.cell, f.hit, f.eye);
    state.PauseTiming();
    removed = f.game->world.grid.changedCells.size();
    f.restore();
    state.ResumeTiming();
  }
  state.counters["cells_removed"] = static_cast<double>(removed);
}
BENCHMARK(BM_HostBlow)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_BlowToNewMesh(benchmark::State& state) {
  Face& f = face();
  f.game->world.town.pickaxeTier = 1;
  game::WorkerPool oneCore(1);
  std::vector<render::ChunkResult> results;
  std::size_t chunks = 0;
  for (auto _ : state) {
    f.game->dig(0, f.cell, f.hit, f.eye);
    f.game->world.grid.takeChangedCells();
    const std::vector<glm::ivec3> dirty = f.game->world.grid.takeDirtyChunks();
    render::meshChunks(f.game->world.grid, dirty, kSeed, {}, results, oneCore);
    chunks = dirty.size();
    state.PauseTiming();
    f.restore();
    state.ResumeTiming();
  }
  state.counters["chunks"] = static_cast<double>(chunks);
  // Digests of the new vertices and collider spheres (FNV-1a over their
  // bytes), so builds can be compared bit for bit.
  std::uint32_t vertices = 2166136261u, colliders = 2166136261u;
  auto digest = [](const auto& items, std::uint32_t& d) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(items.data());
    for (std::size_t i = 0; i < items.size() * sizeof(items[0]); ++i) d = (d ^ bytes[i]) * 16777619u;
  };
  for (std::size_t i = 0; i < chunks; ++i) {
    std::vector<render::StaticVertex> drawn;  // the triangles as drawn, through their indices
    render::appendTriangleList(results[i].vertices, results[i].indices, drawn);
    digest(drawn, vertices);
    digest(results[i].colliders, colliders);
  }
  state.SetLabel("digest " + std::to_string(vertices) + " colliders digest " + std::to_string(colliders));
}
BENCHMARK(BM_BlowToNewMesh)->Unit(benchmark::kMillisecond);

}  // namespace
