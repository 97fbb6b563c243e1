// The host's answers to what players do with animals: leading, letting go
// and penning, feeding and taming, shearing, loading the led pack animals
// from a pile and hitching guanacos to the whim; and the Corral's crafts and
// trough. The record rules are in creatures/; these check the request,
// apply them and tell the peers.
//
// [SECTION] Shared checks and helpers
// [SECTION] The dispatch
// [SECTION] Animals
// [SECTION] The Corral's bench and trough
#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>

#include <glm/geometric.hpp>

#include "core/random.h"
#include "creatures/species.h"
#include "creatures/steering.h"
#include "game/action_table.h"
#include "game/animal_rules.h"
#include "game/game.h"
#include "game/use_targets.h"
#include "player/items.h"
#include "town/lift.h"
#include "town/site_geometry.h"
#include "town/workshops.h"

namespace game {
namespace {

// The character is the single byte 0xB7. The space after it also ends the hex escape; a hex digit
// in that place would be read as part of the number.
const char kSeparator[] = " \xB7 ";

int roundHalfUp(float x) { return tuning::roundTuning(x); }

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] Shared checks and helpers
// ---------------------------------------------------------------------------

Creature* animalInReach(Game& game, const Player& player, std::int32_t id) {
  // Gives the world's own record, so changes made through the pointer are changes to the game.
  // Null covers both an unknown id and an animal out of reach, and callers treat the two alike.
  Creature* c = findCreature(game.world.creatures, id);
  if (!c) return nullptr;
  // Ground distance and height are tested apart, so an animal directly overhead or in a tunnel
  // below does not count as near just because its x and z match. An animal exactly at either limit
  // is still in reach.
  if (distanceXZ(c->position, player.position) > kAnimalReach ||
      std::fabs(c->position.y - player.position.y) > kAnimalReachHeight) {
    return nullptr;
  }
  return c;
}

bool ledAnimalNear(const Creature& c, const Player& player) { return ledAnimalNear(c, player.position); }

// Takes a plain position, so the test also works for a leader's position that does not come from a
// Player record. The ground limit is inclusive, the height limit is not.
bool ledAnimalNear(const Creature& c, const glm::vec3& leader) {
  return distanceXZ(c.position, leader) <= kLedReach && std::fabs(c.position.y - leader.y) < kLedReachHeight;
}

bool hitchableToWhim(const Creature& c, int slot, const glm::vec3& leader) {
  // Only the animals walking beside the player reach the whim's arms.
  return c.is(CreatureState::Led) && c.leader == slot && speciesInfo(c.species).draft && ledAnimalNear(c, leader);
}

namespace {

// While an animal is hitched, its traderId holds the index of its whim arm, which is why the state
// is tested before the number is used. The range test keeps a stray value from writing outside the
// array.
std::array<bool, town::kWhimArms> takenWhimArms(const Game& game) {
  std::array<bool, town::kWhimArms> taken{};
  for (const Creature& c : game.world.creatures) {
    if (c.is(CreatureState::Hitched) && c.traderId >= 0 && c.traderId < town::kWhimArms) taken[c.traderId] = true;
  }
  return taken;
}

}  // namespace

int freeWhimArms(const Game& game) {
  const std::array<bool, town::kWhimArms> taken = takenWhimArms(game);
  return static_cast<int>(std::count(taken.begin(), taken.end(), false));
}

// The smaller of the two counts is what a hitch can achieve: four suitable animals and two free
// arms give 2. It uses the same test as hitchToWhim, so the two agree about which animals qualify.
int whimHitchable(const Game& game, int slot, const glm::vec3& leader) {
  const int led = static_cast<int>(std::count_if(game.world.creatures.begin(), game.world.creatures.end(),
                                                 [&](const Creature& c) { return hitchableToWhim(c, slot, leader); }));
  return std::min(led, freeWhimArms(game));
}

// Puts what fits into the pack and drops the rest as a pile at the player: with room for 2 and a
// count of 5, 2 go into the pack and 3 onto the ground. Kinds that are not storable take no room
// and are accepted whole. It does not send the pack, so the caller follows it with sendPlayerPack.
void giveToPlayer(Game& game, int slot, int kind, int count) {
  if (!validSlot(slot) || count <= 0 || kind <= 0 || kind >= kItemKindCount) return;
  Player& p = game.players[static_cast<std::size_t>(slot)];
  int accepted = count;
  if (isStorableKind(kind)) {
    const int room = packCapacity(*game.tuning) - storableLoad(p.pack);
    // A pack already over its capacity gives negative room. Without the floor at 0, the cast below
    // would turn that into an enormous count.
    accepted = std::min(count, std::max(room, 0));
  }
  p.pack.add(kind, static_cast<std::uint32_t>(accepted));
  if (accepted >= count) return;
  Pile pile;
  pile.id = static_cast<std::uint32_t>(game.nextId());
  pile.position = p.position + glm::vec3(0.0f, 1.0f, 0.0f);
  pile.contents.add(kind, static_cast<std::uint32_t>(count - accepted));
  game.sendPileAdded(pile);  // applied here as on every peer
}

// The offset is in the site's own coordinates and is converted with the site, so the point follows
// the Corral wherever it is placed. corralCraft measures the player's distance to it.
glm::vec3 corralBenchPoint(const town::Site& corral) {
  return town::siteToWorld(corral, glm::vec3(0.0f, 0.0f, -1.3f));
}

glm::vec3 corralTroughPoint(const town::Site& corral) {
  return town::siteToWorld(corral, glm::vec3(-1.9f, 0.0f, 0.9f));
}

// ---------------------------------------------------------------------------
// [SECTION] The dispatch
// ---------------------------------------------------------------------------

bool Game::handleCreatureAction(std::uint8_t code, int slot, net::Reader& reader) {
  // False means the code belongs to someone else and the reader is untouched. True means it was
  // dealt with here, even if the request was cut short or refused.
  if (actionInfo(code).family != ActionFamily::Creatures || code > kLastActionCode) return false;
  if (!validSlot(slot)) return true;
  switch (static_cast<ActionCode>(code)) {
    case ActionCode::CutHay: handleCutHay(slot, reader); return true;
    case ActionCode::LeadAnimal:
    case ActionCode::ReleaseAnimal:
    case ActionCode::FeedAnimal:
    case ActionCode::Shear: {
      // These four requests carry the same single field, so the id is read once and the code then
      // picks the action.
      const std::int32_t id = reader.readI32();
      if (!reader.ok) return true;
      if (code == static_cast<std::uint8_t>(ActionCode::LeadAnimal)) leadAnimal(slot, id);
      if (code == static_cast<std::uint8_t>(ActionCode::ReleaseAnimal)) releaseAnimal(slot, id);
      if (code == static_cast<std::uint8_t>(ActionCode::FeedAnimal)) feedAnimal(slot, id);
      if (code == static_cast<std::uint8_t>(ActionCode::Shear)) shearAnimal(slot, id);
      return true;
    }
    case ActionCode::WeaveRope: corralCraft(slot, false); return true;
    case ActionCode::WeavePoncho: corralCraft(slot, true); return true;
    case ActionCode::FillTrough: fillTrough(slot); return true;
    // Reached because the table puts this code in the creatures' family; the pile's ore goes to
    // the led animals.
    case ActionCode::TakeFromPile: {
      const std::int32_t pile = reader.readI32();
      if (reader.ok) loadLedAnimals(slot, pile);
      return true;
    }
    case ActionCode::HitchWhim: hitchToWhim(slot); return true;
    case ActionCode::BuyAlpaca: {
      const std::int32_t id = reader.readI32();
      if (reader.ok) buyAlpaca(slot, id);
      return true;
    }
    case ActionCode::CreatureBlow: {
      // Both fields are read before the check: one test of the reader at the end covers a message
      // cut off at either of them.
      const std::uint8_t kind = reader.readU8();
      const std::int32_t id = reader.readI32();
      if (reader.ok) handleBlow(slot, kind, id);
      return true;
    }
    default: break;
  }
  return false;  // not an animal, trader or whim request: nothing changed
}

// ---------------------------------------------------------------------------
// [SECTION] Animals
// ---------------------------------------------------------------------------

void Game::leadAnimal(int slot, std::int32_t id) {
  Player& p = players[static_cast<std::size_t>(slot)];
  Creature* c = animalInReach(*this, p, id);
  // An animal already led, by this player or another, cannot be taken over. A hitched one can be:
  // changing its state is enough to free its whim arm, since takenWhimArms counts hitched animals
  // alone.
  if (!c || !(c->is(CreatureState::Roaming) || c->is(CreatureState::Penned) || c->is(CreatureState::Hitched))) return;
  // A tuning value of 0 or less still allows one led animal. The default of 3 refuses the fourth.
  const int limit = std::max(1, roundHalfUp(tuning->get("animal.max_led", 3.0f)));
  if (countLed(slot) >= limit) {
    sendMessageTo(slot, p.name + " can't lead more animals");
    return;
  }
  c->state = static_cast<std::uint8_t>(CreatureState::Led);
  c->leader = static_cast<std::int8_t>(slot);
  sendAnimal(*c, false);
}

void Game::releaseAnimal(int slot, std::int32_t id) {
  Player& p = players[static_cast<std::size_t>(slot)];
  Creature* c = findCreature(world.creatures, id);
  // Unlike leading, letting go has no distance test, so a player can release an animal that has
  // fallen far behind. It must be this player's own.
  if (!c || !c->is(CreatureState::Led) || c->leader != slot) return;
  c->leader = -1;
  const int corral = town::indexOfBuilt(world.town, town::Building::Corral);
  bool penned = false;
  // Penning needs the animal beside its leader in the town, not just
  // anywhere on the map above or below the Corral's square.
  if (corral >= 0 && ledAnimalNear(*c, p) && std::fabs(p.position.y) <= kTownHeightWindow) {
    const town::Site& site = world.town.sites[static_cast<std::size_t>(corral)];
    const bool animalInside = town::insidePlot(site, c->position);
    // It is enough that either the animal or its leader stands on the plot, so a player inside the
    // Corral can pen an animal still trailing outside.
    if (animalInside || town::insidePlot(site, p.position)) {
      const int capacity = std::max(1, roundHalfUp(tuning->get("corral.capacity", 8.0f)));
      // The animal's state is still Led here, so it is not in the count. With a capacity of 8,
      // seven penned animals leave room and eight do not.
      if (countPenned(world.creatures) < capacity) {
        const glm::vec3 centre = town::plotCentre(site);
        c->state = static_cast<std::uint8_t>(CreatureState::Penned);
        c->home = centre;
        if (!animalInside) {
          const float half = town::kInsideHalf - 0.6f;
          // An animal penned from outside is moved to the nearest point within the plot, 0.6
          // inside the inner edge. One already inside keeps its place.
          c->position = clampToRect(c->position, {centre.x - half, centre.z - half, centre.x + half, centre.z + half}, 0.0f);
        }
        c->position.y = 0.0f;  // the Corral stands on the town's ground
        penned = true;
      } else {
        sendMessageTo(slot, "The Corral is full (" + std::to_string(capacity) + " animals)");
      }
    }
  }
  // Covers every way penning can fail: no Corral, too far apart, outside the plot or a full
  // Corral. The animal then makes its home where it stands.
  if (!penned) {
    c->state = static_cast<std::uint8_t>(CreatureState::Roaming);
    c->home = c->position;
  }
  // Set after the position is final, so the goal matches a spot that penning may have moved, and
  // the animal does not head back to where it was.
  c->goal = c->position;
  c->timer = 2.0f;
  sendAnimal(*c, false);
}

void Game::feedAnimal(int slot, std::int32_t id) {
  Player& p = players[static_cast<std::size_t>(slot)];
  Creature* c = animalInReach(*this, p, id);
  if (!c || p.pack[ItemKind::Hay] < 1) return;
  // Hay given to a hitched animal restores it for work and leaves its trust alone. One that is
  // rested and already fed today falls through to the ordinary feeding rules below.
  if (c->is(CreatureState::Hitched) && (c->tiredness > 0 || !c->fedToday)) {
    p.pack[ItemKind::Hay] = static_cast<std::uint16_t>(p.pack[ItemKind::Hay] - 1);
    c->tiredness = 0;
    // The two tiredness values are cleared together; clearing one would leave them disagreeing.
    c->tirednessExact = 0.0f;
    c->spent = false;
    c->fedToday = true;
    c->hungryDays = 0;
    sendPlayerPack(slot);
    sendAnimal(*c, false);
    return;
  }
  const SpeciesParams params = speciesParams(*tuning, c->species);
  // Hours counted across days, so waiting times work past midnight: 23:30 on day 1 is 47.5 and
  // 00:30 on day 2 is 48.5, one hour later.
  const float now = static_cast<float>(world.day) * 24.0f + hour;
  const std::string name = speciesName(c->species);
  // The animal decides before any hay is taken. The three results that return early leave the pack
  // as it was and send nothing to the peers about it.
  const int result = c->feed(params, now, slot);
  switch (result) {
    case Creature::HasEaten: sendMessageTo(slot, "The " + name + " has eaten today"); return;
    case Creature::TooSoon: sendMessageTo(slot, capitalizeFirst(name) + ": come back in a few moments"); return;
    case Creature::Refused: return;
    default: break;
  }
  // Cannot wrap below zero, as the method returned at the start if there was no hay.
  p.pack[ItemKind::Hay] = static_cast<std::uint16_t>(p.pack[ItemKind::Hay] - 1);
  if (result == Creature::Fed) queueSoundCue("pickup");
  if (result == Creature::TrustGrew) {
    sendMessageTo(slot, capitalizeFirst(name) + " fed" + kSeparator + "trust " + std::to_string(c->trust) + "/" +
                            std::to_string(params.trustFeeds));
  }
  // Taming is announced by name, while growing trust is told to the feeding player alone.
  if (result == Creature::Tamed) announce(p.name + " tamed a " + name + ": it follows them");
  sendPlayerPack(slot);
  sendAnimal(*c, false);
}

void Game::shearAnimal(int slot, std::int32_t id) {
  Player& p = players[static_cast<std::size_t>(slot)];
  Creature* c = animalInReach(*this, p, id);
  if (!c) return;
  if (!world.town.hasFinished(town::Building::Corral)) {
    sendMessageTo(slot, "Shearing needs a Corral");
    return;
  }
  // This call both tests and shears: a yield of 0 or less means there was nothing to take, and no
  // fleece or update follows.
  const int yield = c->shear(speciesParams(*tuning, c->species));
  if (yield <= 0) return;
  giveToPlayer(*this, slot, static_cast<int>(ItemKind::Fleece), yield);
  // Sent after giveToPlayer, which changes the pack without telling the peers. Fleece that did not
  // fit is already lying in a pile by then.
  sendPlayerPack(slot);
  sendAnimal(*c, false);
  queueSoundCue("pickup");
}

void Game::loadLedAnimals(int slot, std::int32_t pileId) {
  const Pile* pile = findPile(static_cast<std::uint32_t>(pileId));
  if (!pile || !isOrePile(*pile)) return;
  const Player& p = players[static_cast<std::size_t>(slot)];
  // A straight-line distance measured from 0.8 above the player's position, so height counts here,
  // unlike in the ground-distance checks elsewhere.
  if (glm::length(p.position + glm::vec3(0.0f, 0.8f, 0.0f) - pile->position) > 3.2f) return;
  // A working copy: the loop takes from it while the pile stays as it was, and the event at the
  // end tells what is left.
  ItemCounts rest = pile->contents;
  std::vector<std::int32_t> loaded;
  for (const Creature* led : ledPackAnimals(*this, slot)) {
    // The list of led animals gives read-only pointers, so the record is looked up again by id to
    // get one that can be changed.
    Creature* c = findCreature(world.creatures, led->id);
    const SpeciesParams params = speciesParams(*tuning, c->species);
    int free = params.packCapacity - storableLoad(c->pack);
    if (free <= 0) continue;
    bool changed = false;
    // Kinds are loaded in number order until the animal is full. With 5 free and a pile of 3 of
    // one kind and 4 of the next, it takes 3 and then 2, leaving 2 for the next animal.
    for (int k = 0; k < kItemKindCount && free > 0; ++k) {
      const int take = std::min<int>(free, rest[k]);
      if (take <= 0) continue;
      rest[k] = static_cast<std::uint16_t>(rest[k] - take);
      c->pack[k] = static_cast<std::uint16_t>(std::min<int>(c->pack[k] + take, kMaxItemCount));
      free -= take;
      changed = true;
    }
    // An animal that took nothing is neither sent nor listed as loaded.
    if (!changed) continue;
    sendAnimal(*c, false);
    loaded.push_back(c->id);
  }
  // If no animal had room, the pile is unchanged and no event goes out.
  if (rest == pile->contents) return;
  net::Writer w;
  // An emptied pile gets its own event, which needs no contents; otherwise the remainder is sent.
  // Both begin with the pile id and end with the loaded animals, so the id list is written after
  // the branch.
  if (rest.total() < 1) {
    w = eventMessage(EventCode::PileTaken);
    w.putU32(static_cast<std::uint32_t>(pileId));
  } else {
    w = eventMessage(EventCode::PileShrunk);
    w.putU32(static_cast<std::uint32_t>(pileId));
    w.writeItemCounts(rest);
  }
  putIdList(w, -2, loaded);
  broadcastEvent(w);
}

void Game::hitchToWhim(int slot) {
  const Player& p = players[static_cast<std::size_t>(slot)];
  const float distance = distanceXZ(p.position, glm::vec3(town::kWhimX, 0.0f, town::kWhimZ));
  // The ground distance ignores height, so the town's height window is tested beside it; otherwise
  // a player in the cave under the whim would pass. One log line serves a missing whim house and a
  // wrong position alike.
  if (!world.town.hasFinished(town::Building::WhimHouse) || std::fabs(p.position.y) > kTownHeightWindow ||
      distance > 5.55f) {
    std::cout << "host: " << p.name << "'s hitch refused: " << distance << " m from the whim, y " << p.position.y
              << std::endl;
    return;
  }
  // Arms are marked in this array as they are given out, so two animals hitched by the same
  // request do not get the same arm.
  std::array<bool, town::kWhimArms> taken = takenWhimArms(*this);
  int hitched = 0;
  for (Creature& c : world.creatures) {
    if (!hitchableToWhim(c, slot, p.position)) continue;
    const auto arm = std::find(taken.begin(), taken.end(), false);
    // Animals left over when the arms run out simply stay led.
    if (arm == taken.end()) break;
    *arm = true;
    c.state = static_cast<std::uint8_t>(CreatureState::Hitched);
    // The lowest free arm is used: with arms 0 and 2 taken, the animal gets arm 1. This number is
    // what takenWhimArms reads back later.
    c.traderId = static_cast<std::int32_t>(arm - taken.begin());
    c.leader = -1;
    // The arms' angle follows from the lift's height, so the animal is placed where its arm stands
    // now, not at the arm's starting position.
    c.position = town::whimArmPosition(c.traderId, -town::kWhimTurnPerMetre * lift.cageY);
    c.goal = c.position;
    sendAnimal(c, false);
    ++hitched;
  }
  if (hitched == 0) std::cout << "host: " << p.name << "'s hitch: no led draft animal, or no free arm" << std::endl;
}

// ---------------------------------------------------------------------------
// [SECTION] The Corral's bench and trough
// ---------------------------------------------------------------------------

void Game::corralCraft(int slot, bool poncho) {
  const int corral = town::indexOfBuilt(world.town, town::Building::Corral);
  if (corral < 0) return;
  Player& p = players[static_cast<std::size_t>(slot)];
  // Measured along the ground to the bench itself, not to the centre of the plot, so standing on
  // the plot is not enough by itself.
  if (distanceXZ(p.position, corralBenchPoint(world.town.sites[static_cast<std::size_t>(corral)])) > 3.0f) return;
  const int recipe = static_cast<int>(poncho ? town::Recipe::Poncho : town::Recipe::Rope);
  const ItemCounts cost = town::recipePrice(*tuning, recipe);
  bool stockTouched = false;
  // Payment comes before the product is made, so a refusal leaves nothing to undo. It also means
  // giveToPlayer measures the pack's room after the materials have left it.
  if (!payPackFirst(world.town.stock, p.pack, cost, &stockTouched)) {
    sendMessageTo(slot, town::recipeRefusal(recipe, cost));
    return;
  }
  giveToPlayer(*this, slot, static_cast<int>(poncho ? ItemKind::Poncho : ItemKind::Rope), 1);
  sendPlayerPack(slot);
  // The town is sent out when the shared stock paid for part of the cost; a craft paid wholly from
  // the pack changes nothing there.
  if (stockTouched) publishTown();
  if (poncho) announce(p.name + " wove a poncho");
}

void Game::fillTrough(int slot) {
  const int corral = town::indexOfBuilt(world.town, town::Building::Corral);
  if (corral < 0) return;
  Player& p = players[static_cast<std::size_t>(slot)];
  if (distanceXZ(p.position, corralTroughPoint(world.town.sites[static_cast<std::size_t>(corral)])) > 3.0f) return;
  const int hay = p.pack[ItemKind::Hay];
  if (hay < 1) return;
  // The amount was copied first, as the whole load of hay moves at once. It goes into the town's
  // stock, so the trough has no count of its own here.
  p.pack[ItemKind::Hay] = 0;
  world.town.stock.add(ItemKind::Hay, static_cast<std::uint32_t>(hay));
  sendPlayerPack(slot);
  world.town.notes.push_back(p.name + " filled the trough (" + std::to_string(hay) + " hay)");
  // Comes last so that the new stock and the note are both in place when the town is published.
  publishTown();
}

}  // namespace game
