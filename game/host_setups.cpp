// The host's developer set-ups at world entry.
#include "game/host_setups.h"

#include <algorithm>
#include <cmath>

#include "player/items.h"

namespace game {

void applyHostSetUps(Game& game, const HostSetUps& setUps) {
  if (!game.isHost) return;
  if (setUps.hour >= 0.0f && std::isfinite(setUps.hour)) game.hour = std::fmod(setUps.hour, 24.0f);
  if (setUps.pickaxeTier >= 0) game.world.town.pickaxeTier = std::min(setUps.pickaxeTier, 3);
  if (setUps.lampTier >= 0) {
    game.world.town.lampTier = std::min(setUps.lampTier, 2);
    for (Player& p : game.players) {
      p.lampOn = 1;
      p.lampFuel = game.lampFuelSeconds();
    }
  }
}

void fillPackWithCoal(Game& game) {
  if (!game.isHost || game.localSlot < 0) return;
  ItemCounts& pack = game.localPlayer().pack;
  pack[static_cast<int>(ItemKind::Coal)] += std::max(0, game.packCapacity() - storableLoad(pack));
  game.sendPlayerPack(game.localSlot);
}

}  // namespace game
