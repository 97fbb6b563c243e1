// The town's reach tests at their edges: distances and heights just inside
// and outside, turned sites, finished sites, views that do not point down,
// and the mine below.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "core/tuning.h"

#include "town/town.h"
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

}  // namespace
