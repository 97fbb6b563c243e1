/*
 * Finds what is within reach by distance or along the look ray, and words the prompts that go with
 * it. The load texts rest on one chain: ledPackAnimals picks the animals near a player, packRoomOf
 * tells what each can still take, and the pile's load is set against that. broughtCounts uses the
 * same animal list, and storehouseSpotAt first asks atTipSpot. Nothing here changes the game or
 * keeps state between calls, so an answer holds only until the game next changes.
 */
#include "game/use_targets.h"

#include <cmath>

#include <glm/geometric.hpp>

#include "core/random.h"
#include "creatures/species.h"
#include "player/items.h"
#include "town/stock_spots.h"

namespace game {
namespace {

const char kSeparator[] = " \xB7 ";

// Falls below zero when the load exceeds the tuned capacity, so callers test for more than zero,
// not for nonzero.
int packRoomOf(const Game& game, const Creature& c) {
  return speciesParams(*game.tuning, c.species).packCapacity - storableLoad(c.pack);
}

}  // namespace

bool isOrePile(const Pile& pile) {
  if (pile.leftPack || !onlyStorableKinds(pile.contents)) return false;
  return pile.contents[ItemKind::Coal] + pile.contents[ItemKind::Iron] + pile.contents[ItemKind::AncientGlass] > 0;
}

int nearestPileIndex(const std::vector<Pile>& piles, const glm::vec3& feet) {
  const glm::vec3 at = feet + glm::vec3(0.0f, 0.5f, 0.0f);
  int best = -1;
  // Doubles as the reach limit: with the strict test below, a pile at exactly 2.6 is out.
  float bestDistance = 2.6f;
  for (std::size_t i = 0; i < piles.size(); ++i) {
    const float d = glm::distance(at, piles[i].position);
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

// The pointers lead into world.creatures, so use them before that list changes.
std::vector<const Creature*> ledPackAnimals(const Game& game, int slot) {
  std::vector<const Creature*> out;
  if (!validSlot(slot)) return out;
  const glm::vec3 at = game.players[static_cast<std::size_t>(slot)].position;
  for (const Creature& c : game.world.creatures) {
    if (c.state != static_cast<std::uint8_t>(CreatureState::Led) || c.leader != slot) continue;
    if (distanceXZ(c.position, at) <= 8.0f && std::fabs(c.position.y - at.y) < 4.0f) out.push_back(&c);
  }
  return out;
}

std::string pilePrompt(const Game& game, const Pile& pile) {
  if (!isOrePile(pile)) return "Pack full";
  const std::vector<const Creature*> led = ledPackAnimals(game, std::max(game.localSlot, 0));
  for (const Creature* c : led) {
    if (packRoomOf(game, *c) > 0) {
      return std::string("{E}: load the ") + speciesInfo(c->species).name + " (" + itemListText(pile.contents) + ")";
    }
  }
  if (!led.empty()) return capitalizeFirst(speciesInfo(led.front()->species).name) + " full";
  return std::string("Ore pile") + kSeparator + itemListText(pile.contents);
}

// Works from the contents as they stand, so it must run before the load is moved. Room is summed
// over the animals but the name is the first one's with room: rooms of 3 and 5 against a load of
// 10 leave 2 in the pile.
std::string ledLoadLine(const Game& game, const Pile& pile) {
  int room = 0;
  const char* name = nullptr;
  for (const Creature* c : ledPackAnimals(game, std::max(game.localSlot, 0))) {
    const int free = packRoomOf(game, *c);
    if (free <= 0) continue;
    room += free;
    if (!name) name = speciesInfo(c->species).name;
  }
  if (room <= 0 || !name) return {};
  const int total = storableLoad(pile.contents);
  if (total <= room) return capitalizeFirst(name) + " loaded" + kSeparator + itemListText(pile.contents);
  return capitalizeFirst(name) + " full" + kSeparator + std::to_string(total - room) + " left in the pile";
}

int playerInFront(const Game& game, const glm::vec3& eye, const glm::vec3& look) {
  const int local = std::max(game.localSlot, 0);
  const Player& me = game.players[static_cast<std::size_t>(local)];
  if (me.carrying >= 0 || me.carriedBy >= 0) return -1;
  const float h = look.x * look.x + look.z * look.z;
  // A nearly vertical look has no ground direction, and the division by h below would blow up.
  if (h < 0.0001f) return -1;
  float best = 2.5f;
  int found = -1;
  for (int slot = 0; slot < kMaxPlayers; ++slot) {
    const Player& p = game.players[static_cast<std::size_t>(slot)];
    if (slot == local || !p.inUse || p.down || p.carriedBy >= 0 || p.carrying >= 0) continue;
    const glm::vec3 q = p.shownPosition;
    // Where the ray passes closest to the player on the ground plane, in lengths of look. With
    // look (0.6, -0.8, 0) and a player 1.2 ahead, t = 0.72 / 0.36 = 2, so the ray has dropped 1.6
    // there.
    const float t = ((q.x - eye.x) * look.x + (q.z - eye.z) * look.z) / h;
    if (!(t > 0.0f && t <= best)) continue;
    if (std::hypot(q.x - (eye.x + t * look.x), q.z - (eye.z + t * look.z)) > 0.4f) continue;
    const float y = eye.y + t * look.y;
    if (y < q.y || y > q.y + 1.85f) continue;
    best = t;
    found = slot;
  }
  return found;
}

bool atTipSpot(const Game& game, const glm::vec3& feet) {
  return game.world.town.hasFinished(town::Building::Storehouse) && town::inStorehouseYard(feet);
}

ItemCounts broughtCounts(const Game& game, int slot) {
  ItemCounts out;
  if (!validSlot(slot)) return out;
  auto addStorable = [&out](const ItemCounts& c) {
    for (int k = 1; k < kItemKindCount; ++k) {
      if (isStorableKind(k)) out.add(k, c[k]);
    }
  };
  addStorable(game.players[static_cast<std::size_t>(slot)].pack);
  for (const Creature* c : ledPackAnimals(game, slot)) addStorable(c->pack);
  return out;
}

int storehouseSpotAt(const Game& game, const glm::vec3& feet, const glm::vec3& eye, const glm::vec3& look, float reach) {
  if (!atTipSpot(game, feet)) return -1;
  int found = -1;
  float best = 0.0f;
  for (int i = 0; i < static_cast<int>(town::kStockSpots.size()); ++i) {
    const town::StockSpot& s = town::kStockSpots[static_cast<std::size_t>(i)];
    const float t = glm::dot(s.point - eye, look);
    // best starts at 0, so it counts only once a spot is found. The radius is added because t runs
    // to the spot's centre; this takes look to be of unit length.
    if (!(t > 0.0f && t <= s.radius + reach) || (found >= 0 && !(t < best))) continue;
    if (glm::distance(eye + t * look, s.point) > s.radius) continue;
    found = i;
    best = t;
  }
  return found;
}

std::string carpenterRefusal(const Game& game, int slot, town::Recipe recipe) {
  if (!validSlot(slot)) return {};
  const ItemCounts price = town::recipePrice(*game.tuning, static_cast<int>(recipe));
  const ItemCounts& pack = game.players[static_cast<std::size_t>(slot)].pack;
  for (int kind = 1; kind < kItemKindCount; ++kind) {
    // Pack and stock are pooled per kind: 1 in each meets a price of 2. Nothing is taken here.
    if (pack[kind] + game.world.town.stock[kind] < price[kind]) {
      return town::recipeRefusal(static_cast<int>(recipe), price);
    }
  }
  return {};
}

}  // namespace game
