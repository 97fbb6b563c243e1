// Events as every peer applies them, and the roads text takes: the message
// log, chat, one player's messages and the town's news.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "game_fixture.h"
#include "world/world_hash.h"
#include "support/child_process.h"

namespace {

using game::EventCode;
using game_test::HostGame;

// Text longer than 31 characters would be cut, which the short prefixes used here never reach.
std::string numbered(const char* prefix, int i) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%d", prefix, i);
  return text;
}

// Applies an event as a receiving peer would, without sending it. The first byte marks the message
// as an event and is skipped, because applyEvent starts reading at the event's code. The reader
// points into the bytes of w, so w must live through the call.
void apply(game::Game& g, const net::Writer& w) {
  net::Reader r(w.bytes.data() + 1, w.bytes.size() - 1);
  g.applyEvent(r);
}

// Air is the whole value 0, with both bytes empty. Other materials get 255 in the high byte, so
// material 2 is sent as 0xFF02.
net::Writer cellChanged(glm::ivec3 c, int material) {
  net::Writer w = game::eventMessage(EventCode::CellChanged);
  w.putCell(c);
  w.putU16(static_cast<std::uint16_t>(material | (material ? 0xFF00 : 0)));
  return w;
}

TEST(Events, AnAirCellForgetsItsWearAnotherMaterialKeepsIt) {
  HostGame host;
  game::Game& g = host.game;
  g.cellWear[game::cellKey(3, -4, 5)] = 0.5f;
  g.cellWear[game::cellKey(6, -4, 5)] = 0.5f;
  apply(g, cellChanged({3, -4, 5}, 0));
  apply(g, cellChanged({6, -4, 5}, 2));
  EXPECT_EQ(g.cellDamage({3, -4, 5}), 0.0f);
  EXPECT_EQ(g.cellDamage({6, -4, 5}), 0.5f);
  EXPECT_EQ(g.world.grid.cellAt(6, -4, 5) & 0xFF, 2);
}

TEST(Events, JoinsAndLeaves) {
  HostGame host({2});
  game::Game& g = host.game;
  // Slot 2 is already taken when its join arrives, so the event must refresh the name and leave
  // the position alone.
  g.players[2].position = {1, 2, 3};
  net::Writer joined = game::eventMessage(EventCode::PlayerJoined);
  joined.putU8(2);
  joined.writeString("RENAMED");
  joined.putU8(4);
  apply(g, joined);
  EXPECT_EQ(g.players[2].position, glm::vec3(1, 2, 3));
  EXPECT_EQ(g.players[2].name, "RENAMED");
  EXPECT_EQ(g.messages.back().text, "RENAMED joined");

  // A name in an event is cleaned on receipt: no key-cap byte, no line break.
  net::Writer forged = game::eventMessage(EventCode::PlayerJoined);
  forged.putU8(3);
  // The literal is split after \x01 because a hex escape takes in all the hex digits that follow,
  // and the E of EVE is one.
  forged.writeString("\x01" "EVE\nHOST: KICKED");
  forged.putU8(4);
  apply(g, forged);
  EXPECT_EQ(g.players[3].name, "EVEHOST: KICKED");
  EXPECT_EQ(g.messages.back().text, "EVEHOST: KICKED joined");

  // Player 2 carries player 0. When the carrier leaves, the one carried must be let go, or
  // carriedBy would point at an empty slot.
  g.players[2].carrying = 0;
  g.players[0].carriedBy = 2;
  net::Writer left = game::eventMessage(EventCode::PlayerLeft);
  left.putU8(2);
  apply(g, left);
  EXPECT_EQ(g.players[0].carriedBy, -1);
  EXPECT_FALSE(g.players[2].inUse);
  EXPECT_EQ(g.messages.back().text, "RENAMED left");
}

TEST(Events, LiftTargetsRingTheirBells) {
  struct Case {
    int bell, mode;
    std::size_t rings;
  };
  for (const Case& c : std::vector<Case>{{0, 0, 0}, {0, 2, 1}, {2, 1, 2}, {3, 1, 2}}) {
    HostGame host;
    net::Writer w = game::eventMessage(EventCode::LiftTarget);
    w.putU8(static_cast<std::uint8_t>(c.bell));
    w.putU8(static_cast<std::uint8_t>(c.mode));
    w.putF32(-13.68f);
    apply(host.game, w);
    // The new target is taken in every case, also when no bell rings.
    EXPECT_EQ(host.game.lift.targetY, -13.68f);
    ASSERT_EQ(host.game.lift.bellRings.size(), c.rings) << c.bell << " " << c.mode;
    if (c.bell == 0 && c.rings == 1) {
      EXPECT_EQ(host.game.lift.bellRings[0].position, glm::vec3(3.2f, 2.3f, -3.2f));
    }
  }
}

