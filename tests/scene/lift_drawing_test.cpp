// What the lift, the crate and the Storehouse put into the frame's lists.
#include "scene/lift_drawing.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "core/tuning.h"
#include "game/game.h"
#include "player/items.h"
#include "scene/mesh_primitives.h"

namespace {

bool hasColour(const render::VertexList& list, const glm::vec3& colour) {
  for (const render::StaticVertex& v : list) {
    if (glm::distance(v.color, colour) < 1e-4f) return true;
  }
  return false;
}

TEST(LiftDrawing, TheSheaveAndTheCrankTurnWithTheCage) {
  // Spoke 0 is the red one: from the hub (0, 8.15, -0.9) to the rim 0.9 m
  // out. The crank handle runs out along x from the arm's end at x 0.75.
  struct Case {
    float cageY;
    glm::vec3 spokeMiddle, handleMiddle;
  };
  const Case cases[] = {
      {0.0f, {0.0f, 8.6f, -0.9f}, {0.86f, 0.92f, -3.5f}},                // spoke and arm straight up
      {-1.4137167f, {0.0f, 8.15f, -0.45f}, {0.86f, 0.70569f, -3.80204f}},  // the sheave a quarter turn on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cageY);
    render::VertexList lit;
    render::drawShaftHead(lit, c.cageY);
    glm::vec3 spokeLo(1e9f), spokeHi(-1e9f), handleLo(1e9f), handleHi(-1e9f);
    for (std::size_t at = 0; at + 36 <= lit.size(); at += 36) {
      glm::vec3 lo(1e9f), hi(-1e9f);
      for (std::size_t i = at; i < at + 36; ++i) {
        lo = glm::min(lo, lit[i].position);
        hi = glm::max(hi, lit[i].position);
      }
      if (glm::distance(lit[at].color, glm::vec3(0.55f, 0.12f, 0.08f)) < 1e-5f) {
        spokeLo = glm::min(spokeLo, lo);
        spokeHi = glm::max(spokeHi, hi);
      }
      if (glm::distance(lit[at].color, glm::vec3(0.336f, 0.24f, 0.144f)) < 1e-5f && lo.x > 0.7f && hi.x < 1.2f) {
        handleLo = glm::min(handleLo, lo);
        handleHi = glm::max(handleHi, hi);
      }
    }
    const glm::vec3 spoke = 0.5f * (spokeLo + spokeHi), handle = 0.5f * (handleLo + handleHi);
    EXPECT_NEAR(spoke.x, c.spokeMiddle.x, 1e-3f);
    EXPECT_NEAR(spoke.y, c.spokeMiddle.y, 1e-3f);
    EXPECT_NEAR(spoke.z, c.spokeMiddle.z, 1e-3f);
    EXPECT_NEAR(handle.x, c.handleMiddle.x, 1e-3f);
    EXPECT_NEAR(handle.y, c.handleMiddle.y, 1e-3f);
    EXPECT_NEAR(handle.z, c.handleMiddle.z, 1e-3f);
  }
}

TEST(LiftDrawing, ABrokenWinchShowsADarkCageAndNoStations) {
  tuning::Table table;
  game::Game g(table);
  g.world.town.liftLevel = 0;
  render::VertexList lit, glow;
  render::LiftDrawInput in;
  in.game = &g;
  render::drawLift(lit, glow, in);
  // The top's post and plate, the cage floor, four posts with their cables
  // and the cage's bell post: nothing else.
  EXPECT_EQ(lit.size(), 12u * render::kBoxVertices);
  EXPECT_TRUE(glow.empty()) << "no signal lamp";
  EXPECT_TRUE(hasColour(lit, {0.21f, 0.15f, 0.09f}));

  g.world.town.liftLevel = 2;
  lit.clear();
  render::drawLift(lit, glow, in);
  EXPECT_FALSE(hasColour(lit, {0.21f, 0.15f, 0.09f})) << "a mended winch has a wooden floor";
  ASSERT_EQ(glow.size(), static_cast<std::size_t>(render::kBoxVertices));
  EXPECT_TRUE(hasColour(glow, {0.2f, 0.9f, 0.3f})) << "green while the cage stands";
  EXPECT_TRUE(hasColour(lit, {0.18f, 0.16f, 0.12f})) << "the lanterns' boxes without their model";
  g.lift.speed = 0.5f;
  g.lift.targetY = -13.68f;
  glow.clear();
  render::drawLift(lit, glow, in);
  EXPECT_TRUE(hasColour(glow, {1.0f, 0.5f, 0.1f})) << "orange while it moves";
  EXPECT_TRUE(hasColour(glow, {0.9f, 0.18f, 0.08f})) << "the gauge's target needle";
}

TEST(LiftDrawing, AFullCrateShowsSevenLayersTheLowestAsOneBlock) {
  game::ItemCounts crate;
  crate[1] = 200;
  render::CrateShow show;
  show.shown.assign(200, 1);
  render::CrateDrawInput in;
  in.crate = &crate;
  in.show = &show;
  render::VertexList lit;
  render::drawCrate(lit, in);
  // Seven boards, the block of the lower five layers, and the 50 coal
  // pieces of the top two layers (24 triangles a slab).
  EXPECT_EQ(lit.size(), 8u * render::kBoxVertices + 50u * 72u);
  EXPECT_TRUE(hasColour(lit, 0.7f * game::itemColor(1)));

  // Pieces still flying to their slots are not resting in the crate yet.
  std::vector<render::FlyingPiece> flying(25);
  for (render::FlyingPiece& f : flying) {
    f.lands = true;
    f.targetCrateSlot = 3;
    f.flightTime = 1.0f;
  }
  in.flying = &flying;
  show.shown.assign(50, 1);
  crate[1] = 50;
  lit.clear();
  render::drawCrate(lit, in);
  EXPECT_EQ(lit.size(), 7u * render::kBoxVertices + 25u * 72u) << "one layer, no block";
}

TEST(LiftDrawing, TheStorehouseShowsWhatItHolds) {
  game::ItemCounts stock;
  render::StorehouseShow show;
  render::StorehouseDrawInput in;
  in.stock = &stock;
  render::VertexList empty;
  render::drawStorehouse(empty, show, in);
  EXPECT_EQ(show.heaps[0].count(), 0);

  stock[1] = 1;
  render::VertexList one;
  render::drawStorehouse(one, show, in);
  EXPECT_EQ(show.heaps[0].count(), 1);
  EXPECT_GT(one.size(), empty.size()) << "a surface and a lump for one piece";

  // Bins hold at most their heap size; hay shows one bale for every five.
  in.heapSize = 0;
  stock[1] = 500;
  stock[9] = 75;
  stock[10] = 300;
  EXPECT_EQ(render::shownAtSpot(0, in), 1);
  EXPECT_EQ(render::shownAtSpot(4, in), 75);
  EXPECT_EQ(render::shownAtSpot(5, in), 60);
  render::VertexList lit;
  render::drawStorehouse(lit, show, in);
  EXPECT_EQ(show.heaps[0].count(), 1);
  int bales = 0;
  const glm::vec3 hay = game::itemColor(9);
  for (const render::StaticVertex& v : lit) {
    for (int shade = 0; shade < 3; ++shade) {
      if (glm::distance(v.color, (0.9f + 0.05f * static_cast<float>(shade)) * hay) < 1e-5f) ++bales;
    }
  }
  EXPECT_EQ(bales, 15 * render::kBoxVertices);
}

// A heap's drawing is kept from frame to frame: as pieces land, leave or
// grow in size, every frame draws what a show seeing that heap for the
// first time draws, to the last vertex.
TEST(LiftDrawing, KeptHeapsDrawAsAFreshShowDoes) {
  game::ItemCounts stock;
  render::StorehouseShow show;
  render::StorehouseDrawInput in;
  in.stock = &stock;
  struct Step {
    int coal, iron;
    float pebbleSize;
  };
  for (const Step& step : {Step{40, 0, 1.0f}, Step{40, 0, 1.0f}, Step{41, 3, 1.0f}, Step{12, 3, 1.0f},
                           Step{12, 3, 1.5f}, Step{0, 3, 1.5f}, Step{12, 3, 1.5f}}) {
    SCOPED_TRACE(testing::Message() << step.coal << " coal, " << step.iron << " iron, size " << step.pebbleSize);
    stock[1] = step.coal;
    stock[2] = step.iron;
    in.pebbleSize = step.pebbleSize;
    render::VertexList kept, fresh;
    render::drawStorehouse(kept, show, in);
    render::StorehouseShow firstSight;
    render::drawStorehouse(fresh, firstSight, in);
    ASSERT_EQ(kept.size(), fresh.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
      ASSERT_EQ(kept[i].position, fresh[i].position) << i;
      ASSERT_EQ(kept[i].color, fresh[i].color) << i;
    }
  }
}

}  // namespace
