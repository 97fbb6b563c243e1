// Packs, the stock and the crate: the host's answers to storing a pack in
// the Storehouse, taking from the stock, and loading and emptying the lift's
// crate, with the packs of the animals a player leads. Nothing is lost to the
// 60000 limit of a count: only what fits moves, the rest stays where it was.
#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "core/random.h"
#include "game/game.h"
#include "player/items.h"
#include "town/lift.h"
#include "town/stock_spots.h"

namespace game {
namespace {

// Room left in a count before the limit.
int roomUnderLimit(std::uint16_t count) { return static_cast<int>(kMaxItemCount) - std::min(count, kMaxItemCount); }

// Moves n pieces of one kind from `from` to `to` (the caller made sure they
// are there and fit).
void movePieces(ItemCounts& from, ItemCounts& to, int kind, int n) {
  from[kind] = static_cast<std::uint16_t>(from[kind] - n);
  to[kind] = static_cast<std::uint16_t>(to[kind] + n);
}

// Every storable kind of `from` that fits into the stock goes in; `moved`
// grows by what went.
void storeInto(ItemCounts& from, ItemCounts& stock, ItemCounts& moved) {
  for (int k = 1; k < kItemKindCount; ++k) {
    if (!isStorableKind(k)) continue;
    const int n = std::min<int>(from[k], roomUnderLimit(stock[k]));
    if (n <= 0) continue;
    movePieces(from, stock, k, n);
    moved[k] = static_cast<std::uint16_t>(moved[k] + n);
  }
}

// Storable kinds of `from` go into the crate, in kind order, while the shared
// room lasts; `moved` grows by what went.
void loadInto(ItemCounts& from, ItemCounts& crate, int& room, ItemCounts& moved) {
  for (int k = 1; k < kItemKindCount && room > 0; ++k) {
    if (!isStorableKind(k)) continue;
    const int n = std::min({room, static_cast<int>(from[k]), roomUnderLimit(crate[k])});
    if (n <= 0) continue;
    movePieces(from, crate, k, n);
    moved[k] = static_cast<std::uint16_t>(moved[k] + n);
    room -= n;
  }
}

}  // namespace

int Game::storehouseTake() const {
  return std::max(1, tuning::roundTuning(tuning->get("storehouse.take", 5.0f)));
}

ItemCounts& Game::forLedAnimalPacks(ItemCounts& change, int slot, const std::function<void(ItemCounts&)>& transfer) {
  change = ItemCounts{};
  ledPackChanges.clear();
  if (!validSlot(slot)) return change;
  const glm::vec3 at = players[slot].position;
  for (Creature& c : world.creatures) {
    if (c.state != static_cast<std::uint8_t>(CreatureState::Led) || c.leader != slot || c.pack.empty() ||
        !(distanceXZ(c.position, at) <= 8.0f)) {
      continue;
    }
    const ItemCounts before = c.pack;
    transfer(c.pack);
    if (c.pack == before) continue;
    LedPackChange record;
    record.animalId = c.id;
    for (int k = 0; k < kItemKindCount; ++k) {
      const int gave = static_cast<int>(before[k]) - static_cast<int>(c.pack[k]);
      record.amounts[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(std::clamp(gave, -32768, 32767));
      if (gave > 0) change[k] = static_cast<std::uint16_t>(std::min(change[k] + gave, static_cast<int>(kMaxItemCount)));
    }
    ledPackChanges.push_back(record);
    sendAnimal(c, false);
  }
  return change;
}

bool Game::handleStockAction(std::uint8_t code, int slot, net::Reader& reader) {
  Player& p = players[slot];
  town::Town& t = world.town;
  const glm::vec3 eye = p.position + glm::vec3(0.0f, 1.55f, 0.0f);

  if (code == static_cast<std::uint8_t>(ActionCode::TipIntoStock)) {
    if (!t.hasFinished(town::Building::Storehouse) || !town::inStorehouseYard(p.position)) return true;
    ItemCounts moved;
    storeInto(p.pack, t.stock, moved);
    ItemCounts fromAnimals;
    forLedAnimalPacks(fromAnimals, slot, [&t](ItemCounts& pack) {
      ItemCounts ignored;
      storeInto(pack, t.stock, ignored);
    });
    moved.add(fromAnimals);
    if (moved.empty()) return true;
    for (int k = 0; k < kItemKindCount; ++k) broadcastEvent37(slot, k, moved[k]);
    sendPlayerPack(slot);
    t.notes.push_back(p.name + " stored " + countsText(moved));
    publishTown();
    return true;
  }

  if (code == static_cast<std::uint8_t>(ActionCode::TakeFromStock)) {
    const int kind = reader.readU8();
    const int fill = reader.readU8();
    const int spot = town::stockSpotOfKind(kind);
    if (!reader.ok || spot < 0 || !t.hasFinished(town::Building::Storehouse)) return true;
    const town::StockSpot& s = town::kStockSpots[static_cast<std::size_t>(spot)];
    if (!(glm::distance(eye, s.point) <= tuning->get("player.reach", 3.5f) + s.radius + 0.5f)) return true;
    const int room = packCapacity() - storableLoad(p.pack);
    const int wanted = fill != 0 ? room : storehouseTake();
    const int n = std::min({wanted, static_cast<int>(t.stock[kind]), room, roomUnderLimit(p.pack[kind])});
    if (n < 1) return true;
    movePieces(t.stock, p.pack, kind, n);
    broadcastEvent37(slot, kind, -n);
    sendPlayerPack(slot);
    publishTown();
    return true;
  }

  const bool load = code == static_cast<std::uint8_t>(ActionCode::LoadCrate);
  if (!load && code != static_cast<std::uint8_t>(ActionCode::TakeFromCrate)) return false;
  const int preferred = load ? 0 : reader.readU8();
  if (!reader.ok || !(std::fabs(p.position.y - lift.cageY) <= town::kCrateHeight) || lift.tipping()) return true;
  // Working the crate, even from too far off, starts its wait at the top over.
  lift.tipWait = 0.0f;
  if (!(std::hypot(p.position.x - town::kCrateX, p.position.z - town::kCrateZ) <= town::kCrateReach)) return true;

  if (load) {
    int room = crateCapacity() - static_cast<int>(t.crate.total());
    ItemCounts moved;
    loadInto(p.pack, t.crate, room, moved);
    for (int k = 0; k < kItemKindCount; ++k) broadcastEvent39(slot, 0, k, moved[k]);
    ItemCounts fromAnimals;
    forLedAnimalPacks(fromAnimals, slot, [&t, &room](ItemCounts& pack) {
      ItemCounts ignored;
      loadInto(pack, t.crate, room, ignored);
    });
    for (const LedPackChange& change : ledPackChanges) {
      for (int k = 0; k < kItemKindCount; ++k) {
        broadcastEvent39(slot, change.animalId, k, change.amounts[static_cast<std::size_t>(k)]);
      }
    }
    if (moved.empty() && fromAnimals.empty()) return true;
    sendPlayerPack(slot);
    publishTown();
    return true;
  }

  int room = packCapacity() - storableLoad(p.pack);
  int moved = 0;
  auto take = [&](int kind) {
    if (!isStorableKind(kind) || t.crate[kind] == 0 || room < 1) return;
    const int n = std::min({room, static_cast<int>(t.crate[kind]), roomUnderLimit(p.pack[kind])});
    if (n < 1) return;
    movePieces(t.crate, p.pack, kind, n);
    room -= n;
    moved += n;
    broadcastEvent39(slot, 0, kind, -n);
  };
  take(preferred);
  for (int k = 0; k < kItemKindCount; ++k) take(k);
  if (moved > 0) {
    sendPlayerPack(slot);
    publishTown();
  }
  return true;
}

}  // namespace game