TEST(Events, ChatKeeps200LinesAndTheHostLogsThem) {
  HostGame host({1});
  for (int i = 0; i < 201; ++i) {
    net::Writer w = game::eventMessage(EventCode::Chat);
    w.putU8(1);
    w.writeString("line " + std::to_string(i));
    apply(host.game, w);
    host.game.update(0.25f);  // slow enough that the log takes every line
  }
  ASSERT_EQ(host.game.chat.size(), 200u);
  EXPECT_EQ(host.game.chat.front().text, "line 1");
  EXPECT_EQ(host.log.count("MINER 1: line 200"), 1);
}

TEST(Events, DoorsGrowClosedToTheirIndex) {
  HostGame host;
  host.game.doors = {1, 1};
  net::Writer w = game::eventMessage(EventCode::Door);
  // Index 5 is past the two known doors. The list grows to six, and the doors in between, which
  // nobody has reported, count as closed.
  w.putU8(5);
  w.putU8(1);
  apply(host.game, w);
  EXPECT_EQ(host.game.doors, (std::vector<std::uint8_t>{1, 1, 0, 0, 0, 1}));
}

TEST(Events, AFinishedHitForgetsItsWear) {
  HostGame host;
  // Both messages carry the same progress of 51 out of 255, which is 0.2. Only the finished flag
  // differs, so the flag is what clears the wear, and each message still adds its hit mark.
  auto hit = [](bool finished) {
    net::Writer w = game::eventMessage(EventCode::HitProgress);
    w.putU8(0);
    w.putI32(1);
    w.putI32(-2);
    w.putI32(3);
    w.putU8(0);
    w.putVec3({0, 0, 0});
    w.putU8(2);
    w.putU8(finished ? 1 : 0);
    w.putU8(51);
    w.putU8(0);
    return w;
  };
  apply(host.game, hit(false));
  EXPECT_FLOAT_EQ(host.game.cellDamage({1, -2, 3}), 0.2f);
  apply(host.game, hit(true));
  EXPECT_EQ(host.game.cellDamage({1, -2, 3}), 0.0f);
  EXPECT_EQ(host.game.hitMarks.size(), 2u);
}

TEST(Events, MergedPilesMoveOnlyWhatFitsUnderTheCap) {
  HostGame host;
  game::Pile a, b;
  a.id = 1;
  b.id = 2;
  a.contents[1] = 50000;
  b.contents[1] = 20000;
  host.game.world.piles = {a, b};
  // A pile merged with itself must stay as it is, neither doubled nor removed.
  net::Writer same = game::eventMessage(EventCode::PilesMerged);
  same.putU32(1);
  same.putU32(1);
  apply(host.game, same);
  EXPECT_EQ(host.game.world.piles.size(), 2u);
  net::Writer merge = game::eventMessage(EventCode::PilesMerged);
  merge.putU32(1);
  merge.putU32(2);
  apply(host.game, merge);
  // 10000 fit; the other 10000 stay where they lay.
  ASSERT_EQ(host.game.world.piles.size(), 2u);
  EXPECT_EQ(host.game.world.piles[0].contents[1], 10000);
  EXPECT_EQ(host.game.world.piles[1].contents[1], 60000);
  host.game.world.piles[0].contents[1] = 0;
  // The cap counts each kind on its own: a pile with 60000 of kind 1 still takes 7 of kind 2.
  // Nothing is left over this time, so the emptied pile goes.
  host.game.world.piles[0].contents[2] = 7;
  apply(host.game, merge);
  ASSERT_EQ(host.game.world.piles.size(), 1u);
  EXPECT_EQ(host.game.world.piles[0].contents[2], 7);
}

TEST(Events, PebblesAtRestAreForClientsOnly) {
  HostGame host;
  game::Pile p;
  p.id = 4;
  host.game.world.piles = {p};
  host.game.world.piles[0].pebbles.resize(2);
  net::Writer w = game::eventMessage(EventCode::PebblesAtRest);
  w.putU32(4);
  w.putVec3({1, 0, 0});
  w.putU16(2);
  // Two pebbles with three coordinates each, sent in thousandths of a metre from the position
  // before them: x = 1 + 100 / 1000 = 1.1.
  for (int i = 0; i < 6; ++i) w.putI16(100);
  apply(host.game, w);
  EXPECT_FALSE(host.game.world.piles[0].pebbles[0].correcting);
  // The same game now plays the client, so the identical message is taken where the host passed it
  // over.
  host.game.isHost = false;
  apply(host.game, w);
  EXPECT_TRUE(host.game.world.piles[0].pebbles[0].correcting);
  EXPECT_TRUE(host.game.world.piles[0].pebbles[0].asleep);
  EXPECT_FLOAT_EQ(host.game.world.piles[0].pebbles[1].target.x, 1.1f);
}

