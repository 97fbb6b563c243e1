// Arbitrary messages to the host's and the client's message handlers, as a
// hostile peer or a hostile host could send them. The two games live across
// inputs, as they would across a session, and are built anew now and then
// (every 4096 inputs: two games cost two cave grids, and building them is
// most of a run's time when done often) so the lists a host may grow
// without end stay small.
#include <cstdint>
#include <memory>

#include "core/tuning.h"
#include "game/game.h"
#include "message_fuzz.h"
#include "world/cave_generation.h"

namespace {

tuning::Table& table() {
  static tuning::Table t;
  return t;
}

struct Games {
  game::Game host{table()};
  game::Game client{table()};
  Games() {
    host.log = [](const std::string&) {};
    client.log = [](const std::string&) {};
    host.isHost = true;
    host.applyWorldLoad("HOST", game::Game::WorldLoad{});
    // The client already holds the cave of the host's world (seed 1), so a
    // world message about it does not generate a cave for every input.
    client.world.grid.generated = client.world.grid.cells;
    client.cachedCaveKey = game::caveKey(1);
  }
};

std::unique_ptr<Games> games;
int inputs = 0;

// What is fuzzed is the message handling, not the cave: a world message
// with a seed of its own gets this stand-in, which leaves the cells as they
// are and keeps a generated copy, instead of a whole cave (half a second).
void standInCave(game::CellGrid& grid, std::uint64_t) {
  if (!grid.hasGeneratedCopy()) grid.generated = grid.cells;
  grid.changedCells.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool standIn = (game::setCaveBuilder(&standInCave), true);
  (void)standIn;
  if (!games || ++inputs % 4096 == 0) games = std::make_unique<Games>();
  fuzz::MessageHandlers handlers;
  handlers.host = [](std::uint8_t slot, const std::vector<std::uint8_t>& m) { games->host.handleMessage(slot, m); };
  handlers.client = [](const std::vector<std::uint8_t>& m) { games->client.handleMessage(0, m); };
  fuzz::feedMessages(handlers, data, size);
  // Time passes between inputs as it does between frames.
  games->host.update(0.05f);
  games->client.update(0.05f);
  return 0;
}
