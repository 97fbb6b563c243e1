// The local player's movement over the controller: crouching and the room to
// stand, the cage ride, a rope followed by its id, a downed player, keys that
// are not read, the body lines, falls and their cost, the eye and camera, and
// a walk through the first cave room of a generated world.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <cmath>
#include <limits>
#include <memory>

#include "core/tuning.h"
#include "player/local_movement.h"
#include "tests/game/game_fixture.h"
#include "tests/player/block_world.h"
#include "world/cave_generation.h"
#include "world/cell_grid.h"

namespace {

using game::ColliderBox;
using game::LocalMovement;
using game::MoveContext;
using testworld::BlockWorld;
using testworld::flatFloor;

// Drives LocalMovement in fixed steps of 1/60 s and checks the body, flags and text lines that
// come out. Most tests build a Mover, change its keys, boxes or ropes between steps, and let it
// hand everything to the movement through one MoveContext. Others call the free functions for
// ropes, fall damage, eye and camera directly, or go through a HostGame to see what a reported
// fall does to health. The last test skips Mover and runs its own loop over a generated cave.
constexpr float kDt = 1.0f / 60.0f;

// One default-built table serves all the tests here, so a test that changed it would shift the
// numbers expected by those run after it.
tuning::Table& table() {
  static tuning::Table t;
  return t;
}

struct Mover {
  BlockWorld world = flatFloor();
  std::vector<ColliderBox> boxes;
  std::vector<game::ColliderCapsule> capsules;
  std::vector<game::Rope> ropes;
  game::Player me;
  LocalMovement m;
  MoveContext c;
  double clock = 0.0;
  Mover() {
    m.place({0, 0, 0});
    c.keysReadable = true;
  }
  // The pointers are set again on each call, so a test may replace the world, boxes or ropes
  // between steps. The clock is passed on before it advances: the first step sees 0.
  game::MoveOutcome step() {
    c.world = &world;
    c.tuning = &table();
    c.ropes = &ropes;
    c.boxes = &boxes;
    c.capsules = &capsules;
    c.me = &me;
    c.dt = kDt;
    c.clock = clock;
    clock += kDt;
    return m.step(c);
  }
  void steps(int n) {
    for (int i = 0; i < n; ++i) step();
  }
};

TEST(LocalMovement, CrouchingUnderALowCeilingStaysCrouchedUntilThereIsRoom) {
  Mover t;
  // A 1.5 m ceiling over x < 2.
  t.boxes.push_back(game::alignedBox({-5, 1.5f, -5}, {2, 2.5f, 5}, 0));
  t.c.keys.crouch = true;
  t.steps(30);
  EXPECT_TRUE(t.m.crouched);
  EXPECT_GT(t.m.crouchAmount, 0.9f);
  t.c.keys.crouch = false;
  t.steps(10);
  EXPECT_TRUE(t.m.crouched) << "no room to stand";
  // Walk out from under it (+x), still without Ctrl.
  t.c.yaw = -1.5707963f;
  // With this yaw forward is +x. The ceiling ends at x = 2, so a body past 2.5 is clear of it with
  // its width to spare.
  t.c.keys.forward = true;
  t.steps(120);
  EXPECT_GT(t.m.body.position.x, 2.5f);
  EXPECT_FALSE(t.m.crouched);
}

TEST(LocalMovement, CrouchToggleFlipsOnPressesAndIsClearedWhenDown) {
  Mover t;
  t.c.crouchToggleSetting = true;
  t.c.keys.crouch = true;
  t.step();
  // One press and five held steps make six. If holding flipped the toggle on each step, the even
  // count would leave the player standing and the check below would fail.
  t.steps(5);  // held: no more flips
  EXPECT_TRUE(t.m.crouched);
  t.c.keys.crouch = false;
  t.step();
  EXPECT_TRUE(t.m.crouched) << "released, still toggled";
  t.me.down = 1;
  t.step();
  EXPECT_FALSE(t.m.crouchToggled);
  EXPECT_FALSE(t.m.crouched);
}

TEST(LocalMovement, ADownedPlayerFallsButCannotWalk) {
  Mover t;
  t.m.place({0, 2, 0});
  t.me.down = 1;
  t.c.keys.forward = t.c.keys.jump = true;
  t.steps(120);
  EXPECT_NEAR(t.m.body.position.y, 0.0f, 0.02f);
  // Forward at yaw 0 runs along -z, so a z that stays at 0 shows the key had no effect while y
  // fell the 2 m.
  EXPECT_NEAR(t.m.body.position.z, 0.0f, 1e-4f);
}

TEST(LocalMovement, KeysThatAreNotReadDoNothingButTheBodyStillFalls) {
  Mover t;
  t.m.place({0, 2, 0});
  t.c.keysReadable = false;
  t.c.keys.forward = true;
  t.steps(120);
  EXPECT_NEAR(t.m.body.position.y, 0.0f, 0.02f);
  EXPECT_NEAR(t.m.body.position.z, 0.0f, 1e-4f);
}

TEST(LocalMovement, WalkSecondsWalkForwardAndRunOut) {
  Mover t;
  t.c.keysReadable = false;
  t.m.walkTimer = 1.0f;
  int n = 0;
  for (; n < 120 && t.m.walkTimer > 0.0f; ++n) t.step();
  // Taking 1/60 from a float sixty times may not land exactly on zero, hence one step of leeway.
  EXPECT_NEAR(n, 60, 1);
  // 4.2 m/s for a second, less the first moments of speeding up.
  EXPECT_NEAR(-t.m.body.position.z, 4.2f - 4.2f / 14.0f, 0.1f);
}

TEST(LocalMovement, TheBodyRidesTheCageFloorAndStopsRidingOffIt) {
  Mover t;
  t.world = BlockWorld{};  // nothing but the cage
  t.c.cageY = 0.0f;
  // Matches cageY, so the first step has no earlier cage height to catch up with.
  t.m.lastCageHeight = 0.0f;
  t.m.place({0, 0, 0});
  auto cage = [&] { t.boxes = {game::alignedBox({-1.95f, t.c.cageY - 0.3f, -1.95f}, {1.95f, t.c.cageY, 1.95f}, 1)}; };
  cage();
  t.steps(5);
  ASSERT_TRUE(t.m.body.grounded);
  ASSERT_EQ(t.m.body.groundId, 1);
  for (int i = 0; i < 120; ++i) {
    // Each step lowers the floor by 0.033 m, more than the 0.01 m allowed below, so a body lagging
    // even one step behind the cage fails. Over 120 steps the ride is 4 m.
    t.c.cageY -= 2.0f * kDt;  // 2 m/s down
    cage();
    t.step();
    ASSERT_TRUE(t.m.body.grounded) << i;
    ASSERT_NEAR(t.m.body.position.y, t.c.cageY, 0.01f) << i;
  }
}

TEST(LocalMovement, ARopeIsFollowedByItsIdAndARemovedRopeIsLetGo) {
  Mover t;
  t.ropes = {{7, {5, 6, 5}, 6}, {9, {0, 6, 0}, 6}};
  t.m.place({0, 2, 0.42f});
  // Only the index is set by hand; the step that follows must look up id 9 from it.
  t.m.body.ropeIndex = 1;
  t.step();
  EXPECT_EQ(t.m.ropeId, 9u);
  // Rope 9 moves from index 1 to 0. The old index would now point past the end of the list, which
  // is why the id has to decide.
  t.ropes.erase(t.ropes.begin());  // the list shifts
  t.step();
  EXPECT_EQ(t.m.body.ropeIndex, 0);
  EXPECT_EQ(t.m.ropeId, 9u);
  const float height = t.m.body.position.y;
  t.ropes.clear();
  t.step();
  EXPECT_EQ(t.m.body.ropeIndex, -1);
  EXPECT_EQ(t.m.ropeId, 0u);
  EXPECT_NEAR(t.m.body.fallTop, height, 0.05f) << "it falls from where it hung";
}

TEST(LocalMovement, NearestRopeByHorizontalDistanceWithinItsSpan) {
  // The third rope is the closest at 0.1 m but hangs from y = 20 for only 2 m, far above feet at y
  // = 2. The choice falls on the second, at 0.5 m.
  const std::vector<game::RopeEntry> ropes{{1.0f, 5.0f, 0.0f, 4.0f}, {0.5f, 5.0f, 0.0f, 4.0f}, {0.1f, 20.0f, 0.0f, 2.0f}};
  EXPECT_EQ(game::nearestRope({0, 2, 0}, ropes, 1.1f), 1);
  EXPECT_EQ(game::nearestRope({0, 2, 0}, ropes, 0.4f), -1);
  EXPECT_EQ(game::nearestRope({0, 5.6f, 0}, ropes, 1.1f), -1);  // above the tops
  EXPECT_EQ(game::nearestRope({0, 2, 0}, {}, 1.1f), -1);
}

TEST(LocalMovement, LandingsAfterMoreThanHalfAMetreAreReported) {
  Mover t;
  // Lets the body settle on the floor first, since the jump has to start from the ground.
  t.steps(3);
  t.c.keys.jump = true;
  t.step();
  t.c.keys.jump = false;
  std::optional<float> fall;
  for (int i = 0; i < 120 && !fall; ++i) fall = t.step().fall;
  ASSERT_TRUE(fall.has_value());
  // The fall is measured from the top of the jump, not from where it began; otherwise a jump on
  // flat ground would report about 0.
  EXPECT_NEAR(*fall, 1.1f, 0.06f);
}

TEST(LocalMovement, StepBackLinesArePausedForThreeSecondsAndStuckLinesSaySo) {
  Mover t;
  t.world.hiddenRock.push_back({{0.5f, -1, -5}, {5, 3, 5}});
  t.m.place({0.3f, 0, 0});
  t.c.yaw = -1.5707963f;
  t.c.keys.forward = t.c.keys.run = true;
  int lines = 0;
  std::string first;
  auto runFor = [&](double seconds) {
    // The end is fixed once, and t.step() advances the clock the loop compares with it.
    for (double end = t.clock + seconds; t.clock < end;) {
      for (const std::string& line : t.step().lines) {
        if (first.empty()) first = line;
        // rfind with position 0 matches only at the start of the line, and the comparison adds 1
        // or 0.
        lines += line.rfind("body: a step into the rock taken back at (", 0) == 0;
      }
    }
  };
  runFor(0.2);
  EXPECT_EQ(lines, 1);
  EXPECT_EQ(first.find("body: a step into the rock taken back at (0."), 0u) << first;
  t.c.keys.forward = false;
  runFor(2.0);
  t.c.keys.forward = true;
  runFor(0.2);  // 2 s after the last: no line
  EXPECT_EQ(lines, 1);
  t.c.keys.forward = false;
  // With this wait the last printed line is over 6 s old, well past the pause, so the next step
  // back is reported again.
  runFor(4.0);
  t.c.keys.forward = true;
  runFor(0.2);
  EXPECT_EQ(lines, 2);

  Mover stuck;
  // The body starts in the middle of a 10 m cube, 5 m from its nearest face.
  stuck.world.add({-5, -5, -5}, {5, 5, 5});
  stuck.m.place({0, 0, 0});
  const game::MoveOutcome out = stuck.step();
  ASSERT_EQ(out.lines.size(), 1u);
  EXPECT_EQ(out.lines[0], "body: found in the rock at (0.00, 0.00, 0.00): no room near, left there");
}

TEST(LocalMovement, BeingCarriedFollowsTheShownPosition) {
  Mover t;
  t.me.carriedBy = 2;
  t.me.shownPosition = {3, 1, 4};
  t.m.crouched = true;
  const game::MoveOutcome out = t.step();
  EXPECT_EQ(t.m.body.position, glm::vec3(3, 1, 4));
  EXPECT_FALSE(t.m.crouched);
  EXPECT_FALSE(out.crouchFlag);
  EXPECT_FALSE(out.stepped);
}

TEST(LocalMovement, FallsCostNineAMetreBeyondFourAndAHalf) {
  struct Case {
    float height, cost;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // The cost is (height - 4.5) * 9: 5 m gives 0.5 * 9 = 4.5 and 10 m gives 5.5 * 9 = 49.5. Heights
  // that are negative or not finite cost nothing.
  for (const Case c : {Case{5.0f, 4.5f}, Case{4.5f, 0.0f}, Case{10.0f, 49.5f}, Case{0.0f, 0.0f}, Case{-3.0f, 0.0f},
                       Case{nan, 0.0f}, Case{inf, 0.0f}}) {
    EXPECT_FLOAT_EQ(game::fallDamage(table(), c.height), c.cost) << c.height;
  }
}

TEST(LocalMovement, TheHostAppliesOnlySoundFallHeights) {
  struct Case {
    float height, healthAfter;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  for (const Case c : {Case{5.0f, 95.5f}, Case{4.5f, 100.0f}, Case{nan, 100.0f}, Case{inf, 100.0f}, Case{-20.0f, 100.0f},
                       Case{50.0f, 0.0f}}) {
    // A new host for each case, so damage does not add up from one to the next. The 50 m fall
    // would cost 409.5, yet health stops at 0 and the player goes down.
    game_test::HostGame host({1});
    // What a client's fall report puts on the wire: 3, 6, then the f32.
    net::Writer w;
    w.putU8(3);
    w.putU8(6);
    w.putF32(c.height);
    host.fromSlot(1, w);
    EXPECT_FLOAT_EQ(host.player(1).health, c.healthAfter) << c.height;
    EXPECT_EQ(host.player(1).down != 0, c.healthAfter <= 0.0f) << c.height;
  }
}

TEST(LocalMovement, ABadFallHeightIsNeverSent) {
  game_test::HostGame host;
  int applied = 0;
  for (const float h : {std::numeric_limits<float>::quiet_NaN(), -1.0f, std::numeric_limits<float>::infinity()}) {
    host.game.reportFall(h);
    applied += host.player(0).health != 100.0f;
  }
  EXPECT_EQ(applied, 0);
  // A sound height must still get through, or the zero above would prove nothing: 2 m over the
  // limit costs 18.
  host.game.reportFall(6.5f);
  EXPECT_FLOAT_EQ(host.player(0).health, 82.0f);
}

TEST(LocalMovement, EyeLookAndTheThirdPersonCamera) {
  EXPECT_EQ(game::eyeOf({1, 2, 3}, false, 0.0f), glm::vec3(1, 3.55f, 3));
  EXPECT_NEAR(game::eyeOf({0, 0, 0}, false, 1.0f).y, 0.95f, 1e-6f);
  // Being down sets the eye height by itself; the half crouch passed here does not raise it.
  EXPECT_NEAR(game::eyeOf({0, 0, 0}, true, 0.5f).y, 0.45f, 1e-6f);
  const glm::vec3 look = game::lookOf(0.0f, 0.0f);
  EXPECT_LT(glm::length(look - glm::vec3(0, 0, -1)), 1e-6f);
  EXPECT_GT(game::lookOf(0.0f, 0.5f).y, 0.0f);
  // A negative distance from the ray callback stands for no hit.
  const auto open = [](const glm::vec3&, const glm::vec3&, float) { return -1.0f; };
  const glm::vec3 eye(0, 10, 0);
  const glm::vec3 back = game::cameraOf(eye, look, true, open) - eye;
  EXPECT_NEAR(back.z, 3.10f, 0.01f);
  EXPECT_NEAR(back.y, 0.78f, 0.01f);
  EXPECT_EQ(game::cameraOf(eye, look, false, open), eye);
  // A wall 1 m behind: 0.3 m before it; in rock: 0.3 m from the eye.
  for (const float hit : {1.0f, 0.0f, 3.4f}) {
    const float want = std::max(hit - 0.3f, 0.3f);
    const glm::vec3 cam = game::cameraOf(eye, look, true, [&](const glm::vec3&, const glm::vec3&, float) { return hit; });
    EXPECT_NEAR(glm::length(cam - eye), want, 1e-5f) << hit;
  }
}

// The same walk as `orvane --solo --seed 1 --walk 5`, on the rules alone:
// five seconds forward from a clear start in the lift yard of a generated
// world, with the yard's colliders.
TEST(LocalMovement, FiveSecondsOfWalkingInAGeneratedWorld) {
  auto grid = std::make_unique<game::CellGrid>();
  game::generateCave(*grid, 1);
  const game::GridBodyWorld world(*grid);
  LocalMovement m;
  m.place({6.0f, 0.05f, 7.5f});
  m.walkTimer = 5.0f;
  std::vector<ColliderBox> boxes;
  std::vector<game::ColliderCapsule> capsules;
  game::ColliderScene scene;
  scene.grid = grid.get();
  int lines = 0;
  for (int i = 0; i < 300; ++i) {
    // Must be set before the colliders are built, as they are gathered anew each step for the
    // place the body has reached.
    scene.player = m.body.position;
    game::buildStaticColliders(scene, boxes, capsules);
    // A fresh context with no keys, ropes or player: the walk timer alone moves the body, and 300
    // steps use up its 5 s.
    MoveContext c;
    c.world = &world;
    c.tuning = &table();
    c.boxes = &boxes;
    c.capsules = &capsules;
    c.dt = kDt;
    lines += static_cast<int>(m.step(c).lines.size());
  }
  // A line would mean the body had stepped into rock or been found in it on the way.
  EXPECT_EQ(lines, 0);
  EXPECT_NEAR(7.5f - m.body.position.z, 5.0f * 4.2f - 4.2f / 14.0f, 0.3f);
  EXPECT_NEAR(m.body.position.y, 0.0f, 0.05f);
  EXPECT_TRUE(m.body.grounded);
}

}  // namespace
