// Expeditions on the host: the begin and end texts, who is lost below and
// what they leave there, the carry links, the cave's shift and the save.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "game/host_setups.h"
#include "game_fixture.h"
#include "world/cave_shift.h"
#include "world/world_save.h"

namespace {

using game_test::HostGame;

// Finds a pile by its leftPack mark and the name its owner joined under, so ordinary piles never
// match. The pointer goes into world.piles and holds only while that list is unchanged, so look it
// up again after each step that may add a pile.
const game::Pile* leftPack(const game::Game& g, const std::string& owner) {
  for (const game::Pile& p : g.world.piles) {
    if (p.leftPack && p.label == owner) return &p;
  }
  return nullptr;
}

// Compares the whole text, so "Expedition 1 over" does not match a line that goes on with a count
// of the lost. The tests lean on this to show that nobody was counted. Every message still in the
// list is searched, older ones too.
bool hasMessage(const game::Game& g, const std::string& text) {
  for (const auto& m : g.messages) {
    if (m.text == text) return true;
  }
  return false;
}

TEST(Expeditions, TheFirstBeginsAsExpeditionOneAndCountsOnlyWhenItEnds) {
  HostGame host({1});
  host.player(1).expeditionFlag = 1;
  host.game.beginExpedition();
  EXPECT_TRUE(host.game.expeditionRunning);
  // world.expedition counts finished expeditions, and the texts show that count plus one: 0 reads
  // "Expedition 1" here, and after the end 1 reads "Expedition 2".
  EXPECT_EQ(host.game.world.expedition, 0u);
  EXPECT_EQ(host.player(1).expeditionFlag, 0);
  EXPECT_TRUE(hasMessage(host.game, "Expedition 1 has begun"));
  host.game.endExpedition();
  EXPECT_FALSE(host.game.expeditionRunning);
  EXPECT_EQ(host.game.world.expedition, 1u);
  EXPECT_TRUE(hasMessage(host.game, "Expedition 1 over")) << "nobody below: no count of the lost";
  host.game.beginExpedition();
  EXPECT_TRUE(hasMessage(host.game, "Expedition 2 has begun"));
}

TEST(Expeditions, WhoeverIsStillBelowIsBroughtBackAndLeavesTheirPack) {
  struct Case {
    const char* what;
    float y;
    int coal;
    bool down;
    bool lost;
  };
  // The line lies at y = -2 and the comparison is strict: -2.0 itself is still up, -2.001 is
  // below. Being down plays no part in who is lost, as the cases with down false show.
  const Case cases[] = {
      {"down below with a pack", -30.0f, 7, true, true},
      {"below with an empty pack", -30.0f, 0, false, true},
      {"exactly at the surface line", -2.0f, 7, false, false},
      {"a hair below it", -2.001f, 7, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostGame host({1});
    game::Player& p = host.player(1);
    p.position = {20.0f, c.y, 20.0f};
    p.pack[game::ItemKind::Coal] = static_cast<std::uint16_t>(c.coal);
    p.down = c.down ? 1 : 0;
    p.health = c.down ? 0.0f : 80.0f;
    // The pile must take exactly this id and move the counter on by one, so the id is read before
    // the end uses it up.
    const std::uint32_t nextId = host.game.world.nextId;
    host.game.endExpedition();
    const game::Pile* pile = leftPack(host.game, "MINER 1");
    if (c.lost) {
      EXPECT_EQ(p.position, game::spawnPoint(1));
      // The same 50 comes out whether the player was down at 0 or standing at 80, so health is set
      // and not added to.
      EXPECT_FLOAT_EQ(p.health, 50.0f);
      EXPECT_EQ(p.down, 0);
      EXPECT_TRUE(p.pack.empty());
      // The separator is the single byte B7, not a UTF-8 pair. The space after it matters in the
      // source too: a hex escape swallows every hex digit that follows, so "\xB71" would be
      // another character.
      EXPECT_TRUE(hasMessage(host.game, "Expedition 1 over \xB7 1 lost below"));
      if (c.coal > 0) {
        ASSERT_NE(pile, nullptr);
        EXPECT_EQ(pile->id, nextId);
        EXPECT_EQ(pile->contents[game::ItemKind::Coal], c.coal);
        EXPECT_EQ(host.game.world.nextId, nextId + 1);
      } else {
        // An empty pack leaves no pile at all, although its owner is still counted as lost.
        EXPECT_EQ(pile, nullptr);
      }
    } else {
      EXPECT_EQ(pile, nullptr);
      EXPECT_EQ(p.pack[game::ItemKind::Coal], c.coal);
      EXPECT_FLOAT_EQ(p.health, 80.0f);
      EXPECT_TRUE(hasMessage(host.game, "Expedition 1 over"));
    }
  }
}

TEST(Expeditions, TheHostsTickBeginsOneBelowAndEndsItWhenTheLastOneBelowIsDown) {
  HostGame host({1});
  game::Player& p = host.player(1);
  p.position = {20.0f, -30.0f, 20.0f};
  p.pack[game::ItemKind::Iron] = 4;
  // No call to beginExpedition here: the update itself sees a present player below and begins one.
  host.game.update(0.1f);
  EXPECT_TRUE(host.game.expeditionRunning);
  EXPECT_TRUE(hasMessage(host.game, "Expedition 1 has begun"));
  // At zero health the player no longer counts as standing below, so the next update finds nobody
  // there and ends the expedition.
  host.game.setPlayerHealth(1, 0.0f);
  host.game.update(0.1f);
  EXPECT_FALSE(host.game.expeditionRunning);
  EXPECT_TRUE(hasMessage(host.game, "Expedition 1 over \xB7 1 lost below"));
  ASSERT_NE(leftPack(host.game, "MINER 1"), nullptr);
  EXPECT_EQ(leftPack(host.game, "MINER 1")->contents[game::ItemKind::Iron], 4);
  EXPECT_EQ(p.position, game::spawnPoint(1));
  EXPECT_EQ(host.game.world.expedition, 1u);

  // Struck down in the tick itself (here by falling out of the bottom of the
  // world): the count at the tick's end already sees nobody standing below.
  host.game.update(0.1f);
  // The end put the player back at the spawn point, so they are moved below again for a second
  // expedition.
  p.position = {20.0f, -30.0f, 20.0f};
  host.game.update(0.1f);
  ASSERT_TRUE(host.game.expeditionRunning);
  p.position.y = -170.0f;
  host.game.update(0.1f);
  EXPECT_FALSE(host.game.expeditionRunning) << "the same tick ends it";
  EXPECT_EQ(host.game.world.expedition, 2u);
}

TEST(Expeditions, PlayersLostBelowKeepNoCarryLinks) {
  HostGame host({1, 2, 3});
  // 1 carries 2 below; 3 stands in town carrying nobody.
  host.player(1).position = {20.0f, -30.0f, 20.0f};
  host.player(2).position = {20.0f, -29.75f, 20.0f};
  host.player(1).carrying = 2;
  host.player(2).carriedBy = 1;
  host.player(2).down = 1;
  // Called without a begin: the end works from the players' positions and the finished count
  // alone, so the text still says 1.
  host.game.endExpedition();
  // Both ends of the link are checked in both slots. If only one side were cleared, the other
  // would still point at a player who is now in town.
  for (int slot : {1, 2}) {
    EXPECT_EQ(host.player(slot).carrying, -1);
    EXPECT_EQ(host.player(slot).carriedBy, -1);
  }
  EXPECT_TRUE(hasMessage(host.game, "Expedition 1 over \xB7 2 lost below"));
  EXPECT_EQ(host.player(3).position, game::spawnPoint(3)) << "never moved";
}

TEST(Expeditions, APlayerWhoLeftBelowIsNotLostAndComesBackWhereTheyStood) {
  HostGame host({1});
  game::Player& p = host.player(1);
  // Cells are half a metre, so these feet stand 0.01 m under the top of cell y = -60 (-30.0 to
  // -29.5). The body then reaches further up the column than it would from the cell's floor.
  const glm::vec3 spot{20.0f, -29.51f, 20.0f};
  p.position = spot;
  p.pack[game::ItemKind::Coal] = 5;
  host.game.update(0.1f);
  ASSERT_TRUE(host.game.expeditionRunning);
  host.game.playerLeft(1);
  host.game.update(0.1f);
  ASSERT_FALSE(host.game.expeditionRunning) << "nobody is below any more";
  EXPECT_TRUE(hasMessage(host.game, "Expedition 1 over")) << "only players present are lost below";
  EXPECT_EQ(leftPack(host.game, "MINER 1"), nullptr);

  // The shift cannot close the place: every spot whose closing ball turns
  // a cell of the body (the cell of the feet and four above, a cell to
  // each side) back into rock counts the block stood in as explored.
  const glm::ivec3 feet = game::cellOfPosition(spot);
  // A ball of 2.2 m spans 4.4 cells, so along an axis it reaches 4. Added to the body's cells that
  // gives 5 to each side, 4 down and 8 up. The loops go at least one cell further each way.
  for (int dz = -7; dz <= 7; ++dz)
    for (int dy = -5; dy <= 9; ++dy)
      for (int dx = -7; dx <= 7; ++dx) {
        const glm::ivec3 s = feet + glm::ivec3(dx, dy, dz);
        bool reaches = false;
        for (int bz = -1; bz <= 1; ++bz)
          for (int by = 0; by <= 4; ++by)
            for (int bx = -1; bx <= 1; ++bx) {
              const glm::ivec3 d = s - (feet + glm::ivec3(bx, by, bz));
              // Half a metre per cell turns the offset into metres. An offset of (3, 3, 1) is 0.5
              // * sqrt(19) = 2.18 and reaches; (3, 3, 2) is 0.5 * sqrt(22) = 2.35 and does not.
              reaches = reaches || 0.5f * std::sqrt(static_cast<float>(d.x * d.x + d.y * d.y + d.z * d.z)) <= 2.2f;
            }
        if (reaches) ASSERT_TRUE(game::isShiftProtected(host.game.world, s)) << dx << " " << dy << " " << dz;
      }

  host.hello(1, "MINER 1");
  EXPECT_EQ(p.position, spot);
  EXPECT_EQ(p.pack[game::ItemKind::Coal], 5) << "the pack comes back with them";
}

TEST(Expeditions, TheEndSavesWhenThereIsASavePath) {
  // The process id keeps test runs that go on at the same time out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("orvane_expeditions_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    HostGame host;
    host.game.endExpedition();
    host.game.finishSaves();
    EXPECT_EQ(host.log.count("saved "), 0);
    EXPECT_EQ(host.log.count("save failed: "), 0);
  }
  {
    HostGame host;
    host.game.savePath = (dir / "w.sav").string();
    host.game.endExpedition();
    // The file is written behind the game; the line comes once it is.
    host.game.finishSaves();
    EXPECT_EQ(host.log.count("saved " + host.game.savePath), 1);
    game::SaveHeader saved;
    // The header is read back from the disk. A 1 there shows that the count goes up before the
    // save is taken; the other way round the file would hold 0.
    ASSERT_TRUE(game::peekSaveHeader(host.game.savePath, saved));
    EXPECT_EQ(saved.expedition, 1u);
  }
  {
    HostGame host;
    host.game.savePath = dir.string();  // a folder cannot be written over
    host.game.endExpedition();
    // The failure is told on the game's thread, at the update after the
    // write ended.
    host.game.saves.finish();
    // saves.finish() only waits for the write, while finishSaves() above also brings the log line.
    // That is why nothing is told until the update.
    EXPECT_EQ(host.log.count("save failed: "), 0);
    host.game.update(0.01f);
    EXPECT_EQ(host.log.count("save failed: " + host.game.savePath + " is a folder"), 1);
    EXPECT_EQ(host.game.world.expedition, 1u) << "the expedition still ended";
  }
  std::filesystem::remove_all(dir);
}

TEST(Expeditions, TheShiftNotesReachTheWorldAndTheLog) {
  HostGame host;
  host.game.world.notes = {"an old line"};
  host.game.endExpedition();
  std::size_t shiftLines = 0;
  // rfind with position 0 can match only at the start of the line, so this counts lines that begin
  // with the prefix.
  for (const std::string& line : host.log.lines) shiftLines += line.rfind("shift: ", 0) == 0 ? 1 : 0;
  EXPECT_EQ(shiftLines, host.game.world.notes.size());
  // LogLines::count looks for a part of a line, so a count of 1 also needs that no note is the
  // beginning of another.
  for (const std::string& note : host.game.world.notes) EXPECT_EQ(host.log.count("shift: " + note), 1);
  EXPECT_EQ(std::find(host.game.world.notes.begin(), host.game.world.notes.end(), "an old line"),
            host.game.world.notes.end());
}

TEST(DayTurn, TheDayCountsOnceEachTimeTheClockPassesMidnight) {
  HostGame host;
  // 24 hours in 60 seconds is 0.4 h a second. From 23.5 the clock goes to 23.7 after the first
  // update and to 24.1, that is 0.1, after the second.
  host.game.dayMinutes = 1.0f;  // a day a minute
  host.game.hour = 23.5f;
  const std::uint32_t day = host.game.world.day;
  host.game.update(0.5f);
  EXPECT_EQ(host.game.world.day, day) << "the first tick only looks at the clock";
  host.game.update(1.0f);  // 23.5 h + 0.5 h + 0.4 h: past midnight
  EXPECT_EQ(host.game.world.day, day + 1);
  host.game.update(30.0f);  // half a day in one long frame
  EXPECT_EQ(host.game.world.day, day + 1);
  host.game.update(28.0f);  // 23.3 h
  EXPECT_EQ(host.game.world.day, day + 1);
  host.game.update(25.0f);  // ten hours on in one frame: 9.3 h the next morning
  EXPECT_EQ(host.game.world.day, day + 2);
  // A developer jump of the hour is no new day.
  game::applyHostSetUps(host.game, {2.0f, -1, -1});
  // The jump takes the hour from 9.3 back to 2.0, which looks like a passed midnight to anything
  // that only compares hours. This update shows that it is not taken for one.
  host.game.update(0.01f);
  EXPECT_EQ(host.game.world.day, day + 2);
}

TEST(DayTurn, TheTownIsPublishedOnlyWhenTheAnimalsAteItsHay) {
  // A publication keeps the newest 8 news lines: ten lines left standing
  // show that the town was not sent.
  struct Case {
    const char* what;
    bool hungryAlpaca;
    std::uint16_t hayAfter;
    // 10 means the list was left alone, 8 that a publication cut it down.
    std::size_t newsAfter;
  };
  const Case cases[] = {
      {"no animal eats", false, 3, 10},
      {"a penned alpaca eats", true, 2, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostGame host;
    town::Town& town = host.game.world.town;
    town.stock[game::ItemKind::Hay] = 3;
    for (int i = 0; i < 10; ++i) town.notes.push_back("news " + std::to_string(i));
    if (c.hungryAlpaca) {
      game::Creature alpaca;
      alpaca.id = static_cast<std::int32_t>(host.game.world.takeId());
      alpaca.species = static_cast<std::uint8_t>(game::Species::Alpaca);
      alpaca.state = static_cast<std::uint8_t>(game::CreatureState::Penned);
      // Only a penned animal not yet fed today takes hay here: one unit, 3 down to 2.
      alpaca.fedToday = false;
      host.game.world.creatures.push_back(alpaca);
    }
    host.game.dayTurn();
    EXPECT_EQ(town.stock[game::ItemKind::Hay], c.hayAfter);
    EXPECT_EQ(town.notes.size(), c.newsAfter);
  }
}

TEST(Expeditions, TheLampKeyNeedsLight) {
  HostGame host;
  game::Player& me = host.player(0);
  // With tier 0 and no cheat the key is ignored even for switching off, so a lamp that is on stays
  // on.
  host.game.world.town.lampTier = 0;
  me.lampOn = 1;
  host.game.toggleLocalLamp();
  EXPECT_EQ(me.lampOn, 1) << "no lamps, no cheat";
  me.lightCheat = 1;
  host.game.toggleLocalLamp();
  EXPECT_EQ(me.lampOn, 0);
  me.lightCheat = 0;
  host.game.world.town.lampTier = 1;
  host.game.toggleLocalLamp();
  EXPECT_EQ(me.lampOn, 1);
  // No world was applied to this game, so it has no local slot. Its lamp is on by default, and the
  // 1 below shows that the call changed no player.
  game::Game none(game_test::testTuning());
  none.toggleLocalLamp();  // no local slot: nothing
  EXPECT_EQ(none.players[0].lampOn, 1);
}

}  // namespace
