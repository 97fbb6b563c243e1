// The distance field's shapes, visited ranges and smoothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "cave_field_fixture.h"
#include "world/cave_field.h"
#include "world/cave_seams.h"
#include "world/cell_grid.h"

namespace {

using glm::vec3;

class CaveFieldTest : public CaveFieldFixture {
protected:
  static float distanceAt(int x, int y, int z) { return CaveFieldFixture::distanceAt({x, y, z}); }
  static float roughnessAt(int x, int y, int z) { return CaveFieldFixture::roughnessAt({x, y, z}); }
};

TEST(CaveShapes, SignedDistances) {
  struct Case {
    const char* what;
    float got;
    float want;
  };
  const Case cases[] = {
      // a = b: the 1e-6 floor keeps t at 0 and the capsule is a sphere.
      {"capsule a=b, outside", game::sdCapsule({3, 0, 4}, {0, 0, 0}, {0, 0, 0}, 1.0f), 4.0f},
      {"capsule a=b, centre", game::sdCapsule({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1.5f), -1.5f},
      {"capsule beside the middle", game::sdCapsule({1, 3, 0}, {0, 0, 0}, {2, 0, 0}, 1.0f), 2.0f},
      {"capsule past an end", game::sdCapsule({5, 0, 0}, {0, 0, 0}, {2, 0, 0}, 1.0f), 2.0f},
      // Exact on the axes.
      {"ellipsoid on x", game::sdEllipsoid({6, 0, 0}, {0, 0, 0}, {4, 2, 3}), 1.0f},
      {"ellipsoid at centre", game::sdEllipsoid({0, 0, 0}, {0, 0, 0}, {4, 2, 3}), -2.0f},
      {"box face", game::sdBox({3, 0, 0}, {0, 0, 0}, {1, 1, 1}), 2.0f},
      {"box corner", game::sdBox({4, 5, 1}, {0, 0, 0}, {1, 1, 1}), 5.0f},
      {"box inside", game::sdBox({0.5f, 0, 0}, {0, 0, 0}, {1, 2, 2}), -0.5f},
      // Mid-height above the path: -min(w, h/2).
      {"passage wide", game::sdPassage({1, -10 + 1.25f, 0}, {0, -10, 0}, {4, -10, 0}, 2.0f, 2.5f),
       -1.25f},
      {"passage tall", game::sdPassage({1, -10 + 2.0f, 0}, {0, -10, 0}, {4, -10, 0}, 1.0f, 4.0f),
       -1.0f},
      {"passage sloped floor",
       game::sdPassage({2, -9 + 1.5f, 0}, {0, -10, 0}, {4, -8, 0}, 1.2f, 3.0f), -1.2f},
      {"passage beside", game::sdPassage({1, -9, 5}, {0, -10, 0}, {4, -10, 0}, 2.0f, 2.5f), 3.0f},
      {"shaft inside", game::sdEntryShaft({0, -5, 0}), -2.0f},
      {"shaft below", game::sdEntryShaft({0, -20, 0}), 6.0f},
      // A room's cells below its floor stay outside even inside the ellipsoid.
      {"room below floor", game::sdRoom({0, -15, 0}, {0, -12, 0}, {8, 4.2f, 8}, -14.0f), 1.0f},
      {"room above floor", game::sdRoom({0, -11, 0}, {0, -12, 0}, {8, 4, 8}, -14.0f), -3.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(c.got, c.want) << c.what;
}

TEST(CaveShapes, VisitedRanges) {
  struct Case {
    const char* what;
    vec3 min, max;
    game::CellRange want;
  };
  const Case cases[] = {
      {"margins of 6 below and 8 above", {-1, -11, 2}, {1, -10, 3},
       {-8, 10, -28, -12, -2, 14}},
      {"clipped to the grid", {-200, -400, 60}, {200, 0, 70}, {-128, 128, -320, 0, 114, 128}},
  };
  for (const Case& c : cases) {
    const game::CellRange r = game::cellRange(c.min, c.max);
    EXPECT_EQ(r.x0, c.want.x0) << c.what;
    EXPECT_EQ(r.x1, c.want.x1) << c.what;
    EXPECT_EQ(r.y0, c.want.y0) << c.what;
    EXPECT_EQ(r.y1, c.want.y1) << c.what;
    EXPECT_EQ(r.z0, c.want.z0) << c.what;
    EXPECT_EQ(r.z1, c.want.z1) << c.what;
  }
  // Wholly above the ground: the y range ends at 0, so nothing is visited.
  EXPECT_TRUE(game::cellRange({0, 5, 0}, {1, 6, 1}).empty());
}

TEST_F(CaveFieldTest, ShapesAboveGroundVisitNothing) {
  field_->carveCapsule({0, 5, 0}, {0, 6, 0}, 1.0f);
  EXPECT_EQ(std::count_if(field_->distance.begin(), field_->distance.end(),
                          [](float d) { return d != 1e9f; }),
            0);
}

TEST_F(CaveFieldTest, EveryCellOfTheBoxIsVisitedAndOnlyThose) {
  field_->carveCapsule({0.25f, -20.25f, 0.25f}, {0.25f, -20.25f, 0.25f}, 1.0f);
  // Bounds -0.75 .. 1.25: cells floor(2v) - 6 .. floor(2v) + 8 (exclusive).
  const game::CellRange r = game::cellRange({-0.75f, -21.25f, -0.75f}, {1.25f, -19.25f, 1.25f});
  EXPECT_FLOAT_EQ(distanceAt(0, -41, 0), -1.0f);
  EXPECT_LT(distanceAt(r.x0, r.y0, r.z0), 1e9f);           // a far corner is still touched
  EXPECT_LT(distanceAt(r.x1 - 1, r.y1 - 1, r.z1 - 1), 1e9f);
  EXPECT_EQ(distanceAt(r.x1, -41, 0), 1e9f);               // one past the box is not
  EXPECT_EQ(distanceAt(0, r.y0 - 1, 0), 1e9f);
  // Shapes are a union: a farther shape never raises a distance.
  field_->carveCapsule({10, -20, 0}, {10, -20, 0}, 1.0f);
  EXPECT_FLOAT_EQ(distanceAt(0, -41, 0), -1.0f);
}

TEST_F(CaveFieldTest, SmoothingShapesLowerTheRoughness) {
  // Box face at x = 1.25 m; cell 5 has its centre 1.5 m outside it.
  const vec3 centre{0.25f, -20.25f, 0.25f}, half{1, 1, 1};
  field_->carveBox(centre - half, centre + half, 0.3f, centre, half);
  EXPECT_FLOAT_EQ(distanceAt(5, -41, 0), 1.5f);
  EXPECT_FLOAT_EQ(roughnessAt(5, -41, 0), 1.5f * 0.7f / 3.0f + 0.3f);  // 0.65
  EXPECT_FLOAT_EQ(roughnessAt(0, -41, 0), 0.3f);                       // inside: k
  EXPECT_FLOAT_EQ(roughnessAt(2, -41, 0), 0.3f);                       // on the wall
  EXPECT_FLOAT_EQ(roughnessAt(8, -41, 0), 1.0f);                       // 3 m out: untouched
  // A rougher shape later never raises it again.
  field_->carveBox(centre - half, centre + half, 0.9f, centre, half);
  EXPECT_FLOAT_EQ(roughnessAt(0, -41, 0), 0.3f);
}

TEST_F(CaveFieldTest, OrientedBoxFollowsTheSeamAxes) {
  game::IronSeam seam;
  seam.centre = {0.25f, -30.25f, 0.25f};
  seam.u = {0, 0, 1};  // length along z
  seam.v = {0, 1, 0};
  seam.w = {-1, 0, 0};
  field_->carveOrientedBox(seam, {0, 0, 0}, {4, 1, 0.5f}, 0.2f);
  EXPECT_LT(distanceAt(0, -61, 7), 0.0f);   // 3.5 m along z: inside
  EXPECT_GT(distanceAt(7, -61, 0), 0.0f);   // 3.5 m along x: outside
  EXPECT_FLOAT_EQ(roughnessAt(0, -61, 0), 0.2f);
}

TEST_F(CaveFieldTest, RoomsAndShaft) {
  field_->carveEntryShaft();
  EXPECT_LT(distanceAt(0, -10, 0), 0.0f);
  EXPECT_LT(distanceAt(0, -1, 0), 0.0f);
  field_->carveRoom({0, -85.5f, 0}, {10, 5.5f, 10}, -88.0f);
  EXPECT_LT(distanceAt(0, -175, 0), 0.0f);  // -87.25 m: above the floor
  EXPECT_GT(distanceAt(0, -178, 0), 0.0f);  // -88.75 m: below it
}

}  // namespace
