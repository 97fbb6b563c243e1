// The swing at a being on an App in a solo world with no window: an animal
// between the player and the rock takes the blow, with the camera's kick,
// and the rock behind it is not dug.
#include <gtest/gtest.h>

#include "app/app.h"
#include "core/tuning.h"
#include "tests/support/windowless_app.h"

namespace {

struct BlowSwing : ::testing::Test {
  App app;
  const glm::ivec3 wall{0, -7, -1};
  std::int32_t guanaco = 0;
  void SetUp() override {
    test_support::enterSoloTestWorld(app);
    for (int y = -14; y <= -1; ++y)
      for (int z = -8; z <= -1; ++z)
        for (int x = -8; x <= 8; ++x) {
          app.game->world.grid.cells[game::CellGrid::cellIndex({x, y, z})] = game::makeCell(game::Material::Rock, 255);
        }
    app.played->view.placeAt({0.25f, -5.0f, 1.2f});
    app.played->view.setLook(0.0f, 0.0f);
    app.game->setLocalPose(app.played->view.position(), 0.0f, 0.0f, 0);
    // A guanaco the player leads, standing side on 0.8 m in front, its body
    // at eye height: it stays where it is beside its leader.
    game::Creature c;
    c.id = guanaco = app.game->nextId();
    c.species = 1;
    c.state = static_cast<std::uint8_t>(game::CreatureState::Led);
    c.leader = 0;
    c.position = c.shownPosition = c.goal = {0.25f, -5.0f + 1.55f - 0.85f * 1.1f, 0.4f};
    c.yaw = c.shownYaw = 1.5708f;
    app.game->world.creatures.push_back(c);
  }
  void frames(int n, float dt = 0.05f) {
    for (int i = 0; i < n; ++i) {
      app.time += dt;
      ++app.runState.frameCount;
      app.game->update(dt);
      app.reachAndSwing(dt);
    }
  }
  const game::Creature* animal() const { return game::findCreature(app.game->world.creatures, guanaco); }
};

TEST_F(BlowSwing, ABeingInFrontTakesTheBlowInsteadOfTheRock) {
  const game::AimedBeing aimed = app.aimedBeing();
  EXPECT_EQ(aimed.kind, 0);
  EXPECT_EQ(aimed.id, guanaco);
  app.options.autoDig = true;
  frames(3);
  EXPECT_FALSE(app.played->aim.hitting()) << "a free swing: no dig target behind the animal";
  EXPECT_EQ(animal()->injury, 0);
  frames(2);  // past the middle of the swing
  ASSERT_TRUE(animal());
  EXPECT_EQ(animal()->injury, 73) << "one knife blow on a guanaco";
  EXPECT_EQ(animal()->state, static_cast<std::uint8_t>(game::CreatureState::Roaming)) << "it tore free of its lead";
  EXPECT_FLOAT_EQ(app.played->shows.dig().kickAngle, 0.6f);
  EXPECT_GT(app.played->shows.dig().kickStart, app.time - 0.11f) << "the camera kicked with the blow";
  EXPECT_NE(app.game->world.grid.cellAt(wall), 0) << "the rock behind was not struck";
  EXPECT_FALSE(app.game->blows.empty());
}

TEST_F(BlowSwing, TheWeakPointsCooldownRunsOutWhileTheButtonRests) {
  // The player stands in front of the guardian, whose top weak point is
  // 2.9 m straight ahead at eye height; a lit lamp is at hand.
  game::Game& g = *app.game;
  ASSERT_TRUE(g.guardian);
  game::Guardian::reset(*g.guardian, false);
  const glm::vec3 point = g.guardian->weakPointPosition(2);
  for (int y = -134; y <= -118; ++y)
    for (int z = -64; z <= -46; ++z)
      for (int x = 52; x <= 68; ++x) g.world.grid.cells[game::CellGrid::cellIndex({x, y, z})] = 0;
  app.played->view.placeAt({point.x, point.y - 1.55f, point.z + 2.9f});
  app.played->view.setLook(0.0f, 0.0f);
  g.setLocalPose(app.played->view.position(), 0.0f, 0.0f, 0);
  ASSERT_LT(glm::length(app.eyePosition() - point), 3.0f);
  g.world.town.lampTier = 1;
  g.localPlayer().lampOn = 1;
  g.localPlayer().lampFuel = 100.0f;
  const auto health = [&] { return g.guardian->weakPoints[2]; };

  app.options.autoDig = true;
  frames(1);
  EXPECT_FLOAT_EQ(health(), 0.66f) << "struck at once";
  app.options.autoDig = false;
  frames(20);  // a second with the button at rest
  EXPECT_FLOAT_EQ(health(), 0.66f);
  app.options.autoDig = true;
  frames(1);
  EXPECT_NEAR(health(), 0.32f, 1e-5f) << "the cooldown ran out while the button rested: struck at once again";
  frames(4);
  EXPECT_NEAR(health(), 0.32f, 1e-5f) << "then once a cooldown";
}

}  // namespace
