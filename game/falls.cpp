// The host's side of a landing after a fall: the damage beyond the safe
// height, and the health setter the damage goes through.
#include <algorithm>
#include <cmath>

#include "game/game.h"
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
  const float most = tuning->get("player.health", 100.0f);
  health = std::clamp(health, 0.0f, most);
  if (p.invincible && health < p.health) return;
  p.health = health;
  if (health <= 0.0f) p.down = 1;
}

bool Game::playerInCold(int slot) const {
  (void)slot;
  return false;
}

}  // namespace game
