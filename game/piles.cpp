// Piles: taking, throwing down, the vacuum, joining, and every peer's step
// of pebbles and ball falls. The host alone decides who takes what; every
// peer applies the same events in the same order and steps the piles in
// list order, so their pebbles agree.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include <glm/geometric.hpp>

#include "game/game.h"
#include "player/items.h"

namespace game {
namespace {

// Moves what fits of counts into pack (no kind above 60000); what does not
// fit stays in counts.
void moveInto(ItemCounts& pack, ItemCounts& counts, int kind, int pieces) {
  // With 59990 in the pack and 25 pieces, 10 go in and 15 stay. pieces must not exceed
  // counts[kind], or the subtraction below would wrap round.
  const int fits = std::min(pieces, static_cast<int>(kMaxItemCount) - pack[kind]);
  if (fits <= 0) return;
  pack[kind] = static_cast<std::uint16_t>(pack[kind] + fits);
  counts[kind] = static_cast<std::uint16_t>(counts[kind] - fits);
}

bool holdsOre(const ItemCounts& c) { return c[1] + c[2] + c[3] > 0; }

// -1 goes out as 255 and readPileEvent casts it back; there -2 instead announces a list of animal
// ids.
void putRecipientSlot(net::Writer& w, int slot) { w.putU8(static_cast<std::uint8_t>(static_cast<std::int8_t>(slot))); }

}  // namespace

// Null when no pile has the id; the pointer is good until the pile list next changes.
Pile* Game::findPile(std::uint32_t id) {
  for (Pile& pile : world.piles) {
    if (pile.id == id) return &pile;
  }
  return nullptr;
}

// Works out which pebbles leave a pile and sends them flying to the player or animals that took
// them. It trims a copy to the new contents and walks both lists in step: an old pebble with no
// match in the copy has been taken. With pebbles a, b, c before and a, c after, b flies. The pile
// must still hold its old pebbles when this runs.
void Game::readPileEvent(const Pile* pile, const ItemCounts& newContents, net::Reader& r) {
  const int who = static_cast<std::int8_t>(r.readU8());
  std::vector<std::int32_t> animals;
  if (who == -2) {
    const int n = r.readU8();
    for (int i = 0; i < n && r.ok; ++i) animals.push_back(r.readI32());
  }
  if (!r.ok || !pile || pile->pebbles.empty()) return;
  const bool toSlot = who >= 0 && who < kMaxPlayers && players[who].inUse;
  if (!toSlot && animals.empty()) return;
  Pile copy(*pile);
  copy.contents = newContents;
  syncPebbles(copy, world.grid);
  std::size_t next = 0, flown = 0;
  for (const Pebble& p : pile->pebbles) {
    if (next < copy.pebbles.size() && copy.pebbles[next].kind == p.kind && copy.pebbles[next].position == p.position) {
      ++next;
      continue;
    }
    FlyingPebble f{p, toSlot ? who : -1, 0};
    // Pebbles are dealt to the animals in turn: five among two animals gives three and two.
    if (!toSlot) f.animal = animals[flown % animals.size()];
    ++flown;
    flyingPebbles.push_back(f);
  }
  if (flyingPebbles.size() > kMaxFlyingPebbles) {
    flyingPebbles.erase(flyingPebbles.begin(), flyingPebbles.end() - static_cast<std::ptrdiff_t>(kMaxFlyingPebbles));
  }
}

void Game::wakePilesNear(const glm::ivec3& cell) {
  // Cells are half a unit wide, so cell 4 has its centre at 2.25.
  const glm::vec3 centre = (glm::vec3(cell) + 0.5f) * 0.5f;
  for (Pile& pile : world.piles) {
    // Written as "not within", so a distance that is not a number is skipped too.
    if (!(glm::length(pile.position - centre) <= 2.5f)) continue;
    if (isPebblePile(pile)) {
      wakePebbles(pile, centre, 1.2f);
    } else {
      pile.settled = 0;
      // Clearing this as well makes the host send the new rest position once the pile has settled
      // again.
      pile.settledSent = 0;
    }
  }
}

// Pebbles go out as thousandths from the pile's position, so 0.25 becomes 250, and the clamp keeps
// them within 16 bits. A ball pile has no pebbles and sends its position with a count of 0.
void Game::sendPebblesAtRest(const Pile& pile) {
  net::Writer w = eventMessage(EventCode::PebblesAtRest);
  w.putU32(pile.id);
  w.putVec3(pile.position);
  const std::size_t n = std::min(pile.pebbles.size(), kMaxPebblesPerPile);
  w.putU16(static_cast<std::uint16_t>(n));
  for (std::size_t i = 0; i < n; ++i) {
    const glm::vec3 d = (pile.pebbles[i].position - pile.position) * 1000.0f;
    for (const float v : {d.x, d.y, d.z}) {
      w.putI16(static_cast<std::int16_t>(std::clamp(std::round(v), -32000.0f, 32000.0f)));
    }
  }
  if (session) session->broadcast(w.bytes, true);
}

void Game::stepPiles(float dt) {
  const auto started = std::chrono::steady_clock::now();
  for (Pile& pile : world.piles) syncPebbles(pile, world.grid);
  const PebbleStats stats = stepPebblePiles(world.piles, world.grid, dt, pebbleWorld);
  pebblesAwake = stats.awake;
  pebbleSteps = stats.steps;
  pebblesPulledTotal += stats.pulled;
  pebblesFallenTotal += stats.fallen;
  if (stats.pulled > 0) {
    lastPulledPile = stats.lastPulledPile;
    lastPulledPosition = stats.lastPulledPosition;
  }
  // The counts build up over many ticks and go out in one line, more than five seconds after the
  // last, then start again from zero.
  if ((pebblesPulledTotal > 0 || pebblesFallenTotal > 0) && clock - pebbleLogTime > 5.0) {
    char line[200];
    if (pebblesPulledTotal > 0) {
      std::snprintf(line, sizeof line,
                    "pebbles: %d pulled back out of the rock (the last of drop %u, to %.1f %.1f %.1f), %d out of the cave's bottom",
                    pebblesPulledTotal, lastPulledPile, lastPulledPosition.x, lastPulledPosition.y,
                    lastPulledPosition.z, pebblesFallenTotal);
    } else {
      std::snprintf(line, sizeof line, "pebbles: %d out of the cave's bottom", pebblesFallenTotal);
    }
    if (log) log(line);
    pebblesPulledTotal = 0;
    pebblesFallenTotal = 0;
    pebbleLogTime = clock;
  }
  // Ball piles fall at the pebbles' fixed rate, so every peer takes the
  // same steps; the host's rest position settles any difference.
  std::vector<SurfaceTriangle>& triangles = pebbleWorld.triangles;
  for (Pile& pile : world.piles) {
    if (!pile.pebbles.empty() || pile.settled) continue;
    // A negative stepTime makes a pile sit out one tick before it starts to fall.
    if (pile.stepTime < 0.0f) {
      pile.stepTime = 0.0f;
      continue;
    }
    // Whole steps of 1/60 s: 0.01 left over and a dt of 0.03 make 2.4, so two steps run and about
    // 0.0067 is kept. After a long frame at most six run and the rest are dropped, because the
    // next line takes off all n.
    const int n = static_cast<int>((pile.stepTime + (std::isfinite(dt) && dt > 0 ? dt : 0.0f)) * 60.0f);
    pile.stepTime = pile.stepTime + (std::isfinite(dt) && dt > 0 ? dt : 0.0f) - static_cast<float>(n) / 60.0f;
    for (int s = 0; s < std::min(n, 6) && !pile.settled; ++s) stepBallPile(pile, world.grid, 1.0f / 60.0f, triangles);
  }
  if (isHost && session && session->state() == net::SessionState::Hosting && session->peerCount() > 0) {
    for (Pile& pile : world.piles) {
      // With nobody connected the flag stays clear, so a pile that settled earlier is sent once a
      // peer is there.
      if (!pile.settled || pile.settledSent) continue;
      pile.settledSent = 1;
      sendPebblesAtRest(pile);
    }
  }
  pileStepMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

// True means the code was one of the two handled here, even when the request was refused; false
// leaves it to the caller. slot indexes players unchecked, so it must be valid.
bool Game::handlePileAction(std::uint8_t code, int slot, net::Reader& reader) {
  Player& p = players[slot];
  if (code == static_cast<std::uint8_t>(ActionCode::RecoverPack)) {
    const std::uint32_t id = static_cast<std::uint32_t>(reader.readI32());
    if (!reader.ok) return true;
    Pile* pile = findPile(id);
    if (!pile || !(glm::length(pile->position - (p.position + glm::vec3(0.0f, 0.8f, 0.0f))) <= 3.2f)) return true;
    // The player's pack changes at once, but the pile's contents just in this copy; the event at
    // the end carries the new contents to the peers.
    ItemCounts rest = pile->contents;
    ItemCounts before = p.pack;
    // A left pack is given back whatever the pack's capacity. From other piles, storable kinds go
    // in while there is room: with room for 3 and 5 lying there, 3 are taken.
    if (pile->leftPack) {
      for (int k = 1; k < kItemKindCount; ++k) moveInto(p.pack, rest, k, rest[k]);
    } else {
      int room = packCapacity() - storableLoad(p.pack);
      for (int k = 0; k < kItemKindCount; ++k) {
        const int want = isStorableKind(k) ? std::min(std::max(room, 0), static_cast<int>(rest[k])) : rest[k];
        const int had = rest[k];
        moveInto(p.pack, rest, k, want);
        // Counts what really moved, since moveInto may take less than it was asked to.
        if (isStorableKind(k)) room -= had - rest[k];
      }
    }
    if (p.pack == before) return true;
    if (pile->leftPack) {
      ItemCounts moved = p.pack;
      subtractCounts(moved, before);
      announce(p.name + " recovered " + pile->label + "'s pack" + (rest.empty() ? "" : " (" + countsText(moved) + ")"));
    }
    sendPlayerPack(slot);
    if (rest.empty()) {
      net::Writer w = eventMessage(EventCode::PileTaken);
      w.putI32(static_cast<std::int32_t>(id));
      putRecipientSlot(w, slot);
      broadcastEvent(w);
    } else {
      net::Writer w = eventMessage(EventCode::PileShrunk);
      w.putI32(static_cast<std::int32_t>(id));
      w.writeItemCounts(rest);
      putRecipientSlot(w, slot);
      broadcastEvent(w);
    }
    return true;
  }
  if (code == static_cast<std::uint8_t>(ActionCode::DropItem)) {
    const int kind = reader.readU8();
    // The kind comes from the message, so its range is checked before it indexes the pack.
    if (!reader.ok || kind <= 0 || kind >= kItemKindCount || p.pack[kind] == 0) return true;
    p.pack[kind] = static_cast<std::uint16_t>(p.pack[kind] - 1);
    sendPlayerPack(slot);
    Pile pile;
    pile.id = world.nextId++;
    const glm::vec3 facing(-std::sin(p.yaw), 0.0f, -std::cos(p.yaw));
    pile.position = p.position + facing * 0.5f + glm::vec3(0.0f, 1.1f, 0.0f);
    pile.contents[kind] = 1;
    pile.throwVelocity = facing * 1.5f + glm::vec3(0.0f, 1.0f, 0.0f);
    sendPileAdded(pile);
    // The piece starts well inside the vacuum radius; without this delay it could go straight back
    // into the pack. The time is set on the listed pile because vacuumPiles reads it there.
    if (Pile* added = findPile(pile.id)) added->noVacuumUntil = clock + tuning->get("pack.vacuum_delay", 3.0f);
    return true;
  }
  return false;
}

void Game::vacuumPiles(int slot) {
  if (!validSlot(slot)) return;
  Player& p = players[slot];
  if (!p.inUse || p.down || p.carriedBy >= 0 || !p.autoPickup) return;
  const float radius = tuning->get("pack.vacuum_radius", 1.8f);
  const int capacity = packCapacity();
  const glm::vec3 centre = p.position + glm::vec3(0.0f, 0.5f, 0.0f);
  int load = storableLoad(p.pack);
  std::vector<std::uint32_t> taken;
  std::vector<std::pair<std::uint32_t, ItemCounts>> changed;
  for (Pile& pile : world.piles) {
    if (load >= capacity) break;
    if (pile.leftPack || pile.noVacuumUntil > clock || !onlyStorableKinds(pile.contents)) continue;
    const int count = storableLoad(pile.contents);
    if (count == 0 || !(glm::length(pile.position - centre) <= radius)) continue;
    ItemCounts rest = pile.contents;
    const ItemCounts before = p.pack;
    // A pile that fits is taken whole; otherwise kinds go in by number until the pack is full.
    // With room for 4, a pile of 3 of kind 1 and 3 of kind 2 gives 3 and 1.
    if (load + count <= capacity) {
      for (int k = 1; k < kItemKindCount; ++k) moveInto(p.pack, rest, k, rest[k]);
    } else {
      for (int k = 0; k < kItemKindCount && load < capacity; ++k) {
        const int had = rest[k];
        moveInto(p.pack, rest, k, std::min<int>(rest[k], capacity - load));
        load += had - rest[k];
      }
    }
    if (p.pack == before) continue;
    load = storableLoad(p.pack);
    if (rest.empty()) {
      taken.push_back(pile.id);
    } else {
      changed.emplace_back(pile.id, rest);
    }
  }
  if (taken.empty() && changed.empty()) return;
  sendPlayerPack(slot);
  // The events wait until the walk is over, since applying one can take a pile out of the list.
  for (const std::uint32_t id : taken) {
    net::Writer w = eventMessage(EventCode::PileTaken);
    w.putI32(static_cast<std::int32_t>(id));
    putRecipientSlot(w, slot);
    broadcastEvent(w);
  }
  for (const auto& [id, rest] : changed) {
    net::Writer w = eventMessage(EventCode::PileShrunk);
    w.putI32(static_cast<std::int32_t>(id));
    w.writeItemCounts(rest);
    putRecipientSlot(w, slot);
    broadcastEvent(w);
  }
}

void Game::joinPiles() {
  const float radius = tuning->get("pile.join_radius", 1.5f);
  for (std::size_t i = 0; i < world.piles.size(); ++i) {
    Pile& s = world.piles[i];
    if (!s.joinWhenSettled || !s.settled) continue;
    // Cleared before the search, so a settled pile tries once; with its flag gone, a later pile
    // may join this one.
    s.joinWhenSettled = 0;
    float best = radius;
    const Pile* chosen = nullptr;
    for (const Pile& q : world.piles) {
      if (&q == &s || !q.settled || q.joinWhenSettled || q.leftPack || !onlyStorableKinds(q.contents) ||
          !holdsOre(q.contents) || !(std::fabs(q.position.y - s.position.y) <= 1.0f)) {
        continue;
      }
      // A merge that would lose pieces over the count limit is not made.
      bool fits = true;
      for (int k = 1; k < kItemKindCount; ++k) fits = fits && q.contents[k] + s.contents[k] <= kMaxItemCount;
      const float d = std::hypot(q.position.x - s.position.x, q.position.z - s.position.z);
      // Of two piles equally near, the earlier in the list is kept, and one exactly at the radius
      // is not joined.
      if (fits && d < best) {
        best = d;
        chosen = &q;
      }
    }
    if (!chosen) continue;
    net::Writer w = eventMessage(EventCode::PilesMerged);
    w.putU32(s.id);
    w.putU32(chosen->id);
    broadcastEvent(w);
    // From 0 the unsigned index wraps, and the loop's increment brings it back to 0.
    --i;  // the pile now in s's place is next
  }
}

}  // namespace game
