// The scene's shared helpers: lamp light by fuel and lenses, depth bands,
// the window position of a world point, player colours, turning what a
// building added by its site, and the small tables.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "core/tuning.h"
#include "scene/scene_helpers.h"
#include "town/town.h"

namespace {

// Half of the fuel that gives full light yields 0.625 rather than 0.5, so the light does not fall
// in proportion to the fuel. A capacity of 0 gives no light instead of a division by zero.
TEST(SceneHelpers, LampFuelAndLenses) {
  EXPECT_FLOAT_EQ(render::lampFuelFactor(10, 100), 0.625f);
  EXPECT_FLOAT_EQ(render::lampFuelFactor(20, 100), 1.0f);
  EXPECT_FLOAT_EQ(render::lampFuelFactor(0, 100), 0.0f);
  EXPECT_FLOAT_EQ(render::lampFuelFactor(50, 0), 0.0f);

  // With nothing parsed yet, the multipliers come from built-in defaults. They stay at 1 until the
  // town has lenses, and values parsed later replace the defaults.
  tuning::Table tuning;
  town::Town t;
  EXPECT_FLOAT_EQ(render::lensIntensityMul(t, tuning), 1.0f);
  EXPECT_FLOAT_EQ(render::lensReachMul(t, tuning), 1.0f);
  t.lenses = true;
  EXPECT_FLOAT_EQ(render::lensIntensityMul(t, tuning), 1.25f);
  EXPECT_FLOAT_EQ(render::lensReachMul(t, tuning), 1.35f);
  ASSERT_TRUE(tuning.parse("lens.intensity_mul = 2\nlens.reach_mul = 3\n", nullptr));
  EXPECT_FLOAT_EQ(render::lensIntensityMul(t, tuning), 2.0f);
  EXPECT_FLOAT_EQ(render::lensReachMul(t, tuning), 3.0f);
}

TEST(SceneHelpers, SmallTables) {
  const struct {
    // Each border belongs to the layer above it: -8 is still layer 0 and -72 still layer 1.
    float y;
    int layer;
  } layers[] = {{0, 0}, {-8.0f, 0}, {-8.01f, 1}, {-72.0f, 1}, {-72.01f, 2}, {-300, 2}};
  for (const auto& c : layers) EXPECT_EQ(game::depthLayerAt(c.y), c.layer) << c.y;
  EXPECT_STREQ(render::torchKey(1), "hay_torch");
  EXPECT_STREQ(render::torchKey(0), "torch");
  EXPECT_STREQ(render::torchKey(2), "torch");
  EXPECT_FLOAT_EQ(render::strikeMarkScale(4), 0.044f);
  EXPECT_FLOAT_EQ(render::strikeMarkScale(7), 0.121f);
  // Kinds 2 and 0 share the middle size; of the kinds tried here only 4 is smaller and 7 larger.
  EXPECT_FLOAT_EQ(render::strikeMarkScale(2), 0.077f);
  EXPECT_FLOAT_EQ(render::strikeMarkScale(0), 0.077f);
  const glm::vec3 held = render::heldItemPoint({1, 2, 3}, 0.0f);
  EXPECT_FLOAT_EQ(held.x, 1.27f);
  EXPECT_FLOAT_EQ(held.y, 3.0f);
  EXPECT_FLOAT_EQ(held.z, 3.0f);
  // A quarter turn carries the sideways offset of 0.27 from +X to -Z. The cosine of the rounded
  // angle is not exactly 0, hence the tolerance.
  const glm::vec3 turned = render::heldItemPoint({0, 0, 0}, 1.5707964f);
  EXPECT_NEAR(turned.x, 0.0f, 1e-6f);
  EXPECT_NEAR(turned.z, -0.27f, 1e-6f);
}

TEST(SceneHelpers, SlotColours) {
  const struct {
    int slot;
    int choice;
    glm::vec3 colour;
  } cases[] = {
      {0, 3, {0.75f, 0.62f, 0.25f}},  // a choice picks the palette whatever the slot
      {4, 12, {0.7f, 0.3f, 0.25f}},   // 10 and more: colour 0
      {2, -1, {0.35f, 0.62f, 0.3f}},  // automatic: the slot's own
      {5, -1, {0.3f, 0.65f, 0.65f}},
      {7, -1, {0.7f, 0.7f, 0.7f}},    // automatic past slot 5: grey
      {1, 9, {0.16f, 0.16f, 0.18f}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(render::slotColor(c.slot, static_cast<std::int8_t>(c.choice)), c.colour) << c.slot << " " << c.choice;
  }
  // The stored byte 255 is the automatic choice.
  const std::uint8_t stored = 255;
  // The cast turns 255 into -1, so slot 1 gets its own colour. Taken as a plain 255 it would count
  // as a choice of 10 or more and give colour 0.
  EXPECT_EQ(render::slotColor(1, static_cast<std::int8_t>(stored)), glm::vec3(0.25f, 0.45f, 0.75f));
}

TEST(SceneHelpers, WorldToScreen) {
  // The game's projection: zero-to-one depth with Y flipped, 1280 x 720.
  glm::mat4 proj = glm::perspectiveRH_ZO(glm::radians(75.0f), 1280.0f / 720.0f, 0.04f, 900.0f);
  // glm's projection has Y pointing up, while window rows count downwards. Without the flip, the
  // point 1 m up would land below the middle row.
  proj[1][1] = -proj[1][1];
  const glm::mat4 vp = proj * glm::lookAt(glm::vec3(0), glm::vec3(0, 0, -1), glm::vec3(0, 1, 0));
  glm::vec2 at;
  ASSERT_TRUE(render::worldToScreen(vp, {0, 0, -5}, 1280, 720, at));
  EXPECT_NEAR(at.x, 640.0f, 1e-3f);
  EXPECT_NEAR(at.y, 360.0f, 1e-3f);
  ASSERT_TRUE(render::worldToScreen(vp, {0, 1, -5}, 1280, 720, at));
  EXPECT_LT(at.y, 360.0f) << "up in the world is up on the screen";
  EXPECT_FALSE(render::worldToScreen(vp, {0, 0, 5}, 1280, 720, at)) << "behind the camera";
  // This point is in front of the eye but nearer than the near plane at 0.04.
  EXPECT_FALSE(render::worldToScreen(vp, {0, 0, -0.03f}, 1280, 720, at)) << "at the eye";
  // Just past the right edge, within 1.2 of the clip range, and beyond it.
  const float half = std::tan(glm::radians(37.5f)) * 1280.0f / 720.0f * 5.0f;
  ASSERT_TRUE(render::worldToScreen(vp, {1.1f * half, 0, -5}, 1280, 720, at));
  EXPECT_GT(at.x, 1280.0f);
  EXPECT_FALSE(render::worldToScreen(vp, {1.3f * half, 0, -5}, 1280, 720, at));
}

// Each turn takes an offset (x, z) from the plot's centre to (-z, x). The point lies (1, 2) from
// (9, -3), so one turn gives (-2, 1), which is (7, -2) in the world. Normals turn the same way but
// without the centre.
TEST(SceneHelpers, TurnAddedBySite) {
  town::Site site;
  site.plotX = 1;
  site.plotZ = -1;  // centre (9, -3)
  const glm::vec3 p(10, 2, -1), n(1, 0, 0);
  const struct {
    int turns;
    glm::vec3 position, normal;
  } cases[] = {
      {0, {10, 2, -1}, {1, 0, 0}},
      {1, {7, 2, -2}, {0, 0, 1}},
      {2, {8, 2, -5}, {-1, 0, 0}},
      {3, {11, 2, -4}, {0, 0, -1}},
      {5, {7, 2, -2}, {0, 0, 1}},  // taken modulo 4
  };
  for (const auto& c : cases) {
    site.turns = static_cast<std::uint8_t>(c.turns);
    std::vector<render::StaticVertex> lit = {{p, n, {1, 1, 1}}, {p, n, {1, 1, 1}}}, glow = {{p, n, {1, 1, 1}}};
    std::vector<render::Light> lights(2);
    lights[1].position = p;
    // The numbers are start indices into each list: only what was appended from there on is
    // turned, so geometry and lights already in the lists keep their places. Here the first lit
    // vertex and the first light must stay put, while the whole glow list turns.
    render::turnAdded(site, lit, 1, glow, 0, lights, 1);
    EXPECT_EQ(lit[0].position, p) << "before the start index: untouched";
    EXPECT_EQ(lit[1].position, c.position) << c.turns;
    EXPECT_EQ(lit[1].normal, c.normal) << c.turns;
    EXPECT_EQ(glow[0].position, c.position) << c.turns;
    EXPECT_EQ(lights[0].position, glm::vec3(0.0f));
    EXPECT_EQ(lights[1].position, c.position) << c.turns;
  }
}

}  // namespace
