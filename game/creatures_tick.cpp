// The animals on the host: the tick that moves them, the day turn's and the
// expedition's part of their lives, where they stand when a world starts and
// after the cave changed, and the senders of what the rules changed. The
// rules themselves are in creatures/; this file hands them the game's state.
//
// [SECTION] The tick
// [SECTION] World start, expedition end, recovery
// [SECTION] Senders and queries
#include <algorithm>
#include <cmath>
#include <iostream>

#include <glm/geometric.hpp>

#include "core/random.h"
#include "creatures/herds.h"
#include "creatures/obstacles.h"
#include "creatures/species.h"
#include "creatures/steering.h"
#include "game/game.h"
#include "player/items.h"
#include "town/lift.h"
#include "town/site_geometry.h"

namespace game {
namespace {

// The box stands round the world's vertical axis: x and z must lie strictly inside the half width,
// while the height may differ from the cage floor by up to `height` either way.
bool inCageBox(const glm::vec3& p, float cageFloor, float halfWidth, float height) {
  return std::fabs(p.x) < halfWidth && std::fabs(p.z) < halfWidth && std::fabs(p.y - cageFloor) <= height;
}

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] The tick
// ---------------------------------------------------------------------------

const ObstacleList& Game::townObstacles() {
  // The list is rebuilt at most once per half second of ticked time; creaturesTick does the
  // ageing. A tree felled just after a rebuild can therefore block the way for up to half a second
  // more. The panic step reads the same list.
  if (animals.townObstacleAge < 0.5f) return animals.townObstacles;
  animals.townObstacleAge = 0.0f;
  const float regrow = tuning->get("tree.regrow_expeditions", 3.0f);
  animals.townObstacles = buildTownObstacles(world.town, world.treesCut, static_cast<std::int32_t>(world.expedition),
                                             regrow);
  return animals.townObstacles;
}

float Game::creatureFloorHeight(const glm::vec3& from, float px, float pz) const {
  // The game:: prefix is needed: inside the class the bare name finds this member and not the free
  // function.
  return game::creatureFloorHeight(world.grid, lift.cageY, from, px, pz);
}

void Game::creaturesTick(float dt) {
  // 1. The clock passed midnight: it is more than 12 hours below where it was.
  if (creaturesHour >= 0.0f && hour < creaturesHour - 12.0f) dayTurn();
  // The hour is stored after the test, so one midnight turns one day. From 23.9 to 0.1 the test is
  // 0.1 < 11.9 and the day turns; setting the clock back from 18 to 12 gives 12 < 6 and it does
  // not. The negative hour left by creaturesWorldStart keeps the first tick from turning a day.
  creaturesHour = hour;

  // 2. How the animals see the players.
  CreatureContext ctx;
  // Running begins 12 percent above walking pace, at 4.704 m/s for the default 4.2, so a plain
  // walk with some jitter in its measured speed does not count.
  const float running = 1.12f * tuning->get("player.walk_speed", 4.2f);
  for (int slot = 0; slot < kMaxPlayers; ++slot) {
    const Player& p = players[static_cast<std::size_t>(slot)];
    float& speed = animals.playerSpeed[static_cast<std::size_t>(slot)];
    glm::vec3& last = animals.lastPlayerPosition[static_cast<std::size_t>(slot)];
    // A free slot keeps a speed of zero, so the next player in it does not inherit the pace of the
    // one before.
    if (!p.inUse) {
      speed = 0.0f;
      last = p.position;
      continue;
    }
    if (dt > 0.0f) {
      const float measured = distanceXZ(last, p.position) / dt;
      last = p.position;
      // The speed follows the measurement smoothly: with dt 0.05 it closes a fifth of the gap each
      // tick, and the cap of 1 stops it overshooting on ticks longer than a quarter second. A
      // measurement of 30 m/s or more is a jump in position and is skipped, but the last position
      // has already moved on, so the next tick measures normally.
      if (measured < 30.0f) speed += (measured - speed) * std::min(4.0f * dt, 1.0f);
    }
    PlayerSighting& s = ctx.sightings[static_cast<std::size_t>(slot)];
    // Someone down, carried or more than 2 m below ground is no active sighting for the animals.
    s.active = !p.down && p.carriedBy < 0 && p.position.y >= -2.0f;
    s.position = p.position;
    s.running = speed > running;
    s.carriesHay = p.pack[ItemKind::Hay] > 0;
    // Running wins over crouching, so a sighting is never both.
    s.sneaking = p.crouched && !s.running;
  }
  // 3-5. The obstacles and the context of this tick.
  animals.townObstacleAge += dt;
  animalObstacles(townObstacles(), animals.animalObstacles);
  ctx.obstacles = &animals.animalObstacles;
  ctx.empty = &animals.empty;
  // While step 8 moves an animal deep in the cave, floor queries go through that animal's own
  // cache, together with the stamp that recoverFallenCreatures raises when the cave changes. At
  // other times the grid is asked directly.
  ctx.floor = [this](const glm::vec3& from, float x, float z) {
    if (!animals.stepping) return creatureFloorHeight(from, x, z);
    return animals.stepping->floorHeight(world.grid, lift.cageY, from, x, z, animals.caveStamp);
  };
  // Caches of animals that are gone go with them.
  if (animals.floorCaches.size() > world.creatures.size() + 16) {
    // The slack of 16 keeps this from running each time an animal goes: with 40 animals the map is
    // pruned once it holds 57 caches. No cache is in use here, as `stepping` is set only round a
    // single step further down.
    std::unordered_map<std::int32_t, FloorCache> kept;
    for (const Creature& c : world.creatures) {
      const auto it = animals.floorCaches.find(c.id);
      if (it != animals.floorCaches.end()) kept.emplace(c.id, std::move(it->second));
    }
    animals.floorCaches = std::move(kept);
  }
  const int corral = town::indexOfBuilt(world.town, town::Building::Corral);
  if (corral >= 0) {
    const glm::vec3 c = town::plotCentre(world.town.sites[static_cast<std::size_t>(corral)]);
    ctx.hasCorral = true;
    ctx.corral = {c.x - town::kInsideHalf, c.z - town::kInsideHalf, c.x + town::kInsideHalf, c.z + town::kInsideHalf};
  }
  ctx.random = &animals.random;
  ctx.dt = dt;

  // 6. Riding the cage.
  const float cageFloor = lift.cageY;
  // With no remembered floor (NaN) the present one stands in, so the first tick moves nobody.
  const float oldFloor = std::isnan(animals.lastCageFloor) ? cageFloor : animals.lastCageFloor;
  if (std::fabs(cageFloor - oldFloor) > 0.00001f) {
    for (Creature& c : world.creatures) {
      // Riders are looked for at the old floor, because they have not moved yet. When the cage
      // sinks from 0 to -0.1, an animal standing at 0 is found there and set to -0.1. This has to
      // come before the animals step, which already use the new floor.
      if (std::fabs(c.position.x) < 2.0f && std::fabs(c.position.z) < 2.0f && std::fabs(c.position.y - oldFloor) <= 0.7f) {
        c.position.y = cageFloor;
      }
    }
  }
  animals.lastCageFloor = cageFloor;

  // 7. Led animals whose leader is gone or far away wait where they stand.
  for (Creature& c : world.creatures) {
    if (!c.is(CreatureState::Led)) continue;
    // validSlot comes first because a leader of -1 must not index the players.
    const bool valid = validSlot(c.leader) && players[c.leader].inUse && !players[c.leader].down &&
                       players[c.leader].carriedBy < 0;
    bool behind = false;
    if (valid) {
      const glm::vec3 at = players[c.leader].position;
      const float dy = std::fabs(at.y - c.position.y);
      // The height limit is much tighter than the distance: a leader riding the lift more than 4 m
      // away from the animal has left it, however close they are on the map.
      behind = dy > 4.0f || glm::length(at - c.position) > 30.0f;
      if (behind) {
        sendMessageTo(c.leader, capitalizeFirst(speciesName(c.species)) + " left behind: waits " +
                                    (c.position.y < -2.0f ? "below" : "by the lift"));
      }
    }
    if (valid && !behind) continue;
    c.state = static_cast<std::uint8_t>(CreatureState::Roaming);
    c.leader = -1;
    // Home moves to where the animal was left, so that it belongs there and not at its old place.
    c.home = c.position;
    sendAnimal(c, false);
  }

  // 8. Every animal's step.
  const SpeciesParams params[2] = {speciesParams(*tuning, 0), speciesParams(*tuning, 1)};
  // Counts the led animals per leader as the loop meets them, so each gets its own index: the
  // first follower 0, the next 1.
  std::array<int, kMaxPlayers> followers{};
  std::vector<std::pair<std::int32_t, int>> traderFollowers;
  const bool liftRuns = world.town.liftLevel >= 1;
  for (Creature& c : world.creatures) {
    // Panicking animals are moved by panicTick; stepping them here as well would move them twice.
    if (c.is(CreatureState::Hitched) || c.panicSeconds > 0.0f) continue;
    FollowTarget target;
    const FollowTarget* follow = nullptr;
    int index = 0;
    if (c.is(CreatureState::Led) && validSlot(c.leader)) {
      target.position = players[c.leader].position;
      // The leader counts as inside only when 1.95 m or nearer to the axis in x and z, a little
      // tighter than the 2 m used for riding, and only once the lift has been built.
      target.inCage = liftRuns && inCageBox(target.position, cageFloor, 1.95f, 0.6f);
      follow = &target;
      index = followers[static_cast<std::size_t>(c.leader)]++;
    } else if (c.isForSale()) {
      const auto t = std::find_if(traders.begin(), traders.end(), [&](const Trader& tr) { return tr.id == c.traderId; });
      // An animal for sale whose trader is not in the list has nobody to follow and stands still.
      if (t == traders.end()) continue;
      target.position = t->position;
      follow = &target;
      // Traders are known by id and not by slot, so their followers are counted in a short list of
      // pairs.
      auto f = std::find_if(traderFollowers.begin(), traderFollowers.end(),
                            [&](const auto& e) { return e.first == c.traderId; });
      if (f == traderFollowers.end()) {
        traderFollowers.emplace_back(c.traderId, 0);
        f = traderFollowers.end() - 1;
      }
      index = f->second++;
    }
    const glm::vec3 before = c.position;
    // The index operator creates the cache on an animal's first deep step. The pointer must be
    // cleared after the step, or the next floor query would use the wrong animal's cache.
    animals.stepping = c.position.y <= -3.0f ? &animals.floorCaches[c.id] : nullptr;
    stepCreature(c, params[c.species == 1 ? 1 : 0], ctx, follow, index);
    animals.stepping = nullptr;
    // A step never ends in rock: it is taken back.
    if (c.position.y < -2.0f && standsInRock(world.grid, c.position)) {
      // Only the position and gait are undone; the new heading stays.
      c.position = before;
      c.gait = 0.0f;
    }
  }

  // 9. The wild herds drift once a minute.
  animals.herdDriftSeconds += dt;
  if (animals.herdDriftSeconds > 60.0f) {
    animals.herdDriftSeconds = 0.0f;
    driftHerds(world.creatures, herdParams(*tuning), animals.random);
  }

  // 10-13. The trader, and the panic of struck beings.
  visitorsTick(dt);
}

// ---------------------------------------------------------------------------
// [SECTION] World start, expedition end, recovery
// ---------------------------------------------------------------------------

void Game::creaturesWorldStart() {
  traders.clear();
  traderComing = 0;
  creaturesHour = -1.0f;
  // This resets the caches, smoothed speeds and timers together, so the random state has to be
  // seeded after it.
  animals = AnimalsState{};
  // The seed, the day and the expedition, through the splitmix64 finaliser.
  animals.random = mix64(world.seed ^ (static_cast<std::uint64_t>(world.day) << 20) ^
                         static_cast<std::uint64_t>(world.expedition) ^ 0xA1BAull);
  // The traders were cleared above, so animals still for sale would have no owner to follow.
  world.creatures.erase(std::remove_if(world.creatures.begin(), world.creatures.end(),
                                       [](const Creature& c) { return c.isForSale(); }),
                        world.creatures.end());
  const bool corral = world.town.hasFinished(town::Building::Corral);
  for (Creature& c : world.creatures) {
    if (c.is(CreatureState::Led) || (!corral && c.is(CreatureState::Penned))) {
      c.state = static_cast<std::uint8_t>(CreatureState::Roaming);
      c.leader = -1;
      c.home = c.position;
    }
    // With goal and shown position at its own place, an animal neither walks to an old goal nor
    // appears to glide in from elsewhere.
    c.goal = c.position;
    c.shownPosition = c.position;
    c.shownYaw = c.yaw;
  }
  AnimalDayResult result;
  refreshHerds(world.creatures, static_cast<std::int32_t>(world.expedition), herdParams(*tuning), animals.random,
               [this] { return nextId(); }, result);
  std::vector<std::int32_t> herds;
  for (const Creature& c : world.creatures) {
    // For a wild animal traderId holds the number of its herd. Each herd is logged once, with the
    // home of its first animal in the list.
    if (!c.is(CreatureState::Wild) || std::find(herds.begin(), herds.end(), c.traderId) != herds.end()) continue;
    herds.push_back(c.traderId);
    std::cout << "wild herd " << c.traderId << " round (" << static_cast<int>(c.home.x) << ", "
              << static_cast<int>(c.home.z) << ")" << std::endl;
  }
}

void Game::creaturesExpeditionEnd() {
  AnimalDayResult result;
  growFleece(world.creatures, *tuning, result);
  refreshHerds(world.creatures, static_cast<std::int32_t>(world.expedition), herdParams(*tuning), animals.random,
               [this] { return nextId(); }, result);
  // New animals are sent here and then cleared from the result, because sendAnimalList sends
  // whatever is still in `added` and would repeat them.
  for (const Creature& c : result.added) sendAnimal(c, true);
  result.added.clear();
  sendAnimalList(result);
}

void Game::recoverFallenCreatures() {
  ++animals.caveStamp;  // the cave has just changed
  for (Creature& c : world.creatures) {
    if (c.position.y >= -2.0f) continue;
    const std::optional<glm::vec3> spot = recoverySpot(world.grid, c.position);
    // Without a free spot the animal stays where it is until the next recovery.
    if (!spot) continue;
    c.position = *spot;
    c.goal = c.position;
    c.shownPosition = c.position;
    c.home = c.position;
    sendAnimal(c, false);
  }
}

// ---------------------------------------------------------------------------
// [SECTION] Senders and queries
// ---------------------------------------------------------------------------

void Game::sendAnimalList(const AnimalDayResult& result) {
  for (const Creature& c : result.added) sendAnimal(c, true);
  // Changes are kept as ids and looked up now, so an animal that has gone in the meantime is
  // passed over.
  for (std::int32_t id : result.changed) {
    if (const Creature* c = findCreature(world.creatures, id)) sendAnimal(*c, false);
  }
  for (std::int32_t id : result.removed) broadcastEvent23(id);
  for (const std::string& line : result.messages) announce(line);
}

// Animals and dropped piles draw from the same counter, so their ids do not collide.
std::int32_t Game::nextId() { return static_cast<std::int32_t>(world.takeId()); }

int Game::countLed(int slot) const {
  return static_cast<int>(std::count_if(world.creatures.begin(), world.creatures.end(), [&](const Creature& c) {
    return c.is(CreatureState::Led) && c.leader == slot;
  }));
}

Creature* Game::nearestAnimal(int slot) {
  if (!validSlot(slot)) return nullptr;
  const glm::vec3 at = players[static_cast<std::size_t>(slot)].position;
  Creature* best = nullptr;
  float bestDistance = 15.0f;
  for (Creature& c : world.creatures) {
    if (c.is(CreatureState::Wild) || c.isForSale() || c.lantern || !speciesInfo(c.species).hasPack) continue;
    float d = glm::length(c.position - at);
    if (d > 15.0f) continue;
    // The player's own led animal beats any other in range: at 12 m it scores -88, ahead of a
    // loose one at 1 m. The 15 m limit is tested before this, so a led animal farther off is still
    // left out.
    if (c.is(CreatureState::Led) && c.leader == slot) d -= 100.0f;
    if (!best || d < bestDistance) {
      best = &c;
      bestDistance = d;
    }
  }
  return best;
}

}  // namespace game
