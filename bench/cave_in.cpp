// Cave-ins on the host's main thread, at their worst: the check after one
// dig blow in a room dug out through the whole measuring sphere (every cell
// counted, every floor cell looking ten cells up for a roof), and one
// collapse of the most slabs a collapse makes (200), then their landing with
// the rubble. The host's frame must not stall on either.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "core/tuning.h"
#include "game/game.h"

namespace {

constexpr std::uint16_t kRock = game::makeCell(game::Material::Rock, 255);

struct RockHost {
  tuning::Table table;
  std::unique_ptr<game::Game> game;
  explicit RockHost(const std::string& tuning) {
    table.parse(tuning, nullptr);
    game = std::make_unique<game::Game>(table);
    game->log = [](const std::string&) {};
    game->isHost = true;
    game->applyWorldLoad("HOST", game::Game::WorldLoad{});
    game::CellGrid& grid = game->world.grid;
    std::fill(grid.cells.begin(), grid.cells.end(), kRock);
    grid.generated = grid.cells;
  }
  void set(const glm::ivec3& c, std::uint16_t v, bool generatedToo) {
    game::CellGrid& grid = game->world.grid;
    grid.cells[game::CellGrid::cellIndex(c)] = v;
    if (generatedToo) grid.generated[game::CellGrid::cellIndex(c)] = v;
  }
};

void BM_CheckAfterOneBlowInAWorstCaseRoom(benchmark::State& state) {
  RockHost h("");
  const glm::ivec3 blow(60, -60, 60);
  // Every cell of the sphere dug out, and the space above it open as the
  // cave was made, so no roof is found and nothing ever comes down.
  for (int dy = -8; dy <= 30; ++dy)
    for (int dz = -8; dz <= 8; ++dz)
      for (int dx = -8; dx <= 8; ++dx) {
        if (dx * dx + dy * dy + dz * dz <= 64) {
          h.set(blow + glm::ivec3(dx, dy, dz), 0, false);
        } else if (dy > 0 && dx * dx + dz * dz <= 64) {
          h.set(blow + glm::ivec3(dx, dy, dz), 0, true);
        }
      }
  for (auto _ : state) {
    benchmark::DoNotOptimize(h.game->checkCaveIn(blow));
    h.game->impacts.clear();
  }
  // One trembling spot, updated by every check; nothing came down.
  state.counters["spots"] = static_cast<double>(h.game->unstableSpots.size());
  state.counters["cooldowns"] = static_cast<double>(h.game->caveInCooldowns.size());
}
BENCHMARK(BM_CheckAfterOneBlowInAWorstCaseRoom)->Unit(benchmark::kMicrosecond);

// A hall 20 m across under a roof, and a dome wide enough to take 200 slabs.
struct Hall {
  RockHost h{"cavein.span = 20\n"};
  std::vector<std::uint16_t> cells;
  Hall() {
    for (int y = -60; y <= -58; ++y)
      for (int z = 20; z <= 59; ++z)
        for (int x = 20; x <= 59; ++x) h.set({x, y, z}, 0, false);
    cells = h.game->world.grid.cells;
  }
  void restore() {
    game::Game& g = *h.game;
    std::copy(cells.begin(), cells.end(), g.world.grid.cells.begin());
    g.world.grid.changedCells.clear();
    g.world.grid.dirtyChunks.clear();
    g.caveInCooldowns.clear();
    g.landingRocks.clear();
    g.fallingRocks.clear();
    g.impacts.clear();
    g.clock = 0.0;
  }
  void collapse() {
    const glm::ivec3 c(40, -60, 40);
    h.game->collapseCaveIn(c, game::cellCentre(c), {c}, 45.0f, 45.0f);
  }
};

void BM_CollapseOfTwoHundredSlabs(benchmark::State& state) {
  Hall hall;
  std::size_t slabs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    hall.restore();
    state.ResumeTiming();
    hall.collapse();
    slabs = hall.h.game->landingRocks.size();
  }
  state.counters["slabs"] = static_cast<double>(slabs);
}
BENCHMARK(BM_CollapseOfTwoHundredSlabs)->Unit(benchmark::kMillisecond);

void BM_LandingOfTwoHundredSlabs(benchmark::State& state) {
  Hall hall;
  std::size_t rubble = 0;
  for (auto _ : state) {
    state.PauseTiming();
    hall.restore();
    hall.collapse();
    hall.h.game->world.grid.changedCells.clear();
    hall.h.game->clock = 100.0;
    state.ResumeTiming();
    hall.h.game->caveInTick();
    rubble = hall.h.game->world.grid.changedCells.size();
  }
  state.counters["rubble_cells"] = static_cast<double>(rubble);
}
BENCHMARK(BM_LandingOfTwoHundredSlabs)->Unit(benchmark::kMillisecond);

}  // namespace
