// Players joining, leaving and remembered by name (host).
#include <cmath>
#include <vector>

#include "game/game.h"

namespace game {
namespace {

// The shaft below the top: a remembered spot there would drop the player
// down the lift's column.
bool inShaftBelowTop(const glm::vec3& p) { return p.y < -0.5f && std::fabs(p.x) < 2.5f && std::fabs(p.z) < 2.5f; }

}  // namespace

void Game::playerJoined(int slot, const std::string& name, std::uint8_t colour) {
  if (!validSlot(slot)) return;
  // A slot taken again starts with nothing pointing at it.
  releaseSlot(slot);
  Player& p = players[slot];
  p = Player{};
  p.inUse = 1;
  p.name = name;
  p.colour = colour;
  p.position = spawnPoint(slot);
  p.shownPosition = p.position;
  p.health = tuning->get("player.health", 100.0f);
  p.lampFuel = lampFuelSeconds();
  // Two peers may share a name; the remembered state goes back only to a
  // name nobody present holds, so one player's pack is never handed out twice.
  bool nameHeld = false;
  for (int other = 0; other < kMaxPlayers; ++other) {
    nameHeld = nameHeld || (other != slot && players[other].inUse && players[other].name == name);
  }
  if (!nameHeld && restoreRemembered(p)) p.shownPosition = p.position;

  net::Writer joined = eventMessage(EventCode::PlayerJoined);
  joined.putU8(static_cast<std::uint8_t>(slot));
  joined.writeString(name);
  joined.putU8(colour);
  broadcastEvent(joined);
  sendWorld(slot);
  log(name + " joined as player " + std::to_string(slot));
}

bool Game::restoreRemembered(Player& player) {
  for (const RememberedPlayer& r : world.rememberedPlayers) {
    if (r.name != player.name) continue;
    const float sum = r.position.x + r.position.y + r.position.z;
    if (std::isfinite(sum) && !inShaftBelowTop(r.position)) player.position = r.position;
    player.yaw = r.yaw;
    player.health = std::isfinite(r.health) ? std::max(r.health, 1.0f) : 1.0f;
    player.lampFuel = r.lampFuel;
    player.pack = r.pack;
    return true;
  }
  return false;
}

void Game::rememberDeparted(const Player& player) {
  if (!isHost || !player.inUse || player.name.empty()) return;
  RememberedPlayer r;
  r.name = player.name;
  r.position = player.position;
  r.yaw = player.yaw;
  r.lampFuel = player.lampFuel;
  r.pack = player.pack;
  r.health = player.health;
  if (player.down || player.health <= 0.0f) {
    r.health = tuning->get("rescue.health_fraction", 0.25f) * tuning->get("player.health", 100.0f);
  }
  for (RememberedPlayer& existing : world.rememberedPlayers) {
    if (existing.name == r.name) {
      existing = r;
      return;
    }
  }
  world.rememberedPlayers.push_back(r);
}

void Game::releaseSlot(int slot) {
  if (!validSlot(slot)) return;
  for (Player& p : players) {
    if (p.carriedBy == slot) p.carriedBy = -1;
    if (p.carrying == slot) p.carrying = -1;
    if (p.liftTarget == slot) {
      p.liftTarget = -1;
      p.liftHold = 0.0f;
    }
  }
  Player& gone = players[slot];
  gone.carriedBy = -1;
  gone.carrying = -1;
  gone.liftTarget = -1;
  gone.liftHold = 0.0f;
  // Animals the player led wait where they stand, as any animal that loses
  // its leader does.
  for (Creature& c : world.creatures) {
    if (c.leader != slot) continue;
    c.leader = -1;
    if (c.state == static_cast<std::uint8_t>(CreatureState::Led)) {
      c.state = static_cast<std::uint8_t>(CreatureState::Roaming);
      c.home = c.position;
    }
  }
  // Pieces flying into the pack of a player who is gone hold no room for
  // whoever takes the slot next.
  for (Pile& pile : world.piles) {
    if (pile.ownerSlot == slot) pile.ownerSlot = 255;
  }
  std::erase_if(flyingPebbles, [slot](const FlyingPebble& f) { return f.slot == slot; });
}

void Game::playerLeft(int slot) {
  if (!isHost || !validSlot(slot)) return;
  helloTaken[slot] = false;
  if (!players[slot].inUse) return;
  Player& p = players[slot];
  rememberDeparted(p);
  net::Writer left = eventMessage(EventCode::PlayerLeft);
  left.putU8(static_cast<std::uint8_t>(slot));
  broadcastEvent(left);
}

}  // namespace game