TEST(Events, ItemNoticesKeepTheirSignAndSkipUnknownKinds) {
  HostGame host;
  // Kind 14 is not a known item and is skipped. Kind 2 follows it, which shows that the bad notice
  // does not stop the next one.
  for (int kind : {14, 2}) {
    net::Writer w = game::eventMessage(EventCode::ItemNotice);
    w.putU8(1);
    w.putU8(static_cast<std::uint8_t>(kind));
    w.putI16(-3);
    apply(host.game, w);
  }
  ASSERT_EQ(host.game.itemNotices.size(), 1u);
  EXPECT_EQ(host.game.itemNotices[0].count, -3);
  host.game.broadcastEvent37(1, 2, 0);
  EXPECT_EQ(host.game.itemNotices.size(), 1u) << "a count of 0 sends nothing";
}

TEST(Events, TheTownTheGuardianAndExpeditionsTellTheirNews) {
  HostGame host;
  game::Game& g = host.game;
  // Starts from the town as it stands and changes the lift level alone, so any effect of the
  // record comes from that level.
  auto townWithLift = [&](int level) {
    net::Writer w = game::eventMessage(EventCode::TownRecord);
    town::Town town = g.world.town;
    town.liftLevel = level;
    town.write(w);
    return w;
  };
  const std::string news = "The lift now reaches the second layer";
  auto newsCount = [&] {
    int n = 0;
    for (const auto& m : g.messages) n += m.text == news ? 1 : 0;
    return n;
  };
  const std::uint16_t rock = game::makeCell(game::Material::Rock, 255);
  // One rock in the deeper part of the shaft gives level 2 something to clear. The news is tied to
  // that clearing, so the same record sent again stays silent.
  g.world.grid.cells[game::CellGrid::cellIndex({0, -100, 0})] = rock;
  apply(g, townWithLift(1));
  EXPECT_EQ(newsCount(), 0) << "the first layer only";
  EXPECT_EQ(g.world.grid.cellAt({0, -100, 0}), rock);
  apply(g, townWithLift(2));
  EXPECT_EQ(newsCount(), 1);
  EXPECT_EQ(g.world.grid.cellAt({0, -100, 0}), 0);
  apply(g, townWithLift(2));
  EXPECT_EQ(newsCount(), 1) << "a shaft already clear tells nothing";

  apply(g, game::eventMessage(EventCode::GuardianFallen));
  EXPECT_TRUE(g.world.guardianDead);
  EXPECT_TRUE(g.world.town.heartInTown);
  ASSERT_TRUE(g.guardian);
  EXPECT_EQ(g.guardian->state, game::kGuardianBeatenState);
  EXPECT_EQ(g.messages.back().text, "The guardian has fallen. Its heart is carried to the town.");

  struct Case {
    int running;
    const char* text;
    bool wearKept;
  };
  for (const Case c : {Case{1, "", true}, Case{0, "Back in town", false}}) {
    // Set again in each round, since the ending expedition is expected to wipe it.
    g.cellWear[game::cellKey(1, 2, 3)] = 0.5f;
    const std::size_t before = g.messages.size();
    net::Writer w = game::eventMessage(EventCode::Expedition);
    w.putU8(static_cast<std::uint8_t>(c.running));
    w.putU32(4);
    w.writeString(c.text);
    apply(g, w);
    EXPECT_EQ(g.expeditionRunning, c.running != 0);
    EXPECT_EQ(g.world.expedition, 4u);
    EXPECT_EQ(g.cellWear.empty(), !c.wearKept) << c.running;
    EXPECT_EQ(g.messages.size(), before + (*c.text ? 1 : 0)) << "an empty text adds no line";
  }
}

TEST(TextRoads, OnePlayersMessagesAndAnnouncements) {
  HostGame host({2});
  // Slot 0 is the host itself, so the line lands in its own message list and in its log.
  host.game.sendMessageTo(0, "Build the Forge first");
  EXPECT_EQ(host.game.messages.back().text, "Build the Forge first");
  EXPECT_EQ(host.log.count("Build the Forge first"), 1);
  const std::size_t before = host.game.messages.size();
  host.game.sendMessageTo(2, "only for you");
  EXPECT_EQ(host.game.messages.size(), before) << "another slot's line goes to that peer only";
  host.game.announce("");
  // An announcement is added even when it is empty, unlike the empty text of an expedition.
  EXPECT_EQ(host.game.messages.back().text, "");
  host.game.addSystemLine("Screenshot saved");
  // Slot -1 marks a chat line that comes from no player. Such a line stays out of the host's log.
  EXPECT_EQ(host.game.chat.back().slot, -1);
  EXPECT_EQ(host.log.count("Screenshot saved"), 0);
}

