// Events: what the host decided, applied on every peer by the same code.
// Every event reads its whole payload first and changes nothing unless all
// of it was there; indices outside the tables and unknown ids do nothing.
//
// [SECTION] Senders
// [SECTION] Applying events
// [SECTION] Longer events: cells, tremors, hit progress
#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "core/display_name.h"
#include "game/game.h"
#include "platform/log.h"
#include "world/cave_hooks.h"

namespace game {
namespace {

// The scenery lists round the town are fixed: 110 trees and 140 tussocks.
constexpr int kTreeCount = 110;
// HayCut and applyHitProgress check received indices against this before touching a table, and
// HayCut also sizes world.hayCut with it.
constexpr int kHayPatchCount = 140;
// The ceiling for one item kind when PilesMerged joins two piles. It lies below 65535, so a sum
// held to it still fits the 16-bit counts.
constexpr int kMaxCount = 60000;
// The fastest a ball pile falls (m/s), and the fastest a received pile may
// be thrown.
constexpr float kMaxPileSpeed = 20.0f;

// Lists grow at the back, so the oldest entries stand at the front and are the ones dropped: 12
// entries with a limit of 10 lose the first two. A list within the limit is left as it is.
template <class T>
void keepNewest(std::vector<T>& list, std::size_t limit) {
  if (list.size() > limit) list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(limit));
}

// Removes every entry with this id and keeps the others in order. An id that is not in the list
// changes nothing, so a repeated removal event does no harm. Iterators and pointers into the list
// must not be used afterwards.
template <class T, class Id>
void eraseById(std::vector<T>& list, Id id) {
  list.erase(std::remove_if(list.begin(), list.end(), [&](const T& e) { return e.id == id; }), list.end());
}

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] Senders
// ---------------------------------------------------------------------------

void Game::broadcastEvent(const net::Writer& message) {
  // One leading byte comes before the event code, so anything shorter than two bytes holds no
  // event to apply or send.
  if (message.bytes.size() < 2) return;
  // The reader starts past the leading byte, because applyEvent expects the event code first. The
  // session is given the full bytes, leading byte included.
  net::Reader reader(message.bytes.data() + 1, message.bytes.size() - 1);
  // The sender applies its own event by decoding the same bytes that go out, so a change made
  // through a sender must not also be made by hand. Without a hosting session the event still
  // takes effect here.
  applyEvent(reader);
  if (session && session->state() == net::SessionState::Hosting) session->broadcast(message.bytes, true, -1);
}

// Like broadcastEvent, but for one slot: the local player's copy is decoded and applied directly,
// and another slot is reached through the session only while hosting. The message must already
// hold its leading byte, since one is taken off the size.
void Game::sendEventToSlot(int slot, const net::Writer& message) {
  if (slot == localSlot) {
    net::Reader reader(message.bytes.data() + 1, message.bytes.size() - 1);
    applyEvent(reader);
  } else if (session && session->state() == net::SessionState::Hosting) {
    session->sendTo(static_cast<std::uint8_t>(slot), message.bytes, true);
  }
}

void Game::sendMessageTo(int slot, const std::string& text) {
  // The validity test has to come first, as the slot is then used as an index. An empty slot gets
  // nothing.
  if (!validSlot(slot) || !players[slot].inUse) return;
  net::Writer w = eventMessage(EventCode::Message);
  w.writeString(text);
  sendEventToSlot(slot, w);
}

void Game::announce(const std::string& text) {
  net::Writer w = eventMessage(EventCode::Message);
  w.writeString(text);
  // Goes through broadcastEvent, so the text also appears in this peer's own messages and, on the
  // host, in the log.
  broadcastEvent(w);
}

void Game::sendPileAdded(const Pile& pile) {
  net::Writer w = eventMessage(EventCode::PileAdded);
  writePile(w, pile);
  // The velocity follows the pile record, which is the order PileAdded reads them in. A change to
  // one side needs the same change on the other.
  w.putVec3(pile.throwVelocity);
  broadcastEvent(w);
}

// Sends the whole pack as it stands rather than a difference, so applying the event twice gives
// the same result. Change players[slot].pack first, then call this.
void Game::sendPlayerPack(int slot) {
  if (!validSlot(slot)) return;
  net::Writer w = eventMessage(EventCode::PlayerPack);
  w.putU8(static_cast<std::uint8_t>(slot));
  w.writeItemCounts(players[slot].pack);
  broadcastEvent(w);
}

