// The cave's effects: what a tremor, a collapse and a landed slab scatter,
// how the shake adds up and fades, the kick of a blow, rocks that bounce and
// rest, dust that fades in, and the rocks of a cave-in as they are drawn.
#include <gtest/gtest.h>

#include <cmath>

#include "core/random.h"
#include "scene/cave_effects.h"

namespace {

using render::CaveEffects;
using render::EffectFrame;

// Feeds impacts and time steps to the cave's effects and inspects the lists they fill. An impact
// goes through eventEffects, which appends particles, puffs, falling rocks and shake impulses;
// updateEffects then moves, ages and trims them. The effects hold pointers to the two lists kept
// here, and sounds are only counted through a callback. Later tests call the shake, kick and
// drawing functions directly, with no such state.
struct Effects {
  game::CellGrid grid;  // all air
  std::vector<render::Particle> particles;
  std::vector<render::DustPuff> dustPuffs;
  CaveEffects fx;
  EffectFrame at;
  int sounds = 0;
  Effects() {
    fx.particles = &particles;
    fx.dustPuffs = &dustPuffs;
    at.grid = &grid;
    at.eye = {100.0f, 0.0f, 100.0f};  // far from everything: nothing is skipped
    at.feet = at.eye;
    // The callback captures this object's address, and fx points at its lists, so an Effects must
    // stay where it was built and not be copied.
    at.play = [this](render::EffectSound, const glm::vec3&, float, float) { ++sounds; };
  }
  void event(int type, float level, float seconds, glm::vec3 extent = glm::vec3(0.0f)) {
    game::Impact e;
    e.position = {10.0f, -30.0f, 10.0f};
    e.type = type;
    e.level = level;
    e.seconds = seconds;
    e.extent = extent;
    e.material = 2;
    render::eventEffects(fx, e, at);
  }
};

TEST(CaveEffects, ATremorScattersMoreTheStrongerItIs) {
  struct Case {
    float level;
    std::size_t chips, puffs, pebbles;
    float amplitude, duration;
  };
  // Level 2 scatters no more than level 1: the strength stops counting at 1, and only the duration
  // goes on growing.
  for (const Case& c : {Case{1.0f, 34, 8, 6, 1.2f, 1.6f}, Case{0.0f, 8, 2, 1, 0.3f, 0.5f}, Case{2.0f, 34, 8, 6, 1.2f, 4.2f}}) {
    SCOPED_TRACE(c.level);
    Effects e;
    // Gives 0.2, 1.6 and 4.2 seconds for levels 0, 1 and 2. The shake lasts just as long, except
    // that 0.2 is raised to the shortest duration of 0.5.
    e.event(0, c.level, c.level == 0.0f ? 0.2f : 1.6f * c.level + (c.level > 1.0f ? 1.0f : 0.0f));
    EXPECT_EQ(e.particles.size(), c.chips);
    EXPECT_EQ(e.dustPuffs.size(), c.puffs);
    EXPECT_EQ(e.fx.fallingRocks.size(), c.pebbles);
    ASSERT_EQ(e.fx.shakeImpulses.size(), 1u);
    EXPECT_FLOAT_EQ(e.fx.shakeImpulses[0].amplitude, c.amplitude);
    EXPECT_FLOAT_EQ(e.fx.shakeImpulses[0].duration, c.duration);
    EXPECT_FLOAT_EQ(e.fx.shakeImpulses[0].radius, 14.0f);
    EXPECT_EQ(e.sounds, 2) << "a creak and grit";
  }
}

TEST(CaveEffects, ACollapseAndALandedSlabShakeAndScatter) {
  Effects collapse;
  collapse.event(1, 1.0f, 3.0f);
  EXPECT_EQ(collapse.particles.size(), 50u);
  EXPECT_EQ(collapse.dustPuffs.size(), 10u);
  EXPECT_EQ(collapse.fx.fallingRocks.size(), 8u);
  // The shake outlasts the 3 second collapse by 0.8 seconds.
  EXPECT_FLOAT_EQ(collapse.fx.shakeImpulses[0].duration, 3.8f);
  EXPECT_EQ(collapse.sounds, 4);

  // A slab of 1 m on a side shakes at 2.6; a tiny one at 2.18, a huge one 2.9.
  for (const auto& [extent, amplitude] : {std::pair{glm::vec3(1.0f), 2.6f}, std::pair{glm::vec3(0.1f), 2.18f},
                                          std::pair{glm::vec3(3.0f), 2.9f}}) {
    Effects e;
    e.event(2, 0.0f, 0.0f, extent);
    EXPECT_FLOAT_EQ(e.fx.shakeImpulses[0].amplitude, amplitude);
    EXPECT_EQ(e.fx.shakeImpulses[0].impact, 1);
    // The number of rocks varies from 12 to 16, so only its bounds are checked; particles and
    // puffs come in fixed numbers.
    EXPECT_GE(e.fx.fallingRocks.size(), 9u + 3u);
    EXPECT_LE(e.fx.fallingRocks.size(), 13u + 3u);
    EXPECT_EQ(e.particles.size(), 36u + 20u);
    EXPECT_EQ(e.dustPuffs.size(), 16u + 4u);
  }
}

TEST(CaveEffects, DebrisNeverFallsIntoTheEyeAndTheListsStayBounded) {
  Effects e;
  e.at.eye = {10.0f, -28.0f, 10.0f};  // right under the event's roof
  e.event(0, 1.0f, 1.6f);
  // Only the horizontal distance counts, so debris above or below the eye must also keep 0.8 m to
  // the side.
  for (const auto& p : e.particles) EXPECT_GE(game::distanceXZ(p.position, e.at.eye), 0.8f);
  // Forty slabs ask for 800 puffs and at least 480 rocks. Those two lists must be within their
  // limits straight after the events, while particles are measured only after an update.
  for (int i = 0; i < 40; ++i) e.event(2, 0.0f, 0.0f, glm::vec3(1.0f));
  EXPECT_LE(e.dustPuffs.size(), render::kMaxEffectDustPuffs);
  EXPECT_LE(e.fx.fallingRocks.size(), render::kMaxEffectRocks);
  render::updateEffects(e.fx, {}, 0.0, 0.016f, e.at);
  EXPECT_LE(e.particles.size(), render::kMaxEffectParticles);
}

TEST(CameraShake, ImpulsesAddUpToThreeAndFadeWithDistance) {
  using render::ShakeImpulse;
  const ShakeImpulse ramp{{0.0f, 0.0f, 0.0f}, 1.5f, 0.0f, 4.0f, 0.25f, 22.0f, 0};
  // Fully risen at 1 s, nothing past its radius.
  EXPECT_FLOAT_EQ(render::shakeLevel({ramp}, 1.0f, glm::vec3(0.0f)), 1.5f);
  EXPECT_FLOAT_EQ(render::shakeLevel({ramp}, 1.0f, glm::vec3(22.0f, 0.0f, 0.0f)), 0.0f);
  EXPECT_FLOAT_EQ(render::shakeLevel({ramp}, 4.1f, glm::vec3(0.0f)), 0.0f) << "over";
  // Three times 1.5 would be 4.5.
  EXPECT_FLOAT_EQ(render::shakeLevel({ramp, ramp, ramp}, 1.0f, glm::vec3(0.0f)), 3.0f) << "capped";
  // An impact hits at once and dies away.
  const ShakeImpulse hit{{0.0f, 0.0f, 0.0f}, 2.6f, 0.0f, 1.4f, 0.0f, 22.0f, 1};
  EXPECT_GT(render::shakeLevel({hit}, 0.03f, glm::vec3(0.0f)), render::shakeLevel({hit}, 1.0f, glm::vec3(0.0f)));

  // Neither vector is given a value here, so cameraShake has to write both even when there is
  // nothing to shake.
  glm::vec3 angles, offset;
  render::cameraShake(1.0f, 0.0f, 3.0f, angles, offset);
  EXPECT_EQ(angles, glm::vec3(0.0f)) << "feel.quake 0";
  // The threshold itself still counts as still; the shake starts only above it.
  render::cameraShake(0.002f, 1.0f, 3.0f, angles, offset);
  EXPECT_EQ(offset, glm::vec3(0.0f)) << "at 0.002 exactly";
  render::cameraShake(2.0f, 1.0f, 3.3f, angles, offset);
  EXPECT_NE(offset, glm::vec3(0.0f));
  EXPECT_LT(std::fabs(offset.y), 0.017f * 2.0f);
  // The limit is 0.42 degrees per unit of level, turned into radians: 0.84 degrees at level 2,
  // about 0.0147.
  EXPECT_LT(std::fabs(angles.x), 0.42f * 2.0f * 0.0175f);
}

TEST(CameraShake, AKickPeaksAtFortyMillisecondsAndEndsAtSixTenths) {
  glm::vec3 angles;
  float push = 0.0f;
  render::cameraKick(10.04f, 10.0f, 0.9f, 0.025f, 1.0f, angles, push);
  // The kick is given in degrees and comes back in radians. The tolerance absorbs the rounding of
  // 10.04 - 10 in floats.
  EXPECT_NEAR(angles.x, 0.9f * 0.01745329f, 1e-4f);
  EXPECT_NEAR(push, 0.025f, 1e-4f);
  render::cameraKick(10.6f, 10.0f, 0.9f, 0.025f, 1.0f, angles, push);
  // push still held 0.025 from the call before, so this also shows that a finished kick writes its
  // zero.
  EXPECT_EQ(push, 0.0f);
  render::cameraKick(10.04f, 10.0f, 0.9f, 0.025f, 0.0f, angles, push);
  EXPECT_EQ(angles.x, 0.0f) << "feel.kick 0";
}

TEST(CaveEffects, RocksBounceWithALittleOfTheirSpeedThenRest) {
  Effects e;
  // Cells are half a metre wide, so layer -61 fills -30.5 to -30 and the floor reaches 2 m each
  // way, with the rock dropped at its middle.
  for (int x = 0; x < 4; ++x)
    for (int z = 0; z < 4; ++z) e.grid.setCell({x, -61, z}, game::makeCell(game::Material::Rock, 255));
  render::FallingRock r;
  r.position = {1.0f, -30.0f + 0.05f, 1.0f};  // just over the floor's top at -30
  r.velocity = {0.0f, -5.0f, 0.0f};
  r.size = 0.1f;
  r.life = 10.0f;
  e.fx.fallingRocks.push_back(r);
  render::updateEffects(e.fx, {}, 0.0, 0.01f, e.at);
  const render::FallingRock& b = e.fx.fallingRocks[0];
  // Gravity is added before the bounce: 5.0981 m/s arrives and 28 percent of it, about 1.43, goes
  // back up.
  EXPECT_NEAR(b.velocity.y, 0.28f * (5.0f + 9.81f * 0.01f), 1e-4f);
  // The step that would enter the floor is not taken, so the rock keeps its height and only its
  // velocity changes.
  EXPECT_FLOAT_EQ(b.position.y, r.position.y);
  EXPECT_EQ(b.resting, 0);
  // This leaves 0.28 * 1.0981 = 0.31 m/s after the bounce, below the limit for coming to rest.
  e.fx.fallingRocks[0].velocity = {0.0f, -1.0f, 0.0f};
  render::updateEffects(e.fx, {}, 0.0, 0.01f, e.at);
  EXPECT_EQ(e.fx.fallingRocks[0].resting, 1) << "slower than 0.35 m/s after the bounce";
  const glm::vec3 rest = e.fx.fallingRocks[0].position;
  render::updateEffects(e.fx, {}, 0.0, 5.0f, e.at);
  EXPECT_EQ(e.fx.fallingRocks[0].position, rest) << "a resting rock only ages";
  // Of the 10 seconds of life, two short steps and one of 5 seconds left 4.98, so this step uses
  // up the rest and the rock is removed.
  render::updateEffects(e.fx, {}, 0.0, 5.0f, e.at);
  EXPECT_TRUE(e.fx.fallingRocks.empty());
}

TEST(CaveEffects, TheRumbleKeepsToPlayersBelowTheSurface) {
  // One depth on each side of the limit at -2 m. The camera shakes at both; only the grit and the
  // creak depend on the depth.
  for (const float y : {-1.9f, -30.0f}) {
    Effects e;
    e.at.feet = {0.0f, y, 0.0f};
    e.at.eye = e.at.feet + glm::vec3(0.0f, 1.55f, 0.0f);
    // Placed at the eye itself, so distance takes nothing off the shake.
    e.fx.shakeImpulses.push_back({e.at.eye, 2.0f, 0.0f, 10.0f, 0.01f, 22.0f, 0});
    e.at.time = 1.0f;
    render::updateEffects(e.fx, {}, 0.0, 0.1f, e.at);
    EXPECT_GT(e.fx.currentShake, 0.5f);
    if (y > -2.0f) {
      EXPECT_TRUE(e.particles.empty());
      EXPECT_EQ(e.sounds, 0);
    } else {
      EXPECT_FALSE(e.particles.empty());
      EXPECT_EQ(e.sounds, 1) << "a creak";
    }
  }
}

TEST(CaveEffects, HangingSlabsCrumbleUntilTheyFall) {
  Effects e;
  // This is the game's own slab with a scheduled fall, a different type from render::FallingRock,
  // the small loose rock of the effects.
  game::FallingRock slab;
  slab.centre = {10.0f, -26.0f, 10.0f};
  slab.halfExtent = {0.5f, 0.5f, 0.5f};
  slab.groundHeight = -30.0f;
  slab.startTime = 3.0;
  // Half a second at 40 a second gives 20 particles, one second before the fall. They start at the
  // slab's centre less its half height, -26 - 0.5.
  render::updateEffects(e.fx, {slab}, 2.0, 0.5f, e.at);
  EXPECT_GE(e.particles.size(), 20u) << "40 a second";
  for (const auto& p : e.particles) EXPECT_FLOAT_EQ(p.position.y, -26.5f) << "from its underside";
  Effects later;
  // The clock equals the start time here, and that already counts as falling.
  render::updateEffects(later.fx, {slab}, 3.0, 0.5f, later.at);
  EXPECT_TRUE(later.particles.empty());
}

// Vertical extent of drawn vertices.
float height(const std::vector<render::StaticVertex>& v) {
  // An empty list would give a height of -2e9, so lists that may be empty are checked with empty()
  // instead.
  float lo = 1e9f, hi = -1e9f;
  for (const auto& x : v) {
    lo = std::min(lo, x.position.y);
    hi = std::max(hi, x.position.y);
  }
  return hi - lo;
}

TEST(CaveInRocks, FallingRocksShrinkAwayInTheirLastSecond) {
  render::FallingRock r;
  r.position = {0.0f, -20.0f, 0.0f};
  r.size = 0.1f;
  r.life = 3.0f;
  std::vector<render::StaticVertex> whole, half, none;
  render::drawCaveInRocks({}, 0.0, 0.0f, 3.0f, {r}, whole);
  r.life = 0.5f;
  render::drawCaveInRocks({}, 0.0, 0.0f, 3.0f, {r}, half);
  // With half a second left the rock is drawn at half its size; above one second of life it keeps
  // its full size.
  EXPECT_NEAR(height(half), 0.5f * height(whole), 1e-4f);
  r.life = 0.05f;
  r.size = 0.02f;
  // A size of 0.02 scaled by 0.05 is a millimetre, too small to be drawn at all.
  render::drawCaveInRocks({}, 0.0, 0.0f, 3.0f, {r}, none);
  EXPECT_TRUE(none.empty());
}

TEST(CaveInRocks, ASlabHangsSaggingThenDropsToItsFloor) {
  game::FallingRock slab;
  slab.centre = {0.0f, -20.0f, 0.0f};
  slab.halfExtent = {0.5f, 0.25f, 0.5f};
  slab.groundHeight = -24.0f;
  slab.startTime = 10.0;
  slab.effectSeed = 1234;
  auto lowest = [&](double clock) {
    std::vector<render::StaticVertex> v;
    render::drawCaveInRocks({slab}, clock, 5.0f, 3.0f, {}, v);
    // Three bodies of 20 triangles with three vertices each: 180.
    EXPECT_EQ(v.size(), 3u * 3u * 20u) << "the slab and its two bits";
    float lo = 1e9f;
    for (const auto& x : v) lo = std::min(lo, x.position.y);
    return lo;
  };
  const float hanging = lowest(5.0);
  // The sag grows with the square of the time gone in the 3 seconds before the fall. At 9.0 two of
  // them have passed, so 0.09 * 4 / 9 = 0.04 m.
  EXPECT_NEAR(lowest(9.0), hanging - 0.09f * (2.0f / 3.0f) * (2.0f / 3.0f), 0.05f) << "sagged 4 cm, trembling";
  EXPECT_LT(lowest(10.3), hanging - 0.3f) << "dropped about half a metre";
  // One second of free fall is 4.9 m, but the floor is only 4 m below the centre. Without a stop
  // the underside would be near -25.15, under this bound.
  EXPECT_GT(lowest(11.0), -24.0f - 0.5f) << "comes to rest on its floor";
}

TEST(CaveEffects, CeilingPointIsJustUnderTheRock) {
  game::CellGrid grid;
  grid.setCell({0, -58, 0}, game::makeCell(game::Material::Rock, 255));
  const glm::vec3 c = game::ceilingPoint(grid, {0.25f, -30.0f, 0.25f});
  // Cell -58 begins at -29 m, and the point is kept 0.3 m below that underside.
  EXPECT_FLOAT_EQ(c.y, -29.0f - 0.3f);
  // The column at x = 5.25 holds no rock, so the answer falls back to 3 m above the starting
  // point.
  EXPECT_FLOAT_EQ(game::ceilingPoint(grid, {5.25f, -30.0f, 0.25f}).y, -27.0f) << "none within 6 m";
  EXPECT_EQ(render::rockColor(0), render::rockColor(2));
  EXPECT_EQ(render::rockColor(11), glm::vec3(1.0f, 0.0f, 1.0f));
}

}  // namespace
