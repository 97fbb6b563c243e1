/*
 * Checks a game's per-player queries and setters, its position tests and its world saves, by
 * writing the game's fields directly, calling one method and reading the fields back. Most tests
 * run on a host fixture, with a bare game or a client where the lack of a local slot or of the
 * right to save matters. The save tests work in temporary folders and let background writes finish
 * before they look at the disk or the log. The expected numbers lie close to the limits of the
 * rules, so a change to a reach, a cap or a reserve shows up here.
 */
#include <gtest/gtest.h>

#include <utility>

#include <filesystem>
#include <fstream>

#include "game/game.h"
#include "platform/log.h"
#include "game_fixture.h"
#include "support/child_process.h"
#include "world/world_save.h"

namespace {

using game_test::HostGame;

TEST(GameObject, AFreshGameHasNoLocalSlot) {
  game::Game g(game_test::testTuning());
  EXPECT_EQ(g.localSlot, -1);
  EXPECT_FALSE(g.isHost);
  EXPECT_EQ(&g.localPlayer(), &g.players[0]);
}

TEST(GameObject, LampTierOfTheLightCheat) {
  HostGame host({1});
  host.game.world.town.lampTier = 0;
  host.player(1).lightCheat = 1;
  EXPECT_EQ(host.game.lampTier(1), 1);
  EXPECT_EQ(host.game.lampTier(0), 0);
  // Outside the slots only the town's tier counts, never below 0.
  EXPECT_EQ(host.game.lampTier(6), 0);
  EXPECT_EQ(host.game.lampTier(-1), 0);
  // Town tier 2 with cheat 1 must give 2: the cheat neither adds to the town's tier, which would
  // make 3, nor lowers it to its own.
  host.game.world.town.lampTier = 2;
  EXPECT_EQ(host.game.lampTier(1), 2);
}

TEST(GameObject, PackRoomNeverGoesBelowZero) {
  HostGame host({1});
  const int capacity = host.game.packCapacity();
  EXPECT_EQ(host.game.packRoom(3), 0);  // no player there
  EXPECT_EQ(host.game.packRoom(9), 0);
  EXPECT_EQ(host.game.packRoom(1), capacity);
  // Ten pieces over the capacity would make a plain subtraction give -10, so this row needs the
  // floor at zero.
  host.player(1).pack[game::ItemKind::Coal] = static_cast<std::uint16_t>(capacity + 10);
  EXPECT_EQ(host.game.packRoom(1), 0);
  // Ropes do not count toward the bulk capacity.
  host.player(1).pack[game::ItemKind::Coal] = 0;
  host.player(1).pack[game::ItemKind::Rope] = 50;
  EXPECT_EQ(host.game.packRoom(1), capacity);
}

TEST(GameObject, PiecesFlyingIntoAPackTakeItsRoom) {
  HostGame host({1});
  const int capacity = host.game.packCapacity();
  game::Pile pile;
  pile.id = 77;
  pile.contents[game::ItemKind::Iron] = 4;
  pile.ownerSlot = 1;
  // While a pile with an owner is unsettled, its pieces already take room in that owner's pack:
  // four iron leave capacity - 4, though the pack itself is still empty.
  pile.settled = 0;
  host.game.world.piles.push_back(pile);
  EXPECT_EQ(host.game.packRoom(1), capacity - 4);
  // The owner stays set, so it is the settled flag alone that gives the room back.
  host.game.world.piles[0].settled = 1;
  EXPECT_EQ(host.game.packRoom(1), capacity);
}

TEST(GameObject, MovingAPlayerRecordTakesItsSnapshots) {
  game::Player a;
  a.name = "ANNA";
  a.addSnapshot({1.0, glm::vec3(1, 2, 3), 0.5f, 0.1f});
  game::Player b;
  b = std::move(a);
  EXPECT_EQ(b.name, "ANNA");
  EXPECT_EQ(b.snapshots.size(), 1u);
  // A copy would pass the two checks above as well; the emptied source is what shows that the
  // snapshots were moved.
  EXPECT_TRUE(a.snapshots.empty());
}

TEST(GamePositions, WinchAndShaftColumnNeedAMendedLift) {
  HostGame host;
  // The column is measured from the cage, so the heights in the rows below belong to this one:
  // 0.68 m above it still counts, 1.6 m above it does not.
  host.game.lift.cageY = -13.68f;
  // The two flags are the answers for a mended lift. The loop below combines them with the level,
  // so at level 0 every row must answer false.
  struct Case {
    const char* name;
    glm::vec3 p;
    float margin;
    bool winch, column;
  };
  // The rows stand on both sides of each limit. With a margin of 0.5 the winch takes a height of
  // 2.4 but not 2.6, and 1.8 m aside (3.05 - 1.25) but not 2 m. The column takes x = 1.9 but not
  // 1.96 without a margin, and 2.2 with a margin of 0.3.
  const Case cases[] = {
      {"at the winch point", {1.25f, 0.0f, -3.5f}, 0.0f, true, false},
      {"winch: within the margin's height", {1.25f, 2.4f, -3.5f}, 0.5f, true, false},
      {"winch: too high", {1.25f, 2.6f, -3.5f}, 0.5f, false, false},
      {"winch: 1.8 m aside", {3.05f, 0.0f, -3.5f}, 0.5f, true, false},
      {"winch: 2 m aside", {3.25f, 0.0f, -3.5f}, 0.5f, false, false},
      {"in the cage", {0.0f, -13.68f, 0.0f}, 0.0f, false, true},
      {"column corner", {1.9f, -13.0f, -1.9f}, 0.0f, false, true},
      {"beside the column", {1.96f, -13.68f, 0.0f}, 0.0f, false, false},
      {"column: margin widens it", {2.2f, -13.68f, 0.0f}, 0.3f, false, true},
      {"column: above the cage", {0.0f, -13.68f + 1.6f, 0.0f}, 0.0f, false, false},
  };
  for (int level : {0, 1, 2}) {
    host.game.world.town.liftLevel = level;
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", lift level " << level);
      EXPECT_EQ(host.game.nearWinch(c.p, c.margin), level > 0 && c.winch);
      EXPECT_EQ(host.game.inShaftColumn(c.p, c.margin), level > 0 && c.column);
    }
  }
}

