// The local swing's rhythm and pose, the tool's power, and the ore face
// search of --goto-ore.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "player/dig_swing.h"

namespace {

// Frames of dt with the button held on a target; the times blows landed.
std::vector<float> blowTimes(float seconds, float dt, float swing = 0.4f, bool target = true) {
  game::DigSwing s;
  std::vector<float> times;
  float t = 0.0f;
  while (t < seconds - 1e-6f) {
    game::SwingInput in;
    in.dt = dt;
    in.swingSeconds = swing;
    in.wants = true;
    in.hasTarget = target;
    t += dt;
    const game::SwingOutput out = s.step(in);
    if (out.strike || out.sendSwing) times.push_back(t);
  }
  return times;
}

TEST(DigSwing, AHeldTargetSwingStrikesAfterAFifthOfASecondThenEveryFortyFiveHundredths) {
  const std::vector<float> times = blowTimes(2.0f, 0.001f);
  ASSERT_GE(times.size(), 4u);
  EXPECT_NEAR(times[0], 0.2f, 0.0015f);
  for (std::size_t i = 1; i < times.size(); ++i) EXPECT_NEAR(times[i] - times[i - 1], 0.45f, 0.0015f);
  // Always above the host's pace limit of 0.7 x 0.4 s.
  for (std::size_t i = 1; i < times.size(); ++i) EXPECT_GT(times[i] - times[i - 1], 0.28f);
}

TEST(DigSwing, ALongFrameLandsOneBlowAndLosesNone) {
  game::DigSwing s;
  game::SwingInput in;
  in.swingSeconds = 0.4f;
  in.wants = true;
  in.hasTarget = true;
  in.dt = 0.1f;
  s.step(in);
  in.dt = 0.5f;  // from 0.1 s past the end of the swing
  const game::SwingOutput out = s.step(in);
  EXPECT_TRUE(out.strike);
  EXPECT_FLOAT_EQ(s.timer, 0.2f) << "the overshoot is dropped";
  in.dt = 0.01f;
  EXPECT_FALSE(s.step(in).strike) << "the hit-stop holds the tool";
}

TEST(DigSwing, FreeSwingsSendASwingEachCycleAndTheSoundPlaysOnce) {
  game::DigSwing s;
  game::SwingInput in;
  in.swingSeconds = 0.4f;
  in.wants = true;
  in.dt = 0.01f;
  int swings = 0, whooshes = 0;
  for (int i = 0; i < 120; ++i) {  // 1.2 s: three cycles
    const game::SwingOutput out = s.step(in);
    swings += out.sendSwing ? 1 : 0;
    whooshes += out.whoosh ? 1 : 0;
    EXPECT_FALSE(out.strike);
  }
  EXPECT_EQ(swings, 3);
  EXPECT_EQ(whooshes, 3);
  EXPECT_TRUE(s.airSwing);
}

TEST(DigSwing, NoSwingRunsWhenDownMarkingOrLetGo) {
  struct Case {
    const char* what;
    bool wants, down, marking, carried;
  };
  for (const Case c : {Case{"let go", false, false, false, false}, Case{"down", true, true, false, false},
                       Case{"marking out", true, false, true, false}}) {
    game::DigSwing s;
    s.timer = 0.3f;
    s.struck = true;
    game::SwingInput in;
    in.dt = 0.05f;
    in.wants = c.wants;
    in.down = c.down;
    in.marking = c.marking;
    in.hasTarget = true;
    const game::SwingOutput out = s.step(in);
    EXPECT_FALSE(out.strike || out.sendSwing) << c.what;
    EXPECT_EQ(s.timer, 0.0f) << c.what;
    EXPECT_EQ(s.pose(0.4f), 0.0f) << c.what;
  }
  // A carried player does not swing through the air.
  game::SwingInput in;
  in.dt = 0.3f;
  in.wants = true;
  in.carried = true;
  game::DigSwing s;
  EXPECT_FALSE(s.step(in).sendSwing);
  EXPECT_FALSE(s.airSwing);
}

TEST(DigSwing, AShortSwingKeepsItsHitStop) {
  // A swing of 0.1 s (the game's shortest) strikes at 0.05 s, then every 0.15 s.
  const std::vector<float> times = blowTimes(1.0f, 0.001f, 0.1f);
  ASSERT_GE(times.size(), 2u);
  EXPECT_NEAR(times[0], 0.05f, 0.0015f);
  EXPECT_NEAR(times[1] - times[0], 0.15f, 0.0015f);
}

TEST(DigSwing, PoseCurve) {
  struct Point {
    float x, pose;
  };
  // Rest, wind-up, hold, strike, wobble and recovery, at fractions of a swing.
  const Point points[] = {{0.0f, 0.0f},   {0.36f, -0.58f}, {0.40f, -0.60f}, {0.45f, 1.1f * 0.125f - 0.6f},
                          {0.5f, 0.5f},   {0.55f, 0.58f},  {0.6f, 0.5f},    {0.8f, 0.25f},
                          {1.0f, 0.0f}};
  for (const Point p : points) EXPECT_NEAR(game::swingPose(p.x * 0.4f, 0.4f), p.pose, 1e-4f) << p.x;
  // Continuous: no step larger than the curve's steepest part allows.
  float last = game::swingPose(0.0f, 0.4f);
  for (int i = 1; i <= 1000; ++i) {
    const float v = game::swingPose(0.4f * static_cast<float>(i) / 1000.0f, 0.4f);
    EXPECT_LT(std::fabs(v - last), 0.04f) << i;
    last = v;
  }
}

TEST(ToolPower, ByTierAndForge) {
  tuning::Table table;
  table.parse("pickaxe2.power = 1.8\npickaxe3.power = 2.6", nullptr);
  struct Case {
    int tier;
    bool forge;
    float power, chop;
  };
  const Case cases[] = {{0, false, 0.14f, 0.28f}, {0, true, 0.21f, 0.28f}, {1, false, 1.0f, 0.7f},
                        {2, false, 1.8f, 0.7f},   {3, true, 3.9f, 0.7f}};
  for (const Case c : cases) {
    town::Town town;
    town.pickaxeTier = c.tier;
    town::Site forge;
    forge.building = 0;
    forge.finished = c.forge;
    town.sites.push_back(forge);  // an unfinished Forge counts for nothing
    EXPECT_NEAR(game::toolPower(town, table), c.power, 1e-5f) << c.tier << c.forge;
    EXPECT_NEAR(game::chopPower(town, table), c.chop, 1e-5f) << c.tier << c.forge;
  }
}

TEST(DigRules, WhatCanBeDug) {
  const bool diggable[11] = {false, false, true, true, true, true, true, true, false, false, true};
  for (int m = 0; m < 11; ++m) EXPECT_EQ(game::isDiggable(static_cast<std::uint8_t>(m)), diggable[m]) << m;
  EXPECT_FALSE(game::isDiggable(200));
  EXPECT_STREQ(game::hardnessKey(10), "hard.rock");
  EXPECT_STREQ(game::hardnessKey(7), "hard.glass");
}

TEST(OreFace, TheNearestFaceWithRoomToStand) {
  game::CellGrid grid;
  auto set = [&](const glm::ivec3& c, game::Material m) {
    grid.cells[game::CellGrid::cellIndex(c)] = game::makeCell(m, 255);
  };
  // A floor of rock under a long air room, two coal cells in it: one at
  // x = 10 with room on its -x side, one at x = -20 boxed in by rock.
  for (int z = -4; z <= 4; ++z)
    for (int x = -30; x <= 30; ++x) set({x, -20, z}, game::Material::Rock);
  set({10, -19, 0}, game::Material::Coal);
  set({-20, -19, 0}, game::Material::Coal);
  for (const glm::ivec3 c : {glm::ivec3(-21, -19, 0), glm::ivec3(-19, -19, 0), glm::ivec3(-20, -19, 1),
                             glm::ivec3(-20, -19, -1)}) {
    set(c, game::Material::Rock);
  }
  game::OreFace face;
  ASSERT_TRUE(game::findOreFace(grid, 4, glm::vec3(-10.0f, -9.5f, 0.0f), face));
  EXPECT_EQ(face.ore, glm::ivec3(10, -19, 0));
  // Three cells out along the first open direction (+x), feet on the floor.
  EXPECT_FLOAT_EQ(face.standAt.x, 13 * 0.5f + 0.25f);
  EXPECT_FLOAT_EQ(face.standAt.y, -19 * 0.5f + 0.02f);
  float yaw = 0, pitch = 0;
  game::faceToward(face.standAt + glm::vec3(0, 1.55f, 0), (glm::vec3(face.ore) + 0.5f) * 0.5f, yaw, pitch);
  EXPECT_NEAR(yaw, 1.5708f, 1e-3f) << "looking along -x";
  EXPECT_LT(pitch, 0.0f);
  EXPECT_FALSE(game::findOreFace(grid, 7, glm::vec3(0.0f), face));
}

}  // namespace