// Both codes carry the same record and share one case in applyEvent, which looks the id up to
// decide between adding and updating. A CreatureChanged for an unknown id therefore adds the
// creature.
void Game::sendAnimal(const Creature& creature, bool isNew) {
  net::Writer w = eventMessage(isNew ? EventCode::CreatureNew : EventCode::CreatureChanged);
  creature.write(w);
  broadcastEvent(w);
}

void Game::broadcastEvent23(int id) {
  net::Writer w = eventMessage(EventCode::CreatureRemoved);
  w.putI32(id);
  broadcastEvent(w);
}

void Game::broadcastEvent37(int slot, int kind, int count) {
  // A notice about no items would show nothing, so none is sent. The sign of the count is kept for
  // the receiver.
  if (count == 0) return;
  net::Writer w = eventMessage(EventCode::ItemNotice);
  // A slot of -1 goes out as 255, and the receiver turns it back into -1 by reading the byte as
  // signed.
  w.putU8(static_cast<std::uint8_t>(slot));
  w.putU8(static_cast<std::uint8_t>(kind));
  // The count travels in 16 signed bits. Clamping first keeps a large one from wrapping to the
  // other sign: 40000 goes out as 30000, not as -25536.
  w.putI16(static_cast<std::int16_t>(std::clamp(count, -30000, 30000)));
  broadcastEvent(w);
}

// Writes slot, animal, kind and count in the order CrateLoaded reads them. The receiver takes the
// animal id as unsigned, which keeps the same 32 bits.
void Game::broadcastEvent39(int slot, std::int32_t animalId, int kind, int count) {
  if (count == 0) return;
  net::Writer w = eventMessage(EventCode::CrateLoaded);
  w.putU8(static_cast<std::uint8_t>(slot));
  w.putI32(animalId);
  w.putU8(static_cast<std::uint8_t>(kind));
  w.putI16(static_cast<std::int16_t>(std::clamp(count, -30000, 30000)));
  broadcastEvent(w);
}

// Writes the selector as one byte, and only a selector of -2, which becomes 254, is followed by a
// list. A reader must therefore look at the selector before it expects a count.
void putIdList(net::Writer& w, std::int32_t selector, const std::vector<std::int32_t>& ids) {
  w.putU8(static_cast<std::uint8_t>(selector));
  if (selector != -2) return;
  // The count is a single byte, so at most 255 ids are written: from a list of 300 the last 45 are
  // left out, and the count still matches what follows.
  const std::size_t n = std::min<std::size_t>(ids.size(), 255);
  w.putU8(static_cast<std::uint8_t>(n));
  for (std::size_t i = 0; i < n; ++i) w.putI32(ids[i]);
}

void Game::broadcastTraderState(const Trader& trader) {
  net::Writer w = eventMessage(EventCode::TraderChanged);
  trader.write(w);
  broadcastEvent(w);
}

// ---------------------------------------------------------------------------
// [SECTION] Applying events
// ---------------------------------------------------------------------------

