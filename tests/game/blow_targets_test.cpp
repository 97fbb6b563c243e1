// What the swing strikes: the being under the crosshair (the nearest along
// the view, never through rock, only one player name) and the guardian's
// weak point along the view.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "game/blow_targets.h"
#include "game_fixture.h"

namespace {

using game::AimedBeing;

// The local player (HOST, slot 0) looks along +x from 1.55 m above (0, 0, 0).
struct Aim : game_test::HostGame {
  glm::vec3 eye{0.0f, 1.55f, 0.0f};
  glm::vec3 look{1.0f, 0.0f, 0.0f};
  Aim() : HostGame({1, 2}) { game.localSlot = 0; }
  std::int32_t animal(glm::vec3 at, std::uint8_t species = 1, float yaw = 1.5708f) {
    game::Creature c;
    c.id = game.nextId();
    c.species = species;
    c.position = c.shownPosition = at;
    c.shownYaw = yaw;
    game.world.creatures.push_back(c);
    return c.id;
  }
  AimedBeing aimed() const { return game::aimedBeing(game, eye, look); }
  void rockAt(float x) {
    for (int y = -26; y < -14; ++y)
      for (int z = -4; z < 4; ++z) {
        const glm::ivec3 cell(static_cast<int>(x * 2.0f), y, z);
        if (game::CellGrid::inside(cell)) {
          game.world.grid.cells[game::CellGrid::cellIndex(cell)] = game::makeCell(game::Material::Rock, 255);
        }
      }
  }
};

TEST(BlowTargets, TheNearestBeingAlongTheViewWithinReach) {
  Aim a;
  // A guanaco side on across the view, 2.5 m ahead, its body at eye height.
  const std::int32_t near = a.animal({2.5f, 0.55f, 0.0f});
  const std::int32_t far = a.animal({3.4f, 0.55f, 0.0f});
  AimedBeing b = a.aimed();
  EXPECT_EQ(b.kind, 0);
  EXPECT_EQ(b.id, near);
  a.game.world.creatures.erase(a.game.world.creatures.begin());
  EXPECT_EQ(a.aimed().id, far);
  a.game.world.creatures.front().shownPosition.x = 6.5f;
  EXPECT_EQ(a.aimed().id, 0) << "past player.reach + 0.3 and the body's width";
  a.game.world.creatures.front().shownPosition = {2.5f, 0.55f, 2.0f};
  EXPECT_EQ(a.aimed().id, 0) << "beside the view";
}

TEST(BlowTargets, TradersAndTheOneStrikablePlayer) {
  Aim a;
  game::Trader t;
  t.id = 40;
  t.shownPosition = {3.0f, 0.4f, 0.0f};
  a.game.traders.push_back(t);
  EXPECT_EQ(a.aimed().kind, 1);
  EXPECT_EQ(a.aimed().id, 40);
  a.game.traders.clear();
  a.player(2).shownPosition = {2.0f, 0.3f, 0.0f};
  EXPECT_EQ(a.aimed().id, 0) << "MINER 2 can never be aimed at";
  a.player(2).name = "PEMBLOR";
  EXPECT_EQ(a.aimed().kind, 2);
  EXPECT_EQ(a.aimed().id, 3) << "slot + 1";
  a.player(2).down = 1;
  EXPECT_EQ(a.aimed().id, 0);
  a.player(2).down = 0;
  a.game.localSlot = 2;
  EXPECT_EQ(a.aimed().id, 0) << "never oneself";
}

TEST(BlowTargets, RockBetweenHidesBeingsAndWeakPoints) {
  // Below ground, where the cave's rock can stand between.
  Aim a;
  a.eye.y = -10.0f + 1.55f;
  const std::int32_t id = a.animal({3.0f, -10.0f + 0.55f, 0.0f});
  ASSERT_EQ(a.aimed().id, id);
  a.rockAt(1.5f);
  EXPECT_EQ(a.aimed().id, 0);

  // The guardian's weak point 2 straight ahead, 2 m off.
  Aim w;
  game::Guardian& g = *w.game.guardian;
  const glm::vec3 p = g.weakPointPosition(2);
  const glm::vec3 eye = p - glm::vec3(2.0f, 0.0f, 0.0f);
  glm::vec3 at(0.0f);
  EXPECT_EQ(game::aimedWeakPoint(w.game, eye, {1.0f, 0.0f, 0.0f}, 3.5f, &at), 2);
  EXPECT_EQ(at, p);
  EXPECT_EQ(game::aimedWeakPoint(w.game, eye, {1.0f, 0.0f, 0.0f}, 1.9f, &at), -1) << "out of reach";
  g.weakPoints[2] = 0.0f;
  EXPECT_EQ(game::aimedWeakPoint(w.game, eye, {1.0f, 0.0f, 0.0f}, 3.5f, &at), -1) << "broken";
  g.weakPoints[2] = 1.0f;
  for (int y = -1; y <= 1; ++y)
    for (int z = -1; z <= 1; ++z) {
      const glm::ivec3 cell = game::cellOfPosition(eye + glm::vec3(1.0f, 0.5f * y, 0.5f * z));
      w.game.world.grid.cells[game::CellGrid::cellIndex(cell)] = game::makeCell(game::Material::Rock, 255);
    }
  EXPECT_EQ(game::aimedWeakPoint(w.game, eye, {1.0f, 0.0f, 0.0f}, 3.5f, &at), -1) << "behind rock";
}

}  // namespace