TEST(GamePositions, GroundBelowGivesUpClimbingAfterEightCells) {
  HostGame host;
  game::CellGrid& grid = host.game.world.grid;
  const std::uint16_t rock = game::makeCell(game::Material::Rock, 255);
  // Cells are half a metre high, so this fills one column from -30 m up to the top face of cell
  // -30, at (-30 + 1) * 0.5 = -14.5. The x and z of 0.25 used below are the middle of that column.
  for (int y = -60; y <= -30; ++y) grid.cells[game::CellGrid::cellIndex({0, y, 0})] = rock;
  // From the air above: the top face of cell -30.
  EXPECT_EQ(host.game.groundBelow({0.25f, -5.0f, 0.25f}), glm::vec3(0.25f, -14.5f, 0.25f));
  // Deep inside: eight rock cells up from cell -50, so 4 m above its bottom.
  EXPECT_EQ(host.game.groundBelow({0.25f, -24.9f, 0.25f}), glm::vec3(0.25f, -25.0f + 4.0f, 0.25f));
  for (int y = -60; y <= -30; ++y) grid.cells[game::CellGrid::cellIndex({0, y, 0})] = 0;
}

TEST(WorldSaving, OnlyTheHostWithASavePathWrites) {
  test_support::TempFolder folder("game_save_world");
  const std::string path = (folder.path() / "world.sav").string();
  std::string error;

  game_test::ClientGame client;
  client.game.savePath = path;
  EXPECT_FALSE(client.game.saveWorld(&error));
  EXPECT_FALSE(client.game.saveWorldBehind(true));
  // Waits for a write that might have been started by mistake; without it the folder could look
  // empty just because the write was still under way.
  client.game.finishSaves();
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));

  HostGame host;
  EXPECT_FALSE(host.game.saveWorld(&error));  // no save path
  EXPECT_FALSE(host.game.saveWorldBehind(true));
  host.game.finishSaves();
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
  // A host without a save path is refused without a log line; the reason is not told there.
  EXPECT_TRUE(host.log.lines.empty());
  host.game.savePath = path;
  ASSERT_TRUE(host.game.saveWorld(&error)) << error;
  game::SaveHeader header;
  EXPECT_TRUE(game::peekSaveHeader(path, header));
  // The number is the version the writer puts in the header, so it has to be changed here together
  // with the save format.
  EXPECT_EQ(header.version, 14u);
  // Everyone present is in the file, to come back as they were.
  ASSERT_EQ(host.game.world.rememberedPlayers.size(), 1u);
  EXPECT_EQ(host.game.world.rememberedPlayers[0].name, "HOST");
}

