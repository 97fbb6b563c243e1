// The overlays over the menus' sky on an App with no window: without a
// font only their rectangles are drawn, which is what is counted here.
#include <gtest/gtest.h>

#include "app/app.h"
#include "scene/scene_helpers.h"
#include "tests/support/windowless_app.h"

namespace {

using test_support::defaultTuning;

struct Overlays : ::testing::Test {
  App app;
  std::vector<render::UiVertex> ui;
  void SetUp() override {
    app.tuning = &defaultTuning();
    app.game = std::make_unique<game::Game>(defaultTuning());
    app.game->log = [](const std::string&) {};
  }
};

TEST_F(Overlays, AJoiningPlayerWaitsInTheLobby) {
  app.mode = 1;
  app.game->lobby = {{0, "ROSA", 255}, {3, "ANA", 2}};
  app.drawMenuOverlays(ui, 1280, 720);
  ASSERT_EQ(ui.size(), 3u * 6u) << "the panel and a swatch per entry";
  EXPECT_FLOAT_EQ(ui[0].position.x, 640.0f - 230.0f);
  EXPECT_FLOAT_EQ(ui[0].position.y, 720.0f * 0.28f - 20.0f);
  EXPECT_EQ(glm::vec3(ui[6].color), render::slotColor(0, -1)) << "the host's own colour";
  EXPECT_EQ(glm::vec3(ui[12].color), render::slotColor(3, 2));
  EXPECT_FLOAT_EQ(ui[12].position.y, 720.0f * 0.28f + 100.0f + 40.0f + 3.0f);
}

TEST_F(Overlays, JoiningLoadingOrNothing) {
  app.mode = 1;  // no lobby yet: only the joining line
  app.drawMenuOverlays(ui, 1280, 720);
  EXPECT_TRUE(ui.empty());
  app.game->localSlot = 2;  // seated: the lobby is over
  app.game->lobby = {{0, "ROSA", 255}};
  app.drawMenuOverlays(ui, 1280, 720);
  EXPECT_TRUE(ui.empty());
  app.mode = 0;
  app.drawMenuOverlays(ui, 1280, 720);
  app.runState.worldStartPending = true;
  app.drawMenuOverlays(ui, 1280, 720);
  EXPECT_TRUE(ui.empty());
}

}  // namespace
