// The tunnel walk and the natural caves' skeleton.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <memory>

#include "cave_field_fixture.h"
#include "world/cave_field.h"
#include "world/cave_random.h"
#include "world/cave_tunnels.h"
#include "world/cell_grid.h"

namespace {

using glm::vec3;

class CaveTunnelTest : public CaveFieldFixture {
protected:
  static float distanceAt(const vec3& p) {
    return CaveFieldFixture::distanceAt(game::cellOfPosition(p));
  }
  static game::TunnelParams params(int steps) {
    game::TunnelParams t;
    t.start = {0, -40, 0};
    t.heading = 0.5f;
    t.steps = steps;
    t.radiusMin = 1.8f;
    t.radiusMax = 2.4f;
    t.yMin = -60;
    t.yMax = -20;
    t.wander = 0.3f;
    return t;
  }
};

TEST_F(CaveTunnelTest, ZeroStepsTakeOnlyTheRadiusDraw) {
  std::uint64_t state = 1;
  const std::vector<vec3> points = game::walkTunnel(*field_, state, params(0));
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0], vec3(0, -40, 0));
  EXPECT_EQ(state, 1 + game::kGolden);
  EXPECT_EQ(distanceAt({0, -40, 0}), 1e9f);  // nothing carved

  game::TunnelParams toTarget = params(0);
  toTarget.hasTarget = true;
  toTarget.target = {6, -40, 0};
  const std::vector<vec3> joined = game::walkTunnel(*field_, state, toTarget);
  ASSERT_EQ(joined.size(), 2u);
  EXPECT_EQ(joined[1], toTarget.target);
  EXPECT_LT(distanceAt({3, -40, 0}), -1.0f);  // the closing capsule, radiusMin
}

TEST_F(CaveTunnelTest, EachStepTakesThreeDrawsAndMovesOneAndAHalfMetres) {
  std::uint64_t state = 2;
  const std::vector<vec3> points = game::walkTunnel(*field_, state, params(12));
  ASSERT_EQ(points.size(), 13u);
  EXPECT_EQ(state, 2 + (1 + 3 * 12) * game::kGolden);
  for (std::size_t i = 1; i < points.size(); ++i) {
    const float dx = points[i].x - points[i - 1].x, dz = points[i].z - points[i - 1].z;
    EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 1.5f, 1e-4f);
    EXPECT_LE(std::abs(points[i].y - points[i - 1].y), 0.3f + 1e-5f);
    EXPECT_LT(distanceAt(points[i]), -1.3f);  // radiusMin less the cell centre offset
  }
}

TEST_F(CaveTunnelTest, WalkStaysInsideTheLimitAndReachesAFarTarget) {
  game::TunnelParams far = params(30);
  far.heading = 0.0f;
  far.hasTarget = true;
  far.target = {60, -30, 2};
  std::uint64_t state = 3;
  const std::vector<vec3> points = game::walkTunnel(*field_, state, far);
  ASSERT_EQ(points.size(), 32u);
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    EXPECT_LE(std::abs(points[i].x), 54.0f);
    EXPECT_LE(std::abs(points[i].z), 54.0f);
  }
  EXPECT_EQ(points.back(), far.target);
  EXPECT_LT(distanceAt({59.5f, -30, 2}), 0.0f);  // the final capsule reaches it
  // The last step closes the remaining height gap but for its own wander.
  EXPECT_LE(std::abs(points[30].y - far.target.y), far.wander + 1e-4f);
}

