// The game step's digging on an App in a solo world with no window: --dig
// swings at the wall ahead and digs it, the notices of other players' swings
// and blows, and the pack-full note.
#include <gtest/gtest.h>

#include "app/app.h"
#include "core/tuning.h"
#include "tests/support/windowless_app.h"

namespace {

struct Digging : ::testing::Test {
  App app;
  const glm::ivec3 wall{0, -7, -1};
  void SetUp() override {
    test_support::enterSoloTestWorld(app);
    // Rock at z < 0, the player in front of it looking along -z.
    for (int y = -14; y <= -1; ++y)
      for (int z = -8; z <= -1; ++z)
        for (int x = -8; x <= 8; ++x) set({x, y, z}, game::makeCell(game::Material::Rock, 255));
    app.played->view.placeAt({0.25f, -5.0f, 1.2f});
    app.played->view.setLook(0.0f, 0.0f);
    app.game->setLocalPose(app.played->view.position(), 0.0f, 0.0f, 0);
  }
  void set(const glm::ivec3& c, std::uint16_t v) {
    app.game->world.grid.cells[game::CellGrid::cellIndex(c)] = v;
  }
  void frames(int n, float dt = 0.05f) {
    for (int i = 0; i < n; ++i) {
      app.time += dt;
      ++app.runState.frameCount;
      app.game->update(dt);
      app.reachAndSwing(dt);
      app.digNotices();
      app.packNoteReset();
    }
  }
};

TEST_F(Digging, DigHoldSwingsAtTheWallAheadAndDigsIt) {
  app.options.autoDig = true;
  frames(3);  // 0.15 s: winding up
  EXPECT_TRUE(app.played->aim.hitting());
  EXPECT_EQ(app.played->aim.aimedCell(), wall);
  EXPECT_LT(app.swingPose(), 0.0f);
  EXPECT_TRUE(app.played->shows.dig().sparks.empty());
  frames(2);  // past the middle: the blow landed, answered at once
  EXPECT_FALSE(app.played->shows.dig().sparks.empty());
  EXPECT_FALSE(app.played->shows.dig().hitFlashes.empty());
  EXPECT_GT(app.played->aim.hitProgress(), 0.0f);
  // A knife takes six blows a cell, a blow every 0.45 s.
  frames(60);
  EXPECT_EQ(app.game->world.grid.cellAt(wall), 0);
  // Letting go stops the swing at once.
  app.options.autoDig = false;
  frames(1);
  EXPECT_EQ(app.played->aim.swing().timer, 0.0f);
  EXPECT_EQ(app.swingPose(), 0.0f);
  frames(20);
  EXPECT_EQ(app.played->aim.hitProgress(), 0.0f) << "the bar fades once nothing is aimed at";
}

TEST_F(Digging, NoticesOfOtherPlayers) {
  app.game->swings = {3, 0, 9};
  app.time = 4.0f;
  app.swingNotices();
  EXPECT_FLOAT_EQ(app.played->aim.lastSwingTime(3), 4.0f);
  EXPECT_FLOAT_EQ(app.played->aim.lastSwingTime(0), 0.0f) << "the local player's own swing is not stamped";
  EXPECT_TRUE(app.game->swings.empty());

  // Another player's blow that broke ore off: sounds, visuals and feedback
  // from where that player is seen.
  game::HitMark mark;
  mark.slot = 2;
  mark.cellX = wall.x;
  mark.cellY = wall.y;
  mark.cellZ = wall.z;
  mark.point = {0.25f, -3.25f, 0.0f};
  mark.material = 5;
  mark.pieces = 1;
  set(wall, game::makeCell(game::Material::Iron, 255));
  app.game->hitMarks.push_back(mark);
  app.time = 5.0f;
  app.digNotices();
  EXPECT_FLOAT_EQ(app.played->aim.lastSwingTime(2), 5.0f);
  ASSERT_EQ(app.played->shows.dig().struckBlocks.size(), 1u);
  EXPECT_EQ(app.played->shows.dig().struckBlocks[0].pieces.size(), 1u);
  EXPECT_FALSE(app.played->shows.dig().sparks.empty());
  EXPECT_EQ(app.played->aim.swing().hitStop, 0.0f) << "another player's break does not pause the local swing";
}

TEST_F(Digging, ThePackFullNoteOncePerFilling) {
  auto brokeOre = [&] {
    game::HitMark mark;
    mark.slot = app.game->localSlot;
    mark.point = {0.25f, -3.25f, 0.0f};
    mark.material = 4;
    mark.pieces = 2;
    app.game->hitMarks.push_back(mark);
    app.digNotices();
    app.packNoteReset();
  };
  auto notes = [&] {
    int n = 0;
    for (const game::Message& m : app.game->messages) n += m.text == "Pack full: ore drops at your feet" ? 1 : 0;
    return n;
  };
  game::Player& me = app.game->localPlayer();
  me.pack[1] = 20;
  brokeOre();
  EXPECT_EQ(notes(), 0);
  me.pack[1] = 30;
  brokeOre();
  brokeOre();
  EXPECT_EQ(notes(), 1) << "once for a full pack, not once a blow";
  me.pack[1] = 29;
  app.packNoteReset();
  me.pack[1] = 30;
  brokeOre();
  EXPECT_EQ(notes(), 2) << "again once the pack was below its capacity";
}

}  // namespace