// A save written behind the game holds the world as it was when it was
// asked for, whatever play does meanwhile; a save that must be done at once
// (leaving, quitting) waits for it, tells how it went, and lands after it.
TEST(WorldSaving, ASaveBehindTheGameHoldsTheWorldAsAskedAndOneAtOnceLandsAfterIt) {
  test_support::TempFolder folder("game_save_behind");
  HostGame host;
  host.game.savePath = (folder.path() / "world.sav").string();
  host.game.world.expedition = 4;
  ASSERT_TRUE(host.game.saveWorldBehind(true));
  // Changed before the wait below, while the write may still be running. The header must still say
  // 4, so the save may not read the live world after the request.
  host.game.world.expedition = 5;
  host.game.world.name = "Changed meanwhile";
  host.game.saves.finish();
  game::SaveHeader header;
  ASSERT_TRUE(game::peekSaveHeader(host.game.savePath, header));
  EXPECT_EQ(header.expedition, 4u);
  EXPECT_NE(header.name, "Changed meanwhile");

  // This save asks for expedition 5 and the one below for 6. Finding 6 in the file shows that the
  // older save did not land last and overwrite the newer one.
  ASSERT_TRUE(host.game.saveWorldBehind(true));
  host.game.world.expedition = 6;
  std::string error;
  ASSERT_TRUE(host.game.saveWorld(&error)) << error;
  EXPECT_FALSE(host.game.saves.busy());
  ASSERT_TRUE(game::peekSaveHeader(host.game.savePath, header));
  EXPECT_EQ(header.expedition, 6u);
  // Three saves ran but two lines are expected: the direct save reports through its return value
  // and the error text, not with this line.
  EXPECT_EQ(host.log.count("saved " + host.game.savePath), 2) << "both saves behind the game were told";
}

// A save path with control bytes (a bell, a line break) is logged with them
// written out, whether the save behind the game landed or failed; the file
// itself keeps its name.
TEST(WorldSaving, ASavesPathIsLoggedWithItsControlBytesWrittenOut) {
  test_support::TempFolder folder("game_save_shown");
  // An ordinary file stands where the second path needs a folder, so a write beneath it cannot
  // succeed.
  std::ofstream(folder.path() / "a file") << "not a folder";
  const struct {
    std::filesystem::path path;
    bool lands;
  } cases[] = {{folder.path() / "bell\x07 two\nlines.sav", true},
               {folder.path() / "a file" / "bell\x07.sav", false}};
  for (const auto& c : cases) {
    HostGame host;
    host.game.savePath = c.path.string();
    // True means here that the save was taken on, not that it landed: the path that cannot be
    // written returns true as well. Its failure comes out in the log, once finishSaves has waited
    // for it.
    ASSERT_TRUE(host.game.saveWorldBehind(true));
    host.game.finishSaves();
    EXPECT_EQ(std::filesystem::exists(c.path), c.lands);
    const std::string shown = platform::printableText(c.path.string());
    EXPECT_EQ(host.log.count("saved " + shown), c.lands ? 1 : 0) << shown;
    EXPECT_EQ(host.log.count("save failed: "), c.lands ? 0 : 1) << shown;
    EXPECT_EQ(host.log.count("\x07"), 0) << shown;
    EXPECT_EQ(host.log.count("\n"), 0) << shown;
  }
}