TEST_F(CaveTunnelTest, NaturalCavesFollowTheSkeleton) {
  std::uint64_t state = game::seedStream(77);
  std::vector<vec3> mainPath;
  const game::RampEnds ends = game::carveShaftRoomsAndRamps(*field_, state, mainPath);
  // Ramp 1: start, 34 steps, target; ramp 2: start, 40 steps, target.
  ASSERT_EQ(mainPath.size(), 36u + 42u);
  EXPECT_EQ(ends.rampEnd, mainPath[35]);
  EXPECT_EQ(ends.rampEnd.y, -30.0f);
  EXPECT_EQ(ends.dropEnd, vec3(ends.rampEnd.x, -44.0f, ends.rampEnd.z));
  EXPECT_EQ(mainPath[36], ends.dropEnd);
  EXPECT_EQ(mainPath.back(), vec3(14, -64.2f, -28));
  EXPECT_LT(distanceAt({0, -12, 0}), 0.0f);   // first room
  EXPECT_LT(distanceAt({0, -85, 0}), 0.0f);   // deep room
  EXPECT_LT(distanceAt({0.5f, -2, 0.5f}), 0.0f);  // entry shaft
  EXPECT_LT(distanceAt({ends.rampEnd.x, -37.0f, ends.rampEnd.z}), 0.0f);  // the drop

  std::vector<vec3> allPoints = mainPath;
  game::carveBranches(*field_, state, mainPath, allPoints);
  EXPECT_GE(allPoints.size(), mainPath.size() + 5 * 21 + 31);
  EXPECT_EQ(allPoints.back().y >= -50.0f, true);  // the west tunnel's band
  std::vector<vec3> deepPoints;
  game::carveDeepLevel(*field_, state, deepPoints);
  EXPECT_GE(deepPoints.size(), 7u * 31u + 1u + 32u);
  for (const vec3& p : deepPoints) EXPECT_LE(p.y, -86.2f);
  EXPECT_LT(distanceAt({30, -60, -28}), 0.0f);  // deep hall

  // The same stream state gives the same caves.
  std::uint64_t again = game::seedStream(77);
  std::vector<vec3> mainAgain;
  game::carveShaftRoomsAndRamps(*field_, again, mainAgain);
  EXPECT_EQ(mainAgain, mainPath);
}

// The bits below come from a separate implementation written from the same
// rules (64-bit integers, float32 rounding after every operation, the
// double-precision library rounded once for sin, cos and atan2). It agrees
// on every point, distance and cell of seed 12345.
TEST_F(CaveTunnelTest, NaturalCavesMatchTheReferenceBits) {
  auto bitsOf = [](const vec3& p) {
    return std::array<std::uint32_t, 3>{std::bit_cast<std::uint32_t>(p.x),
                                        std::bit_cast<std::uint32_t>(p.y),
                                        std::bit_cast<std::uint32_t>(p.z)};
  };
  using Bits = std::array<std::uint32_t, 3>;
  std::uint64_t state = game::seedStream(12345);
  std::vector<vec3> mainPath, deepPoints;
  game::carveShaftRoomsAndRamps(*field_, state, mainPath);
  std::vector<vec3> allPoints = mainPath;
  game::carveBranches(*field_, state, mainPath, allPoints);
  game::carveDeepLevel(*field_, state, deepPoints);
  ASSERT_EQ(allPoints.size(), 335u);
  ASSERT_EQ(deepPoints.size(), 323u);
  EXPECT_EQ(bitsOf(mainPath[35]), (Bits{0x4108cdb6, 0xc1f00000, 0xc15fb28e}));
  EXPECT_EQ(bitsOf(mainPath.back()), (Bits{0x41600000, 0xc2806666, 0xc1e00000}));
  EXPECT_EQ(bitsOf(allPoints.back()), (Bits{0xc1db20f1, 0xc183fda6, 0xc1f9fdf6}));
  EXPECT_EQ(bitsOf(deepPoints[100]), (Bits{0xc147ca39, 0xc2b2ac13, 0x41d043f8}));
  EXPECT_EQ(bitsOf(deepPoints.back()), (Bits{0xc1709edd, 0xc2f40000, 0xc1b9c478}));
  EXPECT_EQ(state, 0x7e2ba13223fb8d32ull);
}

}  // namespace