TEST(TextRoads, TheMessageLogAndTheNewsStayBounded) {
  HostGame host;
  for (int i = 0; i < 500; ++i) host.game.addMessage(numbered("m", i));
  ASSERT_EQ(host.game.messages.size(), game::kMaxMessages);
  EXPECT_EQ(host.game.messages.back().text, "m499");
  for (int i = 0; i < 11; ++i) host.game.world.town.notes.push_back(numbered("news ", i));
  host.game.publishTown();
  // Of the 11 notes the newest eight stay, in their old order, so 0, 1 and 2 are gone.
  ASSERT_EQ(host.game.world.town.notes.size(), 8u);
  EXPECT_EQ(host.game.world.town.notes.front(), "news 3");
  EXPECT_EQ(host.game.world.town.notes.back(), "news 10");
}

TEST(WorldStart, AFreshHostStandsAtItsSpawnWithTheLiftAtStationOne) {
  HostGame host;
  const game::Player& p = host.player(0);
  EXPECT_TRUE(p.inUse);
  EXPECT_EQ(p.position, glm::vec3(-3.0f, 0.05f, 7.5f));
  EXPECT_EQ(p.health, 100.0f);
  EXPECT_FLOAT_EQ(host.game.lift.cageY, -13.68f);
  EXPECT_EQ(host.game.localSlot, 0);
  EXPECT_FALSE(host.game.awaitingWorld());
  // After a reset the game owns no slot, and even the host's own player is gone.
  host.game.reset();
  EXPECT_EQ(host.game.localSlot, -1);
  EXPECT_FALSE(host.player(0).inUse);
  std::string error;
  EXPECT_FALSE(host.game.saveWorld(&error)) << "a world without a save path is not saved";
}

TEST(WorldStart, ANewWorldHangsOneRopeAndNamesItselfAfterTheFile) {
  const game::Game::WorldLoad load = game::Game::loadOrCreateWorld("", 0, "");
  EXPECT_EQ(load.world.name, "") << "no path and no name: a nameless world";
  EXPECT_EQ(load.caveKey, 0x78dde6e5fd29f054ull) << "seed 0: 4 times the golden increment, wrapped at 64 bits";
  ASSERT_EQ(load.world.ropes.size(), 1u);
  EXPECT_EQ(load.world.ropes[0].id, 1u);
  // The rope has taken id 1, so the next thing made in the world gets 2.
  EXPECT_EQ(load.world.nextId, 2u);
  EXPECT_FLOAT_EQ(load.world.ropes[0].length, 14.03f);
  EXPECT_EQ(load.caveKey, game::caveKey(0));
  ASSERT_EQ(load.log.size(), 3u);
  // The hash is worked out again from the cells handed back, which ties the logged line to this
  // very grid.
  EXPECT_EQ(load.log[1], "world hash " + game::hashText(game::cellsHash(load.world.grid)));
  EXPECT_EQ(load.log[2], "new world, seed 0");
  const game::Game::WorldLoad named = game::Game::loadOrCreateWorld("/nonexistent/folder/my world.sav", 5, "");
  EXPECT_EQ(named.world.name, "my world");
  // rfind with position 0 tests only the start of the line. A file that does not exist must go
  // straight to a new cave, without a line about a failed load.
  EXPECT_EQ(named.log.front().rfind("cave generated in ", 0), 0u) << "no file is no failed load";
}

TEST(WorldStart, ADamagedSaveIsKeptAsideBeforeANewWorldTakesItsPlace) {
  test_support::TempFolder folder("damaged_world_start");
  const std::string path = (folder.path() / "mine.sav").string();
  // The length of 4 is needed because the zero bytes would otherwise end the literal early. The
  // number is 14, the version this game writes, so the load gets past the version check and fails
  // in the data behind it.
  const std::string damaged = std::string("OVNS") + std::string("\x0e\0\0\0", 4) + "cut short";
  {
    // The inner block closes the file, so all its bytes are on disk before the load reads them.
    std::ofstream out(path, std::ios::binary);
    out << damaged;
  }
  const game::Game::WorldLoad load = game::Game::loadOrCreateWorld(path, 3, "");
  ASSERT_GE(load.log.size(), 2u);
  EXPECT_EQ(load.log[0], "could not load " + path + ": damaged save (town); starting a new world");
  EXPECT_EQ(load.log[1], "the damaged file is kept as " + path + ".damaged");
  auto contents = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  EXPECT_EQ(contents(path + ".damaged"), damaged);
  EXPECT_EQ(contents(path), damaged);  // loading alone changes no file
  // The seed is the one passed in, since nothing of the damaged file is carried into the new
  // world.
  EXPECT_EQ(load.world.seed, 3u);
}

