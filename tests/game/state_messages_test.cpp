// The state messages between host and clients: hellos, player states, the
// world, the periodic state and the lobby list, and what a damaged or
// hostile message does (nothing).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game_fixture.h"

namespace {

using game_test::ClientGame;
using game_test::HostGame;

// Builds the type 2 message a client sends about itself, 30 bytes in all: type 1, position 12, two
// floats 8, flags 1, an int 4 and four single bytes. The last four are read back as the target
// fields in IsTakenOnlyWholeAndFromAPlayerInUse, so their values matter there: 0xFE must arrive as
// the signed -2.
net::Writer playerState(glm::vec3 position, float yaw, std::uint8_t flags = 0x02) {
  net::Writer w;
  w.putU8(2);
  w.putVec3(position);
  w.putF32(yaw);
  w.putF32(0.25f);
  w.putU8(flags);
  w.putI32(0);
  w.putU8(3);
  w.putU8(0xFE);
  w.putU8(5);
  w.putU8(6);
  return w;
}

// Copies the first `size` bytes into a new message and leaves the original whole, so that one good
// message can be cut again and again in a loop. `size` must not be larger than the message, or the
// copy would read past its end.
net::Writer truncated(const net::Writer& w, std::size_t size) {
  net::Writer cut;
  cut.bytes.assign(w.bytes.begin(), w.bytes.begin() + static_cast<std::ptrdiff_t>(size));
  return cut;
}

// ---------------------------------------------------------------------------
// Hello
// ---------------------------------------------------------------------------

TEST(Hello, NamesAreCleanedAndDefaultedColoursChecked) {
  // `slot` decides the default name, which counts from 1: slot 3 with an empty name becomes "Miner
  // 4". A name of control characters alone is empty once cleaned and gets the default too. Other
  // names go to upper case with runs of spaces made one, and are cut at 16 characters, which is
  // just where "A VERY LONG NAME" ends. Colours 0 and 9 are kept, while 10 turns into 255.
  struct Case {
    int slot;
    std::string sent;
    int colour;
    std::string name;
    int kept;
  };
  const std::vector<Case> cases = {
      {3, "", 9, "Miner 4", 9},
      {2, "  joe   bloggs  ", 10, "JOE BLOGGS", 255},
      {1, "a very long name indeed", 255, "A VERY LONG NAME", 255},
      {4, "\x01\x02", 0, "Miner 5", 0},
  };
  for (const Case& c : cases) {
    // A new host for each case keeps the slots free and the log empty, so that the count of one
    // join line below belongs to this hello alone.
    HostGame host;
    host.hello(c.slot, c.sent, static_cast<std::uint8_t>(c.colour));
    const game::Player& p = host.player(c.slot);
    EXPECT_TRUE(p.inUse) << c.sent;
    EXPECT_EQ(p.name, c.name) << c.sent;
    EXPECT_EQ(p.colour, c.kept) << c.sent;
    EXPECT_EQ(p.position, game::spawnPoint(c.slot));
    EXPECT_EQ(host.log.count(c.name + " joined as player " + std::to_string(c.slot)), 1);
  }
}

// A hello taken twice would put a player back at the spawn point with a new pack, so the position
// and the pack are first moved away from their starting values to make such a reset visible.
TEST(Hello, ASecondHelloOnOneConnectionChangesNothing) {
  HostGame host({2});
  host.player(2).position = {4.0f, 0.05f, 2.0f};
  host.player(2).pack[1] = 5;
  host.hello(2, "SOMEONE ELSE");
  EXPECT_EQ(host.player(2).name, "MINER 2");
  EXPECT_EQ(host.player(2).position, glm::vec3(4.0f, 0.05f, 2.0f));
  EXPECT_EQ(host.player(2).pack[1], 5);
  // This one line comes from the fixture's own join of slot 2; a second one would mean that the
  // repeated hello was handled as a join.
  EXPECT_EQ(host.log.count("joined as player"), 1);
  // Once the peer has left, the slot's next connection says hello anew.
  host.game.playerLeft(2);
  host.hello(2, "SOMEONE ELSE");
  EXPECT_EQ(host.player(2).name, "SOMEONE ELSE");
}

TEST(Hello, FromTheHostsSlotOrBeyondTheSlotsIsIgnored) {
  HostGame host;
  // Slot 0 is the host's own, and 6, 7 and -1 lie outside the six slots 0 to 5, where an unchecked
  // slot would index past the players.
  for (int slot : {0, 6, 7, -1}) host.hello(slot, "INTRUDER");
  EXPECT_EQ(host.player(0).name, "HOST");
  // Counting the slots in use also catches a hello that landed in some slot other than the one it
  // named; the one left is the host.
  int inUse = 0;
  for (const auto& p : host.game.players) inUse += p.inUse;
  EXPECT_EQ(inUse, 1);
}

// ---------------------------------------------------------------------------
// Players joining, leaving and remembered
// ---------------------------------------------------------------------------

TEST(RememberedPlayers, ComeBackAsTheyLeft) {
  // The player leaves from slot 2 and returns in slot 4, which shows that the entry is found by
  // name and not by slot.
  HostGame host({2});
  game::Player& p = host.player(2);
  p.position = {10.0f, -20.0f, 30.0f};
  p.pack[2] = 7;
  p.lampFuel = 99.0f;
  p.health = 60.0f;
  host.game.playerLeft(2);
  EXPECT_FALSE(host.player(2).inUse);
  ASSERT_EQ(host.game.world.rememberedPlayers.size(), 1u);
  host.hello(4, "MINER 2");
  EXPECT_EQ(host.player(4).position, glm::vec3(10.0f, -20.0f, 30.0f));
  // The drawn position has to be set together with the real one, or the returning player would be
  // seen for a moment somewhere else.
  EXPECT_EQ(host.player(4).shownPosition, glm::vec3(10.0f, -20.0f, 30.0f));
  EXPECT_EQ(host.player(4).pack[2], 7);
  EXPECT_EQ(host.player(4).health, 60.0f);
}

// Each case leaves from slot 1 and returns in slot 3, so a lost place shows as the spawn point of
// slot 3. Health is adjusted on the way: 40 while down comes back as 25, 0.2 is raised to 1, and
// 80 is kept.
TEST(RememberedPlayers, HealthAndPlaceRules) {
  struct Case {
    bool down;
    float health;
    glm::vec3 position;
    float comesBackWith;
    bool keepsPlace;
  };
  const std::vector<Case> cases = {
      {true, 40.0f, {5, -10, 5}, 25.0f, true},     // left while down: a rescue's health
      {false, 0.2f, {5, -10, 5}, 1.0f, true},      // at least 1
      {false, 80.0f, {1, -10, 0}, 80.0f, false},   // in the shaft below the top
  };
  for (const Case& c : cases) {
    HostGame host({1});
    host.player(1).down = c.down;
    host.player(1).health = c.health;
    host.player(1).position = c.position;
    host.game.playerLeft(1);
    host.hello(3, "MINER 1");
    EXPECT_FLOAT_EQ(host.player(3).health, c.comesBackWith);
    EXPECT_EQ(host.player(3).position, c.keepsPlace ? c.position : game::spawnPoint(3));
    // Holds for the first case too: whoever left while down comes back standing.
    EXPECT_FALSE(host.player(3).down);
  }
}

// Leaving, returning and leaving again must end in a single entry holding the newest pack, here 3
// of kind 1. With two entries, an old pack could be handed out later.
TEST(RememberedPlayers, OneEntryPerNameAndNoneForAnEmptyName) {
  HostGame host({1});
  host.game.playerLeft(1);
  host.hello(1, "MINER 1");
  host.player(1).pack[1] = 3;
  host.game.playerLeft(1);
  ASSERT_EQ(host.game.world.rememberedPlayers.size(), 1u);
  EXPECT_EQ(host.game.world.rememberedPlayers[0].pack[1], 3);
  // The nameless player is handed to rememberDeparted directly because a hello replaces an empty
  // name with a default, so no join could bring one here.
  game::Player nameless;
  nameless.inUse = 1;
  host.game.rememberDeparted(nameless);
  EXPECT_EQ(host.game.world.rememberedPlayers.size(), 1u);
}

// An entry may be given out once. If a second player of the same name got it while the first is
// still in the game, the 9 items in the pack would exist twice.
TEST(RememberedPlayers, AreNotHandedToASecondPlayerOfThePresentName) {
  HostGame host({1});
  host.player(1).pack[3] = 9;
  host.game.playerLeft(1);
  host.hello(2, "MINER 1");
  EXPECT_EQ(host.player(2).pack[3], 9);
  // The same name again while that player is still here: a fresh start.
  host.hello(5, "MINER 1");
  EXPECT_EQ(host.player(5).pack[3], 0);
  EXPECT_EQ(host.player(5).position, game::spawnPoint(5));
}

// The link is stored in both players, `carrying` on one and `carriedBy` on the other. If only the
// leaver's side were cleared, player 2 would stay tied to an empty slot.
TEST(PlayerLeft, CutsTheCarryLinksOnBothSides) {
  HostGame host({1, 2});
  host.player(1).carrying = 2;
  host.player(2).carriedBy = 1;
  host.game.playerLeft(1);
  EXPECT_EQ(host.player(2).carriedBy, -1);
  EXPECT_EQ(host.game.messages.back().text, "MINER 1 left");
}

// ---------------------------------------------------------------------------
// Player state
// ---------------------------------------------------------------------------

TEST(PlayerStateMessage, IsTakenOnlyWholeAndFromAPlayerInUse) {
  HostGame host({1});
  // A state message does not bring a player into the game: slot 2 has said no hello, so it stays
  // unused.
  host.fromSlot(2, playerState({1, 2, 3}, 0.5f));
  EXPECT_FALSE(host.player(2).inUse);

  const net::Writer full = playerState({1, 2, 3}, 0.5f);
  ASSERT_EQ(full.bytes.size(), 30u);
  // Every cut from 1 to 29 bytes is tried. The position comes early in the message, so it would
  // already have changed if fields were applied while they were being read.
  for (std::size_t size = 1; size < full.bytes.size(); ++size) host.fromSlot(1, truncated(full, size));
  EXPECT_EQ(host.player(1).position, game::spawnPoint(1));
  EXPECT_TRUE(host.player(1).snapshots.empty());

  host.fromSlot(1, full);
  const game::Player& p = host.player(1);
  EXPECT_EQ(p.position, glm::vec3(1, 2, 3));
  EXPECT_EQ(p.targetKind, 3);
  EXPECT_EQ(p.targetA, -2);
  EXPECT_EQ(p.targetB, 5);
  // The last byte was sent as 6 and is kept as 2, so the mode is brought into range rather than
  // stored as it came.
  EXPECT_EQ(p.targetMode, 2);
  EXPECT_EQ(p.snapshots.size(), 1u);
}

// While a player is carried the host decides where it is, but it may still look around: the
// position is ignored and the yaw of 1.5 is taken.
TEST(PlayerStateMessage, ACarriedPlayerKeepsTheHostsPositionAndNaNIsRefused) {
  HostGame host({1});
  host.player(1).carriedBy = 0;
  host.fromSlot(1, playerState({9, 9, 9}, 1.5f));
  EXPECT_EQ(host.player(1).position, game::spawnPoint(1));
  EXPECT_EQ(host.player(1).yaw, 1.5f);
  host.player(1).carriedBy = -1;
  host.fromSlot(1, playerState({std::numeric_limits<float>::quiet_NaN(), 0, 0}, 0.0f));
  EXPECT_EQ(host.player(1).position, game::spawnPoint(1));
  // The refused message carried yaw 0, so a yaw still at 1.5 shows that one NaN throws away the
  // whole message and not just the position.
  EXPECT_EQ(host.player(1).yaw, 1.5f);
}

TEST(PlayerStateMessage, FarApartPosesStillDrawTheirPlayerSomewhere) {
  HostGame host({1});
  // The largest float is finite and so is no NaN to be refused, but the difference between two
  // such poses of opposite sign overflows to infinity, and infinity times a blend factor of 0 is
  // NaN.
  const float far = std::numeric_limits<float>::max();
  host.fromSlot(1, playerState({far, -far, 0}, far));
  host.game.update(0.05f);
  host.fromSlot(1, playerState({-far, far, 0}, -far));
  // Three updates of 0.05 s reach past the 0.1 s by which remote players are replayed, so the
  // drawing passes through the stretch between the two poses.
  for (int i = 0; i < 3; ++i) {
    host.game.update(0.05f);
    const game::Player& p = host.player(1);
    ASSERT_TRUE(std::isfinite(p.shownPosition.x) && std::isfinite(p.shownPosition.y)) << i;
    ASSERT_TRUE(std::isfinite(p.shownYaw)) << i;
  }
}

// ---------------------------------------------------------------------------
// World message
// ---------------------------------------------------------------------------

TEST(WorldMessage, GivesTheClientItsSlotPlayersAndLift) {
  // The host's values are moved away from their defaults before the message is built, so that a
  // match on the client can only have come through the message. The old lobby entry is there to
  // show that joining empties the list.
  HostGame host({2});
  host.player(2).pack[1] = 4;
  host.game.lift.cageY = -5.0f;
  host.game.doors = {1, 0, 1};
  ClientGame client;
  client.game.lobby.push_back({0, "HOST", 255});
  ASSERT_TRUE(client.receive(host.game.buildWorldMessage(2)));
  EXPECT_EQ(client.game.localSlot, 2);
  EXPECT_EQ(client.game.players[0].name, "HOST");
  EXPECT_EQ(client.game.players[2].pack[1], 4);
  EXPECT_EQ(client.game.lift.cageY, -5.0f);
  EXPECT_EQ(client.game.doors, (std::vector<std::uint8_t>{1, 0, 1}));
  EXPECT_TRUE(client.game.lobby.empty());
  ASSERT_TRUE(client.game.pendingTeleport);
  EXPECT_EQ(*client.game.pendingTeleport, game::spawnPoint(2));
  EXPECT_EQ(client.game.messages.back().text, "joined the world (expedition 1)");
}

TEST(WorldMessage, ABadSlotOrAnyShortReadLeavesCleanly) {
  HostGame host({2});
  const net::Writer good = host.game.buildWorldMessage(2);
  net::Writer badSlot = good;
  // Byte 0 is the type and byte 1 the receiver's slot. 6 is the first value past the last slot, 5.
  badSlot.bytes[1] = 6;
  ClientGame client;
  EXPECT_FALSE(client.receive(badSlot));
  EXPECT_EQ(client.game.messages.back().text.rfind("bad world from host: ", 0), 0u);
  // Cut at every length: never accepted, never a crash.
  for (std::size_t size = 1; size < good.bytes.size(); size += 1 + size / 16) {
    client.game.messages.clear();
    EXPECT_FALSE(client.receive(truncated(good, size))) << size;
    // One refusal gives exactly one message on screen, which is why the list is cleared before
    // each round.
    ASSERT_EQ(client.game.messages.size(), 1u) << size;
    EXPECT_EQ(client.game.messages.back().text.rfind("bad world from host: ", 0), 0u) << size;
  }
  EXPECT_TRUE(client.receive(good)) << "the same client still takes a whole world";

  // A damaged save inside the message says what the save reader found, and
  // leaves the game as if it had never joined.
  net::Writer damaged = good;
  // The save starts at byte 2, right behind the type and the slot. Flipping its first byte keeps
  // the length as it was, so the refusal cannot come from a short read.
  damaged.bytes[2] ^= 0xFF;
  client.game.messages.clear();
  EXPECT_FALSE(client.receive(damaged));
  ASSERT_EQ(client.game.messages.size(), 1u);
  const std::string& text = client.game.messages.back().text;
  EXPECT_EQ(text.rfind("bad world from host: ", 0), 0u) << text;
  EXPECT_EQ(text.find("truncated"), std::string::npos) << "the save reader's own reason: " << text;
  EXPECT_GT(text.size(), std::string("bad world from host: ").size());
  // The client had joined with the good message just before, so -1 and the empty slots show that a
  // failed world undoes an earlier join and does not merely leave a new client untouched.
  EXPECT_EQ(client.game.localSlot, -1);
  for (const game::Player& p : client.game.players) EXPECT_EQ(p.inUse, 0);
}

TEST(WorldMessage, AWorldRefusedAfterItsCaveWasBuiltKeepsTheCavesKey) {
  // The save reads well and its cave is generated; only the slot is bad. The
  // grid then holds the new cave, so the cached key must name it: a later
  // world of the old key would otherwise be laid over the wrong cave.
  HostGame host({2});
  host.game.world.seed = 77;
  net::Writer badSlot = host.game.buildWorldMessage(2);
  badSlot.bytes[1] = 6;
  ClientGame client;
  // Makes sure the client does not start out with the key of seed 77; otherwise the comparison
  // after the refusal would prove nothing.
  ASSERT_NE(client.game.cachedCaveKey, game::caveKey(77));
  EXPECT_FALSE(client.receive(badSlot));
  EXPECT_EQ(client.game.cachedCaveKey, game::caveKey(77));
  EXPECT_TRUE(client.game.world.grid.hasGeneratedCopy());
}

// 200 pebbles go in and the message carries 160, the number the offset below relies on. A pebble
// 40 m out arrives at 32.
TEST(WorldMessage, PileEntriesAreCheckedAndPebblesCapped) {
  HostGame host({2});
  game::Pile pile;
  pile.id = 5;
  pile.contents[1] = 200;
  pile.pebbles.resize(200);
  for (auto& pebble : pile.pebbles) {
    pebble.position = {40.0f, 0.0f, 0.0f};
    pebble.kind = 1;
  }
  host.game.world.piles.push_back(pile);
  const net::Writer message = host.game.buildWorldMessage(2);
  ClientGame client;
  ASSERT_TRUE(client.receive(message));
  const auto& received = client.game.world.piles.at(0).pebbles;
  ASSERT_EQ(received.size(), game::kMaxPebblesPerPile);
  EXPECT_FLOAT_EQ(received[0].position.x, 32.0f);

  // A pile count of 2^32-1 with nothing behind it: refused before it sizes anything.
  net::Writer forged = message;
  // The piles end the message: a 4-byte count, then this pile's 18 bytes and 160 pebbles of 8
  // bytes, 1298 together. The count therefore starts 1302 bytes before the end. Cutting there and
  // adding four 0xFF bytes leaves a huge count with no data behind it.
  const std::size_t countAt = forged.bytes.size() - 4 - (4 + 12 + 2 + 160 * 8);
  forged.bytes.resize(countAt);
  for (int i = 0; i < 4; ++i) forged.bytes.push_back(0xFF);
  ClientGame other;
  EXPECT_FALSE(other.receive(forged));
}

// ---------------------------------------------------------------------------
// Periodic state
// ---------------------------------------------------------------------------

TEST(PeriodicState, AppliesLiftHourPlayersAndGuardian) {
  // The client takes the world first so that both sides start equal, and then each host value is
  // moved by a known amount. Small differences are smoothed: a cage 0.5 m away moves by a fifth of
  // the gap, 0.1, and an hour 0.02 away is not touched.
  HostGame host({1, 2});
  ClientGame client;
  ASSERT_TRUE(client.receive(host.game.buildWorldMessage(2)));
  host.game.lift.cageY = client.game.lift.cageY + 0.5f;
  host.game.hour = client.game.hour + 0.02f;
  host.player(1).position = {7, 0, 7};
  host.player(1).windMode = 3;
  host.player(1).down = 1;
  host.player(2).position = {9, 9, 9};
  host.player(2).health = 42.0f;
  const float cageBefore = client.game.lift.cageY;
  const float hourBefore = client.game.hour;
  client.receive(host.game.buildTickState());
  EXPECT_NEAR(client.game.lift.cageY, cageBefore + 0.1f, 1e-5f);
  EXPECT_EQ(client.game.hour, hourBefore);
  EXPECT_EQ(client.game.players[1].position, glm::vec3(7, 0, 7));
  EXPECT_EQ(client.game.players[1].windMode, 3);
  EXPECT_EQ(client.game.players[1].down, 1);
  EXPECT_EQ(client.game.players[1].snapshots.size(), 1u);
  // The client's own entry is used in part: health is the host's to decide, while the place is the
  // client's own as long as nobody carries it.
  EXPECT_EQ(client.game.players[2].health, 42.0f);
  EXPECT_EQ(client.game.players[2].position, game::spawnPoint(2)) << "its own position stays";
}

TEST(PeriodicState, HourCageAndTheClientsOwnEntry) {
  HostGame host({1, 2});
  ClientGame client;
  ASSERT_TRUE(client.receive(host.game.buildWorldMessage(2)));
  // Near midnight the hours differ by 0.02 across 24: the local clock runs on.
  client.game.hour = 0.01f;
  // Subtracted plainly, 23.99 and 0.01 are 23.98 hours apart; only a difference taken round the 24
  // hours gives 0.02 and leaves the local clock alone.
  host.game.hour = 23.99f;
  // 0.7 m apart the cage jumps and takes the host's speed.
  host.game.lift.cageY = client.game.lift.cageY - 0.7f;
  host.game.lift.speed = -1.5f;
  host.player(2).position = {9, 9, 9};
  host.player(2).yaw = 2.0f;
  client.receive(host.game.buildTickState());
  EXPECT_EQ(client.game.hour, 0.01f);
  EXPECT_EQ(client.game.lift.cageY, host.game.lift.cageY);
  EXPECT_EQ(client.game.lift.speed, -1.5f);
  EXPECT_EQ(client.game.players[2].yaw, 0.0f) << "its own view stays";

  // A carried client is moved by the host.
  host.game.hour = 3.0f;
  host.player(2).carriedBy = 1;
  host.player(1).carrying = 2;
  client.receive(host.game.buildTickState());
  EXPECT_EQ(client.game.hour, 3.0f);
  EXPECT_EQ(client.game.players[2].position, glm::vec3(9, 9, 9));
  EXPECT_EQ(client.game.players[2].carriedBy, 1);
  // Being carried hands over the position but not the view: the host's yaw of 2 is still not
  // taken.
  EXPECT_EQ(client.game.players[2].yaw, 0.0f);
}

TEST(PeriodicState, TheFlagsByteOfAPlayer) {
  // type, six floats, a guardian without rock targets, the player count,
  // then the first entry: slot, position, yaw, pitch and its flags.
  constexpr std::size_t kFlagsAt = 1 + 24 + 35 + 1 + 1 + 12 + 4 + 4;
  // The wind mode fills the top two bits: 1 gives 0x40, 2 gives 0x80, 3 gives 0xC0, and 7 is sent
  // as no mode rather than as its low bits. 0x08 is set in all these cases. Down, crouched and on
  // a rope together add 0x15. The light cheat adds 0x22, two bits, since it also lets the lamp
  // count as lit.
  struct Case {
    std::uint8_t windMode;
    bool down, crouched, lightCheat;
    int ropeId;
    std::uint8_t flags;
  };
  for (const Case c : {Case{0, false, false, false, 0, 0x08}, Case{1, false, false, false, 0, 0x48},
                       Case{2, false, false, false, 0, 0x88}, Case{3, false, false, false, 0, 0xC8},
                       Case{7, false, false, false, 0, 0x08}, Case{0, true, true, false, 4, 0x1D},
                       Case{0, false, false, true, 0, 0x2A}}) {
    HostGame host;
    game::Player& p = host.player(0);
    p.windMode = c.windMode;
    p.down = c.down;
    p.crouched = c.crouched;
    p.lightCheat = c.lightCheat;
    p.ropeId = c.ropeId;
    p.lampOn = 1;  // lit only when the town's or the cheat's lamp tier allows
    host.game.world.town.lampTier = 0;
    const net::Writer w = host.game.buildTickState();
    ASSERT_GT(w.bytes.size(), kFlagsAt);
    EXPECT_EQ(w.bytes[kFlagsAt], c.flags) << int(c.windMode) << ' ' << c.down << c.crouched << c.lightCheat;
  }
}

// The host's cage, day minutes and player 1 are all moved far from the client's values, so that
// any part of a cut message taken on its own would show. The lift stands near the front and must
// still wait until the last player entry has been read.
TEST(PeriodicState, AShortOneIsDroppedWhole) {
  HostGame host({1, 2});
  ClientGame client;
  ASSERT_TRUE(client.receive(host.game.buildWorldMessage(2)));
  host.game.lift.cageY = -40.0f;
  host.game.dayMinutes = 12.0f;
  host.player(1).position = {3, 3, 3};
  const net::Writer full = host.game.buildTickState();
  for (std::size_t size = 1; size < full.bytes.size(); ++size) {
    client.receive(truncated(full, size));
    ASSERT_NE(client.game.lift.cageY, -40.0f) << size;
    ASSERT_EQ(client.game.dayMinutes, 0.0f) << size;
    ASSERT_EQ(client.game.players[1].position, game::spawnPoint(1)) << size;
  }
  client.receive(full);
  EXPECT_EQ(client.game.lift.cageY, -40.0f);
}

TEST(PeriodicState, GuardianRockTargetsAreKeptToFour) {
  HostGame host({2});
  ClientGame client;
  net::Writer w;
  w.putU8(12);
  for (int i = 0; i < 6; ++i) w.putF32(0.0f);
  game::Guardian g;
  g.write(w);
  // Forge nine rock targets where the writer put none.
  w.bytes.back() = 9;
  for (int i = 0; i < 9; ++i) w.putVec3({static_cast<float>(i), 0, 0});
  w.putU8(0);
  w.putU16(0);
  w.putU8(0);
  client.receive(w);
  ASSERT_TRUE(client.game.guardian);
  EXPECT_EQ(client.game.guardian->rockTargets.size(), 4u);
}

// ---------------------------------------------------------------------------
// Lobby list
// ---------------------------------------------------------------------------

TEST(LobbyList, ReplacesTheListOnlyWhenWholeAndBeforeTheWorld) {
  // Layout: type 13, a byte saying whether the game is starting, the number of entries, then slot,
  // name and colour for each.
  net::Writer list;
  list.putU8(13);
  list.putU8(1);
  list.putU8(2);
  list.putU8(0);
  list.writeString("HOST");
  list.putU8(255);
  list.putU8(3);
  list.writeString("ANA");
  list.putU8(4);
  ClientGame client;
  client.game.lobby.push_back({0, "OLD", 255});
  // Only the last colour byte is missing, so both names could be read, and yet the old list has to
  // stay.
  client.receive(truncated(list, list.bytes.size() - 1));
  ASSERT_EQ(client.game.lobby.size(), 1u);
  EXPECT_EQ(client.game.lobby[0].name, "OLD");
  client.receive(list);
  ASSERT_EQ(client.game.lobby.size(), 2u);
  EXPECT_EQ(client.game.lobby[1].name, "ANA");
  EXPECT_TRUE(client.game.lobbyStarting);
  // A local slot means that the client is already in the world; a list that arrives late must not
  // bring the lobby back.
  client.game.localSlot = 1;
  client.game.lobby.clear();
  client.receive(list);
  EXPECT_TRUE(client.game.lobby.empty());
}

// A gathering lobby takes hellos into its list, in slot order, one entry a
// slot: a peer that says hello again (a new name typed before the start)
// replaces its entry. Leavers go; a refused knock is logged and changes
// nothing; the host's own slot and slots past the six are never touched.
TEST(LobbyList, TheGatheringLobbyKeepsOneEntryASlotFromHellosAndLeavers) {
  game::Game g{game_test::testTuning()};
  game_test::LogLines log;
  g.log = [&](const std::string& line) { log.lines.push_back(line); };
  net::Session idle{net::SessionConfig{}};  // never polled: the test hands the events in
  ASSERT_TRUE(g.openLobby(&idle, "HOST"));
  // Builds a hello as the session would deliver it. A negative colour leaves the byte out
  // altogether, which the lobby must accept and list as 255.
  auto hello = [](int slot, const std::string& name, int colour) {
    net::SessionEvent e;
    e.kind = net::SessionEventKind::Message;
    e.slot = static_cast<std::uint8_t>(slot);
    net::Writer w;
    w.putU8(1);
    w.writeString(name);
    if (colour >= 0) w.putU8(static_cast<std::uint8_t>(colour));
    e.data = w.bytes;
    return e;
  };
  // A peer flooding the lobby with new names, ending on the one it had.
  auto renames = [&](int slot, int times) {
    std::vector<net::SessionEvent> events;
    for (int i = 1; i < times; ++i) events.push_back(hello(slot, "ANA" + std::to_string(i), 12));
    events.push_back(hello(slot, "ANA", 12));
    return events;
  };
  auto event = [](net::SessionEventKind kind, int slot) {
    net::SessionEvent e;
    e.kind = kind;
    e.slot = static_cast<std::uint8_t>(slot);
    e.reason = 1;
    return e;
  };
  // The steps build on each other in one lobby, so each expected list is the one before it with
  // this step's change.
  struct Step {
    const char* what;
    std::vector<net::SessionEvent> events;
    std::vector<std::pair<int, std::string>> list;  // slot and name, in order
    std::vector<std::uint8_t> colours;
  };
  const std::vector<Step> steps = {
      {"an empty name from slot 2", {hello(2, "", 4)}, {{0, "HOST"}, {2, "Miner 3"}}, {255, 4}},
      {"colour 12, and no colour byte", {hello(4, "ANA", 12), hello(1, "BRUNO", -1)},
       {{0, "HOST"}, {1, "BRUNO"}, {2, "Miner 3"}, {4, "ANA"}}, {255, 255, 4, 255}},
      {"a second hello from slot 2", {hello(2, "CARLA", 7)},
       {{0, "HOST"}, {1, "BRUNO"}, {2, "CARLA"}, {4, "ANA"}}, {255, 255, 7, 255}},
      {"the same hello from slot 2 fifty times", std::vector<net::SessionEvent>(50, hello(2, "CARLA", 7)),
       {{0, "HOST"}, {1, "BRUNO"}, {2, "CARLA"}, {4, "ANA"}}, {255, 255, 7, 255}},
      {"slot 4 changing its name fifty times", renames(4, 50),
       {{0, "HOST"}, {1, "BRUNO"}, {2, "CARLA"}, {4, "ANA"}}, {255, 255, 7, 255}},
      {"the host's slot and beyond the six", {hello(0, "X", 1), hello(6, "Y", 1)},
       {{0, "HOST"}, {1, "BRUNO"}, {2, "CARLA"}, {4, "ANA"}}, {255, 255, 7, 255}},
      {"a refused knock", {event(net::SessionEventKind::PeerRefused, 0)},
       {{0, "HOST"}, {1, "BRUNO"}, {2, "CARLA"}, {4, "ANA"}}, {255, 255, 7, 255}},
      {"a leaver, and the host's slot never leaves",
       {event(net::SessionEventKind::PeerLeft, 1), event(net::SessionEventKind::PeerLeft, 0)},
       {{0, "HOST"}, {2, "CARLA"}, {4, "ANA"}}, {255, 7, 255}},
  };
  for (const Step& step : steps) {
    // All events of a step are queued before one update, so fifty hellos are handled within a
    // single frame of 0.01 s.
    for (const net::SessionEvent& e : step.events) g.queueSessionEvent(e);
    g.update(0.01f);
    ASSERT_EQ(g.lobby.size(), step.list.size()) << step.what;
    for (std::size_t i = 0; i < step.list.size(); ++i) {
      EXPECT_EQ(g.lobby[i].slot, step.list[i].first) << step.what;
      EXPECT_EQ(g.lobby[i].name, step.list[i].second) << step.what;
      EXPECT_EQ(g.lobby[i].colour, step.colours[i]) << step.what;
    }
  }
  // The same hello again is no news; a peer's new names are logged a few a
  // second at most, like any line a peer can cause.
  EXPECT_EQ(log.count("CARLA joined the lobby as player 2"), 1);
  // Counts the lines for slot 4 under "ANA" and its numbered names. The eight steps cover only
  // 0.08 s of game time, so a limit per second has hardly any time to let more through: the first
  // join and at least one new name appear, but nowhere near fifty.
  int renamed = 0;
  for (const std::string& line : log.lines) renamed += line.starts_with("ANA") && line.ends_with(" as player 4");
  EXPECT_GE(renamed, 2);
  EXPECT_LE(renamed, 6);
  EXPECT_EQ(log.count("refused a player: server full"), 1);
  EXPECT_TRUE(g.inLobby);
}

// ---------------------------------------------------------------------------
// The state tick
// ---------------------------------------------------------------------------

TEST(StateTick, ALongFrameSendsOneStateAndKeepsOnePeriod) {
  // A frame of 0.2 s leaves 0.05 on the timer instead of the whole surplus, so a long stall is not
  // followed by a burst of states to catch up.
  HostGame host;
  host.game.update(0.2f);
  EXPECT_FLOAT_EQ(host.game.tickTimer, 0.05f);
}

}  // namespace

