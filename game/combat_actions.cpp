// Blows at beings on the host: a player's blow at an animal, the trader or
// the one player who may be struck (action 56), event 40 for every blow
// that lands, and the panic that follows: a struck being flees from its
// attacker, or turns on it and strikes back, until its panic runs out.
//
// [SECTION] The blow
// [SECTION] Panic
#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "core/random.h"
#include "creatures/combat.h"
#include "creatures/obstacles.h"
#include "creatures/species.h"
#include "creatures/steering.h"
#include "creatures/trader.h"
#include "game/game.h"
#include "town/site_geometry.h"

namespace game {
namespace {

// The flight from an attacker is this long, like a wild animal's.
constexpr float kFleeDistance = 18.0f;
// A panicking being below this is in the cave, where it walks on the floor.
constexpr float kSurfaceBelow = -2.0f;

bool withinBlowReach(const glm::vec3& attacker, const glm::vec3& target, float reach) {
  return distanceXZ(attacker, target) <= reach && std::fabs(attacker.y - target.y) <= kBlowHeightReach;
}

bool hasStorable(const ItemCounts& pack) {
  for (ItemKind k : {ItemKind::Coal, ItemKind::Iron, ItemKind::AncientGlass, ItemKind::Wood, ItemKind::Hay, ItemKind::Fleece}) {
    if (pack[k] > 0) return true;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] The blow
// ---------------------------------------------------------------------------

net::Writer blowEvent(std::uint8_t kind, std::int32_t id, std::uint8_t attacker, std::uint8_t level, bool killed,
                      const glm::vec3& point) {
  net::Writer w = eventMessage(EventCode::BlowLanded);
  w.putU8(kind);
  w.putI32(id);
  w.putU8(attacker);
  w.putU8(level);
  w.putU8(killed ? 1 : 0);
  w.putVec3(point);
  return w;
}

void Game::broadcastBlow(std::uint8_t kind, std::int32_t id, std::uint8_t attacker, std::uint8_t level, bool killed,
                         const glm::vec3& point) {
  broadcastEvent(blowEvent(kind, id, attacker, level, killed, point));
}

void Game::handleBlow(int slot, std::uint8_t kind, std::int32_t id) {
  if (!validSlot(slot)) return;
  const Player& p = players[slot];
  if (!p.inUse || p.down || p.carriedBy >= 0 || p.carrying >= 0) return;
  const float reach = tuning->get("player.reach", 3.5f) + kBlowReachExtra;
  const float damage = blowDamage(*tuning, world.town.pickaxeTier);
  const float panic = tuning->get("combat.panic_seconds", 10.0f);
  const std::uint8_t attacker = static_cast<std::uint8_t>(slot);

  if (kind == static_cast<std::uint8_t>(BlowTarget::Animal)) {
    Creature* c = findCreature(world.creatures, id);
    if (!c || !withinBlowReach(p.position, c->position, reach)) return;
    const std::uint8_t injury = injuryAfterBlow(c->injury, damage, creatureHealth(*tuning, c->species));
    const glm::vec3 point = c->position + glm::vec3(0.0f, speciesInfo(c->species).bodyHeight, 0.0f);
    if (injury < 255) {
      if (c->is(CreatureState::Led) || c->is(CreatureState::Hitched) || c->is(CreatureState::ForSale)) {
        // It tears free of its lead or its whim arm; an animal for sale can
        // no longer be bought.
        c->state = static_cast<std::uint8_t>(CreatureState::Roaming);
        c->leader = -1;
      }
      c->home = c->position;
      c->fightsBack =
          fightsBackWhenStruck(*c, static_cast<std::int32_t>(world.expedition), speciesParams(*tuning, c->species));
      c->attacker = attacker;
      c->panicSeconds = panic;
      c->strikeCooldown = std::max(0.6f, c->strikeCooldown);
      c->injury = injury;
      broadcastBlow(kind, id, attacker, injury, false, point);
      if (Creature* still = findCreature(world.creatures, id)) sendAnimal(*still, false);
      return;
    }
    broadcastBlow(kind, id, attacker, 255, true, point);
    Creature dead = *c;
    if (hasStorable(dead.pack)) {
      Pile pile;
      pile.id = static_cast<std::uint32_t>(nextId());
      pile.position = dead.position + glm::vec3(0.0f, 0.8f, 0.0f);
      pile.contents = dead.pack;
      sendPileAdded(pile);
    }
    announce(p.name + " killed " + (dead.is(CreatureState::Wild) ? "a wild " : "a ") + speciesName(dead.species));
    broadcastEvent23(id);
    return;
  }

  if (kind == static_cast<std::uint8_t>(BlowTarget::Player)) {
    // The id is the struck slot + 1 as a peer sent it: it is checked before
    // anything is worked out from it, so no id can overflow the subtraction.
    if (id < 1 || id > kMaxPlayers) return;
    const int target = static_cast<int>(id) - 1;
    if (!validSlot(target) || target == slot) return;
    Player& q = players[target];
    if (!q.inUse || q.down || !strikablePlayerName(q.name) || !withinBlowReach(p.position, q.position, reach)) return;
    setPlayerHealth(target, q.health - damage);
    const float full = std::max(tuning->get("player.health", 100.0f), 1.0f);
    const double level = std::round((1.0 - static_cast<double>(q.health) / full) * 255.0);
    broadcastBlow(kind, id, attacker, static_cast<std::uint8_t>(std::clamp(level, 0.0, 255.0)), q.down != 0,
                  q.position + glm::vec3(0.0f, kPersonBlowHeight, 0.0f));
    if (q.down) announce(p.name + " killed " + q.name);
    return;
  }

  // Any other kind is the trader.
  Trader* t = findTrader(traders, id);
  if (!t || !withinBlowReach(p.position, t->position, reach)) return;
  const std::uint8_t injury = injuryAfterBlow(t->injury, damage, tuning->get("trader.health", 100.0f));
  const glm::vec3 point = t->position + glm::vec3(0.0f, kPersonBlowHeight, 0.0f);
  if (injury < 255) {
    t->attacker = attacker;
    t->panicSeconds = panic;
    t->fightsBack = injury < kTraderFleesAtInjury;
    t->strikeCooldown = std::max(0.5f, t->strikeCooldown);
    t->injury = injury;
    broadcastBlow(kind, id, attacker, injury, false, point);
    return;
  }
  broadcastBlow(kind, id, attacker, 255, true, point);
  const std::string name = t->name;
  // Its alpacas stay in the valley as town animals, where they stand.
  for (Creature& c : world.creatures) {
    if (!c.isForSale() || c.traderId != id) continue;
    c.state = static_cast<std::uint8_t>(CreatureState::Roaming);
    c.home = c.position;
    sendAnimal(c, false);
  }
  announce(p.name + " killed " + name);
  net::Writer gone = eventMessage(EventCode::TraderRemoved);
  gone.putI32(id);
  broadcastEvent(gone);
}

// ---------------------------------------------------------------------------
// [SECTION] Panic
// ---------------------------------------------------------------------------

bool Game::panicStep(glm::vec3& position, float& yaw, float& gait, float& panicSeconds, std::uint8_t& attacker,
                     bool fightsBack, float& strikeCooldown, float speed, float radius, float damage,
                     const std::string& name, float dt) {
  if (panicSeconds <= 0.0f) return false;
  panicSeconds -= dt;
  strikeCooldown -= dt;
  const bool attackerHere = validSlot(attacker) && players[attacker].inUse && !players[attacker].down &&
                            std::fabs(players[attacker].position.y - position.y) < kPanicHeightLimit;
  if (!attackerHere || panicSeconds <= 0.0f) {
    panicSeconds = 0.0f;
    attacker = 255;
    return false;
  }
  Player& foe = players[attacker];
  const bool inCave = position.y < kSurfaceBelow;
  static const ObstacleList kNone;
  const ObstacleList& obstacles = inCave ? kNone : townObstacles();
  glm::vec3 goal;
  if (fightsBack) {
    if (distanceXZ(position, foe.position) <= kStrikeReach) {
      gait = 0.0f;
      yaw = std::atan2(foe.position.x - position.x, foe.position.z - position.z);
      if (strikeCooldown > 0.0f) return true;
      strikeCooldown = tuning->get("combat.strike_seconds", 1.4f);
      setPlayerHealth(attacker, foe.health - damage);
      if (foe.down) {
        announce(foe.name + " was struck down by " + name);
        panicSeconds = 0.0f;
        attacker = 255;
      }
      return true;
    }
    goal = foe.position;  // it charges
  } else {
    goal = fleePoint(position, {foe.position}, kFleeDistance);
  }
  if (inCave) {
    // Below ground it runs on the cave's floor and round its walls, never
    // through the rock; a step that would still end in rock is not taken.
    const glm::vec3 before = position;
    const FloorProbe floor = [this](const glm::vec3& from, float x, float z) { return creatureFloorHeight(from, x, z); };
    gait = steerToward(position, yaw, goal, speed, dt, radius, obstacles, &floor);
    if (standsInRock(world.grid, position)) {
      position = before;
      gait = 0.0f;
    }
    return true;
  }
  gait = steerToward(position, yaw, goal, speed, dt, radius, obstacles, nullptr);
  return true;
}

void Game::panicTick(float dt) {
  const int corral = town::indexOfBuilt(world.town, town::Building::Corral);
  for (Creature& c : world.creatures) {
    if (c.panicSeconds <= 0.0f) continue;
    const std::string word = speciesName(c.species);
    const float kick = tuning->get(word + ".kick_damage", 12.0f);
    const float height = c.position.y;
    if (!panicStep(c.position, c.yaw, c.gait, c.panicSeconds, c.attacker, c.fightsBack, c.strikeCooldown,
                   speciesParams(*tuning, c.species).runSpeed, 0.45f, kick, "a " + word, dt)) {
      continue;
    }
    if (c.is(CreatureState::Penned) && corral >= 0) {
      const glm::vec3 centre = town::plotCentre(world.town.sites[static_cast<std::size_t>(corral)]);
      const ObstacleRect square{centre.x - town::kInsideHalf, centre.z - town::kInsideHalf,
                                centre.x + town::kInsideHalf, centre.z + town::kInsideHalf};
      c.position = clampToRect(c.position, square, 0.45f);
    }
    // On the surface it keeps its height; in the cave the floor gave it.
    if (height >= kSurfaceBelow) c.position.y = height;
    c.goal = c.position;
    c.fleeing = true;
    c.timer = 2.0f;
  }
  for (Trader& t : traders) {
    if (t.panicSeconds <= 0.0f) continue;
    const float height = t.position.y;
    if (panicStep(t.position, t.yaw, t.gait, t.panicSeconds, t.attacker, t.fightsBack, t.strikeCooldown,
                  tuning->get("trader.run_speed", 4.0f), 0.35f, tuning->get("trader.strike_damage", 10.0f), t.name,
                  dt) &&
        height >= kSurfaceBelow) {
      t.position.y = height;
    }
  }
}

}  // namespace game