TEST(WorldStart, TheVersionCheckWritesToTheGamesLog) {
  test_support::TempFolder folder("game_version_check");
  const std::string path = (folder.path() / "future.sav").string();
  {
    net::Writer w;
    w.putBytes("OVNS", 4);
    // One above this game's version 14, so the check must refuse the file by its number alone.
    w.putU32(15);
    w.putU64(1);
    w.putU32(2);
    w.writeString("Future");
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(w.bytes.data()), static_cast<std::streamsize>(w.bytes.size()));
  }
  HostGame host;
  std::string message;
  EXPECT_FALSE(host.game.checkSaveVersion(path, &message));
  EXPECT_EQ(message, "that world is from a newer version of the game");
  EXPECT_EQ(host.log.count("not loading " + path + ": save version 15, this game's is 14"), 1);
  // A missing file passes the check, as there is no newer world to protect.
  EXPECT_TRUE(host.game.checkSaveVersion((folder.path() / "missing.sav").string(), &message));
}

}  // namespace

namespace {

TEST(Events, SoundCuesAreQueuedByNameAndHeldToTheirLimit) {
  // A felled tree or a cut tussock: [11, code, i16 index, i32 expedition].
  auto cutDown = [](EventCode code, int index) {
    net::Writer w = game::eventMessage(code);
    w.putI16(static_cast<std::int16_t>(index));
    w.putI32(3);
    return w;
  };
  auto door = [](int site, int open) {
    net::Writer w = game::eventMessage(EventCode::Door);
    w.putU8(static_cast<std::uint8_t>(site));
    w.putU8(static_cast<std::uint8_t>(open));
    return w;
  };
  struct Case {
    const char* what;
    net::Writer message;
    const char* cue;  // nullptr: none
  };
  // A short message ends right after its code. Ropes, supports, torches and planks sound even so,
  // while cells, trees and piles must be read in full before they give a cue. 109 is the last
  // valid tree and 110 the first one past the list.
  const Case cases[] = {
      {"a dug cell", cellChanged({3, -4, 5}, 0), "dug"},
      {"a short cell change", game::eventMessage(EventCode::CellChanged), nullptr},
      {"a felled tree", cutDown(EventCode::TreeFelled, 109), "dug"},
      {"a cut tussock", cutDown(EventCode::HayCut, 0), "dug"},
      {"a short tree", game::eventMessage(EventCode::TreeFelled), nullptr},
      {"a tree past the last", cutDown(EventCode::TreeFelled, 110), nullptr},
      {"a tussock before the first", cutDown(EventCode::HayCut, -1), nullptr},
      {"a door opened", door(2, 1), "door_open"},
      {"a door closed", door(2, 0), "door_close"},
      {"a short rope", game::eventMessage(EventCode::RopeAdded), "rope"},
      {"a short support", game::eventMessage(EventCode::SupportAdded), "support"},
      {"a short torch", game::eventMessage(EventCode::TorchPlaced), "support"},
      {"a short plank", game::eventMessage(EventCode::PlankPlaced), "support"},
      {"a short pile take", game::eventMessage(EventCode::PileTaken), nullptr},
      {"a short pile shrink", game::eventMessage(EventCode::PileShrunk), nullptr},
  };
  for (const Case& c : cases) {
    HostGame host;
    game::Game& g = host.game;
    apply(g, c.message);
    if (c.cue) {
      ASSERT_EQ(g.soundCues.size(), 1u) << c.what;
      // Cues are C strings, so their text is compared and not their addresses.
      EXPECT_STREQ(g.soundCues[0], c.cue) << c.what;
    } else {
      EXPECT_TRUE(g.soundCues.empty()) << c.what;
    }
  }
  // A collapse changes a thousand cells; a game nobody plays cues for keeps
  // only the first 64.
  HostGame host;
  // The cells are all different, 40 in x by 25 in z, so it is the limit and not a merging of equal
  // events that holds the queue at 64.
  for (int i = 0; i < 1000; ++i) apply(host.game, cellChanged({i % 40, -30, i / 40}, 0));
  EXPECT_EQ(host.game.soundCues.size(), game::Game::kMaxSoundCues);
}

}  // namespace
