// What E does in the town on an App in a solo world with no window, with
// two things in reach: the project board before a site in view, the anvil
// before the door; and once the first is out of reach, the second.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include "app/app.h"
#include "player/digging.h"
#include "tests/support/windowless_app.h"
#include "town/town.h"

namespace {

struct TownUse : ::testing::Test {
  App app;
  void SetUp() override {
    test_support::enterSoloTestWorld(app);
    app.game->world.town.sites.clear();
    app.game->world.town.currentProject = town::kNoProject;
  }
  int addSite(town::Building kind, int px, int pz, bool finished) {
    town::Site s;
    s.building = static_cast<std::uint8_t>(kind);
    s.plotX = px;
    s.plotZ = pz;
    s.finished = finished;
    app.game->world.town.sites.push_back(s);
    app.game->doors.resize(app.game->world.town.sites.size(), 0);
    return static_cast<int>(app.game->world.town.sites.size()) - 1;
  }
  // Stands the local player at feet, looking at a point, and presses E.
  void pressEAt(const glm::vec3& feet, const glm::vec3& lookAt) {
    app.played->view.placeAt(feet);
    app.game->localPlayer().position = feet;
    float yaw = 0.0f, pitch = 0.0f;
    game::faceToward(app.eyePosition(), lookAt, yaw, pitch);
    app.played->view.setLook(yaw, pitch);
    app.onKey(GLFW_KEY_E, 0, GLFW_PRESS, 0);
  }
};

TEST_F(TownUse, TheBoardComesBeforeTheSiteInView) {
  // A Corral site on plot (-2, -2), its middle (-9, -9) in view from beside
  // the board at (-3, -9) and from beyond its reach.
  const int corral = addSite(town::Building::Corral, -2, -2, false);
  app.game->localPlayer().pack[game::ItemKind::Wood] = 5;
  pressEAt({-3.0f, 0.0f, -7.0f}, {-9.0f, 0.0f, -9.0f});
  EXPECT_TRUE(app.played->board.board().isOpen()) << "at the board, E opens it";
  EXPECT_FALSE(app.game->world.town.sites[corral].finished);
  app.onKey(GLFW_KEY_ESCAPE, 0, GLFW_PRESS, 0);
  EXPECT_FALSE(app.played->board.board().isOpen());

  pressEAt({1.0f, 0.0f, -9.0f}, {-9.0f, 0.0f, -9.0f});
  EXPECT_FALSE(app.played->board.board().isOpen());
  // The shipped defaults price nothing: the first gift finishes the site.
  EXPECT_TRUE(app.game->world.town.sites[corral].finished) << "away from the board, E gives to the site";
}

TEST_F(TownUse, TheAnvilComesBeforeTheDoor) {
  // A Forge on plot (1, -2): its anvil at (9, -10.3), its door at (9, -6.8).
  const int forge = addSite(town::Building::Forge, 1, -2, true);
  pressEAt({9.0f, 0.0f, -8.65f}, {9.0f, 1.0f, -12.0f});
  EXPECT_EQ(app.game->world.town.pickaxeTier, 1) << "at both, E forges";
  EXPECT_FALSE(app.game->doorOpen(forge));
  pressEAt({9.0f, 0.0f, -6.0f}, {9.0f, 1.0f, 0.0f});
  EXPECT_TRUE(app.game->doorOpen(forge)) << "at the door only, E opens it";
  EXPECT_EQ(app.game->world.town.pickaxeTier, 1);
}

TEST_F(TownUse, TheLampMakersBenchOpensTheCraftMenuAndIClosesIt) {
  addSite(town::Building::LampMaker, 1, -2, true);
  pressEAt({9.0f, 0.0f, -10.0f}, {9.0f, 0.5f, -12.0f});
  ASSERT_TRUE(app.played->board.board().craftMode());
  EXPECT_EQ(app.craftRows().size(), 5u) << "the bench's cells with the hay torch";
  app.onKey(GLFW_KEY_I, 0, GLFW_PRESS, 0);
  EXPECT_FALSE(app.played->board.board().isOpen());
}

TEST_F(TownUse, TheCarpentersBenchSaysWhyItMakesNothing) {
  // A Carpenter's shed on plot (1, -2): its bench at (9, -10.3).
  addSite(town::Building::CarpentersShed, 1, -2, true);
  game::Game& g = *app.game;
  g.localPlayer().pack[game::ItemKind::Wood] = 1;
  g.world.town.stock = {};
  pressEAt({9.0f, 0.0f, -10.0f}, {9.0f, 0.5f, -12.0f});
  app.onKey(GLFW_KEY_X, 0, GLFW_PRESS, 0);
  ASSERT_FALSE(g.messages.empty());
  EXPECT_EQ(g.messages.back().text, "Support: needs 2 wood");
  EXPECT_EQ(g.localPlayer().pack[game::ItemKind::Support], 0);
  app.onKey(GLFW_KEY_Z, 0, GLFW_PRESS, 0);
  EXPECT_EQ(g.localPlayer().pack[game::ItemKind::Plank], 2) << "one wood pays for planks";
  app.onKey(GLFW_KEY_Z, 0, GLFW_PRESS, 0);
  EXPECT_EQ(g.messages.back().text, "Planks: needs 1 wood");
  EXPECT_EQ(g.localPlayer().pack[game::ItemKind::Plank], 2);
}

// The game step closes an open board when its player can no longer stand at
// it: down, carried, or, for the project board only, below the town.
TEST_F(TownUse, TheGameStepClosesTheBoardsTheirPlayerLeaves) {
  const struct {
    const char* what;
    bool craft;
    float y;
    bool down, carried, open;
  } cases[] = {
      {"the project board in town", false, 0.0f, false, false, true},
      {"the project board in the mine", false, -3.0f, false, false, false},
      {"the craft menu in the mine", true, -3.0f, false, false, true},
      {"the craft menu of a downed player", true, 0.0f, true, false, false},
      {"the craft menu of a carried player", true, 0.0f, false, true, false},
  };
  game::Player& me = app.game->localPlayer();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    app.played->view.placeAt({-3.0f, c.y, -7.0f});
    me.down = c.down;
    me.carriedBy = c.carried ? 1 : -1;
    if (c.craft) {
      app.openCraftBoard();
    } else {
      app.openBoard();
    }
    app.boardStep();
    EXPECT_EQ(app.played->board.board().isOpen(), c.open);
    app.closeBoard();
    me.down = false;
    me.carriedBy = -1;
  }
}

}  // namespace
