// The host's upkeep of the players, once in every game update: where carried
// players ride, which blocks of the cave the crew has stood in, lamp fuel,
// falling out of the world, the rescue and revive timers, lifting a teammate,
// the pack vacuum, the crate's wait, torches burning out, the guardian, and the start and
// end of expeditions. It keeps no state of its own: everything lives in the
// player records and the world.
#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

#include "game/game.h"
#include "player/cold.h"

namespace game {
namespace {

// Below this a player has fallen out of the bottom of the world.
constexpr float kOutOfWorldY = -165.0f;

}  // namespace

void Game::tickPlayers(float dt) {
  // No world in play yet: nothing moves, the animals included.
  if (!guardian) return;
  joinPiles();

  const float maxFuel = lampFuelSeconds();
  for (int slot = 0; slot < kMaxPlayers; ++slot) {
    Player& p = players[slot];
    if (!p.inUse) continue;
    // A carried player rides on the carrier's back, against their facing.
    if (validSlot(p.carriedBy)) {
      const Player& carrier = players[p.carriedBy];
      p.position = carrier.position +
                   glm::vec3(0.3f * std::sin(carrier.yaw), 0.25f, 0.3f * std::cos(carrier.yaw));
    }
    if (belowGround(p.position)) {
      const int block = CellGrid::blockKey(cellOfPosition(p.position));
      if (block >= 0 && static_cast<std::size_t>(block) < world.explored.size()) world.explored[block] = 1;
    }
    upkeepLamp(slot, maxFuel, dt);
    if (p.position.y < kOutOfWorldY && !p.down) setPlayerHealth(slot, 0.0f);
    if (stepRescueTimer(slot, dt)) continue;
    stepReviveTimer(slot, dt);
  }

  stepLifting(dt);
  for (int slot = 0; slot < kMaxPlayers; ++slot) vacuumPiles(slot);
  stepCrateWait(dt);
  burnTorches(dt);
  stepGuardian(dt);
  // Trembling places and the rock of collapses.
  caveInTick();
  creaturesTick(dt);

  // An expedition lasts while someone stands up below ground, counted once
  // the tick is done: a player struck down in it no longer stands.
  bool upBelow = false;
  for (const Player& p : players) upBelow = upBelow || (p.inUse && !p.down && belowGround(p.position));
  if (expeditionRunning && !upBelow) {
    endExpedition();
  } else if (!expeditionRunning && upBelow) {
    beginExpedition();
  }
}

// The guardian fights the players who are up, and its blows land here.
void Game::stepGuardian(float dt) {
  std::vector<GuardianTarget> targets;
  for (int slot = 0; slot < kMaxPlayers; ++slot) {
    const Player& p = players[slot];
    if (p.inUse && !p.down) targets.push_back({slot, p.position});
  }
  for (const GuardianHit& hit : guardian->tick(dt, targets, *tuning)) {
    if (!validSlot(hit.slot)) continue;
    Player& p = players[hit.slot];
    setPlayerHealth(hit.slot, p.health - hit.damage);
    if (p.down) announce(p.name + " was struck down by " + hit.cause);
  }
  if (guardian->takeWoke()) announce("The guardian stirs");
}

void Game::upkeepLamp(int slot, float maxFuel, float dt) {
  Player& p = players[slot];
  if (belowGround(p.position)) {
    if (p.lampOn && lampTier(slot) >= 1) {
      const float factor = playerInCold(slot) ? tuning->get("cold.fuel_mul", 1.25f) : 1.0f;
      p.lampFuel = drainLamp(*tuning, p.lampFuel, dt * factor, true);
    }
  } else {
    p.lampFuel = maxFuel;
  }
  p.lampFuel = std::min(p.lampFuel, maxFuel);
}

bool Game::stepRescueTimer(int slot, float dt) {
  Player& p = players[slot];
  if (!p.down) {
    p.rescueTimer = 0.0f;
    return false;
  }
  // A carried player is on the way up; on the surface the revive timer runs.
  if (p.carriedBy >= 0 || !belowGround(p.position)) return false;
  p.rescueTimer += dt;
  if (p.rescueTimer < tuning->get("rescue.seconds", 180.0f)) return false;
  rescuePlayer(slot, " rescued");
  return true;
}

void Game::stepReviveTimer(int slot, float dt) {
  Player& p = players[slot];
  if (!p.down) {
    p.reviveTimer = 0.0f;
    return;
  }
  if (p.carriedBy >= 0 || belowGround(p.position)) return;
  p.reviveTimer += dt;
  if (p.reviveTimer < reviveSeconds()) return;
  p.down = 0;
  p.health = tuning->get("revive.health_fraction", 0.5f) * tuning->get("player.health", 100.0f);
  p.reviveTimer = 0.0f;
  announce(p.name + " is back on their feet");
}

void Game::stepLifting(float dt) {
  const float awake = tuning->get("carry.awake_seconds", 8.0f);
  for (int slot = 0; slot < kMaxPlayers; ++slot) {
    Player& lifter = players[slot];
    const int target = lifter.liftTarget;
    if (target < 0) continue;
    if (!validSlot(target) || !standingFree(lifter) || !standingFree(players[target]) ||
        glm::length(lifter.position - players[target].position) > kCarryReach) {
      lifter.liftTarget = -1;
      lifter.liftHold = 0.0f;
      continue;
    }
    lifter.liftHold += dt;
    if (lifter.liftHold < awake) continue;
    lifter.liftTarget = -1;
    lifter.liftHold = 0.0f;
    players[target].carriedBy = slot;
    lifter.carrying = target;
    // The first to get there carries them; everyone else lets go.
    for (Player& other : players) {
      if (other.liftTarget == target) {
        other.liftTarget = -1;
        other.liftHold = 0.0f;
      }
    }
    announce(lifter.name + " carries " + players[target].name);
  }
}

void Game::burnTorches(float dt) {
  // Every lit torch burns for the whole tick; then the first of them that is
  // out goes, in list order, and the others that are out wait for the next
  // tick, so one goes out a tick.
  for (Torch& torch : world.torches) {
    if (torch.burnLeft > Torch::kBurntOut * 0.1f) torch.burnLeft -= dt;
  }
  for (Torch& torch : world.torches) {
    if (torch.burnLeft > 0.0f || torch.burnLeft <= Torch::kBurntOut * 0.1f) continue;
    torch.burnLeft = Torch::kBurntOut;
    net::Writer w = eventMessage(EventCode::TorchBurntOut);
    w.putU32(torch.id);
    broadcastEvent(w);  // takes the torch out of the list: nothing more here
    return;
  }
}

}  // namespace game