void Game::applyEvent(net::Reader& r) {
  // The payload carries no field names, so each case must read its fields in exactly the order and
  // width the sender wrote them. A failed read shows in r.ok, which has to be tested before the
  // values are used.
  const auto code = static_cast<EventCode>(r.readU8());
  if (!r.ok) return;
  switch (code) {
    case EventCode::CellChanged: applyCellChanged(r); break;
    case EventCode::RopeAdded: {
      const Rope rope = Rope::read(r);
      if (r.ok) world.ropes.push_back(rope);
      queueSoundCue("rope");  // even for a short event
      break;
    }
    case EventCode::SupportAdded: {
      const Support support = Support::read(r);
      if (r.ok) world.supports.push_back(support);
      queueSoundCue("support");
      break;
    }
    case EventCode::PileAdded: {
      Pile pile = readPile(r);
      glm::vec3 velocity = r.readFiniteVec3();
      if (!r.ok) break;
      // A pile leaves a hand or a blow at a few metres a second. A faster
      // one, up to the largest float, would carry its pebbles and its ball
      // past what their steps can count: it flies at the fastest fall.
      if (!(glm::length(velocity) <= kMaxPileSpeed)) {
        // Dividing by the largest component first brings all three into -1 to 1, so squaring them
        // inside normalize cannot overflow. It is above zero here, because a zero velocity passes
        // the speed test. For (30, 40, 0) the division gives (0.75, 1, 0), and the result is (12,
        // 16, 0), which is 20 m/s in the same direction.
        const float most = std::max({std::fabs(velocity.x), std::fabs(velocity.y), std::fabs(velocity.z)});
        velocity = glm::normalize(velocity / most) * kMaxPileSpeed;
      }
      pile.throwVelocity = velocity;
      pile.ballVelocity = velocity;
      // Must come before the push_back, which moves the pile away and leaves the local one unfit
      // for use.
      spawnPebbles(pile);
      world.piles.push_back(std::move(pile));
      break;
    }
    case EventCode::PileTaken: {
      const std::uint32_t id = r.readU32();
      // Taking a pile is read as shrinking it to nothing: the same helper serves PileShrunk, here
      // with empty counts for what remains. It runs while the pile is still in the list, and it
      // reads from r, so r.ok is tested after it.
      readPileEvent(findPile(id), ItemCounts{}, r);
      if (!r.ok) break;
      eraseById(world.piles, id);
      queueSoundCue("pickup");
      break;
    }
    case EventCode::PlayerPack: {
      const int slot = r.readU8();
      const ItemCounts pack = r.readItemCounts();
      if (r.ok && validSlot(slot)) players[slot].pack = pack;
      break;
    }
    case EventCode::PlayerJoined: {
      const int slot = r.readU8();
      const std::string name = app::cleanReceivedName(r.readString());
      const std::uint8_t colour = r.readU8();
      if (!r.ok || !validSlot(slot)) break;
      Player& p = players[slot];
      // Only an empty slot is set up afresh. For a player already here the event renews name and
      // colour, and position and pack stay.
      if (!p.inUse) {
        p = Player{};
        p.inUse = 1;
        p.position = spawnPoint(slot);
        p.shownPosition = p.position;
      }
      p.name = name;
      p.colour = colour;
      addMessage(name + " joined");
      break;
    }
    case EventCode::PlayerLeft: {
      const int slot = r.readU8();
      if (!r.ok || !validSlot(slot)) break;
      // The name is needed for the message, so this comes before the slot is reset to an empty
      // Player.
      addMessage(players[slot].name + " left");
      releaseSlot(slot);
      players[slot] = Player{};
      break;
    }
    case EventCode::TownRecord: applyTownRecord(r); break;
    case EventCode::Message: {
      const std::string text = r.readString();
      if (!r.ok) break;
      addMessage(text);
      if (isHost) log(text);
      break;
    }
    case EventCode::PlayerPlaced: {
      const int slot = r.readU8();
      const glm::vec3 position = r.readFiniteVec3();
      if (!r.ok || !validSlot(slot)) break;
      Player& p = players[slot];
      p.position = position;
      p.shownPosition = position;
      // Snapshots from before the move describe the old place, so they go, and the shown position
      // is set at once along with the real one.
      p.snapshots.clear();
      if (slot == localSlot) pendingTeleport = position;
      break;
    }
    case EventCode::Expedition: {
      const int running = r.readU8();
      const std::uint32_t number = r.readU32();
      const std::string text = r.readString();
      if (!r.ok) break;
      expeditionRunning = running != 0;
      world.expedition = number;
      if (running == 0) {
        // Partly dug cells start fresh next expedition, so the tables never
        // outgrow what one expedition can wear.
        cellWear.clear();
        digWear.clear();
      }
      if (!text.empty()) addMessage(text);
      break;
    }
    case EventCode::LiftTarget: {
      const int bell = r.readU8();
      const int rings = r.readU8();
      const float target = r.readFiniteF32();
      if (!r.ok) break;
      lift.targetY = target;
      // With no rings the event only moves the lift's target. Bell numbers are looked at only when
      // something is to be heard.
      if (rings == 0) break;
      // Bell 3 hangs on the cage, so its place is worked out from the cage's height at this
      // moment. It is tested before the station numbers, which have fixed places.
      if (bell == 3) {
        lift.bellRings.push_back({town::cageBellPosition(lift.cageY), rings});
      } else if (bell < town::kStationCount) {
        lift.bellRings.push_back({town::stationBellPosition(bell), rings});
      } else {
        break;  // a lift job rings no bell
      }
      // Whoever winds at the top hears a ring from below on the signal bell.
      if (bell != 0) lift.bellRings.push_back({town::kTopSignalBell, rings});
      break;
    }
    case EventCode::GuardianFallen: {
      world.guardianDead = true;
      world.town.heartInTown = true;
      if (!guardian) guardian = std::make_unique<Guardian>();
      Guardian::reset(*guardian, true);
      addMessage("The guardian has fallen. Its heart is carried to the town.");
      break;
    }
    case EventCode::ShiftNotes: {
      const int count = r.readU16();
      std::vector<std::string> notes;
      // The count comes from the message and can be as high as 65535, so the reservation goes
      // through reserveBound instead of trusting it outright.
      notes.reserve(r.reserveBound(count, 2));
      for (int i = 0; i < count && r.ok; ++i) notes.push_back(r.readString());
      // A damaged list is dropped whole rather than shown cut short.
      if (!r.ok) break;
      world.notes = std::move(notes);
      burntTorches.clear();
      break;
    }
    case EventCode::Chat: {
      const int slot = r.readU8();
      const std::string text = r.readString();
      if (!r.ok || !validSlot(slot)) break;
      chat.push_back({slot, players[slot].name, text, clock});
      keepNewest(chat, kMaxChatLines);
      if (isHost) logRemote(slot, players[slot].name + ": " + platform::printableText(text));
      break;
    }
    case EventCode::Door: applyDoor(r); break;
    case EventCode::TorchPlaced: {
      const Torch torch = Torch::read(r);
      if (r.ok) world.torches.push_back(torch);
      queueSoundCue("support");
      break;
    }
    case EventCode::TorchBurntOut: {
      const std::uint32_t id = r.readU32();
      if (!r.ok) break;
      // The torch is copied to the burnt list before it is erased by id below. In the other order
      // there would be nothing left to copy.
      for (const Torch& t : world.torches) {
        if (t.id == id) burntTorches.push_back(t);
      }
      keepNewest(burntTorches, kMaxBurntTorches);
      eraseById(world.torches, id);
      break;
    }
    case EventCode::TreeFelled:
    case EventCode::HayCut: {
      const int index = r.readI16();
      const std::int32_t expedition = r.readI32();
      const bool tree = code == EventCode::TreeFelled;
      const int limit = tree ? kTreeCount : kHayPatchCount;
      if (!r.ok || index < 0 || index >= limit) break;
      std::vector<std::int32_t>& cut = tree ? world.treesCut : world.hayCut;
      // The table is filled out on first use, with -1 for places not yet cut. If tree 5 is the
      // first to fall, in expedition 3, treesCut becomes 110 entries of -1 with a 3 at index 5.
      if (cut.size() < static_cast<std::size_t>(limit)) cut.resize(static_cast<std::size_t>(limit), -1);
      cut[static_cast<std::size_t>(index)] = expedition;
      queueSoundCue("dug");  // the tree comes down, the tussock is cut
      break;
    }
    case EventCode::CreatureNew:
    case EventCode::CreatureChanged: {
      Creature record = Creature::read(r, true, true, true);
      if (!r.ok) break;
      auto it = std::find_if(world.creatures.begin(), world.creatures.end(),
                             [&](const Creature& c) { return c.id == record.id; });
      if (it == world.creatures.end()) {
        world.creatures.push_back(std::move(record));
      } else {
        // Only the saved fields change: what is drawn keeps moving smoothly
        // and the host's working fields (the exact tiredness among them,
        // which the event does not carry) stay.
        it->takeSavedFields(record);
      }
      break;
    }
    case EventCode::CreatureRemoved: {
      const std::int32_t id = r.readI32();
      if (r.ok) eraseById(world.creatures, id);
      break;
    }
    case EventCode::TraderChanged: {
      Trader record = Trader::read(r);
      if (!r.ok) break;
      auto it = std::find_if(traders.begin(), traders.end(), [&](const Trader& t) { return t.id == record.id; });
      if (it == traders.end()) {
        traders.push_back(std::move(record));
      } else {
        it->takeRecord(std::move(record));
      }
      break;
    }
    case EventCode::TraderRemoved: {
      const std::int32_t id = r.readI32();
      if (r.ok) eraseById(traders, id);
      break;
    }
    case EventCode::SiteRemoved: applySiteRemoved(r); break;
    case EventCode::RopeRemoved: {
      const std::uint32_t id = r.readU32();
      if (r.ok) eraseById(world.ropes, id);
      break;
    }
    case EventCode::HitProgress: applyHitProgress(r); break;
    case EventCode::PlankPlaced: {
      Plank plank = Plank::read(r);
      // Keeps only the lowest bit, so the field is 0 or 1 whatever was received: 3 becomes 1 and 2
      // becomes 0.
      plank.alongZ &= 1;
      if (r.ok) world.planks.push_back(plank);
      queueSoundCue("support");
      break;
    }
    case EventCode::PlankRemoved: {
      const std::uint32_t id = r.readU32();
      if (r.ok) eraseById(world.planks, id);
      break;
    }
    case EventCode::Tremor: applyTremor(r); break;
    case EventCode::PileShrunk: {
      const std::uint32_t id = r.readU32();
      const ItemCounts remaining = r.readItemCounts();
      if (!r.ok) break;
      // Called before the contents are replaced, so the helper is handed the pile as it was
      // together with what will remain.
      readPileEvent(findPile(id), remaining, r);
      if (!r.ok) break;
      if (Pile* pile = findPile(id)) pile->contents = remaining;
      queueSoundCue("pickup");
      break;
    }
    case EventCode::PilesMerged: {
      const std::uint32_t from = r.readU32();
      const std::uint32_t into = r.readU32();
      // Merging a pile into itself would end in erasing it, so equal ids are turned away.
      if (!r.ok || from == into) break;
      auto find = [&](std::uint32_t id) {
        return std::find_if(world.piles.begin(), world.piles.end(), [&](const Pile& p) { return p.id == id; });
      };
      auto a = find(from);
      auto b = find(into);
      if (a == world.piles.end() || b == world.piles.end()) break;
      // Only what fits under the count limit moves; a rest stays behind in
      // its own pile rather than being lost.
      bool rest = false;
      for (int k = 0; k < kItemKindCount; ++k) {
        // With 59990 in the target and 25 in the source, 10 move: the target stands at 60000, the
        // source keeps 15, and rest becomes true, so the source pile survives.
        const int fits = std::min<int>(a->contents[k], kMaxCount - b->contents[k]);
        b->contents[k] = static_cast<std::uint16_t>(b->contents[k] + fits);
        a->contents[k] = static_cast<std::uint16_t>(a->contents[k] - fits);
        rest = rest || a->contents[k] > 0;
      }
      b->settledSent = 0;
      if (rest) break;
      // The pebbles come along where they lay, never above the limit.
      const std::size_t room = kMaxPebblesPerPile - std::min(b->pebbles.size(), kMaxPebblesPerPile);
      b->pebbles.insert(b->pebbles.end(), a->pebbles.begin(),
                        a->pebbles.begin() + static_cast<std::ptrdiff_t>(std::min(room, a->pebbles.size())));
      b->settledSent = 0;
      // Comes last because erasing shifts the list and makes both a and b invalid.
      eraseById(world.piles, from);
      break;
    }
    case EventCode::ToolSwing: {
      const int slot = r.readU8();
      if (!r.ok || !validSlot(slot)) break;
      swings.push_back(slot);
      keepNewest(swings, kMaxSwings);
      break;
    }
    case EventCode::PebblesAtRest: {
      const std::uint32_t id = r.readU32();
      const glm::vec3 origin = r.readFiniteVec3();
      const std::size_t count = r.readU16();
      // Six bytes a pebble: a count the message cannot hold is damage.
      if (!r.ok || count * 6 > r.remaining()) break;
      std::vector<glm::vec3> targets;
      targets.reserve(std::min(count, kMaxPebblesPerPile));
      for (std::size_t i = 0; i < count; ++i) {
        // Each declarator is evaluated in turn, so the three reads happen in x, y, z order.
        // Offsets are in thousandths: 1500 means 1.5 from the origin, and 16 bits reach about 32.7
        // either way.
        const float dx = r.readI16(), dy = r.readI16(), dz = r.readI16();
        // Entries past the limit are still read but not kept, so the reader passes over the whole
        // payload.
        if (targets.size() < kMaxPebblesPerPile) targets.push_back(origin + glm::vec3(dx, dy, dz) * 0.001f);
      }
      // The host is the source of these resting places, so it keeps its own piles as they are.
      if (!r.ok || isHost) break;
      if (Pile* pile = findPile(id)) {
        if (pile->pebbles.empty() && !isPebblePile(*pile)) {
          // A ball pile at rest: the host's place is where it lies.
          pile->position = origin;
          pile->ballVelocity = glm::vec3(0.0f);
          pile->settled = 1;
        }
        // Pebbles and targets are matched by position in their lists, so both peers must hold a
        // pile's pebbles in the same order. Where the lengths differ, the surplus on either side
        // is left alone.
        for (std::size_t i = 0; i < pile->pebbles.size() && i < targets.size(); ++i) {
          Pebble& pebble = pile->pebbles[i];
          pebble.target = targets[i];
          // A pebble within 0.003 of its target counts as in place, and one farther off is marked
          // for correction. Either way it is put to sleep with no motion left.
          pebble.correcting = glm::length(pebble.position - targets[i]) > 0.003f ? 1 : 0;
          pebble.asleep = 1;
          pebble.velocity = glm::vec3(0.0f);
          pebble.spin = glm::vec3(0.0f);
          pebble.restTime = 0.0f;
        }
      }
      break;
    }
    case EventCode::ItemNotice: {
      // The signed cast turns a received 255 back into -1, which the range test below lets
      // through.
      const int slot = static_cast<std::int8_t>(r.readU8());
      const std::uint8_t kind = r.readU8();
      const int count = r.readI16();
      // The source is a player slot or -1, the crate; anything else would
      // index past the players when the pieces are shown.
      if (!r.ok || kind >= kItemKindCount || slot < -1 || slot >= kMaxPlayers) break;
      itemNotices.push_back({slot, kind, count});
      keepNewest(itemNotices, kMaxNotices);
      break;
    }
    // This event has no payload, so there is nothing to check before the timer restarts.
    case EventCode::CrateTipping: lift.tipTimer = 0.0f; break;
    case EventCode::CrateLoaded: {
      const int slot = static_cast<std::int8_t>(r.readU8());
      const std::uint32_t animal = r.readU32();
      const std::uint8_t kind = r.readU8();
      const int count = r.readI16();
      if (!r.ok || kind >= kItemKindCount || !validSlot(slot)) break;
      crateNotices.push_back({slot, animal, kind, count});
      keepNewest(crateNotices, kMaxNotices);
      break;
    }
    case EventCode::BlowLanded: {
      Blow blow;
      blow.targetType = r.readU8();
      blow.targetId = r.readU32();
      // Sent as one byte but signed: a received 251 is -5.
      blow.value = static_cast<std::int8_t>(r.readU8());
      const std::uint8_t health = r.readU8();
      blow.flag = r.readU8() != 0;
      blow.position = r.readFiniteVec3();
      if (!r.ok) break;
      // Type 0 looks among the creatures and type 1 among the traders. With another type, or an id
      // that is not found, no injury changes, but the blow is still recorded below.
      if (blow.targetType == 0) {
        for (Creature& c : world.creatures) {
          if (c.id == static_cast<std::int32_t>(blow.targetId)) c.injury = health;
        }
      } else if (blow.targetType == 1) {
        for (Trader& t : traders) {
          if (t.id == static_cast<std::int32_t>(blow.targetId)) t.injury = health;
        }
      }
      blows.push_back(blow);
      keepNewest(blows, kMaxBlows);
      break;
    }
    default: break;
  }
}

