// Damaged and hostile messages of every type change nothing: each whole
// message of a table is cut at every length, and forged slots, huge counts
// and NaN positions are sent, against a host and a client whose state is
// compared before and after.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <sstream>

#include "game_fixture.h"

namespace {

using game::EventCode;
using game_test::ClientGame;
using game_test::HostGame;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Everything a message could change, as text, so two states compare whole.
std::string fingerprint(const game::Game& g) {
  // Most containers go in by size alone, so a message shows here when it adds or removes an
  // element, not when it edits one in place. Floats print with the stream's default six
  // significant digits, so a smaller difference does not show either. State that a new message
  // changes has to be added here, or the tests that compare these texts cannot see it.
  std::ostringstream o;
  for (const game::Player& p : g.players) {
    // The int casts print flags and small codes as numbers; a char-sized value streamed directly
    // would come out as a raw character.
    o << int(p.inUse) << p.name << int(p.colour) << p.position.x << p.position.y << p.position.z << p.yaw
      << p.pitch << p.health << int(p.down) << p.carriedBy << p.carrying << p.lampFuel << int(p.invincible)
      << int(p.lightCheat) << int(p.autoPickup) << int(p.targetKind) << p.targetA << p.targetB << p.ropeId
      << p.snapshots.size() << '|';
    for (int k = 0; k < game::kItemKindCount; ++k) o << p.pack[k] << ',';
  }
  const game::WorldState& w = g.world;
  o << w.ropes.size() << w.supports.size() << w.planks.size() << w.torches.size() << w.piles.size()
    << w.creatures.size() << w.treesCut.size() << w.hayCut.size() << w.notes.size() << w.expedition
    << w.guardianDead << w.town.notes.size() << w.town.sites.size() << w.town.liftLevel << w.grid.changedCells.size();
  o << g.chat.size() << g.messages.size() << g.doors.size() << g.itemNotices.size() << g.crateNotices.size()
    << g.hitMarks.size() << g.swings.size() << g.impacts.size() << g.fallingRocks.size() << g.blows.size()
    << g.traders.size() << g.lift.bellRings.size() << g.burntTorches.size() << g.cellWear.size() << g.treeWear.size()
    << g.lift.cageY << g.lift.targetY << g.hour << g.dayMinutes << g.lift.tipTimer << g.expeditionRunning << g.localSlot
    << g.lobby.size() << (g.pendingTeleport ? 1 : 0) << (g.session ? 1 : 0);
  // The guardian is optional. Its fields are read when it exists, and its arrival or removal alone
  // already makes the text longer or shorter.
  if (g.guardian) o << int(g.guardian->state) << g.guardian->rockTargets.size() << g.guardian->position.x;
  return o.str();
}

net::Writer event(EventCode code) { return game::eventMessage(code); }

// One whole example of every event, with non-zero values where it matters.
std::vector<net::Writer> eventExamples() {
  std::vector<net::Writer> all;
  // Takes the writer by value, so add(w) stores a copy and w can be assigned the next message
  // straight away.
  auto add = [&](net::Writer w) { all.push_back(std::move(w)); };
  net::Writer w;
  w = event(EventCode::CellChanged); w.putI32(1); w.putI32(-5); w.putI32(2); w.putU16(0x8002); add(w);
  w = event(EventCode::RopeAdded); w.putU32(9); w.putVec3({1, 2, 3}); w.putF32(4); add(w);
  w = event(EventCode::SupportAdded); w.putU32(9); w.putVec3({1, 2, 3}); add(w);
  w = event(EventCode::PileAdded);
  { game::Pile p; p.id = 44; p.contents[1] = 2; p.label = "X"; game::writePile(w, p); }
  w.putVec3({0, 1, 0}); add(w);
  // The leading 1 is the id of the pile that ClientInWorld puts in the world, so there is
  // something to take.
  w = event(EventCode::PileTaken); w.putU32(1); w.putU8(0xFE); w.putU8(2); w.putU32(3); w.putU32(4); add(w);
  w = event(EventCode::PlayerPack); w.putU8(1); { game::ItemCounts c; c[2] = 3; w.writeItemCounts(c); } add(w);
  w = event(EventCode::PlayerJoined); w.putU8(4); w.writeString("NEW"); w.putU8(2); add(w);
  w = event(EventCode::PlayerLeft); w.putU8(1); add(w);
  w = event(EventCode::TownRecord); { town::Town t; t.notes = {"news"}; t.liftLevel = 1; t.write(w); } add(w);
  w = event(EventCode::Message); w.writeString("hello there"); add(w);
  w = event(EventCode::PlayerPlaced); w.putU8(1); w.putVec3({5, 6, 7}); add(w);
  w = event(EventCode::Expedition); w.putU8(1); w.putU32(3); w.writeString("off we go"); add(w);
  w = event(EventCode::LiftTarget); w.putU8(2); w.putU8(1); w.putF32(-13.0f); add(w);
  w = event(EventCode::ShiftNotes); w.putU16(2); w.writeString("a"); w.writeString("b"); add(w);
  w = event(EventCode::Chat); w.putU8(1); w.writeString("hi"); add(w);
  w = event(EventCode::Door); w.putU8(5); w.putU8(1); add(w);
  w = event(EventCode::TorchPlaced); w.putU32(8); w.putVec3({1, 2, 3}); w.putVec3({0, 1, 0}); w.putF32(60);
  w.putU8(1); add(w);
  w = event(EventCode::TreeFelled); w.putI16(3); w.putI32(2); add(w);
  w = event(EventCode::CreatureNew); { game::Creature c; c.id = 77; c.write(w); } add(w);
  // Id 78 differs on purpose from the 77 above. The fingerprint holds just the number of
  // creatures, so a change to one already present would not show in that count.
  w = event(EventCode::CreatureChanged); { game::Creature c; c.id = 78; c.write(w); } add(w);
  w = event(EventCode::TraderChanged);
  { game::Trader t; t.id = 5; t.name = "Rosa Quispe"; t.route = {{8, 0, -210}}; t.offers.push_back({3, {}}); t.write(w); }
  add(w);
  w = event(EventCode::HayCut); w.putI16(4); w.putI32(1); add(w);
  w = event(EventCode::HitProgress); w.putU8(1); w.putI32(1); w.putI32(-3); w.putI32(2); w.putU8(0);
  w.putVec3({1, 1, 1}); w.putU8(2); w.putU8(0); w.putU8(128); w.putU8(1); add(w);
  w = event(EventCode::PlankPlaced); w.putU32(12); w.putVec3({1, 0, 1}); w.putU8(1); add(w);
  w = event(EventCode::Tremor); w.putU8(1); w.putVec3({0, -10, 0}); w.putF32(1); w.putF32(2); w.putU8(1);
  w.putVec3({0, -8, 0}); w.putVec3({0.5f, 0.5f, 0.5f}); w.putF32(-12); w.putU8(2); w.putF32(0.5f); add(w);
  w = event(EventCode::ToolSwing); w.putU8(1); add(w);
  w = event(EventCode::ItemNotice); w.putU8(0xFF); w.putU8(1); w.putI16(-3); add(w);
  w = event(EventCode::CrateLoaded); w.putU8(1); w.putU32(0); w.putU8(2); w.putI16(4); add(w);
  w = event(EventCode::BlowLanded); w.putU8(0); w.putU32(77); w.putU8(3); w.putU8(200); w.putU8(1);
  w.putVec3({1, 2, 3}); add(w);
  return all;
}

// Keeps the first size bytes: a cut to 2 of an event leaves its type and code. The size must not
// exceed the length of w, or the end iterator would run past the buffer.
net::Writer cut(const net::Writer& w, std::size_t size) {
  net::Writer c;
  c.bytes.assign(w.bytes.begin(), w.bytes.begin() + static_cast<std::ptrdiff_t>(size));
  return c;
}

// A client in a world of two players, with a pile and an animal to aim at.
struct ClientInWorld {
  ClientGame client;
  ClientInWorld() {
    // The host lives only as long as this constructor. The client gets its world through the
    // message, so the pile has to be in place before buildWorldMessage is called.
    HostGame host({1});
    game::Pile pile;
    pile.id = 1;
    host.game.world.piles.push_back(pile);
    // A fatal ASSERT cannot be used inside a constructor, hence EXPECT.
    EXPECT_TRUE(client.receive(host.game.buildWorldMessage(1)));
  }
};

TEST(MalformedMessages, EveryEventCutShortChangesNothingOnAClient) {
  ClientInWorld c;
  game::Game& g = c.client.game;
  for (const net::Writer& whole : eventExamples()) {
    const std::string before = fingerprint(g);
    // Two bytes (type and code) is the shortest cut: the code alone with
    // no payload must do nothing either, save the events without one.
    for (std::size_t size = 2; size < whole.bytes.size(); ++size) {
      g.handleMessage(0, cut(whole, size).bytes);
      ASSERT_EQ(fingerprint(g), before) << "event " << int(whole.bytes[1]) << " cut to " << size;
    }
  }
}

TEST(MalformedMessages, EveryEventWholeDoesChangeSomething) {
  // The table above only means something if each whole example is applied.
  ClientInWorld c;
  // One client takes the table in order, so each example meets the state left by those before it.
  // A new or moved example must still change something at its place in the list.
  for (const net::Writer& whole : eventExamples()) {
    const std::string before = fingerprint(c.client.game);
    c.client.game.handleMessage(0, whole.bytes);
    // EXPECT lets the loop go on, so one run names each example that had no effect.
    EXPECT_NE(fingerprint(c.client.game), before) << "event " << int(whole.bytes[1]);
  }
}

TEST(MalformedMessages, ForgedSlotsCountsAndNaNsChangeNothingOnAClient) {
  ClientInWorld c;
  game::Game& g = c.client.game;
  std::vector<net::Writer> forged;
  net::Writer w;
  for (EventCode code : {EventCode::PlayerPack, EventCode::PlayerJoined, EventCode::PlayerLeft,
                         EventCode::PlayerPlaced, EventCode::Chat, EventCode::ToolSwing}) {
    w = event(code);
    // Slot 7 is past the last one. The padding that follows matters because a message refused for
    // being short would never reach the slot check.
    w.putU8(7);
    w.writeItemCounts({});  // enough bytes behind the slot for every one of them
    w.putVec3({1, 1, 1});
    forged.push_back(w);
  }
  // Same layout as the good example with a single bad component, x here and y in the next message,
  // so checking one axis is not enough.
  w = event(EventCode::RopeAdded); w.putU32(9); w.putVec3({kNaN, 0, 0}); w.putF32(4); forged.push_back(w);
  w = event(EventCode::PlayerPlaced); w.putU8(1); w.putVec3({0, kNaN, 0}); forged.push_back(w);
  // Infinity is not NaN, so a test for NaN alone would let this height through.
  w = event(EventCode::LiftTarget); w.putU8(0); w.putU8(1); w.putF32(std::numeric_limits<float>::infinity());
  forged.push_back(w);
  // Claims 65535 strings with none behind the count, where the good example says 2 and carries 2.
  // The next message does the same after a number and a position.
  w = event(EventCode::ShiftNotes); w.putU16(0xFFFF); forged.push_back(w);
  w = event(EventCode::PebblesAtRest); w.putU32(1); w.putVec3({0, 0, 0}); w.putU16(0xFFFF); forged.push_back(w);
  // This one and the next two are as long as their good examples, so a length check passes them
  // and the values must be refused: 110 where 3 is accepted, -1 where 4 is.
  w = event(EventCode::TreeFelled); w.putI16(110); w.putI32(1); forged.push_back(w);
  w = event(EventCode::HayCut); w.putI16(-1); w.putI32(1); forged.push_back(w);
  w = event(EventCode::ItemNotice); w.putU8(1); w.putU8(14); w.putI16(2); forged.push_back(w);
  w = event(EventCode::SiteRemoved); w.putI16(0); forged.push_back(w);
  // Both ids name the pile from ClientInWorld, so the lookup succeeds and the merge of a pile with
  // itself is what has to be turned away.
  w = event(EventCode::PilesMerged); w.putU32(1); w.putU32(1); forged.push_back(w);
  forged.push_back(game_test::bytesOf({11, 0}));
  forged.push_back(game_test::bytesOf({11, 41}));
  forged.push_back(game_test::bytesOf({11, 255, 1, 2, 3}));
  // Messages only a host takes, sent to a client.
  forged.push_back(game_test::bytesOf({1, 3, 0, 'A', 'B', 'C', 2}));
  forged.push_back(game_test::bytesOf({3, 16, 2, 0, 'h', 'i'}));
  forged.push_back(game_test::bytesOf({200}));
  // A periodic state claiming 255 players, 65535 animals behind nothing.
  net::Writer tick;
  // Common front of the periodic messages: type, six floats and the guardian. The copies below add
  // a count and then stop.
  tick.putU8(12);
  for (int i = 0; i < 6; ++i) tick.putF32(1.0f);
  game::Guardian{}.write(tick);
  net::Writer manyPlayers = tick;
  manyPlayers.putU8(255);
  forged.push_back(manyPlayers);
  net::Writer manyAnimals = tick;
  // Zero players lets the reader get as far as the animal count.
  manyAnimals.putU8(0);
  manyAnimals.putU16(0xFFFF);
  forged.push_back(manyAnimals);
  // Complete to its end, with zero counts, so the NaN in the first float is the one thing wrong
  // with it.
  net::Writer nanTick;
  nanTick.putU8(12);
  nanTick.putF32(kNaN);
  for (int i = 0; i < 5; ++i) nanTick.putF32(1.0f);
  game::Guardian{}.write(nanTick);
  nanTick.putU8(0);
  nanTick.putU16(0);
  nanTick.putU8(0);
  forged.push_back(nanTick);
  // Taken once for the whole list, since no forged message may move the state away from it.
  const std::string before = fingerprint(g);
  for (const net::Writer& f : forged) {
    g.handleMessage(0, f.bytes);
    ASSERT_EQ(fingerprint(g), before) << "message type " << int(f.bytes[0]) << " code "
                                      << (f.bytes.size() > 1 ? int(f.bytes[1]) : -1);
  }
}

TEST(MalformedMessages, HostBoundMessagesCutOrForgedChangeNothing) {
  HostGame host({1});
  game::Game& g = host.game;
  std::vector<net::Writer> wholes;
  net::Writer w;
  w.putU8(2); w.putVec3({1, 2, 3}); w.putF32(0.1f); w.putF32(0.2f); w.putU8(0x12); w.putI32(0); w.putU8(1);
  w.putU8(2); w.putU8(3); w.putU8(1);
  wholes.push_back(w);
  w = game::actionMessage(game::ActionCode::Chat); w.writeString("good morning"); wholes.push_back(w);
  w = game::actionMessage(game::ActionCode::AutoPickup); w.putU8(0); wholes.push_back(w);
  w = game::actionMessage(game::ActionCode::CheatFlags); w.putU8(0); wholes.push_back(w);
  const std::string before = fingerprint(g);
  for (const net::Writer& whole : wholes) {
    // Starts at 1, unlike the client test, so a lone type byte is tried too and an action arrives
    // without even its code.
    for (std::size_t size = 1; size < whole.bytes.size(); ++size) {
      g.handleMessage(1, cut(whole, size).bytes);
      ASSERT_EQ(fingerprint(g), before) << "type " << int(whole.bytes[0]) << " cut to " << size;
    }
  }
  // A hello cut inside its name, a hello to a slot past the last, states
  // and actions from slots that hold nobody, a NaN pose.
  g.handleMessage(2, game_test::bytesOf({1, 5, 0, 'A', 'B'}).bytes);
  g.handleMessage(7, game_test::bytesOf({1, 1, 0, 'A', 1}).bytes);
  // This message and the next are whole and well formed, so the sender's slot is the only ground
  // for refusing them.
  g.handleMessage(3, wholes[0].bytes);
  g.handleMessage(7, wholes[1].bytes);
  net::Writer nanPose = wholes[0];
  const float nan = kNaN;
  // Byte 0 is the type and x fills bytes 1 to 4, so the four bytes from 5 are y. Adding a field
  // ahead of the position would move this offset.
  std::memcpy(&nanPose.bytes[5], &nan, 4);
  g.handleMessage(1, nanPose.bytes);
  g.handleMessage(1, game_test::bytesOf({10, 1, 2, 3}).bytes);
  g.handleMessage(1, game_test::bytesOf({12, 0, 0}).bytes);
  // An empty message has no type byte, so the length must be checked before the first read.
  g.handleMessage(1, {});
  // One comparison covers all the messages since the loop, so a failure here does not tell which
  // of them changed the state.
  EXPECT_EQ(fingerprint(g), before);
}

}  // namespace
