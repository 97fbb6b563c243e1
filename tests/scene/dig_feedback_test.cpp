// The dig feedback: what a blow makes by what was struck, the local kick and
// pause, struck ore blocks and their pieces, the lumps blows take, how the
// records move, and what is drawn of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "scene/dig_feedback.h"

namespace {

// The point is the middle of the cell's room-facing side, with cells half a metre wide: x 0 to
// 0.5, y -3.5 to -3.0, and the front at z = 0. Slot 1 goes with moment()'s default of a blow that
// is not local; the kick test passes slot 0.
game::HitMark blowOn(std::uint8_t material, int slot = 1) {
  game::HitMark h;
  h.slot = slot;
  h.cellX = 0;
  h.cellY = -7;
  h.cellZ = -1;
  h.point = {0.25f, -3.25f, 0.0f};
  h.material = material;
  return h;
}

// The eye is 2 m in front of the face and 0.2 m below the struck point. A 0.12 m step along that
// line moves 0.1194 m in z, so the flash check's 0.001 m tolerance holds whether the offset
// follows the line or the face's normal.
render::BlowMoment moment(float time = 10.0f, int frame = 100, bool local = false) {
  render::BlowMoment at;
  at.time = time;
  at.frame = frame;
  at.local = local;
  at.eye = {0.25f, -3.45f, 2.0f};
  return at;
}

// Each row gives a range where the scatter varies and an exact value where it must not. Breaking
// raises the flash from 3.0 to 4.5 and fixes the puffs at five, while the spark range drops from
// 12-20 to 10-14.
TEST(DigFeedback, SparksFlashAndDustByWhatWasStruck) {
  struct Case {
    const char* what;
    std::uint8_t material;
    int tree;
    bool broke;
    int minSparks, maxSparks;
    glm::vec3 flash;
    float strength;
    int puffsMin, puffsMax;
  };
  const Case cases[] = {
      {"rock", 2, -1, false, 12, 20, {1.0f, 0.86f, 0.62f}, 3.0f, 4, 5},
      {"rock breaking", 2, -1, true, 10, 14, {1.0f, 0.86f, 0.62f}, 4.5f, 5, 5},
      {"iron", 5, -1, false, 12, 20, {1.0f, 0.55f, 0.2f}, 3.0f, 4, 5},
      {"ancient glass", 7, -1, true, 10, 14, {0.4f, 1.0f, 1.1f}, 4.5f, 5, 5},
      {"a tree", 0, 3, false, 0, 0, {0.9f, 0.75f, 0.5f}, 3.0f, 4, 5},
  };
  for (const Case& c : cases) {
    render::DigEffects fx;
    game::HitMark hit = blowOn(c.material);
    // The tree row pairs tree 3 with material 0, so its spark-free result and its own flash colour
    // come from the tree index. The other rows keep -1, meaning no tree was hit.
    hit.tree = c.tree;
    float hitStop = 0.0f;
    // hitStop is passed by reference and starts at zero for each row, so any pause written for
    // this blow, which is not local, would show in the last check.
    render::digHitFeedback(fx, hit, moment(), c.broke, hitStop, 0.08f);
    const int sparks = static_cast<int>(fx.sparks.size());
    EXPECT_GE(sparks, c.minSparks) << c.what;
    EXPECT_LE(sparks, c.maxSparks) << c.what;
    // This has to stop the test on failure, because the next lines index the first flash.
    ASSERT_EQ(fx.hitFlashes.size(), 1u) << c.what;
    EXPECT_EQ(fx.hitFlashes[0].color, c.flash) << c.what;
    EXPECT_FLOAT_EQ(fx.hitFlashes[0].strength, c.strength) << c.what;
    // The flash sits 0.12 m out of the wall toward the hitter.
    EXPECT_NEAR(fx.hitFlashes[0].position.z, 0.12f, 1e-3f) << c.what;
    EXPECT_GE(static_cast<int>(fx.dustPuffs.size()), c.puffsMin) << c.what;
    EXPECT_LE(static_cast<int>(fx.dustPuffs.size()), c.puffsMax) << c.what;
    EXPECT_EQ(fx.particles.size(), c.broke ? 6u : 0u) << c.what << ": chips only when it broke";
    EXPECT_EQ(hitStop, 0.0f) << c.what << ": only the local player's swing pauses";
  }
}

// The ember share is random per spark, so it is measured over 200 blows. Coal is material 4 here
// and iron 5; iron goes through the same frames and must give no ember at all.
TEST(DigFeedback, EmbersOnlyOffCoal) {
  int embers = 0, coloured = 0;
  // The frame number feeds the scatter, so changing it gives a new sample each time. With a fixed
  // frame all 200 blows would be identical and the share would rest on a single draw.
  for (int frame = 0; frame < 200; ++frame) {
    render::DigEffects fx;
    float hitStop = 0;
    render::digHitFeedback(fx, blowOn(4), moment(1.0f, frame), true, hitStop, 0.08f);
    for (const render::Spark& s : fx.sparks) {
      embers += s.ember;
      // Sparks with a red of 2.0 or more are left out of the divisor, so the share is taken among
      // the dimmer ones and not among all sparks.
      coloured += s.color.x < 2.0f ? 1 : 0;
    }
    render::DigEffects iron;
    render::digHitFeedback(iron, blowOn(5), moment(1.0f, frame), true, hitStop, 0.08f);
    for (const render::Spark& s : iron.sparks) EXPECT_EQ(s.ember, 0);
  }
  // The bounds below allow 0.07 either side of 0.40. If no spark were counted as coloured, the
  // division would give NaN or infinity and at least one bound would fail.
  const float share = static_cast<float>(embers) / static_cast<float>(coloured);
  EXPECT_GT(share, 0.33f);
  EXPECT_LT(share, 0.47f);
}

// Blows a and b agree in slot, cell, frame and time, and c differs in slot alone. This pins the
// scatter to its inputs: a hidden random state carried between calls would make a and b differ.
TEST(DigFeedback, TheSameBlowScattersTheSameWayAndAnotherPlayersDoesNot) {
  render::DigEffects a, b, c;
  float hitStop = 0;
  render::digHitFeedback(a, blowOn(2, 1), moment(), false, hitStop, 0.08f);
  render::digHitFeedback(b, blowOn(2, 1), moment(), false, hitStop, 0.08f);
  render::digHitFeedback(c, blowOn(2, 2), moment(), false, hitStop, 0.08f);
  ASSERT_EQ(a.sparks.size(), b.sparks.size());
  for (std::size_t i = 0; i < a.sparks.size(); ++i) EXPECT_EQ(a.sparks[i].velocity, b.sparks[i].velocity);
  // The number of sparks varies too, so a different count is enough to pass. Reading element 0 is
  // valid because an unbroken rock blow makes at least 12 sparks.
  EXPECT_FALSE(a.sparks.size() == c.sparks.size() && a.sparks[0].velocity == c.sparks[0].velocity);
}

TEST(DigFeedback, SwitchesAndLimits) {
  render::DigEffects fx;
  // Fifteen is over the limit of 12, so the cut must happen even on a call that adds no flash of
  // its own.
  fx.hitFlashes.resize(15);
  fx.flashOn = false;
  fx.sparksOn = false;
  float hitStop = 0;
  render::digHitFeedback(fx, blowOn(2), moment(), false, hitStop, 0.08f);
  EXPECT_EQ(fx.hitFlashes.size(), 12u) << "no flash added, but the list is cut back";
  EXPECT_TRUE(fx.sparks.empty());
  fx.sparksOn = true;
  // Sixty blows make at least 60 x 12 = 720 sparks and 60 x 4 = 240 puffs, enough to pass both
  // limits of 600 and 160. Nothing steps the lists in between, so none leave by age.
  for (int i = 0; i < 60; ++i) render::digHitFeedback(fx, blowOn(2), moment(1.0f, i), false, hitStop, 0.08f);
  EXPECT_EQ(fx.sparks.size(), 600u);
  EXPECT_LE(fx.dustPuffs.size(), 160u);
}

// Each case sends the same local swing twice: first as a plain hit, then as a break confirmed a
// little later. The second call must strengthen the kick already running, and restart it when the
// confirmation comes late.
TEST(DigFeedback, TheLocalPlayersKickAndPause) {
  struct Case {
    float confirmedAfter;
    bool kickRestarts;
    float pause;
  };
  // With the last argument at 0.08 s, a confirmation after 0.05 s leaves 0.03 s of pause. After
  // 0.2 s that time has run out, so the pause is zero and not negative.
  for (const Case c : {Case{0.05f, false, 0.03f}, Case{0.2f, true, 0.0f}}) {
    render::DigEffects fx;
    float hitStop = 0.0f;
    render::digHitFeedback(fx, blowOn(2, 0), moment(10.0f, 1, true), false, hitStop, 0.08f);
    EXPECT_FLOAT_EQ(fx.kickStart, 10.0f);
    EXPECT_FLOAT_EQ(fx.kickAngle, 0.5f);
    render::digHitFeedback(fx, blowOn(2, 0), moment(10.0f + c.confirmedAfter, 2, true), true, hitStop, 0.08f);
    // The late case expects the confirming blow's time as the new start. The early one keeps 10.0,
    // so a kick in progress does not jump back to its beginning.
    EXPECT_FLOAT_EQ(fx.kickStart, c.kickRestarts ? 10.0f + c.confirmedAfter : 10.0f) << c.confirmedAfter;
    // The angle grows from 0.5 to 0.9 in both cases, whether or not the kick restarts.
    EXPECT_FLOAT_EQ(fx.kickAngle, 0.9f);
    EXPECT_FLOAT_EQ(fx.kickPush, 0.025f);
    // Near 10 a float steps by about 1e-6, so subtracting the two times is slightly inexact and
    // needs this tolerance.
    EXPECT_NEAR(hitStop, c.pause, 1e-5f) << c.confirmedAfter;
  }
}

// A cave for the struck blocks: a coal wall facing a room.
struct OreWall {
  game::CellGrid grid;
  const glm::ivec3 cell{0, -7, -1};
  // The rock fills z -6 to -1 and leaves z 0 and up as the room. The ore cell must be written
  // after the loops, which cover its place too and would turn it back into rock.
  OreWall(game::Material m = game::Material::Coal) {
    for (int y = -12; y <= -2; ++y)
      for (int z = -6; z <= -1; ++z)
        for (int x = -4; x <= 4; ++x) set({x, y, z}, game::makeCell(game::Material::Rock, 255));
    set(cell, game::makeCell(m, 255));
  }
  // Writes straight to the cell array with no range test, so callers must pass coordinates inside
  // the grid. A value of 0 makes the cell air.
  void set(const glm::ivec3& c, std::uint16_t v) { grid.cells[game::CellGrid::cellIndex(c)] = v; }
};

// One block's life in order: blows add up, a break turns them into a piece, pieces reach their
// limit, and the finished cell clears everything. The steps share fx and taken, so their order
// matters.
TEST(DigFeedback, StruckBlocksCountBlowsAndKeepTheirPieces) {
  OreWall wall(game::Material::Iron);
  render::DigEffects fx;
  render::TakenLumps taken;
  std::vector<glm::ivec3> pending;
  // Plain rock makes no block and takes no lump.
  render::digEventVisuals(fx, wall.grid, 7, blowOn(2), moment(), taken, pending);
  EXPECT_TRUE(fx.struckBlocks.empty());
  EXPECT_TRUE(taken.empty());

  game::HitMark blow = blowOn(5);
  render::digEventVisuals(fx, wall.grid, 7, blow, moment(1.0f), taken, pending);
  // The second blow on the same cell must find the existing record and not add another; its time
  // goes in after the first one's.
  render::digEventVisuals(fx, wall.grid, 7, blow, moment(1.5f), taken, pending);
  ASSERT_EQ(fx.struckBlocks.size(), 1u);
  EXPECT_EQ(fx.struckBlocks[0].hits, 2);
  EXPECT_FLOAT_EQ(fx.struckBlocks[0].hitTimes[1], 1.5f);

  // Two chunks broke off: one piece, eight glowing fragments from it.
  blow.pieces = 2;
  // Fragments from earlier calls would otherwise be counted with this blow's eight.
  fx.particles.clear();
  render::digEventVisuals(fx, wall.grid, 7, blow, moment(2.0f), taken, pending);
  EXPECT_EQ(fx.struckBlocks[0].pieces.size(), 1u);
  // Breaking off a piece starts the blow count again from zero, while the block's record stays.
  EXPECT_EQ(fx.struckBlocks[0].hits, 0);
  ASSERT_EQ(fx.particles.size(), 8u);
  for (const render::Particle& p : fx.particles) EXPECT_EQ(p.glow, 1);
  // Nine more pieces at 3.0 to 11.0 s join the one from 2.0 s, ten in all. Keeping eight drops
  // those of 2.0 and 3.0, so the oldest left is from 4.0 s.
  for (int i = 0; i < 9; ++i) render::digEventVisuals(fx, wall.grid, 7, blow, moment(3.0f + i), taken, pending);
  ASSERT_EQ(fx.struckBlocks[0].pieces.size(), 8u);
  EXPECT_FLOAT_EQ(fx.struckBlocks[0].pieces[0].time, 4.0f) << "the ninth piece dropped the first";

  // The cell gave way: its block and its taken lumps are gone.
  blow.finished = true;
  // The grid still holds the iron cell here, so the clearing follows the blow's finished flag and
  // not a look at the grid.
  render::digEventVisuals(fx, wall.grid, 7, blow, moment(20.0f), taken, pending);
  EXPECT_TRUE(fx.struckBlocks.empty());
  EXPECT_TRUE(taken.empty());
}

TEST(DigFeedback, EachBlowTakesTheLumpInLineWithIt) {
  OreWall wall;
  std::vector<render::LumpAnchor> anchors;
  // Lists the cell's lumps while none are taken, to know how many blows should succeed. The seed
  // must be the 7 used below, so that both calls speak of the same lumps.
  render::oreLumpAnchors(wall.grid, wall.cell, 7, anchors);
  render::TakenLumps taken;
  std::vector<glm::ivec3> pending;
  const glm::vec3 eye(0.25f, -3.45f, 2.0f);
  for (std::size_t i = 0; i < anchors.size(); ++i) {
    // Eye and point stay the same each time, so success depends on skipping lumps already in taken
    // and moving on to the next nearest.
    EXPECT_TRUE(render::takeNearestLump(wall.grid, 7, wall.cell, eye, {0.25f, -3.25f, 0.0f}, taken, pending));
  }
  EXPECT_EQ(taken.size(), anchors.size());
  EXPECT_FALSE(render::takeNearestLump(wall.grid, 7, wall.cell, eye, {0.25f, -3.25f, 0.0f}, taken, pending))
      << "no lump left: nothing taken, no chunk queued";
  ASSERT_EQ(pending.size(), anchors.empty() ? 0u : 1u) << "the chunk is queued once";
  // A cell outside the grid is never turned into an index.
  EXPECT_FALSE(render::takeNearestLump(wall.grid, 7, {1 << 30, -7, 0}, eye, eye, taken, pending));
}

TEST(DigFeedback, MotionOfParticlesSparksAndDust) {
  OreWall wall;
  // A spark inside rock sticks; one in the air falls and slows.
  std::vector<render::Spark> sparks(2);
  // A quarter of a metre behind the face, inside the ore cell; the other spark starts a metre out
  // in the room.
  sparks[0].position = {0.25f, -3.25f, -0.25f};
  sparks[0].velocity = {1, 1, 1};
  sparks[0].life = 0.5f;
  sparks[1].position = {0.25f, -3.25f, 1.0f};
  sparks[1].velocity = {0, 0, 1};
  sparks[1].life = 0.05f;
  render::stepSparks(sparks, wall.grid, 0.02f);
  EXPECT_EQ(sparks[0].velocity, glm::vec3(0.0f));
  EXPECT_LT(sparks[1].velocity.y, 0.0f);
  // The steps add up to 0.06 s, past the second spark's 0.05 s of life, while the stuck one still
  // has 0.44 s left.
  render::stepSparks(sparks, wall.grid, 0.04f);
  EXPECT_EQ(sparks.size(), 1u) << "a spent spark goes";

  // A particle dropping onto the ground plane near the surface comes to rest.
  std::vector<render::Particle> particles(1);
  particles[0].position = {20.0f, 0.05f, 20.0f};
  particles[0].velocity = {0.1f, -0.5f, 0.0f};
  particles[0].life = 5.0f;
  // The fall of 0.05 m at 0.5 m/s takes at most about a tenth of a second, so 0.4 s leaves time to
  // settle. Resting means exactly zero speed, sideways drift included.
  for (int i = 0; i < 20; ++i) render::stepParticles(particles, wall.grid, 0.02f);
  ASSERT_EQ(particles.size(), 1u);
  EXPECT_EQ(particles[0].velocity, glm::vec3(0.0f));
  EXPECT_NEAR(particles[0].position.y, 0.032f, 1e-4f);

  std::vector<render::DustPuff> puffs(1);
  puffs[0].velocity = {1, 0, 0};
  puffs[0].lifetime = 0.1f;
  render::stepDustPuffs(puffs, 0.05f);
  EXPECT_NEAR(puffs[0].velocity.x, 0.92f, 1e-5f);
  // This brings the age to exactly the 0.1 s lifetime, so a puff goes on reaching it and not just
  // past it.
  render::stepDustPuffs(puffs, 0.05f);
  EXPECT_TRUE(puffs.empty());
}

TEST(DigFeedback, FlashesAndSparksAsDrawn) {
  render::DigEffects fx;
  fx.hitFlashes.push_back({{0, 0, 0}, {1, 1, 1}, 10.0f, 4.0f});
  render::Spark s;
  s.velocity = {1, 0, 0};
  s.life = 0.0f;
  s.maxLife = 0.5f;
  s.size = 0.01f;
  s.color = {1, 1, 1};
  fx.sparks.push_back(s);
  std::vector<render::StaticVertex> glow, lit;
  std::vector<render::Light> lights;
  render::drawSparksAndFlashes(fx, 10.1f, glow, lit, lights);
  ASSERT_EQ(lights.size(), 1u);
  EXPECT_NEAR(lights[0].intensity, 1.0f, 1e-4f) << "a quarter of its strength at 0.1 s";
  ASSERT_FALSE(glow.empty());
  EXPECT_TRUE(lit.empty()) << "a streak is never lit";
  EXPECT_NEAR(glow[0].color.x, 0.4f, 1e-5f) << "0.4 as bright at the end of its life";
  // Drawing appends to its lists, so the light from the call before must be cleared for the next
  // check to mean anything.
  lights.clear();
  render::drawSparksAndFlashes(fx, 10.21f, glow, lit, lights);
  EXPECT_TRUE(lights.empty());
  render::pruneHitFlashes(fx.hitFlashes, 10.26f);
  EXPECT_TRUE(fx.hitFlashes.empty());

  // Debris: a box never under 0.3 of its full size, full size from 0.4 s of
  // life left; a glowing piece into the glow list at 1.6 times its colour.
  const struct {
    float life;
    std::uint8_t glows;
    // Full half-width is 0.022. No life left gives 0.3 x 0.022 = 0.0066, 0.2 s gives 0.2 / 0.4 =
    // half of it, 0.011, and 3 s is held at full size.
    float half;
  } debris[] = {{0.0f, 0, 0.0066f}, {0.2f, 0, 0.011f}, {0.4f, 1, 0.022f}, {3.0f, 0, 0.022f}};
  for (const auto& row : debris) {
    std::vector<render::Particle> one(1);
    one[0].position = {1, 2, 3};
    one[0].color = {0.5f, 0.25f, 0.125f};
    one[0].life = row.life;
    one[0].glow = row.glows;
    std::vector<render::StaticVertex> shaded, glowing;
    render::drawDebrisParticles(one, shaded, glowing);
    const auto& drawn = row.glows ? glowing : shaded;
    ASSERT_EQ(drawn.size(), 36u) << row.life;
    EXPECT_TRUE((row.glows ? shaded : glowing).empty()) << row.life;
    float half = 0.0f;
    // The box is centred on x = 1, so the farthest vertex from there gives its half-width.
    for (const auto& v : drawn) half = std::max(half, std::fabs(v.position.x - 1.0f));
    EXPECT_NEAR(half, row.half, 1e-5f) << row.life;
    EXPECT_EQ(drawn[0].color, row.glows ? 1.6f * one[0].color : one[0].color) << row.life;
  }
}

TEST(DigFeedback, StruckBlocksDrawTheirCracksOnTheSurfaceAndGoWhenDug) {
  OreWall wall;
  render::DigEffects fx;
  render::TakenLumps taken;
  std::vector<glm::ivec3> pending;
  game::HitMark blow = blowOn(4);
  render::digEventVisuals(fx, wall.grid, 7, blow, moment(1.0f), taken, pending);
  render::digEventVisuals(fx, wall.grid, 7, blow, moment(1.2f), taken, pending);
  std::vector<render::StaticVertex> lit, glow;
  std::vector<render::Light> lights;
  render::drawStruckBlocks(fx, wall.grid, {0.25f, -3.45f, 2.0f}, 1.5f, lit, glow, lights);
  ASSERT_EQ(fx.struckBlocks.size(), 1u);
  EXPECT_TRUE(fx.struckBlocks[0].crack.valid);
  EXPECT_EQ(fx.struckBlocks[0].crack.points.size(), 9u);
  EXPECT_FALSE(lit.empty());
  EXPECT_FALSE(glow.empty());
  EXPECT_EQ(lights.size(), 1u);
  // The same frame draws the same cracks.
  std::vector<render::StaticVertex> again, glowAgain;
  lights.clear();
  // Fresh lists let the two draws be compared vertex by vertex; any randomness drawn anew per call
  // would make the cracks shimmer.
  render::drawStruckBlocks(fx, wall.grid, {0.25f, -3.45f, 2.0f}, 1.5f, again, glowAgain, lights);
  ASSERT_EQ(again.size(), lit.size());
  for (std::size_t i = 0; i < lit.size(); ++i) EXPECT_EQ(again[i].position, lit[i].position);
  // Beyond 30 m nothing is drawn; a dug cell's block is dropped.
  lit.clear();
  render::drawStruckBlocks(fx, wall.grid, {0.25f, -3.45f, 40.0f}, 1.5f, lit, glow, lights);
  EXPECT_TRUE(lit.empty());
  wall.set(wall.cell, 0);
  // The eye is back within range and no finished blow was sent, so here the block goes because the
  // grid shows its cell as air.
  render::drawStruckBlocks(fx, wall.grid, {0.25f, -3.45f, 2.0f}, 1.5f, lit, glow, lights);
  EXPECT_TRUE(fx.struckBlocks.empty());
}

}  // namespace
