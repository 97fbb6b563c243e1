// The walking and climbing controller on small made-up worlds: rock as solid
// blocks whose faces are the surface triangles, so every height is exact.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

#include "player/body.h"
#include "world/cave_surface.h"
#include "tests/player/block_world.h"

namespace {

using game::Body;
using game::ColliderBox;
using game::ColliderCapsule;
using game::MoveInput;
using game::MoveParams;
using game::RopeEntry;
using game::SurfaceTriangle;
using testworld::Block;
using testworld::BlockWorld;
using testworld::flatFloor;

// Step counts in these tests read as time: 60 steps are one second.
constexpr float kDt = 1.0f / 60.0f;
constexpr float kPi = 3.14159265f;
// Yaw that walks along +x.
constexpr float kYawPlusX = -kPi / 2.0f;

// Sets fallTop to the feet along with the position, so a body placed at any height begins with no
// fall already behind it.
Body standingAt(const glm::vec3& feet) {
  Body b;
  b.position = feet;
  b.fallTop = feet.y;
  b.grounded = true;
  return b;
}

// What a run of steps gathers. maxY starts far below any height used here, so the first step
// replaces it; fall keeps the last reported height, not the largest, and falls tells how many
// steps reported one.
struct Walk {
  float maxY = -1e9f;
  float fall = 0.0f;
  int falls = 0;
  bool steppedBack = false;
  int stuckPlus = 0, stuckMinus = 0;
};

// Runs n steps with the same input and changes the caller's body in place. A jump passed here
// would stay pressed for the whole run, so the jump tests press it in one step of their own and
// call this afterwards with empty input.
Walk steps(Body& body, const game::BodyWorld& world, const MoveInput& in, int n, const std::vector<ColliderBox>& boxes = {},
          const std::vector<ColliderCapsule>& capsules = {}, const std::vector<RopeEntry>& ropes = {},
          MoveParams params = {}) {
  Walk run;
  for (int i = 0; i < n; ++i) {
    const game::StepResult r = game::stepBody(body, in, params, world, boxes, capsules, ropes, kDt);
    run.maxY = std::max(run.maxY, body.position.y);
    if (r.fallHeight > 0.0f) {
      run.fall = r.fallHeight;
      ++run.falls;
    }
    // Flags and counts are gathered over the run because each StepResult describes its own step
    // only.
    run.steppedBack |= r.steppedBack;
    run.stuckPlus += r.stuck > 0;
    run.stuckMinus += r.stuck < 0;
  }
  return run;
}

MoveInput walking(float yaw) {
  MoveInput in;
  in.forward = 1.0f;
  in.yaw = yaw;
  return in;
}

// Checks after each of 600 steps, since a body that loses the ground for one step and lands again
// would look right at the end. A groundId of -1 goes with the world's own triangles; a box reports
// the kind it was given.
TEST(Body, RestingOnFlatGroundStaysGroundedWithoutAFall) {
  const BlockWorld world = flatFloor();
  Body body = standingAt({0, 0, 0});
  for (int i = 0; i < 600; ++i) {
    const game::StepResult r = game::stepBody(body, {}, {}, world, {}, {}, {}, kDt);
    ASSERT_TRUE(body.grounded) << "step " << i;
    ASSERT_EQ(r.fallHeight, 0.0f);
    ASSERT_FALSE(r.steppedBack);
  }
  EXPECT_NEAR(body.position.y, 0.0f, 0.01f);
  EXPECT_EQ(body.groundId, -1);
}

TEST(Body, StandingJumpRisesAboutOnePointOneMetresAndLandsWithThatFall) {
  const BlockWorld world = flatFloor();
  Body body = standingAt({0, 0, 0});
  MoveInput in;
  in.jump = true;
  game::stepBody(body, in, {}, world, {}, {}, {}, kDt);
  const Walk run = steps(body, world, {}, 120);
  // The peak is v²/2g = 6.3² / (2 * 18) = 1.1025 m. Moving in steps of 1/60 s shifts it by about
  // 0.05 m, which the tolerance of 0.06 allows for. The flight takes about 0.7 s, so 120 steps
  // include the landing.
  EXPECT_NEAR(run.maxY, 6.3f * 6.3f / 36.0f, 0.06f);
  EXPECT_EQ(run.falls, 1);
  EXPECT_NEAR(run.fall, run.maxY, 0.05f);
  EXPECT_TRUE(body.grounded);
}

TEST(Body, HeavyLoadJumpsLowerButNeverBelowTheFloorOfPointFour) {
  const BlockWorld world = flatFloor();
  // Both factors must give the same jump, since 0.1 is raised to 0.4. Height goes with the square
  // of the speed, so the root makes the height scale with the factor: sqrt(0.4) * 6.3 = 3.98 m/s,
  // less 0.3 for one step of gravity, leaves 3.68.
  for (const float factor : {0.1f, 0.4f}) {
    Body body = standingAt({0, 0, 0});
    MoveInput in;
    in.jump = true;
    MoveParams p;
    p.walkFactor = factor;
    game::stepBody(body, in, p, world, {}, {}, {}, kDt);
    EXPECT_NEAR(body.velocity.y, std::sqrt(0.4f) * 6.3f - 18.0f * kDt, 1e-4f) << factor;
  }
}

TEST(Body, WalkingOffASmallStepStaysGroundedAndOffALedgeFalls) {
  struct Case {
    float drop;
    bool fallReported;
  };
  for (const Case c : {Case{0.25f, false}, Case{1.0f, true}}) {
    // Two blocks meet at x = 1, the second one lower by the drop, so the body starts one metre
    // before the edge.
    BlockWorld world;
    world.add({-30, -2, -30}, {1, 0, 30});
    world.add({1, -2, -30}, {30, -c.drop, 30});
    Body body = standingAt({0, 0, 0});
    bool everAirborne = false;
    Walk run;
    for (int i = 0; i < 120; ++i) {
      // Steps one at a time instead of through steps(), because Walk does not record whether the
      // body left the ground.
      const game::StepResult r = game::stepBody(body, walking(kYawPlusX), {}, world, {}, {}, {}, kDt);
      everAirborne |= !body.grounded;
      if (r.fallHeight > 0.0f) run.fall = r.fallHeight;
    }
    EXPECT_GT(body.position.x, 3.0f);
    EXPECT_NEAR(body.position.y, -c.drop, 0.02f);
    if (c.fallReported) {
      EXPECT_NEAR(run.fall, 1.0f, 0.15f);  // the body rolls over the edge a little first
    } else {
      EXPECT_FALSE(everAirborne) << "the snap keeps the body on the ground";
      EXPECT_EQ(run.fall, 0.0f);
    }
  }
}

TEST(Body, SteepSlopesAreNotGround) {
  struct Case {
    float degrees;
    bool ground;
  };
  for (const Case c : {Case{60.0f, false}, Case{30.0f, true}}) {
    // The slope is two bare triangles wound to face up, with no block behind them. insideRock
    // stays false everywhere, so contact with the surface alone holds the body.
    BlockWorld world;
    const float t = std::tan(c.degrees * kPi / 180.0f);
    // The plane y = t x over x in -5..5.
    world.extra.push_back({{{-5, -5 * t, -5}, {-5, -5 * t, 5}, {5, 5 * t, 5}}});
    world.extra.push_back({{{-5, -5 * t, -5}, {5, 5 * t, 5}, {5, 5 * t, -5}}});
    Body body;
    // Starts just above the middle of the slope and not grounded, so the body has to find its
    // footing, or fail to, by itself.
    body.position = {0.0f, 0.05f, 0.0f};
    steps(body, world, {}, 60);
    if (c.ground) {
      EXPECT_TRUE(body.grounded);
      EXPECT_NEAR(body.position.x, 0.0f, 0.05f) << "it stands";
    } else {
      EXPECT_FALSE(body.grounded);
      EXPECT_LT(body.position.x, -0.3f) << "it slides down";
    }
  }
}

TEST(Body, LowBoxesAreSteppedOntoHighOrTurnedOnesBlock) {
  struct Case {
    float height;
    bool oriented;
    bool climbed;
  };
  // A height of 0.4 is climbed and 0.5 is not, so the step limit lies between them. The last case
  // repeats 0.4 with a turned box, which must block although its height alone would allow the
  // step.
  for (const Case c : {Case{0.25f, false, true}, Case{0.4f, false, true}, Case{0.5f, false, false},
                       Case{0.4f, true, false}}) {
    const BlockWorld world = flatFloor();
    std::vector<ColliderBox> boxes;
    if (c.oriented) {
      // A turn of 0.1 radians is under 6 degrees. Centre and half sizes describe the same box as
      // the aligned one below, x 2 to 4 and z -3 to 3, so the turn is the only difference.
      const glm::mat3 r = glm::mat3(glm::rotate(glm::mat4(1.0f), 0.1f, glm::vec3(0, 1, 0)));
      boxes.push_back(game::orientedBox({3.0f, c.height / 2, 0.0f}, {1.0f, c.height / 2, 3.0f}, r, 0));
    } else {
      boxes.push_back(game::alignedBox({2.0f, 0.0f, -3.0f}, {4.0f, c.height, 3.0f}, 0));
    }
    Body body = standingAt({0, 0, 0});
    steps(body, world, walking(kYawPlusX), 60, boxes);
    if (c.climbed) {
      EXPECT_GT(body.position.x, 2.3f) << c.height;
      EXPECT_NEAR(body.position.y, c.height, 0.02f) << c.height;
    } else {
      EXPECT_LT(body.position.x, 2.0f) << c.height << (c.oriented ? " oriented" : "");
      EXPECT_NEAR(body.position.y, 0.0f, 0.02f);
    }
  }
}

TEST(Body, StandingOnTheCageFloorReportsItsKind) {
  const BlockWorld world = flatFloor();
  // The last argument is the kind that groundId must return. The flat floor lies 0.3 m lower, so a
  // body that sank through the box would report -1 instead.
  const std::vector<ColliderBox> boxes{game::alignedBox({-2, 0.0f, -2}, {2, 0.3f, 2}, 1)};
  Body body = standingAt({0, 0.3f, 0});
  steps(body, world, {}, 10, boxes);
  EXPECT_TRUE(body.grounded);
  EXPECT_EQ(body.groundId, 1);
}

TEST(Body, FallingSpeedIsCappedAtForty) {
  const BlockWorld world;  // nothing at all
  Body body;
  // At 18 m/s² the cap is reached after about 2.2 s; ten seconds leave ample time to overshoot it
  // if it did not hold.
  steps(body, world, {}, 600);
  EXPECT_FLOAT_EQ(body.velocity.y, -40.0f);
}

TEST(Body, AStepEndingInRockIsTakenBack) {
  BlockWorld world = flatFloor();
  // Hidden rock answers insideRock but has no triangles, so nothing pushes the body out on the way
  // in. Only a look at where the step ended can notice it.
  world.hiddenRock.push_back({{1.0f, -1.0f, -5.0f}, {5.0f, 3.0f, 5.0f}});
  Body body = standingAt({0.8f, 0.0f, 0.0f});
  body.velocity = {3.0f, 0.0f, 0.0f};
  for (int i = 0; i < 5; ++i) game::stepBody(body, {}, {}, world, {}, {}, {}, kDt);  // settle on the floor
  // Taken after settling, because the step must give back exactly the position it started from.
  const glm::vec3 start = body.position;
  MoveInput in = walking(kYawPlusX);
  Body probe = body;
  probe.velocity = {6.0f, 0.0f, 0.0f};
  // One long step of 0.1 s at up to 6 m/s covers more than half a metre, enough to carry the body
  // past the rock's face at x = 1.
  const game::StepResult r = game::stepBody(probe, in, {}, world, {}, {}, {}, 0.1f);
  ASSERT_TRUE(r.steppedBack);
  EXPECT_EQ(probe.position, start);
  EXPECT_EQ(probe.velocity, glm::vec3(0.0f));
  // Taking a step back is reported apart from freeing a stuck body, so stuck stays 0.
  EXPECT_EQ(r.stuck, 0);
}

TEST(Body, AHeightBelowPointSevenIsPointSeven) {
  const BlockWorld world = flatFloor();
  // A ceiling at 0.75 m: a 0.7 m body fits, the spheres need 0.7 m.
  std::vector<ColliderBox> boxes{game::alignedBox({-5, 0.75f, -5}, {5, 1.5f, 5}, 0)};
  for (const float h : {0.1f, 0.7f}) {
    Body body = standingAt({0, 0, 0});
    MoveParams p;
    p.height = h;
    steps(body, world, {}, 30, boxes, {}, {}, p);
    EXPECT_NEAR(body.position.y, 0.0f, 0.01f) << h;
    EXPECT_TRUE(body.grounded) << h;
  }
}

// --- stuck bodies ----------------------------------------------------------

TEST(Body, ABodyInRockIsFreedStraightUpOrIntoATunnelBeside) {
  {
    BlockWorld world;
    world.add({-10, -10, -10}, {10, 0, 10});  // free above 0
    Body body = standingAt({0, -2.0f, 0});
    const game::StepResult r = game::stepBody(body, {}, {}, world, {}, {}, {}, kDt);
    EXPECT_EQ(r.stuck, 1);
    EXPECT_NEAR(body.position.x, 0.0f, 1e-4f);
    EXPECT_GT(body.position.y, -0.1f);
    EXPECT_LT(body.position.y, 1.0f);
    EXPECT_FALSE(body.grounded);
    EXPECT_EQ(body.velocity, glm::vec3(0.0f));
    // The lift out of the rock moves fallTop along, so the next landing is measured from the new
    // place.
    EXPECT_FLOAT_EQ(body.fallTop, body.position.y);
  }
  {
    // Rock to 3 m above; a tunnel along z from x 0.55 to 1.5.
    BlockWorld world;
    // The four blocks leave a passage with its floor at -0.3 and its roof at 2.2. The place
    // expected at x = 1 is one metre to the side, with 0.45 m to one wall and 0.5 m to the other.
    world.add({-10, -10, -10}, {0.55f, 4, 10});
    world.add({1.5f, -10, -10}, {10, 4, 10});
    world.add({0.55f, -10, -10}, {1.5f, -0.3f, 10});
    world.add({0.55f, 2.2f, -10}, {1.5f, 4, 10});
    Body body = standingAt({0, 0, 0});
    const game::StepResult r = game::stepBody(body, {}, {}, world, {}, {}, {}, kDt);
    EXPECT_EQ(r.stuck, 1);
    EXPECT_NEAR(body.position.x, 1.0f, 1e-4f);
    EXPECT_NEAR(body.position.z, 0.0f, 1e-4f);
  }
}

TEST(Body, NoFreePlaceIsSearchedForAgainOnlyEveryHalfSecond) {
  BlockWorld world;
  world.add({-20, -20, -20}, {20, 20, 20});
  Body body = standingAt({0, 0, 0});
  int searches = 0;
  for (int i = 0; i < 60; ++i) {  // one second
    const game::StepResult r = game::stepBody(body, {}, {}, world, {}, {}, {}, kDt);
    // A stuck value of -1 marks a search that found nothing. The steps between searches give 0
    // although the body is still in rock, so 0 alone does not mean it is free. Searches at 0 and
    // 0.5 s make two within the second.
    searches += r.stuck < 0;
    EXPECT_GE(r.stuck, -1);
    EXPECT_LE(r.stuck, 0);
  }
  EXPECT_EQ(searches, 2);
}

// --- ropes -----------------------------------------------------------------

struct RopeFixture {
  BlockWorld world = flatFloor();
  std::vector<RopeEntry> ropes{{0.0f, 6.0f, 0.0f, 6.0f}};
  Body body;
  RopeFixture() {
    // Hangs 0.42 m from the rope on its +z side, so at yaw 0 the body faces the rope. ropeIndex
    // points into ropes, and -1 means no rope is held.
    body.position = {0.0f, 2.0f, 0.42f};
    body.ropeIndex = 0;
  }
};

TEST(Body, JumpingOffARopeLeavesItBackwards) {
  RopeFixture f;
  MoveInput in;
  in.jump = true;
  game::stepBody(f.body, in, {}, f.world, {}, {}, f.ropes, kDt);
  EXPECT_EQ(f.body.ropeIndex, -1);
  EXPECT_GT(f.body.velocity.z, 1.5f);  // yaw 0: backwards is +z
  EXPECT_GT(f.body.velocity.y, 1.5f);
}

TEST(Body, ClimbingToTheTopStopsUnderItOrClimbsOutOntoALedge) {
  for (const bool ledge : {false, true}) {
    RopeFixture f;
    // Solid ground at the top, ahead of the rope (yaw 0 looks along -z).
    if (ledge) f.world.add({-3, 4, -4}, {3, 6, -0.6f});
    MoveInput in;
    in.forward = 1.0f;
    // Stops as soon as the rope is let go, since forward held any longer would walk the body on
    // across the ledge. Without a ledge all 240 steps run, which also shows that it stays on the
    // rope at the top.
    for (int i = 0; i < 240 && f.body.ropeIndex == 0; ++i) game::stepBody(f.body, in, {}, f.world, {}, {}, f.ropes, kDt);
    if (ledge) {
      EXPECT_EQ(f.body.ropeIndex, -1);
      EXPECT_LT(f.body.position.z, -0.6f);
      EXPECT_NEAR(f.body.position.y, 6.0f, 0.1f);
    } else {
      EXPECT_EQ(f.body.ropeIndex, 0);
      // Climbing ends 0.6 m below the rope's top at y = 6, so at 5.4.
      EXPECT_NEAR(f.body.position.y, 6.0f - 0.6f, 1e-4f);
      EXPECT_NEAR(glm::length(glm::vec2(f.body.position.x, f.body.position.z)), 0.42f, 0.01f);
    }
  }
}

TEST(Body, ClimbingDownOntoTheGroundLetsGo) {
  RopeFixture f;
  MoveInput in;
  in.forward = -1.0f;
  // Backward input climbs down while on the rope. Two seconds cover the 2 m to the floor, where
  // the rope must be released without any jump.
  steps(f.body, f.world, in, 120, {}, {}, f.ropes);
  EXPECT_EQ(f.body.ropeIndex, -1);
  EXPECT_NEAR(f.body.position.y, 0.0f, 0.05f);
}

// --- closest points --------------------------------------------------------

TEST(Body, ClosestPointsOnTheShapes) {
  const glm::vec3 a(0, 0, 0), b(2, 0, 0), c(0, 0, 2);
  struct Case {
    glm::vec3 p, want;
  };
  // One point for each kind of region: above the face, beyond corner a, beyond corner b, beside
  // the edge ab, and outside the long edge, where (2, 0, 2) lands on its middle (1, 0, 1).
  for (const Case k : {Case{{0.5f, 1, 0.5f}, {0.5f, 0, 0.5f}}, Case{{-1, 0, -1}, a}, Case{{3, 0, -1}, b},
                       Case{{1, 0, -1}, {1, 0, 0}}, Case{{2, 0, 2}, {1, 0, 1}}}) {
    const glm::vec3 got = game::closestPointOnTriangle(k.p, a, b, c);
    EXPECT_LT(glm::length(got - k.want), 1e-5f);
  }
  EXPECT_EQ(game::closestPointOnSegment({5, 1, 0}, a, b), b);
  // A segment of no length must give its single point, not a division by zero.
  EXPECT_EQ(game::closestPointOnSegment({1, 1, 0}, a, a), a);
  const ColliderBox box = game::alignedBox({0, 0, 0}, {1, 1, 1}, 0);
  // Each axis is clamped by itself: x 2 becomes 1, y 0.5 stays, z -1 becomes 0.
  EXPECT_EQ(game::closestPointOnBox(box, {2, 0.5f, -1}), glm::vec3(1, 0.5f, 0));
  const glm::mat3 quarter = glm::mat3(glm::rotate(glm::mat4(1.0f), kPi / 2, glm::vec3(0, 1, 0)));
  const ColliderBox turned = game::orientedBox({0, 0, 0}, {2, 1, 0.5f}, quarter, 0);
  // Turned a quarter about y, the long side lies along z.
  EXPECT_LT(glm::length(game::closestPointOnBox(turned, {0, 0, 5}) - glm::vec3(0, 0, 2)), 1e-5f);
  EXPECT_LT(glm::length(game::closestPointOnBox(turned, {5, 0, 0}) - glm::vec3(0.5f, 0, 0)), 1e-5f);
}

TEST(Body, CapsulesStopBeingGroundBeyondAboutFortyOneDegrees) {
  for (const float degrees : {30.0f, 50.0f}) {
    const float t = std::tan(degrees * kPi / 180.0f);
    const std::vector<ColliderCapsule> caps{{{-3, -3 * t, 0}, {3, 3 * t, 0}, 0.1f, 0}};
    // A sphere resting on the capsule straight above its middle, pushed in.
    const glm::vec3 n = glm::normalize(glm::vec3(-t, 1, 0));
    // The centre lies 0.4 m from the capsule's axis while the radii add up to 0.45, so the two
    // overlap by 0.05 m and there is a contact to resolve.
    glm::vec3 centre = n * (0.1f + 0.3f);
    glm::vec3 v(0, -1, 0);
    bool ground = false;
    // Starts at a value no shape here carries, so the later check for 0 proves that the call wrote
    // the capsule's kind.
    std::int32_t id = -7;
    EXPECT_TRUE(game::resolveSphere(centre, 0.35f, {}, {}, caps, v, ground, id));
    // At 41.4 degrees the upward part of the contact normal is about 0.75. The slope of 30 gives
    // 0.87 and counts as ground; 50 gives 0.64 and only pushes the sphere away.
    EXPECT_EQ(ground, degrees < 41.4f) << degrees;
    if (ground) {
      EXPECT_EQ(id, 0);
    }
  }
}

}  // namespace