// Names a host sends are cleaned like hellos before the lobby, the HUD or the
// log shows them: a key-cap byte, control characters, broken UTF-8 and
// overlong names go; the letters stay as the host wrote them.
TEST(LobbyList, NamesFromTheHostAreCleaned) {
  // In the first case the literal is split because "\x01A" would be read as the single byte 0x1A.
  // The line break has to go, or a name could start a false line in the log. In the last case C2
  // 85 is a control character, FF is never valid in UTF-8 and E2 82 is a character cut short, so
  // only X and Y are left.
  const struct {
    std::string sent;
    std::string shown;
  } cases[] = {
      {"\x01" "ANA", "ANA"},
      {"BO\nCRASH: FORGED", "BOCRASH: FORGED"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOP"},
      {"Miner 3", "Miner 3"},
      {"  \xC3\x89LISE \x7F", "\xC3\x89LISE"},
      {"\xC2\x85X\xFFY\xE2\x82", "XY"},
  };
  // Type 13, not starting, one entry for slot 0: the smallest whole list. Unlike the names in
  // hellos, these are not put in upper case, so "Miner 3" stays as sent, though the cut at 16
  // characters is the same.
  for (const auto& c : cases) {
    net::Writer list;
    list.putU8(13);
    list.putU8(0);
    list.putU8(1);
    list.putU8(0);
    list.writeString(c.sent);
    list.putU8(255);
    ClientGame client;
    client.receive(list);
    ASSERT_EQ(client.game.lobby.size(), 1u) << c.shown;
    EXPECT_EQ(client.game.lobby[0].name, c.shown);
  }
}