// ---------------------------------------------------------------------------
// [SECTION] Longer events: cells, tremors, hit progress
// ---------------------------------------------------------------------------

void Game::applyCellChanged(net::Reader& r) {
  glm::ivec3 cell;
  cell.x = r.readI32();
  cell.y = r.readI32();
  cell.z = r.readI32();
  const std::uint16_t value = r.readU16();
  // A cell outside the box changes nothing, and no index is made from it.
  if (!r.ok || !CellGrid::inside(cell)) return;
  world.grid.setCell(cell, value);
  ++animals.caveStamp;  // the animals' floors round it are found again
  // When the low byte of the new value is zero, wear recorded for the cell is dropped, so old
  // progress cannot carry over to what is placed there later. 0x0300 clears it and 0x0305 does
  // not.
  if ((value & 0xFF) == 0) cellWear.erase(cellKey(cell.x, cell.y, cell.z));
  // Runs after setCell, so the woken piles meet the grid as it now is.
  wakePilesNear(cell);
  queueSoundCue("dug");
}

void Game::applyTremor(net::Reader& r) {
  const int collapse = r.readU8();
  const glm::vec3 position = r.readFiniteVec3();
  const float level = r.readFiniteF32();
  const float seconds = r.readFiniteF32();
  const int count = r.readU8();
  // Rocks gather in a local list and join fallingRocks only once the whole message has been read,
  // so a damaged tremor drops none of them.
  std::vector<FallingRock> rocks;
  for (int i = 0; i < count && r.ok; ++i) {
    FallingRock rock;
    rock.centre = r.readFiniteVec3();
    rock.halfExtent = r.readFiniteVec3();
    rock.groundHeight = r.readFiniteF32();
    rock.material = r.readU8();
    const float delay = r.readFiniteF32();
    // Times are set against this peer's own clock: the tremor's length first, then the rock's
    // delay, held to between 0 and 10 seconds.
    rock.startTime = clock + seconds + std::clamp(delay, 0.0f, 10.0f);
    // The drop is measured from the underside of the rock, not its centre, down to the ground
    // height.
    const float fall = rock.centre.y - rock.halfExtent.y - rock.groundHeight;
    // Free fall from rest takes sqrt(2h/g): a drop of 4.905 m gives one second. A rock that
    // already reaches the ground has its drop raised to 0 and lands at its start time.
    rock.landingTime = rock.startTime + std::sqrt(2.0f * std::max(fall, 0.0f) / 9.81f);
    // Every peer draws the same dust from the same seed.
    auto round2 = [](float v) { return static_cast<std::uint32_t>(std::lround(std::clamp(2.0f * v, -1e6f, 1e6f))); };
    // Coordinates are rounded to half units before they are mixed, so 3.2 counts as 6. Negative
    // results wrap in unsigned arithmetic, which is well defined and the same on every peer.
    // Changing a multiplier changes the dust that is drawn.
    rock.effectSeed = round2(rock.centre.x) * 0x466F45Du ^ round2(rock.centre.y) * 0x127409Fu ^
                      round2(rock.centre.z) * 0x4F9FFB7u;
    rocks.push_back(rock);
  }
  if (!r.ok) return;
  fallingRocks.insert(fallingRocks.end(), rocks.begin(), rocks.end());
  impacts.push_back({position, collapse != 0 ? 1 : 0, level, seconds, glm::vec3(0.0f), 2});
  keepNewest(impacts, kMaxImpacts);
}

