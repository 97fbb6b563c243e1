// The host's side of a landing after a fall, the health setter every hurt
// goes through, and the cold and the lamp key.
#include <algorithm>
#include <cmath>

#include "game/game.h"
#include "player/cold.h"
#include "player/local_movement.h"

namespace game {

void Game::handleFallLanded(int slot, net::Reader& reader) {
  const float height = reader.readF32();
  // A hostile or broken height (NaN, infinite, negative) is never applied.
  if (!reader.ok || !validFallHeight(height) || !validSlot(slot) || players[slot].down) return;
  const float damage = fallDamage(*tuning, height);
  if (damage <= 0.0f) return;
  setPlayerHealth(slot, players[slot].health - damage);
}

void Game::setPlayerHealth(int slot, float health) {
  if (!validSlot(slot) || !std::isfinite(health)) return;
  Player& p = players[slot];
  if (p.invincible && health < p.health) return;
  p.health = std::clamp(health, 0.0f, tuning->get("player.health", 100.0f));
  if (p.health > 0.0f || p.down) return;
  p.down = 1;
  p.reviveTimer = 0.0f;
  // Whoever they carried stays where they are, as they are.
  if (validSlot(p.carrying)) players[p.carrying].carriedBy = -1;
  p.carrying = -1;
  announce(p.name + " is down!");
}

bool Game::isColdAt(const glm::vec3& position) const { return game::isColdAt(*tuning, position, hour); }

bool Game::playerInCold(int slot) const {
  if (!validSlot(slot) || !players[slot].inUse || players[slot].pack[ItemKind::Poncho] >= 1) return false;
  return isColdAt(players[slot].position);
}

void Game::toggleLocalLamp() {
  if (!validSlot(localSlot)) return;
  Player& me = players[localSlot];
  if (world.town.lampTier >= 1 || me.lightCheat) me.lampOn = me.lampOn ? 0 : 1;
}

}  // namespace game
