/*
 * Picks the animal in front of the local player and words a single line about it or about the
 * Corral's bench or trough. The id from animalInFront goes to animalStatusText, which looks the
 * creature up again, while corralPrompt works from the position alone. The branch that words an
 * offer also sends its request, so a change to one needs the same change in the other. Animal
 * states are tried in a fixed order, and the first that fits decides the line. An empty text means
 * there is nothing to say.
 */
#include "game/animal_prompts.h"

#include <cmath>

#include "core/random.h"
#include "creatures/species.h"
#include "game/animal_rules.h"
#include "player/items.h"
#include "town/site_geometry.h"
#include "town/workshops.h"

namespace game {
namespace {

// Null until a Corral is built. The pointer leads into the town's site list, so use it at once and
// don't keep it across a change of that list.
const town::Site* finishedCorral(const Game& game) {
  const int i = town::indexOfBuilt(game.world.town, town::Building::Corral);
  return i < 0 ? nullptr : &game.world.town.sites[static_cast<std::size_t>(i)];
}

// A negative local slot reads player 0 instead of indexing before the array.
const Player& localOf(const Game& game) { return game.players[static_cast<std::size_t>(std::max(game.localSlot, 0))]; }

// Collects short remarks and joins them behind the name: two remarks give "   (name: first,
// second)", none gives "   (name)". With `items` false only the name is shown, as for wild animals
// and those for sale.
std::string conditionTail(const Game& game, const Creature& c, const SpeciesParams& p, const std::string& longName,
                          bool items) {
  std::vector<std::string> parts;
  if (items) {
    if (!c.fedToday) {
      parts.push_back(c.hungryDays > 0 ? "hungry " + std::to_string(c.hungryDays) + (c.hungryDays == 1 ? " day" : " days")
                                       : "not fed today");
    }
    if (speciesInfo(c.species).shearable) {
      parts.push_back(fleeceReady(c, p) ? "fleece grown"
                                        : "fleece " + std::to_string(c.fleece) + "/" + std::to_string(p.fleeceExpeditions));
    }
    if (c.birthDue >= 0) parts.push_back("expecting");
    if (speciesInfo(c.species).hasPack && c.pack.total() + c.pack[0] > 0) {
      parts.push_back("carries " + std::to_string(c.pack.total() + c.pack[0]) + "/" + std::to_string(p.packCapacity));
    }
    if (c.is(CreatureState::Hitched)) {
      // Scales 0..255 to whole percent, rounding down: a tiredness of 64, where hay is first
      // offered to a hitched animal, reads 25%.
      parts.push_back(c.spent ? "spent: resting" : "tired " + std::to_string(c.tiredness * 100 / 255) + "%");
    }
  }
  (void)game;
  std::string tail = "   (" + longName;
  for (std::size_t i = 0; i < parts.size(); ++i) tail += (i == 0 ? ": " : ", ") + parts[i];
  return tail + ")";
}

}  // namespace

std::int32_t animalInFront(const Game& game, const glm::vec3& position, const glm::vec3& look) {
  const float lx = look.x, lz = look.z;
  const float len = std::sqrt(lx * lx + lz * lz);
  // Looking straight up or down leaves no heading on the ground plane, so nothing is chosen, not
  // even an animal at the player's feet.
  if (len < 0.001f) return 0;
  // Slightly under kAnimalReach (3.5), so an animal offered at the edge is still within the host's
  // reach. It shrinks to the distance of each better find.
  float best = 3.4f;
  std::int32_t id = 0;
  for (const Creature& c : game.world.creatures) {
    const float d = distanceXZ(position, c.shownPosition);
    if (std::fabs(c.shownPosition.y - position.y) > 2.5f || d > best) continue;
    // Cosine of the angle between heading and animal, on the ground plane. At 0.8 the cone is
    // about 37 degrees to each side: 2 m ahead and 1 m aside gives 0.89 and passes, 2 m aside
    // gives 0.71 and fails. Within 0.8 m the direction doesn't matter.
    const float cosine = d > 0.0f ? ((c.shownPosition.x - position.x) * lx + (c.shownPosition.z - position.z) * lz) / (d * len) : 1.0f;
    if (d <= 0.8f || cosine >= 0.8f) {
      best = d;
      id = c.id;
    }
  }
  return id;
}

void animalStatusText(Game& game, std::string& out, std::int32_t id, bool act) {
  out.clear();
  const Creature* found = findCreature(game.world.creatures, id);
  if (!found) return;
  const Creature& c = *found;
  const SpeciesParams p = speciesParams(*game.tuning, c.species);
  const SpeciesInfo& info = speciesInfo(c.species);
  // The 64-bit subtraction stays signed, so a birth before expedition 0 works: expedition 2 and
  // birth -10 give an age of 12.
  const bool young = static_cast<std::int64_t>(game.world.expedition) - c.birthExpedition < p.adultExpeditions;
  const std::string shortName = (young ? "young " : "") + speciesName(c.species);
  const std::string longName = (young ? "young " : "") + std::string(c.male ? "male " : "female ") + speciesName(c.species);
  const bool tame = !c.is(CreatureState::Wild) && !c.isForSale();
  const std::string tail = conditionTail(game, c, p, longName, tame);
  const Player& me = localOf(game);
  const bool hay = me.pack[ItemKind::Hay] > 0;
  const bool corral = finishedCorral(game) != nullptr;

  if (c.isForSale()) {
    // The line needs both the trader and the offer that names this creature; if either isn't
    // found, the text stays empty.
    for (const Trader& t : game.traders) {
      if (t.id != c.traderId) continue;
      for (const TraderOffer& offer : t.offers) {
        if (offer.creatureId != c.id) continue;
        out = "{E}: buy this " + shortName + " from " + t.name + " (" + countsText(offer.price) + ")" + tail;
        if (act) game.requestBuyAlpaca(c.id);
        return;
      }
    }
    return;
  }
  if (c.is(CreatureState::Hitched)) {
    // Hay goes before unhitching while the animal is tired, spent or unfed. Without hay in the
    // pack, unhitching is offered whatever its condition.
    if (hay && (c.tiredness >= 64 || c.spent || !c.fedToday)) {
      out = "{E}: give the " + shortName + " hay (rests it)" + tail;
      if (act) game.sendFeedHay(c.id);
    } else {
      out = "{E}: unhitch the " + shortName + tail;
      if (act) game.requestLeadAnimal(c.id);
    }
    return;
  }
  if (c.is(CreatureState::Roaming) || c.is(CreatureState::Led) || c.is(CreatureState::Penned)) {
    // An unfed animal is fed first if the player has hay, even one on the lead. Once it is fed, or
    // with no hay, the offers are shearing, then letting go, then leading.
    if (c.fedToday || !hay) {
      if (fleeceReady(c, p) && corral) {
        out = "{E}: shear the " + shortName + " (" + std::to_string(p.fleecePerShear) + " fleece)" + tail;
        if (act) game.sendShear(c.id);
        return;
      }
      if (c.is(CreatureState::Led)) {
        if (c.leader == game.localSlot) {
          const town::Site* site = finishedCorral(game);
          out = (site && town::insidePlot(*site, me.position) ? "{E}: let it go in the Corral"
                                                              : "{E}: let it go here (it stays round this spot)") +
                tail;
          if (act) game.sendReleaseAnimal(c.id);
        } else {
          // The clamp keeps the index inside the player array if the leader is out of range.
          // Another player's animal gets a line but no request.
          const int slot = std::clamp<int>(c.leader, 0, kMaxPlayers - 1);
          out = game.players[static_cast<std::size_t>(slot)].name + " leads this " + shortName + tail;
        }
        return;
      }
      out = "{E}: take the " + shortName + " on the lead" + tail;
      if (act) game.requestLeadAnimal(c.id);
      return;
    }
    out = "{E}: feed the " + shortName + " (1 hay)" + tail;
    if (act) game.sendFeedHay(c.id);
    return;
  }
  if (c.is(CreatureState::Wild) && info.wild) {
    if (hay) {
      out = "{E}: hold out hay (it trusts you " + std::to_string(c.trust) + "/" + std::to_string(p.trustFeeds) + ")" + tail;
      if (act) game.sendFeedHay(c.id);
    } else {
      out = "A wild " + shortName + ": walk up slowly with hay (cut the steppe's tussocks) to win it over";
    }
  }
}

bool nearCorralBench(const Game& game, const glm::vec3& position) {
  const town::Site* site = finishedCorral(game);
  // The town's ground lies at height 0, so the height alone tells a player in the shaft from one
  // in town.
  if (!site || std::fabs(position.y) > kTownHeightWindow) return false;
  return distanceXZ(position, corralBenchPoint(*site)) <= 1.7f;
}

bool nearTrough(const Game& game, const glm::vec3& position) {
  const town::Site* site = finishedCorral(game);
  if (!site || std::fabs(position.y) > kTownHeightWindow) return false;
  return distanceXZ(position, corralTroughPoint(*site)) <= 1.6f;
}

void corralPrompt(Game& game, const glm::vec3& position, std::string& out, bool act, bool alternative) {
  out.clear();
  if (!finishedCorral(game)) return;
  const Player& me = localOf(game);
  const ItemCounts& stock = game.world.town.stock;
  // The bench is tried first and returns, so it wins wherever its circle overlaps the trough's.
  if (nearCorralBench(game, position)) {
    if (act) {
      if (alternative) {
        game.requestWeavePoncho();
      } else {
        game.requestWeaveRope();
      }
    }
    const auto fleeceFor = [&](town::Recipe recipe) {
      return std::to_string(town::recipePrice(*game.tuning, static_cast<int>(recipe))[ItemKind::Fleece]);
    };
    out = "{E}: spin a rope (" + fleeceFor(town::Recipe::Rope) + " fleece)   {X}: weave a poncho (" +
          fleeceFor(town::Recipe::Poncho) + " fleece)   (" +
          std::to_string(me.pack[ItemKind::Fleece]) + " in your pack, " + std::to_string(stock[ItemKind::Fleece]) +
          " in the stock)";
    return;
  }
  // The trough has no second action, so the alternative key gives neither text nor request here.
  // The hay it holds is the town stock's own count.
  if (!alternative && nearTrough(game, position)) {
    if (me.pack[ItemKind::Hay] > 0) {
      if (act) game.requestFillTrough();
      out = "{E}: fill the trough with your hay (" + std::to_string(me.pack[ItemKind::Hay]) + ")   (it holds " +
            std::to_string(stock[ItemKind::Hay]) + ")";
    } else {
      out = "The trough holds " + std::to_string(stock[ItemKind::Hay]) +
            " hay: each penned animal eats 1 a day (cut tussocks on the steppe)";
    }
  }
}

void releaseLedAnimals(Game& game) {
  // Ids are gathered before anything is sent, so no request goes out while the creature list is
  // being walked.
  std::vector<std::int32_t> led;
  for (const Creature& c : game.world.creatures) {
    if (c.is(CreatureState::Led) && c.leader == game.localSlot) led.push_back(c.id);
  }
  for (std::int32_t id : led) game.sendReleaseAnimal(id);
}

}  // namespace game