void Game::applyHitProgress(net::Reader& r) {
  const int slot = static_cast<std::int8_t>(r.readU8());
  const std::int32_t a = r.readI32(), b = r.readI32(), c = r.readI32();
  const int kind = r.readU8();
  const glm::vec3 point = r.readFiniteVec3();
  const std::uint8_t material = r.readU8();
  const bool finished = r.readU8() != 0;
  // Progress is one byte spread over 0 to 1, so 51 gives 0.2 and 255 gives 1.
  const float progress = static_cast<float>(r.readU8()) / 255.0f;
  const int pieces = r.readU8();
  // Kind 0 is a cell named by a, b and c, kind 1 a tree and kind 2 a hay patch, both named by a
  // alone. Higher kinds stop here, so the last else below can only mean a hay patch.
  if (!r.ok || kind > 2) return;
  // Targets are checked before they key a table or reach the effects, which
  // make cell indices and chunk coordinates from them.
  if (kind == 0 && !CellGrid::inside(glm::ivec3(a, b, c))) return;
  if (kind == 1 && (a < 0 || a >= kTreeCount)) return;
  if (kind == 2 && (a < 0 || a >= kHayPatchCount)) return;
  // Generic because the cell table is keyed by cellKey and the other two by a plain index. A
  // finished target loses its entry, and otherwise the newest progress replaces the old, so events
  // may be repeated without adding up.
  auto setWear = [&](auto& table, auto key) {
    if (finished) {
      table.erase(key);
    } else {
      table[key] = progress;
    }
  };
  // Only the fields of the target that was hit are filled in below, and those of the other kinds
  // keep their defaults.
  HitMark mark;
  mark.slot = slot;
  if (kind == 0) {
    setWear(cellWear, cellKey(a, b, c));
    mark.cellX = a;
    mark.cellY = b;
    mark.cellZ = c;
  } else if (kind == 1) {
    setWear(treeWear, a);
    mark.tree = a;
  } else {
    setWear(hayWear, a);
    mark.hayPatch = a;
  }
  mark.point = point;
  mark.material = material;
  mark.finished = finished;
  mark.progress = progress;
  mark.pieces = pieces;
  hitMarks.push_back(mark);
  keepNewest(hitMarks, kMaxHitMarks);
}

}  // namespace game
