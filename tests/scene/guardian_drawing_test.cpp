// The guardian as the frame draws it: its glow and arms by state and attack,
// its weak points, the heap it leaves, and the rings of a rockfall.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "scene/guardian_drawing.h"

namespace {

using render::VertexList;

struct Drawn {
  VertexList lit, glow, weak;
};

Drawn draw(const game::Guardian& g, const tuning::Table& tuning, float time = 0.7f) {
  Drawn d;
  render::drawGuardian(g, tuning, time, d.lit, d.glow, d.weak);
  return d;
}

game::Guardian standing(std::uint8_t state) {
  game::Guardian g;
  game::Guardian::reset(g, false);
  g.state = state;
  return g;
}

// The centre of the n-th box of a list (36 vertices a box).
glm::vec3 boxCentre(const VertexList& list, std::size_t n) {
  glm::vec3 sum(0.0f);
  for (std::size_t i = 0; i < 36; ++i) sum += list[n * 36 + i].position;
  return sum / 36.0f;
}

TEST(GuardianDrawing, AsleepItIsStillAndItsEyeDim) {
  const tuning::Table tuning;
  const Drawn a = draw(standing(0), tuning, 0.3f), b = draw(standing(0), tuning, 1.9f);
  ASSERT_EQ(a.lit.size(), b.lit.size());
  for (std::size_t i = 0; i < a.lit.size(); ++i) ASSERT_EQ(a.lit[i].position, b.lit[i].position) << "no bob asleep";
  EXPECT_EQ(a.glow.front().color, render::kGuardianEyeAsleep);
  // Awake it bobs.
  const Drawn c = draw(standing(1), tuning, 0.3f), e = draw(standing(1), tuning, 1.9f);
  EXPECT_NE(boxCentre(c.lit, 1).y, boxCentre(e.lit, 1).y);
}

TEST(GuardianDrawing, AWindUpBrightensTheEyeAndRaisesTheArms) {
  tuning::Table tuning;
  tuning.parse("boss.slam_windup = 2\n", nullptr);
  game::Guardian g = standing(2);
  g.attack = 0;
  g.timer = 1.0f;
  EXPECT_FLOAT_EQ(render::guardianWindup(g, tuning), 0.5f);
  const Drawn winding = draw(g, tuning);
  const glm::vec3 eye = winding.glow.front().color;
  EXPECT_NEAR(eye.x, 1.8f * 0.35f, 1e-5f);
  EXPECT_NEAR(eye.y, 1.8f * 0.75f, 1e-5f);
  EXPECT_NEAR(eye.z, 1.8f * 0.9f, 1e-5f);
  // Lit boxes: hips, chest, head, then each arm's beam and fist.
  const Drawn chasing = draw(standing(1), tuning);
  EXPECT_NEAR(boxCentre(winding.lit, 4).y - boxCentre(chasing.lit, 4).y, 1.1f, 1e-4f);
  EXPECT_NEAR(boxCentre(winding.lit, 6).y - boxCentre(chasing.lit, 6).y, 1.1f, 1e-4f);
  // The two fists glow in their shells while it winds up, not otherwise.
  EXPECT_EQ(winding.glow.size(), chasing.glow.size() + 2 * 36);
}

TEST(GuardianDrawing, TheSweepsStrikeSwingsTheArmsAcrossItsBody) {
  const tuning::Table tuning;
  game::Guardian g = standing(3);
  g.attack = 1;
  const Drawn d = draw(g, tuning);
  // Facing +z, its left is +x: the right fist ends 0.99 m to its left, the
  // left fist 0.15 m to its right, 1.2 m ahead and 0.8 m up.
  EXPECT_NEAR(boxCentre(d.lit, 4).x - g.position.x, 0.99f, 1e-4f);
  EXPECT_NEAR(boxCentre(d.lit, 6).x - g.position.x, -0.15f, 1e-4f);
  EXPECT_NEAR(boxCentre(d.lit, 4).z - g.position.z, 1.2f, 1e-4f);
  EXPECT_NEAR(boxCentre(d.lit, 4).y - g.position.y, 0.8f, 1e-4f);
}

TEST(GuardianDrawing, LiveWeakPointsGoToTheirOwnListAndSpentOnesAreDark) {
  const tuning::Table tuning;
  game::Guardian g = standing(1);
  g.weakPoints = {0.0f, 0.5f, 0.0f};
  const Drawn d = draw(g, tuning);
  ASSERT_EQ(d.weak.size(), 36u);
  EXPECT_EQ(d.weak.front().color, render::kWeakPointLive);
  EXPECT_NEAR(glm::length(boxCentre(d.weak, 0) - g.weakPointPosition(1)), 0.0f, 1e-4f);
  // A live point's cube grows with its health: half size 0.18 + 0.14 x 0.5.
  float top = -1e9f;
  for (const auto& v : d.weak) top = std::max(top, v.position.y);
  EXPECT_NEAR(top - g.weakPointPosition(1).y, 0.25f, 1e-4f);
  int dark = 0;
  for (std::size_t n = 0; n < d.lit.size() / 36; ++n) dark += d.lit[n * 36].color == render::kWeakPointSpent ? 1 : 0;
  EXPECT_EQ(dark, 2);
}

TEST(GuardianDrawing, ABeatenGuardianIsAHeapOfSixBlocks) {
  const tuning::Table tuning;
  game::Guardian g;
  game::Guardian::reset(g, true);
  g.rockTargets = {{30, -66, -25}};
  const Drawn d = draw(g, tuning);
  EXPECT_EQ(d.lit.size(), 6u * 36u);
  EXPECT_TRUE(d.glow.empty());
  EXPECT_TRUE(d.weak.empty());
}

TEST(GuardianDrawing, AtMostFourRockRingsAndTheirRocksFallInAQuarterSecond) {
  const tuning::Table tuning;
  game::Guardian g = standing(3);
  g.attack = 2;
  for (int i = 0; i < 6; ++i) g.rockTargets.push_back({25.0f + 2.0f * i, -66.0f, -20.0f});
  const Drawn base = draw(standing(3), tuning);
  const Drawn d = draw(g, tuning);
  EXPECT_EQ(d.glow.size() - base.glow.size(), 4u * 12u * 36u) << "twelve bars a ring, four rings";
  // One rock over each ring: 6.6 m up as the strike starts, down by 0.25 s.
  ASSERT_EQ(d.lit.size() - base.lit.size(), 4u * 36u);
  const std::size_t first = base.lit.size() / 36;
  EXPECT_NEAR(boxCentre(d.lit, first).y, -66.0f + 0.04f + 0.6f + 6.0f, 1e-3f);
  g.timer = 0.25f;
  const Drawn later = draw(g, tuning);
  EXPECT_NEAR(boxCentre(later.lit, first).y, -66.0f + 0.64f, 1e-3f);
  // A ring's bars lie on the circle of boss.rock_radius round its target.
  const glm::vec3 q = g.rockTargets[0];
  const glm::vec3 bar = boxCentre(d.glow, base.glow.size() / 36);
  EXPECT_NEAR(std::hypot(bar.x - q.x, bar.z - q.z), 2.0f * std::cos(3.14159265f / 12.0f), 1e-3f);
}

}  // namespace
