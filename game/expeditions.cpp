// Expeditions on the host: one begins when someone stands up below ground,
// and is over once nobody does.
#include "game/game.h"

namespace game {
namespace {

net::Writer expeditionEvent(bool running, std::uint32_t count, const std::string& text) {
  net::Writer w = eventMessage(EventCode::Expedition);
  w.putU8(running ? 1 : 0);
  w.putU32(count);
  w.writeString(text);
  return w;
}

}  // namespace

void Game::beginExpedition() {
  for (int slot = 0; slot < kMaxPlayers; ++slot) {
    if (!players[slot].inUse) continue;
    players[slot].expeditionFlag = 0;
    sendPlayerPack(slot);
  }
  broadcastEvent(expeditionEvent(true, world.expedition,
                                 "Expedition " + std::to_string(world.expedition + 1) + " has begun"));
}

// The end's summary, the players lost below, the cave's shift and the save
// come with the expedition rules; until then the count moves on.
void Game::endExpedition() {
  const std::string summary = "Expedition " + std::to_string(world.expedition + 1) + " over";
  broadcastEvent(expeditionEvent(false, world.expedition + 1, summary));
}

}  // namespace game
