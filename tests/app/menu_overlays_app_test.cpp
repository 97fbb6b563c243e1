// The overlays over the menus' sky on an App with no window: without a
// font only their rectangles are drawn, which is what is counted here.
#include <gtest/gtest.h>

#include "app/app.h"
#include "scene/menu_overlays.h"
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

// Which overlay the menus' sky gets, and that only the lobby draws shapes
// (the lines are text, which this App without a font does not draw).
TEST_F(Overlays, JoiningLoadingOrNothing) {
  using render::MenuOverlay;
  struct Case {
    const char* what;
    int mode;
    int localSlot;
    std::vector<game::LobbyEntry> lobby;
    bool starting;
    MenuOverlay overlay;
    const char* line;
  };
  const Case cases[] = {
      {"joining, no lobby yet", 1, -1, {}, false, MenuOverlay::Joining, "JOINING...   (ESC: BACK)"},
      {"joining, seated: the lobby is over", 1, 2, {{0, "ROSA", 255}}, false, MenuOverlay::Joining,
       "JOINING...   (ESC: BACK)"},
      {"joining, waiting in a lobby", 1, -1, {{0, "ROSA", 255}}, false, MenuOverlay::Lobby, ""},
      {"in the menus", 0, -1, {}, false, MenuOverlay::None, ""},
      {"a world on its way", 0, -1, {}, true, MenuOverlay::Loading, "LOADING THE WORLD..."},
  };
  for (const Case& c : cases) {
    app.mode = c.mode;
    app.game->localSlot = c.localSlot;
    app.game->lobby = c.lobby;
    app.runState.worldStartPending = c.starting;
    const MenuOverlay overlay = render::menuOverlayFor(app.mode, app.game.get(), app.runState.worldStartPending);
    EXPECT_EQ(overlay, c.overlay) << c.what;
    EXPECT_STREQ(render::menuOverlayLine(overlay), c.line) << c.what;
    ui.clear();
    app.drawMenuOverlays(ui, 1280, 720);
    EXPECT_EQ(ui.empty(), c.overlay != MenuOverlay::Lobby) << c.what;
  }
}

}  // namespace
