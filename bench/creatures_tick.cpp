// One creatures tick on the host with 200 animals: the wild herds and town
// animals on the steppe (roaming, penned in a Corral, led behind players)
// and roaming animals in the first layer of a generated cave, with six
// players about. Goal: under 1 ms on one core.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

#include "core/tuning.h"
#include "creatures/herds.h"
#include "creatures/obstacles.h"
#include "game/game.h"
#include "town/lift.h"

namespace {

struct Setup {
  tuning::Table table;
  std::unique_ptr<game::Game> game = std::make_unique<game::Game>(table);

  Setup() {
    game::Game& g = *game;
    g.log = [](const std::string&) {};
    g.isHost = true;
    g.applyWorldLoad("HOST", game::Game::loadOrCreateWorld("", 7, ""));
    town::Site corral;
    corral.building = static_cast<std::uint8_t>(town::Building::Corral);
    corral.plotX = 2;
    corral.finished = true;
    g.world.town.sites.push_back(corral);
    for (int slot = 1; slot < game::kMaxPlayers; ++slot) {
      g.players[static_cast<std::size_t>(slot)].inUse = 1;
      g.players[static_cast<std::size_t>(slot)].position = {-20.0f + 8.0f * static_cast<float>(slot), 0.05f, 20.0f};
    }
    std::uint64_t random = 99;
    int i = 0;
    while (g.world.creatures.size() < game::kMaxAnimals) {
      game::Creature c;
      c.id = g.nextId();
      c.species = static_cast<std::uint8_t>(i % 2);
      const int kind = i % 4;
      if (kind == 0) {
        // In the cave's first layer, on a free floor near the station.
        const glm::vec3 near(4.0f + static_cast<float>(i % 40) - 20.0f, town::layerFloorY(1), 4.0f + static_cast<float>(i % 13));
        const std::optional<glm::vec3> spot = game::recoverySpot(g.world.grid, near);
        c.position = spot ? *spot : glm::vec3(4.0f, town::layerFloorY(1), 3.0f);
      } else if (kind == 1) {
        c.state = static_cast<std::uint8_t>(game::CreatureState::Penned);
        c.position = {15.0f, 0.0f, 3.0f};
      } else if (kind == 2 && i % 8 == 2) {
        c.state = static_cast<std::uint8_t>(game::CreatureState::Led);
        c.leader = static_cast<std::int8_t>(1 + (i / 8) % 5);
        c.position = g.players[static_cast<std::size_t>(c.leader)].position + glm::vec3(3.0f, -0.05f, 0.0f);
      } else {
        c.position = {60.0f * (game::animalDraw(random) - 0.5f), 0.0f, 60.0f * (game::animalDraw(random) - 0.5f)};
      }
      c.home = c.goal = c.shownPosition = c.position;
      g.world.creatures.push_back(c);
      ++i;
    }
  }
};

void BM_CreaturesTick200(benchmark::State& state) {
  static Setup setup;
  game::Game& g = *setup.game;
  for (auto _ : state) {
    g.creaturesTick(0.05f);
    benchmark::DoNotOptimize(g.world.creatures.data());
  }
  state.counters["animals"] = static_cast<double>(g.world.creatures.size());
}
BENCHMARK(BM_CreaturesTick200)->Unit(benchmark::kMicrosecond);

}  // namespace
