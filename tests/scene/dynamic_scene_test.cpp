// The players as the frame draws them: lamp light by fuel and kind, where
// the lamp hangs, the figure's pose, and the tool in a figure's hand.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "scene/dynamic_scene.h"

namespace {

// A player seen from outside, since local is left unset; tests that need the viewer's own lamp set
// local, eye and look themselves. Tier 0 is no lamp, 1 the hand lamp and 2 the headlamp.
render::ShownPlayer other(int tier, float strength) {
  render::ShownPlayer p;
  p.slot = 2;
  p.position = {4, -10, 6};
  p.lampTier = tier;
  p.strength = strength;
  p.lampOn = true;
  p.colour = {0.35f, 0.62f, 0.3f};
  return p;
}

TEST(DynamicScene, LampLightByFuelAndKind) {
  const render::LampTuning tuning;
  const struct Case {
    const char* what;
    int tier;
    float strength;
    std::size_t points, spots;
  } cases[] = {
      {"hand lamp", 1, 1.0f, 1, 0},
      {"headlamp: a beam and its spill", 2, 1.0f, 1, 1},
      {"no lamp", 0, 1.0f, 0, 0},
      {"out of fuel", 2, 0.0f, 0, 0},
  };
  // addLampLights appends, so each row needs empty lists for its counts to be its own. The return
  // value must be true exactly when a point light was added.
  for (const Case& c : cases) {
    std::vector<render::Light> lights;
    std::vector<render::SpotLight> spots;
    EXPECT_EQ(render::addLampLights(other(c.tier, c.strength), tuning, 3.0f, lights, spots), c.points > 0) << c.what;
    EXPECT_EQ(lights.size(), c.points) << c.what;
    EXPECT_EQ(spots.size(), c.spots) << c.what;
  }
  // Full strength with the switch off: having fuel is not enough to give light.
  render::ShownPlayer off = other(1, 1.0f);
  off.lampOn = false;
  std::vector<render::Light> lights;
  std::vector<render::SpotLight> spots;
  EXPECT_FALSE(render::addLampLights(off, tuning, 0.0f, lights, spots));
  EXPECT_TRUE(lights.empty());
}

// The tuning factors are set away from 1 so that a missing multiplication shows. A full lamp then
// gives 1.25 x 9 = 11.25 intensity and 14 x 1.35 = 18.9 reach.
TEST(DynamicScene, FullLampsBurnSteadyAndLowOnesFlicker) {
  render::LampTuning tuning;
  tuning.lensIntensity = 1.25f;
  tuning.lensReach = 1.35f;
  std::vector<render::Light> lights;
  std::vector<render::SpotLight> spots;
  // Three different times collect three lights in one list; at full strength the time must make no
  // difference.
  for (float t : {0.0f, 0.37f, 1.9f}) render::addLampLights(other(1, 1.0f), tuning, t, lights, spots);
  for (const render::Light& l : lights) {
    EXPECT_FLOAT_EQ(l.intensity, 1.25f * 9.0f);
    EXPECT_FLOAT_EQ(l.reach, 14.0f * 1.35f);
    EXPECT_EQ(l.color, render::kLampColour);
  }
  // At a tenth of a full lamp the strength is 0.625 and the light moves.
  lights.clear();
  for (float t : {0.1f, 0.37f, 1.9f}) render::addLampLights(other(1, 0.625f), tuning, t, lights, spots);
  // Reach shrinks less than strength does: 0.55 + 0.45 x 0.625 = 0.83125, so 18.9 becomes about
  // 15.7. It has no flicker term, unlike the intensity.
  EXPECT_FLOAT_EQ(lights[0].reach, 14.0f * (0.55f + 0.45f * 0.625f) * 1.35f);
  EXPECT_NE(lights[0].intensity, lights[1].intensity);
  for (const render::Light& l : lights) {
    // The flicker scales the intensity between 0.7 and 1.0, here from about 4.92 to 7.03, so it
    // dims the lamp and never lifts it above its strength.
    EXPECT_LE(l.intensity, 1.25f * 9.0f * 0.625f * 1.0f + 1e-4f);
    EXPECT_GE(l.intensity, 1.25f * 9.0f * 0.625f * 0.7f - 1e-4f);
  }
}

TEST(DynamicScene, HeadlampBeams) {
  const render::LampTuning tuning;
  std::vector<render::Light> lights;
  std::vector<render::SpotLight> spots;
  render::ShownPlayer p = other(2, 1.0f);
  p.yaw = 1.5707964f;  // facing -x
  render::addLampLights(p, tuning, 0.0f, lights, spots);
  ASSERT_EQ(spots.size(), 1u);
  EXPECT_NEAR(spots[0].direction.x, -1.0f, 1e-6f);
  EXPECT_NEAR(spots[0].direction.z, 0.0f, 1e-6f);
  // The lamp sits 0.12 m ahead along the facing direction, which at this yaw is -x.
  EXPECT_NEAR(spots[0].position.x, 4.0f - 0.12f, 1e-5f);
  EXPECT_FLOAT_EQ(spots[0].position.y, -10.0f + 1.78f);
  EXPECT_FLOAT_EQ(spots[0].start, 1.0f) << "another player's beam starts a metre out";
  EXPECT_FLOAT_EQ(spots[0].intensity, 26.0f);
  EXPECT_FLOAT_EQ(spots[0].coneCos, 0.89f);
  // The spill is a weak point light beside the beam: 0.35 x 9 = 3.15, with half the hand lamp's 14
  // m reach.
  EXPECT_FLOAT_EQ(lights[0].intensity, 0.35f * 9.0f);
  EXPECT_FLOAT_EQ(lights[0].reach, 7.0f);

  render::ShownPlayer me = other(2, 1.0f);
  me.local = true;
  me.eye = {1, 2, 3};
  me.look = {0, 0, -1};
  spots.clear();
  render::addLampLights(me, tuning, 0.0f, lights, spots);
  // The viewer's own lamp follows the eye and look and not the body position: 0.12 m up from the
  // eye and 0.12 m along the look.
  EXPECT_EQ(spots[0].position, glm::vec3(1, 2.12f, 3 - 0.12f));
  EXPECT_FLOAT_EQ(spots[0].start, 0.12f);
}

TEST(DynamicScene, LampPositions) {
  render::ShownPlayer p = other(1, 1.0f);
  EXPECT_EQ(render::lampPosition(p), glm::vec3(4, -10 + 1.15f, 6));
  p.down = true;
  EXPECT_EQ(render::lampPosition(p), glm::vec3(4, -10 + 0.3f, 6));
  // The player is still down, so this shows that both kinds of lamp lie at the same 0.3 m.
  p.lampTier = 2;
  EXPECT_EQ(render::lampPosition(p), glm::vec3(4, -10 + 0.3f, 6));
  p.down = false;
  EXPECT_EQ(render::lampPosition(p), glm::vec3(4, -10 + 1.78f, 6));
  // The local hand lamp: low on the left, a little ahead of the eye.
  render::ShownPlayer me = other(1, 1.0f);
  me.local = true;
  me.eye = {0, 1.6f, 0};
  me.look = {0, 0, -1};
  const glm::vec3 l = render::lampPosition(me);
  // Looking along -z puts left at -x. The lamp hangs 0.55 m under the eye, from 1.6 to 1.05, with
  // a quarter metre each to the left and ahead.
  EXPECT_NEAR(l.x, -0.25f, 1e-3f);
  EXPECT_NEAR(l.y, 1.05f, 1e-4f);
  EXPECT_NEAR(l.z, -0.25f, 1e-3f);
}

// Where a figure's head ends up says how it stands.
TEST(DynamicScene, FigurePose) {
  // Sends the head's point, 1.58 m up in the figure's own space, through its transform. The final
  // 1 makes it a position, so the player's place counts too.
  auto headAt = [](const render::ShownPlayer& p) {
    return glm::vec3(render::figureTransform(p) * glm::vec4(0, 1.58f, 0, 1));
  };
  render::ShownPlayer p = other(0, 0.0f);
  p.position = {0, 0, 0};
  EXPECT_NEAR(headAt(p).y, 1.58f, 1e-5f);
  p.crouching = true;
  EXPECT_NEAR(headAt(p).y, 1.58f * 0.68f, 1e-5f);
  // Crouching is still set, so carrying must override the 0.68 squash, which would put the head at
  // about 1.07 m.
  p.carried = true;
  EXPECT_NEAR(headAt(p).y, 1.58f, 1e-5f) << "carried: not squashed";
  p.carried = false;
  p.down = true;  // lying on its back: the head 1.08 m along the ground, 0.25 m up
  const glm::vec3 lying = headAt(p);
  EXPECT_NEAR(lying.y, 0.25f, 1e-3f);
  EXPECT_NEAR(std::abs(lying.z), 1.08f, 1e-3f);
  p.down = false;
  p.crouching = false;
  p.yaw = 1.5707964f;  // the front (-z) turns to -x
  // The final 0 makes this a direction, so it turns with the figure but is not moved by it.
  const glm::vec3 front = glm::vec3(render::figureTransform(p) * glm::vec4(0, 0, -1, 0));
  EXPECT_NEAR(front.x, -1.0f, 1e-6f);
}

TEST(DynamicScene, FigureBoxes) {
  render::VertexList lit, glow;
  render::ShownPlayer p = other(2, 1.0f);
  render::addPlayerFigure(p, lit, glow);
  // A box is 36 vertices, and boxes are appended in the order named, so index 0 is in the legs and
  // 36 in the body. The colour checks depend on that order.
  EXPECT_EQ(lit.size(), 4u * 36u) << "legs, body, head, hat";
  EXPECT_EQ(glow.size(), 36u) << "the lit headlamp glows";
  EXPECT_EQ(lit[36].color, p.colour) << "the body in the player's colour";
  EXPECT_EQ(lit[0].color, 0.5f * p.colour);
  EXPECT_EQ(glow[0].color, 1.5f * render::kLampColour);

  lit.clear();
  glow.clear();
  p.strength = 0.0f;  // out of fuel: a dark lamp box
  p.poncho = true;
  p.ponchoColour = {0.6f, 0.2f, 0.2f};
  render::addPlayerFigure(p, lit, glow);
  EXPECT_TRUE(glow.empty());
  // The four body boxes, two for the poncho and the dark lamp, which moves from the glow list to
  // the lit one.
  EXPECT_EQ(lit.size(), 7u * 36u);
  // The poncho follows legs and body directly, so it begins at vertex 72, where the head was
  // before.
  EXPECT_EQ(lit[72].color, p.ponchoColour);
  EXPECT_EQ(lit.back().color, render::kUnlitLampBody);

  lit.clear();
  glow.clear();
  render::addPlayerFigure(other(0, 1.0f), lit, glow);
  EXPECT_EQ(lit.size(), 4u * 36u) << "no lamp, no lamp box";
  EXPECT_TRUE(glow.empty());
}

TEST(DynamicScene, SwingOfAFiguresTool) {
  const struct {
    bool local;
    float since;
    float swing;
  } cases[] = {
      {false, 0.0f, -0.5f}, {false, 0.06f, 0.0f}, {false, 0.12f, 0.5f}, {false, 0.26f, 0.25f},
      {false, 0.4f, -0.15f}, {false, 5.0f, -0.15f}, {true, 0.06f, -0.15f}, {false, -1.0f, -0.15f},
  };
  for (const auto& c : cases) EXPECT_NEAR(render::figureSwing(c.local, c.since), c.swing, 1e-5f) << c.since;
  // At rest the handle leans forward and up from the right hand.
  const render::HandPose pose = render::figureHand(glm::mat4(1.0f), -0.15f);
  // The identity transform leaves the hand in the figure's own space, so these are plain offsets
  // from its feet.
  EXPECT_EQ(pose.hand, glm::vec3(-0.32f, 1.05f, -0.15f));
  EXPECT_NEAR(glm::length(pose.axis), 1.0f, 1e-5f);
  // Axis and side must be at right angles, or tools built along them would come out skewed.
  EXPECT_NEAR(glm::dot(pose.axis, pose.side), 0.0f, 1e-5f);
  EXPECT_GT(pose.axis.y, 0.0f);
  EXPECT_LT(pose.axis.z, 0.0f);
}

TEST(DynamicScene, ToolBoxFallback) {
  // A handle straight up from a hand at y = 1 lets the tool's length be read directly off the
  // vertex heights.
  const render::HandPose pose{{0, 1, 0}, {0, 1, 0}, {0, 0, -1}};
  render::VertexList knife, pickaxe;
  render::addFigureToolBoxes(0, pose, knife);
  render::addFigureToolBoxes(2, pose, pickaxe);
  ASSERT_EQ(knife.size(), 2u * 36u);
  ASSERT_EQ(pickaxe.size(), 2u * 36u);
  // The working end is the last box added, so the final vertex carries its colour.
  EXPECT_EQ(knife.back().color, render::kBladeColour);
  EXPECT_EQ(pickaxe.back().color, 1.4f * render::kDarkIron);
  float top = 0.0f;
  for (const auto& v : pickaxe) top = std::max(top, v.position.y);
  // The hand's height of 1 plus 0.57 along the handle.
  EXPECT_NEAR(top, 1.57f, 0.03f) << "the head across the handle's end";
  EXPECT_FLOAT_EQ(render::figureToolScale(0), 0.24f);
  EXPECT_FLOAT_EQ(render::figureToolScale(1), 0.57f);
}

}  // namespace