TEST(GameObject, LampFuelAndTheSlackOfLatePositions) {
  HostGame host;
  EXPECT_FLOAT_EQ(host.game.lampFuelSeconds(), 420.0f);
  town::Site lampMaker;
  lampMaker.building = 1;
  host.game.world.town.sites.push_back(lampMaker);
  EXPECT_FLOAT_EQ(host.game.lampFuelSeconds(), 420.0f) << "only a finished Lamp-maker counts";
  // The site was copied into the list, so the flag must be set on the list's entry and not on the
  // local variable. Finished, it raises the fuel by half: 420 * 1.5 = 630.
  host.game.world.town.sites.back().finished = true;
  EXPECT_FLOAT_EQ(host.game.lampFuelSeconds(), 630.0f);
  host.hello(3, "ANA");
  EXPECT_FLOAT_EQ(host.player(3).lampFuel, 630.0f) << "a joining player gets full fuel";
  // The host's own position is current and gets no slack, while a remote player's arrives late and
  // is allowed 0.6 m more reach.
  EXPECT_EQ(host.game.remoteSlack(0), 0.0f);
  EXPECT_EQ(host.game.remoteSlack(3), 0.6f);
}

TEST(GameObject, TheLocalSettersWriteOnlyTheLocalSlot) {
  // Without a local slot, localPlayer() still hands out players[0]. The setters therefore have to
  // check the slot themselves, or they would write into that record.
  game::Game fresh(game_test::testTuning());
  fresh.setLocalPose({1, 2, 3}, 1.0f, 0.5f, 4);
  fresh.setLocalFlag(true);
  fresh.setLocalTarget(2, 5, 6, 1);
  EXPECT_EQ(fresh.players[0].position, glm::vec3(0.0f)) << "no local slot, nothing written";
  EXPECT_EQ(fresh.players[0].crouched, 0);
  EXPECT_EQ(fresh.players[0].targetKind, 255);

  HostGame host({1});
  game::Player& me = host.player(0);
  host.game.setLocalPose({1, 2, 3}, 1.0f, 0.5f, 4);
  EXPECT_EQ(me.position, glm::vec3(1, 2, 3));
  // Being carried holds back the position alone: yaw, pitch and the rope id from the same call are
  // still taken over.
  me.carriedBy = 1;
  host.game.setLocalPose({7, 7, 7}, 2.0f, 0.25f, 0);
  EXPECT_EQ(me.position, glm::vec3(1, 2, 3)) << "a carried player is moved by the carrier";
  EXPECT_EQ(me.yaw, 2.0f);
  EXPECT_EQ(me.pitch, 0.25f);
  EXPECT_EQ(me.ropeId, 0);
  host.game.setLocalFlag(true);
  EXPECT_EQ(me.crouched, 1);
  struct Case {
    int kind, turns;
    std::uint8_t shownKind, shownTurns;
  };
  // Kind 6 is kept, while 7 and -1 become 255, the value for no target. Turns wrap after four, so
  // 5 is stored as 1. The cell pair (-3, 4) is written even when the kind is rejected.
  for (const Case c : {Case{6, 3, 6, 3}, Case{7, 5, 255, 1}, Case{-1, 0, 255, 0}}) {
    host.game.setLocalTarget(c.kind, -3, 4, c.turns);
    EXPECT_EQ(me.targetKind, c.shownKind) << c.kind;
    EXPECT_EQ(me.targetMode, c.shownTurns) << c.turns;
    EXPECT_EQ(me.targetA, -3);
    EXPECT_EQ(me.targetB, 4);
  }
  EXPECT_EQ(host.player(1).targetKind, 255) << "other slots untouched";
}

TEST(GameObject, APlacedPlayerJumpsThereAndTheLocalOneIsTeleported) {
  HostGame host({1});
  host.player(1).addSnapshot({1.0, glm::vec3(1, 2, 3), 0.0f, 0.0f});
  host.game.pendingTeleport.reset();
  // Slot 1 has to come first: once the event for slot 0 has set the pending teleport, it would
  // still be there when the remote slot is checked.
  for (int slot : {1, 0}) {
    net::Writer w;
    w.putU8(11);
    w.putU8(11);
    w.putU8(static_cast<std::uint8_t>(slot));
    w.putVec3({4, 5, 6});
    // The host applies the event to its own players as well as sending it, which is why the result
    // can be read here without a client.
    host.game.broadcastEvent(w);
    EXPECT_EQ(host.player(slot).position, glm::vec3(4, 5, 6));
    EXPECT_EQ(host.player(slot).shownPosition, glm::vec3(4, 5, 6));
    EXPECT_TRUE(host.player(slot).snapshots.empty());
    EXPECT_EQ(host.game.pendingTeleport.has_value(), slot == 0) << slot;
  }
}

}  // namespace
