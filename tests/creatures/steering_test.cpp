// Steering round obstacles, the goals animals choose, following a leader in
// a line (and in the cage), and which players a wild animal flees from.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/random.h"
#include "creatures/steering.h"

namespace {

using game::Creature;
using game::CreatureState;
using game::ObstacleList;

// Drives single steering steps, goal helpers, following, roaming and flight with hand-placed
// positions and compares them with results worked out on paper. steerToward changes the position
// and heading passed to it, while the follow and roam tests step a Creature through a shared
// context many times until it settles. Heading 0 faces +z and a positive heading turns towards +x.
// This NaN is what a floor probe answers where there is no floor.
const float kNan = std::numeric_limits<float>::quiet_NaN();

// The goal is too near to bother with: the step returns 0 and leaves the position exactly as it
// was, without snapping it to the goal.
TEST(Steering, AGoalFourCentimetresAwayMovesNothing) {
  glm::vec3 p(1.0f, 0.0f, 1.0f);
  float heading = 0.0f;
  EXPECT_EQ(game::steerToward(p, heading, {1.0f, 0.0f, 1.04f}, 2.0f, 0.1f, 0.4f, {}, nullptr), 0.0f);
  EXPECT_EQ(p, glm::vec3(1.0f, 0.0f, 1.0f));
}

TEST(Steering, AWallAheadTakesTheSmallestTurnPreferringPlus) {
  // Rectangles are min x, min z, max x, max z. This one is centred on x = 0, so turning either way
  // costs the same and the tie must fall to the plus side.
  const ObstacleList wall = {{-0.05f, 0.3f, 0.05f, 1.0f}};
  glm::vec3 p(0.0f);
  float heading = 0.0f;
  const float moved = game::steerToward(p, heading, {0.0f, 0.0f, 10.0f}, 1.0f, 0.5f, 0.05f, wall, nullptr);
  // The return value is the speed, not the distance: 1 m/s for 0.5 s moves it 0.5 m, ending at x =
  // 0.5 * sin(0.3), about 0.148, beyond the wall's edge at 0.05.
  EXPECT_NEAR(moved, 1.0f, 1e-5f);
  EXPECT_NEAR(p.x, 0.5f * std::sin(0.3f), 1e-5f) << "+0.3 over -0.3 at the same cost";
  EXPECT_NEAR(heading, 0.3f, 1e-5f);
}

TEST(Steering, BoxedInOnEverySideItStandsStill) {
  // The ring fills the band from 0.3 to 0.6 round the origin. A 0.5 m step in any direction ends
  // with its larger coordinate between 0.35 and 0.5, inside that band.
  const ObstacleList ring = {{-0.6f, -0.6f, 0.6f, -0.3f}, {-0.6f, 0.3f, 0.6f, 0.6f}, {-0.6f, -0.6f, -0.3f, 0.6f},
                             {0.3f, -0.6f, 0.6f, 0.6f}};
  glm::vec3 p(0.0f);
  float heading = 0.0f;
  EXPECT_EQ(game::steerToward(p, heading, {0.0f, 0.0f, 10.0f}, 1.0f, 0.5f, 0.05f, ring, nullptr), 0.0f);
  EXPECT_EQ(p, glm::vec3(0.0f));
}

TEST(Steering, StandingInsideARectangleItWalksOut) {
  // The box reaches 1 m each way, so a 0.5 m step still ends inside it. The rectangle an animal
  // stands in must not block it, or it could never leave.
  const ObstacleList box = {{-1.0f, -1.0f, 1.0f, 1.0f}};
  glm::vec3 p(0.0f);
  float heading = 0.0f;
  EXPECT_GT(game::steerToward(p, heading, {0.0f, 0.0f, 10.0f}, 1.0f, 0.5f, 0.3f, box, nullptr), 0.0f);
  EXPECT_NEAR(p.z, 0.5f, 1e-5f);
}

TEST(Steering, ACliffAheadTurnsItAsideAndNoFloorAnywhereHoldsIt) {
  // The floor lies at -20 up to z = 0.2 and is missing beyond. A turn of 0.9 would still end at z
  // = 0.31, past the edge; 1.2 ends at 0.18.
  const game::FloorProbe cliff = [](const glm::vec3&, float, float z) { return z > 0.2f ? kNan : -20.0f; };
  glm::vec3 p(0.0f, -20.0f, 0.0f);
  float heading = 0.0f;
  EXPECT_GT(game::steerToward(p, heading, {0.0f, -20.0f, 10.0f}, 1.0f, 0.5f, 0.05f, {}, &cliff), 0.0f);
  EXPECT_LE(p.z, 0.2f);
  EXPECT_NEAR(heading, 1.2f, 1e-5f) << "the first heading whose look-ahead has a floor";
  const game::FloorProbe none = [](const glm::vec3&, float, float) { return kNan; };
  // The first call has moved p, so the standstill is measured from here and not from the start.
  const glm::vec3 before = p;
  EXPECT_EQ(game::steerToward(p, heading, {0.0f, -20.0f, 10.0f}, 1.0f, 0.5f, 0.05f, {}, &none), 0.0f);
  EXPECT_EQ(p, before);
}

TEST(Steering, WithoutAProbeEachStepEndsAtHeightZero) {
  glm::vec3 p(0.0f, 5.0f, 0.0f);
  float heading = 0.0f;
  // A null probe means flat ground at height 0, even though start and goal are both at 5.
  game::steerToward(p, heading, {3.0f, 5.0f, 0.0f}, 1.0f, 0.1f, 0.4f, {}, nullptr);
  EXPECT_EQ(p.y, 0.0f);
}

TEST(SteeringGoals, RectClampFormationAndFlight) {
  // With the 0.5 margin x is held to 10.5..13.5 and z to -4.5..4.5, while y passes through
  // untouched.
  const glm::vec3 c = game::clampToRect({20.0f, 3.0f, -9.0f}, {10.0f, -5.0f, 14.0f, 5.0f}, 0.5f);
  EXPECT_EQ(c, glm::vec3(13.5f, 3.0f, -4.5f));
  // The limits cross here, 1 + 1 = 2 below and 1.5 - 1 = 0.5 above, and the lower one wins.
  EXPECT_EQ(game::clampToRect({0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.5f, 1.5f}, 1.0f).x, 2.0f) << "a rect thinner than the margin";
  // Slot 1 lies at the first distance plus one spacing, 2 + 1.3 = 3.3 along the heading, and half
  // a metre to the side.
  const glm::vec3 s1 = game::formationSlot({0.0f, 0.0f, 0.0f}, 0.0f, 1, 2.0f);
  EXPECT_NEAR(s1.x, -0.5f, 1e-6f);
  EXPECT_NEAR(s1.z, 3.3f, 1e-6f);
  EXPECT_EQ(game::fleePoint({5.0f, 1.0f, 0.0f}, {{0.0f, 0.0f, 0.0f}}, 18.0f), glm::vec3(23.0f, 0.0f, 0.0f));
  // Standing exactly on the threat gives no direction to flee in, so +x is taken.
  EXPECT_EQ(game::fleePoint({0.0f, 0.0f, 0.0f}, {{0.0f, 0.0f, 0.0f}}, 18.0f), glm::vec3(18.0f, 0.0f, 0.0f));
  std::uint64_t random = 5;
  // The rectangle covers the whole 2 m round the centre, so no try can succeed.
  const glm::vec3 blocked = game::randomClearPoint({3.0f, 0.0f, 4.0f}, 2.0f, 0.1f, {{-10.0f, -10.0f, 20.0f, 20.0f}}, random);
  EXPECT_EQ(blocked, glm::vec3(3.0f, 0.0f, 4.0f)) << "eight failures give the centre";
}

// The context of a flat open surface for the follow and roam steps.
struct Flat {
  // One empty list serves both as the obstacles and as the empty list of the context.
  ObstacleList none;
  std::uint64_t random = 1;
  game::CreatureContext ctx;
  // The context points at this object's own members, so a Flat must stay where it was built and
  // not be copied. Each step lasts 0.05 s.
  explicit Flat(float height = 0.0f) {
    ctx.obstacles = &none;
    ctx.empty = &none;
    ctx.floor = [height](const glm::vec3&, float, float) { return height; };
    ctx.random = &random;
    ctx.dt = 0.05f;
  }
};

TEST(Follow, FourLedAnimalsStopInALineEachOnItsOwnSide) {
  Flat flat;
  tuning::Table t;
  const game::SpeciesParams p = game::speciesParams(t, 1);
  game::FollowTarget leader;
  leader.position = {20.0f, 0.0f, 20.0f};
  std::vector<Creature> led(4);
  for (int k = 0; k < 4; ++k) {
    // Quarter turns put the four 9 m from the leader on +x, +z, -x and -z.
    const float a = static_cast<float>(k) * 1.5707963f;
    led[static_cast<std::size_t>(k)].position = leader.position + glm::vec3(9.0f * std::cos(a), 0.0f, 9.0f * std::sin(a));
  }
  // 400 steps of 0.05 s are 20 s, time enough to walk in and stop.
  for (int step = 0; step < 400; ++step) {
    for (int k = 0; k < 4; ++k) game::follow(led[static_cast<std::size_t>(k)], p, flat.ctx, leader, k);
  }
  for (int k = 0; k < 4; ++k) {
    // The stopping distances are 1.9, 3.2, 4.5 and 5.8 m. An animal may halt up to 0.15 m outside
    // its own but not inside it.
    const float slot = 1.9f + 1.3f * static_cast<float>(k);
    const float d = game::distanceXZ(led[static_cast<std::size_t>(k)].position, leader.position);
    EXPECT_GE(d, slot - 0.01f) << k;
    EXPECT_LE(d, slot + 0.15f) << k;
    EXPECT_EQ(led[static_cast<std::size_t>(k)].gait, 0.0f);
  }
  EXPECT_GT(led[0].position.x, leader.position.x + 1.0f) << "it stays on its own side";
  EXPECT_LT(led[2].position.x, leader.position.x - 1.0f);
}

TEST(Follow, InTheCageEveryFollowerStopsWithinItsBox) {
  Flat flat;
  tuning::Table t;
  const game::SpeciesParams p = game::speciesParams(t, 1);
  game::FollowTarget leader;
  leader.position = {0.0f, 0.0f, 0.3f};
  // In the cage the place in line no longer sets the distance. On open ground the third would stop
  // at 1.9 + 2 * 1.3 = 4.5 m, well outside the 1.35 m half-width checked below.
  leader.inCage = true;
  std::vector<Creature> led(3);
  led[0].position = {0.6f, 0.0f, 3.2f};
  led[1].position = {-0.6f, 0.0f, 3.6f};
  led[2].position = {0.0f, 0.0f, 4.2f};
  for (int step = 0; step < 400; ++step) {
    for (int k = 0; k < 3; ++k) game::follow(led[static_cast<std::size_t>(k)], p, flat.ctx, leader, k);
  }
  for (const Creature& c : led) {
    EXPECT_LE(game::distanceXZ(c.position, leader.position), 1.6f + 0.15f);
    EXPECT_LT(std::fabs(c.position.x), 1.35f);
    EXPECT_LT(std::fabs(c.position.z), 1.35f);
  }
}

TEST(Follow, FarBehindOnTheSurfaceItCatchesUpAtOnceInTheCaveItWalks) {
  tuning::Table t;
  const game::SpeciesParams p = game::speciesParams(t, 1);
  for (const float y : {0.0f, -20.0f}) {
    Flat flat(y);
    game::FollowTarget leader;
    leader.position = {30.0f, y, 0.0f};
    Creature c;
    // 17 m behind, and a single call. On the surface it is put at its stopping distance, 30 - 1.9
    // = 28.1, with no gait; at height -20 it covers one ordinary step.
    c.position = {13.0f, y, 0.0f};
    game::follow(c, p, flat.ctx, leader, 0);
    if (y == 0.0f) {
      EXPECT_NEAR(c.position.x, 28.1f, 1e-4f);
      EXPECT_EQ(c.gait, 0.0f);
    } else {
      EXPECT_NEAR(c.position.x, 13.0f + p.followSpeed * 0.05f, 1e-4f);
    }
  }
}

TEST(Roam, PausesAndGoalsComeFromTheRandomStreamAndStayInTheCorral) {
  Flat flat;
  flat.ctx.hasCorral = true;
  flat.ctx.corral = {12.55f, 0.55f, 17.45f, 5.45f};
  Creature c;
  c.state = static_cast<std::uint8_t>(CreatureState::Penned);
  c.position = c.goal = {15.0f, 0.0f, 3.0f};
  // 200 s of roaming, long enough for many pauses and goals. The animal must keep 0.5 m off the
  // fence, x between 13.05 and 16.95, at each step and not just at the end.
  for (int step = 0; step < 4000; ++step) {
    game::roam(c, flat.ctx, {15.0f, 0.0f, 3.0f}, 2.2f, 1.2f);
    ASSERT_GT(c.position.x, 12.55f + 0.5f);
    ASSERT_LT(c.position.x, 17.45f - 0.5f);
    ASSERT_LE(c.timer, 12.0f);
  }
}

TEST(Threats, WhoAWildGuanacoFleesFrom) {
  tuning::Table t;
  const game::SpeciesParams p = game::speciesParams(t, 1);
  // Most cases come in pairs that change one thing, such as hay at 0.7 m and at 0.5 m for trust 2,
  // so a failure points at the rule that moved.
  struct Case {
    const char* what;
    glm::vec3 player;
    bool running, hay, sneaking;
    int trust;
    bool threat;
  };
  // The guanaco stands at the origin facing +z.
  for (const Case& k : {Case{"running at 20 m", {0, 0, -20}, true, false, false, 0, true},
                        Case{"running at 26 m", {0, 0, 26}, true, false, false, 0, false},
                        Case{"walking at 8 m", {8, 0, 0}, false, false, false, 0, false},
                        Case{"walking up at 5 m", {0, 0, 5}, false, false, false, 0, true},
                        Case{"hay at 1 m, trust 0", {0, 0, 1}, false, true, false, 0, true},
                        Case{"hay at 0.7 m, trust 2", {0, 0, 0.7f}, false, true, false, 2, false},
                        Case{"hay at 0.5 m, trust 2", {0, 0, 0.5f}, false, true, false, 2, true},
                        Case{"hay at 0.1 m, trust 4", {0, 0, 0.1f}, false, true, false, 4, false},
                        Case{"sneaking behind at 1 m", {0, 0, -1}, false, false, true, 0, false},
                        Case{"sneaking in front at 1 m", {0, 0, 1}, false, false, true, 0, true}}) {
    Creature c;
    c.species = 1;
    c.state = static_cast<std::uint8_t>(CreatureState::Wild);
    c.trust = static_cast<std::uint8_t>(k.trust);
    std::array<game::PlayerSighting, 6> seen{};
    // Only slot 2 is active, so the list of threats holds one entry or none.
    seen[2] = {true, k.player, k.running, k.hay, k.sneaking};
    EXPECT_EQ(game::threatsTo(c, p, seen).size(), k.threat ? 1u : 0u) << k.what;
  }
  Creature c;
  c.species = 1;
  std::array<game::PlayerSighting, 6> seen{};
  // Running 1 m in front would surely scare it; only the inactive flag keeps this player out.
  seen[0] = {false, {0, 0, 1}, true, false, false};
  EXPECT_TRUE(game::threatsTo(c, p, seen).empty()) << "an inactive slot is no threat";
}

TEST(Threats, AScaredWildAnimalRunsAwayFromThePlayer) {
  Flat flat;
  tuning::Table t;
  const game::SpeciesParams p = game::speciesParams(t, 1);
  Creature c;
  c.species = 1;
  c.state = static_cast<std::uint8_t>(CreatureState::Wild);
  // Goal and home are where it stands, so nothing but the player 4 m away can set it moving.
  c.position = c.goal = c.home = {50.0f, 0.0f, 0.0f};
  flat.ctx.sightings[0] = {true, {46.0f, 0.0f, 0.0f}, false, false, false};
  // Ten steps are half a second, and gaining over 2 m in that time takes more than 4 m/s.
  for (int i = 0; i < 10; ++i) game::stepCreature(c, p, flat.ctx, nullptr, 0);
  EXPECT_TRUE(c.fleeing);
  EXPECT_GT(c.position.x, 52.0f);
  EXPECT_GT(c.gait, p.walkSpeed);
}

}  // namespace
