// The town's reach tests at their edges: distances and heights just inside
// and outside, turned sites, finished sites, views that do not point down,
// and the mine below.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "core/tuning.h"
#include "game/game.h"
#include "town/town.h"
#include "town/trees.h"
#include "ui/reach_tests.h"

namespace {

town::Site built(town::Building kind, int px, int pz, int turns, bool finished = true) {
  town::Site s;
  s.building = static_cast<std::uint8_t>(kind);
  s.plotX = px;
  s.plotZ = pz;
  s.turns = static_cast<std::uint8_t>(turns);
  s.finished = finished;
  return s;
}

TEST(ReachTests, ProjectBoardDistanceAndHeight) {
  struct Case {
    glm::vec3 p;
    bool near;
  };
  const Case cases[] = {
      {{-3, 0, -9}, true},        {{-3, 0, -6.01f}, true}, {{-3, 0, -6}, false},  // exactly 3 m is not near
      {{-3, 2.99f, -9}, true},    {{-3, 3, -9}, false},    {{-3, -3, -9}, false},
      {{-0.01f, 0, -9}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::nearProjectBoard(c.p), c.near) << c.p.x << " " << c.p.y << " " << c.p.z;
}

TEST(ReachTests, BenchesNeedAFinishedBuildingAndTurnWithIt) {
  town::Town t;
  // A Forge on plot (1, 1), centre (9, 9); its anvil is local (0, -1.3).
  t.sites.push_back(built(town::Building::Forge, 1, 1, 0, false));
  EXPECT_FALSE(ui::nearBenchOf(t, {9, 0, 7.7f}, 0)) << "not finished";
  t.sites[0].finished = true;
  struct Case {
    glm::vec3 p;
    bool near;
  };
  const Case cases[] = {
      {{9, 0, 7.7f}, true}, {{9, 3, 7.7f}, true}, {{9, -3, 7.7f}, true},  // the height limit is inclusive
      {{9, 3.01f, 7.7f}, false}, {{10.65f, 0, 7.7f}, true}, {{10.75f, 0, 7.7f}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::nearBenchOf(t, c.p, 0), c.near) << c.p.y << " " << c.p.z;
  EXPECT_FALSE(ui::nearBenchOf(t, {9, 0, 7.7f}, 1)) << "another kind";
  // Turned by one quarter, the bench is at (9 + 1.3, 9).
  t.sites[0].turns = 1;
  EXPECT_TRUE(ui::nearBenchOf(t, {10.3f, 0, 9}, 0));
  EXPECT_FALSE(ui::nearBenchOf(t, {9, 0, 7.7f}, 0));
}

TEST(ReachTests, InfirmaryShelf) {
  town::Town t;
  EXPECT_FALSE(ui::nearInfirmaryShelf(t, {0, 0, 0}));
  t.sites.push_back(built(town::Building::Infirmary, 0, 0, 1));
  // With one quarter turn the shelf (-1.6, 0.6) is the centre plus (-0.6, -1.6).
  EXPECT_TRUE(ui::nearInfirmaryShelf(t, {3 - 0.6f, 0, 3 - 1.6f}));
  EXPECT_TRUE(ui::nearInfirmaryShelf(t, {3 - 0.6f + 1.19f, 0, 3 - 1.6f}));
  EXPECT_FALSE(ui::nearInfirmaryShelf(t, {3 - 0.6f + 1.2f, 0, 3 - 1.6f}));
  EXPECT_FALSE(ui::nearInfirmaryShelf(t, {3 - 1.6f, 0, 3 + 0.6f})) << "the unturned spot";
}

TEST(ReachTests, DoorsOfWalledHousesOnly) {
  town::Town t;
  t.sites.push_back(built(town::Building::CarpentersShed, 0, 0, 0));
  t.sites.push_back(built(town::Building::LampMaker, 0, 0, 0));
  // The doors stand at local (0, 2.2): (3, 5.2).
  EXPECT_EQ(ui::doorInReach(t, {3, 0, 5.2f}), 1) << "the shed has no door";
  EXPECT_EQ(ui::doorInReach(t, {3, 1.49f, 7.19f}), 1);
  EXPECT_EQ(ui::doorInReach(t, {3, 0, 7.2f}), -1);
  EXPECT_EQ(ui::doorInReach(t, {3, 1.5f, 5.2f}), -1);
  t.sites[1].turns = 3;  // the door faces +x: (5.2, 3)
  EXPECT_EQ(ui::doorInReach(t, {5.2f, 0, 3}), 1);
}

TEST(ReachTests, SiteUnderTheCrosshair) {
  town::Town t;
  t.sites.push_back(built(town::Building::Forge, 1, 0, 0, true));
  t.sites.push_back(built(town::Building::Corral, 1, 0, 0, false));
  const glm::vec3 down = glm::normalize(glm::vec3(1, -1, 0));
  ui::ReachView v{{5, 0, 3}, {5, 1.6f, 3}, down};  // meets the ground at (6.6, 3): plot (1, 0)
  EXPECT_EQ(ui::siteUnderCrosshair(t, v), 1) << "the finished site is passed over";
  v.look = glm::normalize(glm::vec3(1, -0.04f, 0));
  EXPECT_EQ(ui::siteUnderCrosshair(t, v), -1) << "looking straight ahead";
  v = {{5, -2.5f, 3}, {5, -0.9f, 3}, down};
  EXPECT_EQ(ui::siteUnderCrosshair(t, v), -1) << "in the mine";
  // A plot whose centre is more than 14 m away.
  v = {{-9, 0, 3}, {-9, 1.6f, 3}, glm::normalize(glm::vec3(1, -0.1f, 0))};
  EXPECT_EQ(ui::siteUnderCrosshair(t, v), -1);
}

TEST(ReachTests, PlotUnderTheCrosshair) {
  const ui::ReachView v{{0, 0, 0}, {0, 1.6f, 0}, glm::normalize(glm::vec3(-1, -1, 1))};
  const auto plot = ui::plotUnderCrosshair(v, 0);
  ASSERT_TRUE(plot.has_value());
  EXPECT_EQ(*plot, (game::Plot{-1, 0}));
  const ui::ReachView level{{0, 0, 0}, {0, 1.6f, 0}, {1, 0, 0}};
  EXPECT_FALSE(ui::plotUnderCrosshair(level, 0).has_value());
  EXPECT_EQ(ui::plotUnderCrosshair(level, 2), (game::Plot{-2, -1})) << "the Storehouse's own plot";
}

TEST(ReachTests, WinchNeedsTheViewOnIt) {
  const glm::vec3 eye{0, 1.6f, -1};
  const glm::vec3 toWinch = glm::normalize(ui::kWinchPoint - eye);
  EXPECT_TRUE(ui::lookingAtWinch({{0, 0, -1}, eye, toWinch}));
  EXPECT_FALSE(ui::lookingAtWinch({{0, 0, -1}, eye, -toWinch}));
  // About 41 degrees off is the limit (cosine 0.75).
  const glm::vec3 side = glm::normalize(glm::cross(toWinch, glm::vec3(0, 1, 0)));
  EXPECT_TRUE(ui::lookingAtWinch({{0, 0, -1}, eye, glm::normalize(toWinch + 0.85f * side)}));
  EXPECT_FALSE(ui::lookingAtWinch({{0, 0, -1}, eye, glm::normalize(toWinch + 0.9f * side)}));
  EXPECT_FALSE(ui::lookingAtWinch({{0, 0, 3}, {0, 1.6f, 3}, glm::vec3(0, 0, -1)})) << "too far";
}

TEST(ReachTests, GivingAtTheWinch) {
  tuning::Table tuning;
  ASSERT_TRUE(tuning.parse("cost.lift1.wood = 4\ncost.lift1.coal = 2\ncost.lift.wood = 4\n", nullptr));
  town::Town t;
  const glm::vec3 eye{0, 1.6f, -1};
  const ui::ReachView view{{0, 0, -1}, eye, glm::normalize(ui::kWinchPoint - eye)};
  game::ItemCounts pack{};
  EXPECT_FALSE(ui::canGiveAtWinch(t, tuning, false, pack, view)) << "an empty pack";
  pack[game::ItemKind::Iron] = 3;
  EXPECT_FALSE(ui::canGiveAtWinch(t, tuning, false, pack, view)) << "nothing the repair needs";
  pack[game::ItemKind::Wood] = 1;
  EXPECT_TRUE(ui::canGiveAtWinch(t, tuning, false, pack, view));
  t.liftDelivered[game::ItemKind::Wood] = 4;
  EXPECT_FALSE(ui::canGiveAtWinch(t, tuning, false, pack, view)) << "the wood is all given";
  t.liftDelivered[game::ItemKind::Wood] = 0;
  ui::ReachView away = view;
  away.look = -away.look;
  EXPECT_FALSE(ui::canGiveAtWinch(t, tuning, false, pack, away));
  t.liftLevel = 1;  // the second layer waits for the guardian
  EXPECT_FALSE(ui::canGiveAtWinch(t, tuning, false, pack, view));
  EXPECT_TRUE(ui::canGiveAtWinch(t, tuning, true, pack, view));
}

TEST(ReachTests, DownedTeammateByTheShownPositionUnder2AndAHalfMetres) {
  tuning::Table table;
  struct Case {
    const char* what;
    float shown;  // metres along x from the local player
    float raw;    // where the record's own position is
    int carriedBy;
    int found;
  };
  const Case cases[] = {
      {"just inside", 2.49f, 2.49f, -1, 1},
      {"exactly 2.5 m is out", 2.5f, 2.5f, -1, -1},
      {"shown out, the raw position in", 2.6f, 1.0f, -1, -1},
      {"shown in, the raw position out", 2.4f, 4.0f, -1, 1},
      {"carried by the local player", 1.0f, 1.0f, 0, 1},
      {"carried by a third player", 1.0f, 1.0f, 3, -1},
  };
  for (const Case& c : cases) {
    game::Game g(table);
    g.localSlot = 0;
    for (int slot = 0; slot < 4; ++slot) g.players[slot].inUse = 1;
    game::Player& other = g.players[1];
    other.down = 1;
    other.shownPosition = {c.shown, 0.0f, 0.0f};
    other.position = {c.raw, 0.0f, 0.0f};
    other.carriedBy = c.carriedBy;
    EXPECT_EQ(ui::downedPlayerInReach(g, {0.0f, 0.0f, 0.0f}), c.found) << c.what;
  }
  // The lower slot even when another is nearer; standing players and the
  // local player never.
  game::Game g(table);
  g.localSlot = 2;
  for (int slot = 0; slot < 6; ++slot) {
    g.players[slot].inUse = 1;
    g.players[slot].down = 1;
    g.players[slot].shownPosition = {0.1f * static_cast<float>(5 - slot), 0.0f, 0.0f};
  }
  g.players[0].down = 0;
  EXPECT_EQ(ui::downedPlayerInReach(g, {0.0f, 0.0f, 0.0f}), 1);
  g.players[1].inUse = 0;
  EXPECT_EQ(ui::downedPlayerInReach(g, {0.0f, 0.0f, 0.0f}), 3) << "the local slot is skipped";
}

// Trunks of radius 0.2, aimed at from an eye at 1.55 m looking along -z:
// the reach runs along the ground, the trunk is hit to 3 m up it.
town::Tree treeAt(float x, float z, float y = 0.0f) {
  town::Tree t;
  t.position = {x, y, z};
  t.height = 8.0f;
  t.trunkRadius = 0.2f;
  return t;
}

TEST(ReachTests, TreeTrunkAlongTheViewWithinReach) {
  tuning::Table table;  // reach 3.5, regrowth after 3 expeditions
  const glm::vec3 level{0.0f, 0.0f, -1.0f};
  struct Case {
    const char* what;
    std::vector<town::Tree> trees;
    float feetY;
    glm::vec3 look;
    std::vector<std::int32_t> felled;
    std::int32_t expedition;
    int found;
  };
  const Case cases[] = {
      {"ahead", {treeAt(0, -3)}, 0.0f, level, {}, 0, 0},
      {"exactly at reach", {treeAt(0, -3.5f)}, 0.0f, level, {}, 0, 0},
      {"beyond reach", {treeAt(0, -3.6f)}, 0.0f, level, {}, 0, -1},
      {"behind", {treeAt(0, 3)}, 0.0f, level, {}, 0, -1},
      {"aside within radius + 0.15", {treeAt(0.34f, -3)}, 0.0f, level, {}, 0, 0},
      {"aside beyond it", {treeAt(0.36f, -3)}, 0.0f, level, {}, 0, -1},
      {"the nearer of two", {treeAt(0, -3), treeAt(0, -2)}, 0.0f, level, {}, 0, 1},
      {"the later of two as near", {treeAt(0, -3), treeAt(0, -3)}, 0.0f, level, {}, 0, 1},
      {"looking up over the 3 m of trunk", {treeAt(0, -3)}, 0.0f, glm::normalize(glm::vec3(0, 0.6f, -1)), {}, 0, -1},
      {"looking straight down", {treeAt(0, 0)}, 0.0f, {0, -1, 0}, {}, 0, -1},
      {"felled this expedition", {treeAt(0, -3)}, 0.0f, level, {4}, 6, -1},
      {"grown again three later", {treeAt(0, -3)}, 0.0f, level, {4}, 7, 0},
      // A trunk standing as low as the player, so that only the mine rule differs.
      {"feet at -2 m", {treeAt(0, -3, -2.5f)}, -2.0f, level, {}, 0, 0},
      {"feet below -2 m, in the mine", {treeAt(0, -3, -2.5f)}, -2.01f, level, {}, 0, -1},
  };
  for (const Case& c : cases) {
    const ui::ReachView view{{0, c.feetY, 0}, {0, c.feetY + 1.55f, 0}, c.look};
    EXPECT_EQ(ui::treeInReach(c.trees, c.felled, c.expedition, table, view), c.found) << c.what;
  }
}

// Tussocks of radius 0.3 and height 0.5, aimed at from an eye at 0.2 m (the
// aim point's height) looking along -z.
town::HayPatch tussockAt(float x, float z) {
  town::HayPatch h;
  h.position = {x, 0.0f, z};
  h.size = 0.3f;
  h.height = 0.5f;
  return h;
}

TEST(ReachTests, TussockAlongTheViewWithinReach) {
  tuning::Table table;  // reach 3.5 (so 4 along the view), regrowth after 2 expeditions
  const ui::ReachView view{{0, 0, 0}, {0, 0.2f, 0}, {0, 0, -1}};
  struct Case {
    const char* what;
    std::vector<town::HayPatch> tussocks;
    float feetY;
    int found;
  };
  const Case cases[] = {
      {"ahead", {tussockAt(0, -3)}, 0.0f, 0},
      {"exactly 4 m along the view", {tussockAt(0, -4)}, 0.0f, 0},
      {"beyond reach", {tussockAt(0, -4.01f)}, 0.0f, -1},
      {"behind", {tussockAt(0, 3)}, 0.0f, -1},
      {"aside within radius + 0.35", {tussockAt(0.64f, -3)}, 0.0f, 0},
      {"aside beyond it", {tussockAt(0.66f, -3)}, 0.0f, -1},
      {"the nearer of two", {tussockAt(0, -3), tussockAt(0.2f, -2)}, 0.0f, 1},
      {"the later of two as near", {tussockAt(0, -3), tussockAt(0, -3)}, 0.0f, 1},
      {"feet at -2 m", {tussockAt(0, -3)}, -2.0f, 0},
      {"feet below -2 m, in the mine", {tussockAt(0, -3)}, -2.01f, -1},
  };
  for (const Case& c : cases) {
    ui::ReachView at = view;
    at.position.y = c.feetY;
    EXPECT_EQ(ui::tussockInReach(c.tussocks, {}, 0, table, at), c.found) << c.what;
  }
}

TEST(ReachTests, ACutTussockStandsAgainAfterItsRegrowth) {
  tuning::Table table;
  const ui::ReachView view{{0, 0, 0}, {0, 0.2f, 0}, {0, 0, -1}};
  // The nearer tussock was cut in expedition 5; the farther one stands.
  const std::vector<town::HayPatch> tussocks{tussockAt(0, -2), tussockAt(0, -3)};
  const std::vector<std::int32_t> cut{5, -1};
  struct Case {
    std::int32_t expedition;
    int found;
  };
  for (const Case c : {Case{5, 1}, Case{6, 1}, Case{7, 0}, Case{40, 0}}) {
    EXPECT_EQ(ui::tussockInReach(tussocks, cut, c.expedition, table, view), c.found) << c.expedition;
  }
  EXPECT_EQ(ui::tussockInReach(tussocks, {}, 5, table, view), 0) << "no cut record: standing";
  // The regrowth is the whole number nearest the tuning's, halves upward
  // (floor of value + 0.5), however large or negative the value.
  struct Tuned {
    const char* regrow;
    std::int32_t expedition;
    int found;
  };
  for (const Tuned t : {Tuned{"4", 8, 1}, Tuned{"4", 9, 0}, Tuned{"3.5", 8, 1}, Tuned{"3.5", 9, 0},
                        Tuned{"-1.2", 4, 0}, Tuned{"1e10", 1000000, 1}, Tuned{"-1e10", 0, 0}}) {
    tuning::Table tuned;
    ASSERT_TRUE(tuned.parse(std::string("hay.regrow_expeditions = ") + t.regrow + "\n", nullptr));
    EXPECT_EQ(ui::tussockInReach(tussocks, cut, t.expedition, tuned, view), t.found) << t.regrow << " " << t.expedition;
  }
}

}  // namespace
