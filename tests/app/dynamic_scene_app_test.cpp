// The frame's players on an App in a solo world with no window: who is
// drawn as a figure, whose lamps light the frame and in what order, and who
// holds a tool.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/app.h"
#include "core/tuning.h"
#include "tests/support/windowless_app.h"
#include "scene/dynamic_scene.h"

namespace {

struct Players : ::testing::Test {
  App app;
  std::vector<render::StaticVertex> lit, glow, guardian;
  std::vector<render::Light> lights;

  void SetUp() override {
    test_support::enterSoloTestWorld(app);
    app.game->world.town.lampTier = 2;
    // Deep enough down the shaft that the town is not drawn.
    app.played->view.placeAt({0, -22, 0});
    app.time = 100.0f;
    game::Player& other = app.game->players[1];
    other.inUse = 1;
    other.colour = 4;
    other.shownPosition = {3, -22, 0};
    other.lampOn = 1;
    other.lampFuel = app.game->lampFuelSeconds();
    app.game->players[0].lampFuel = app.game->lampFuelSeconds();
  }
  void build() {
    lit.clear();
    glow.clear();
    lights.clear();
    app.played->frame.beginDynamic();
    app.buildDynamicScene(lit, glow, guardian, lights);
  }
  // Vertices in the body colour of a slot: its figure's body.
  std::size_t bodyOf(int slot) const {
    const glm::vec3 c = render::playerColor(*app.game, slot);
    return static_cast<std::size_t>(std::count_if(lit.begin(), lit.end(), [&](const auto& v) { return v.color == c; }));
  }
};

TEST_F(Players, EveryLampLightsTheFrameInSlotOrder) {
  build();
  ASSERT_EQ(app.played->frame.spotLights().size(), 2u);
  ASSERT_EQ(lights.size(), 2u);
  EXPECT_FLOAT_EQ(app.played->frame.spotLights()[0].start, 0.12f) << "the local player's own headlamp first";
  EXPECT_FLOAT_EQ(app.played->frame.spotLights()[1].start, 1.0f);
  EXPECT_NEAR(app.played->frame.spotLights()[1].position.x, 3.0f, 0.2f);
  EXPECT_TRUE(app.played->frame.ownLamp());
  EXPECT_EQ(app.played->frame.ownLampPosition(), app.eyePosition() + glm::vec3(0, 0.12f, 0));

  app.game->players[1].lampFuel = 0.0f;  // an empty lamp gives no light
  build();
  EXPECT_EQ(app.played->frame.spotLights().size(), 1u);
  EXPECT_EQ(lights.size(), 1u);
}

TEST_F(Players, LightsFollowTheOrderOfTheBuild) {
  // The players' lamps, then what was placed (a torch), then the animals (a
  // lantern on a pack animal).
  game::Torch torch;
  torch.id = 3;
  torch.point = {-2, -21, 0};
  torch.normal = {1, 0, 0};
  torch.burnLeft = 200.0f;
  app.game->world.torches.push_back(torch);
  game::Creature animal;
  animal.id = 7;
  animal.lantern = true;
  animal.position = animal.shownPosition = {4, -22, 4};
  app.game->world.creatures.push_back(animal);
  build();
  ASSERT_EQ(lights.size(), 4u);
  EXPECT_NEAR(lights[2].position.x, -1.9f, 0.2f) << "the torch's light after the lamps";
  EXPECT_NEAR(lights[3].position.z, 4.3f, 0.5f) << "the lantern's light last";
}

TEST_F(Players, DebrisIsDrawnBeforeTheSparks) {
  render::Particle shard;
  shard.position = {1, -21, -1};
  shard.color = {0.5f, 0.25f, 0.125f};
  shard.life = 1.0f;
  shard.glow = 1;
  app.played->shows.dig().particles.push_back(shard);
  render::Spark spark;
  spark.position = {1, -21, -1.2f};
  spark.velocity = {0, 1, 0};
  spark.color = {2.0f, 1.0f, 0.5f};
  spark.life = spark.maxLife = 0.5f;
  spark.size = 0.01f;
  app.played->shows.dig().sparks.push_back(spark);
  build();
  // The dig effects draw into the frame's own lists.
  const std::vector<render::StaticVertex>& shown = app.played->frame.glow();
  auto first = [&](const glm::vec3& c) {
    return std::find_if(shown.begin(), shown.end(), [&](const auto& v) { return v.color == c; }) - shown.begin();
  };
  const auto debris = first(1.6f * shard.color), streak = first(spark.color);
  ASSERT_LT(debris, static_cast<std::ptrdiff_t>(shown.size()));
  ASSERT_LT(streak, static_cast<std::ptrdiff_t>(shown.size()));
  EXPECT_LT(debris, streak);
}

TEST_F(Players, FiguresAndTools) {
  build();
  EXPECT_EQ(bodyOf(0), 0u) << "in first person the local player is no figure";
  EXPECT_EQ(bodyOf(1), 36u);
  const glm::vec3 lit_lamp = 1.5f * render::kLampColour;
  EXPECT_EQ(std::count_if(glow.begin(), glow.end(), [&](const auto& v) { return v.color == lit_lamp; }), 36)
      << "the other player's lit headlamp (the guardian glows in its hall too)";
  const std::size_t standing = lit.size();

  app.game->players[1].down = 1;  // lying down, holding nothing
  build();
  EXPECT_EQ(bodyOf(1), 36u);
  EXPECT_EQ(lit.size(), standing - 2u * 36u) << "no knife in the hand";

  app.game->players[1].down = 0;
  app.game->players[1].carriedBy = 0;
  build();
  EXPECT_EQ(lit.size(), standing - 2u * 36u) << "carried: no tool either";
}

TEST_F(Players, ThirdPersonShowsTheLocalFigureWithoutASwing) {
  app.played->view.setThirdPerson(true);
  app.played->aim.swungAt(0, app.time - 0.06f);
  app.played->aim.swungAt(1, app.time - 0.06f);
  build();
  EXPECT_EQ(bodyOf(0), 36u);
  EXPECT_EQ(bodyOf(1), 36u);
  // Each figure's knife blade: the local one at rest, the other one mid-swing.
  std::vector<glm::vec3> blades;
  for (const auto& v : lit) {
    if (v.color == render::kBladeColour) blades.push_back(v.position);
  }
  ASSERT_EQ(blades.size(), 2u * 36u);
  auto tipHeight = [&](std::size_t from) {
    float top = -1e9f;
    for (std::size_t i = from; i < from + 36; ++i) top = std::max(top, blades[i].y);
    return top;
  };
  EXPECT_NE(tipHeight(0), tipHeight(36));

  app.game->players[0].down = 1;
  build();
  EXPECT_EQ(bodyOf(0), 36u) << "down in the third-person view: still the figure";
}

TEST_F(Players, OldWorkingsAreMeasuredFromTheEyeNotTheCamera) {
  // A hall of air round an eye 4.2 m down; the third-person camera, behind
  // and above it, stands higher than 4 m down.
  game::CellGrid& grid = app.game->world.grid;
  for (int y = -16; y < -2; ++y)
    for (int z = -8; z < 8; ++z)
      for (int x = -8; x < 8; ++x) grid.cells[game::CellGrid::cellIndex({x, y, z})] = 0;
  app.played->view.placeAt({0, -5.75f, 0});
  app.played->view.setLook(0.0f, -0.8f);
  app.played->view.setThirdPerson(true);
  ASSERT_LT(app.eyePosition().y, -4.0f);
  ASSERT_GT(app.cameraPosition().y, -4.0f);
  grid.featureLists.supports.push_back(game::MineSupport{});
  grid.featureLists.supports.back().position = {40, -40, 40};  // far off, buried
  build();
  const std::size_t without = lit.size();
  grid.featureLists.carts.push_back({{0, -7.5f, -2}, 0.0f, 0});
  build();
  EXPECT_GT(lit.size(), without) << "the cart near the eye is drawn";
}

TEST_F(Players, TheTownIsCutByTheEyeNotTheCamera) {
  // A hall of air round the shaft; the third-person camera stands behind
  // and above the eye, on the other side of the cut 20 m down from it.
  game::CellGrid& grid = app.game->world.grid;
  for (int y = -30; y < -14; ++y)
    for (int z = -8; z < 8; ++z)
      for (int x = -8; x < 8; ++x) grid.cells[game::CellGrid::cellIndex({x, y, z})] = 0;
  app.played->view.setLook(0.0f, -0.8f);
  app.played->view.setThirdPerson(true);
  const auto count = [this](const glm::vec3& c) {
    return std::count_if(lit.begin(), lit.end(), [&](const auto& v) { return v.color == c; });
  };
  // The project board's face, and the headframe's two top beams along z.
  const auto board = [&] { return count({0.55f, 0.45f, 0.3f}); };
  const auto headframe = [&] { return count({0.399f, 0.285f, 0.171f}); };
  app.played->view.placeAt({0, -21.75f, 0});
  ASSERT_LT(app.eyePosition().y, -20.0f);
  ASSERT_GT(app.cameraPosition().y, -20.0f);
  build();
  EXPECT_EQ(board(), 0) << "an eye below the cut: no town, though the camera is above it";
  EXPECT_EQ(headframe(), 0) << "nor the headframe";
  app.played->view.placeAt({0, -21.1f, 0});
  ASSERT_GT(app.eyePosition().y, -20.0f);
  build();
  EXPECT_EQ(board(), 36) << "an eye above the cut: the town";
  EXPECT_EQ(headframe(), 72);
}

TEST_F(Players, LabelsAnchorAbovePlayersAndAnimals) {
  app.game->players[1].position = {3, -22, 0};
  app.game->players[2].inUse = 1;
  app.game->players[2].crouched = 1;
  app.game->players[2].position = {-3, -22, 1};
  game::Creature guanaco;
  guanaco.id = 11;
  guanaco.species = 1;
  guanaco.position = {4, -22, 4};
  app.game->world.creatures.push_back(guanaco);
  const glm::vec3 own = app.played->view.position();
  const struct {
    const char* what;
    int slot;
    std::int32_t animal;
    bool found;
    glm::vec3 at;
  } cases[] = {
      {"the local player, standing", 0, 0, true, own + glm::vec3(0, 1, 0)},
      {"a teammate, standing", 1, 0, true, {3, -21, 0}},
      {"a teammate crouching", 2, 0, true, {-3, -21.3f, 1}},
      {"a slot not in use", 3, 0, false, {}},
      {"a slot past the last", 6, 0, false, {}},
      {"a guanaco, at its height", -1, 11, true, {4, -20.9f, 4}},
      {"an id no animal has", -1, 12, false, {}},
  };
  for (const auto& c : cases) {
    const std::optional<glm::vec3> at = app.anchorPosition(c.slot, c.animal);
    ASSERT_EQ(at.has_value(), c.found) << c.what;
    if (c.found) EXPECT_LT(glm::length(*at - c.at), 1e-4f) << c.what;
  }
  // A slot past the last has the grey of no player, whatever its colour.
  EXPECT_EQ(render::playerColor(*app.game, 6), glm::vec3(0.7f));
  EXPECT_EQ(render::playerColor(*app.game, 1), glm::vec3(0.6f, 0.35f, 0.7f));
}

}  // namespace
