// The snow mesh: which cells it draws, how a cell is split, and that the
// rings meet without gaps.
#include <gtest/gtest.h>

#include <cmath>

#include <glm/geometric.hpp>

#include "world/surface_mesh.h"
#include "world/surface_snow.h"

namespace {

std::vector<float> field(float height) { return std::vector<float>(game::kSurfaceSamples, height); }
float& sample(std::vector<float>& h, int j, int i) { return h[static_cast<std::size_t>(game::surfaceSampleIndex(j, i))]; }
int gridOf(float metres) { return static_cast<int>(std::lround((metres + 160.0f) * 2.0f)); }

TEST(SurfaceMesh, AHeightListOfTheWrongSizeGivesNothing) {
  for (std::size_t size : {0u, 410880u, 410882u}) {
    EXPECT_TRUE(game::buildSurfaceMesh(std::vector<float>(size, 0.5f)).empty()) << size;
  }
}

TEST(SurfaceMesh, AFlatFieldDrawsEveryCellLevelAndUpright) {
  const std::vector<render::StaticVertex> mesh = game::buildSurfaceMesh(field(0.5f));
  ASSERT_EQ(mesh.size(), game::kSurfaceMeshMaxVertices);
  EXPECT_EQ(game::kSurfaceMeshMaxVertices, 6u * (192 * 192 + (384 * 384 - 192 * 192) / 4 + (640 * 640 - 384 * 384) / 16));
  for (const render::StaticVertex& v : mesh) {
    ASSERT_EQ(v.normal, glm::vec3(0.0f, 1.0f, 0.0f));
    ASSERT_FLOAT_EQ(v.position.y, 0.47f);
    ASSERT_EQ(v.color, glm::vec3(1.0f));
  }
}

TEST(SurfaceMesh, ThinSnowIsLeftOutButOneDeepEnoughCornerDrawsItsCells) {
  std::vector<float> h = field(0.0f);
  sample(h, 320, 320) = 0.035f;
  sample(h, 100, 500) = 0.03f;
  EXPECT_TRUE(game::buildSurfaceMesh(h).empty());

  sample(h, 320, 320) = 0.04f;
  const std::vector<render::StaticVertex> mesh = game::buildSurfaceMesh(h);
  // The four fine cells round the lift's sample, each whole.
  ASSERT_EQ(mesh.size(), 24u);
  int raised = 0, bare = 0;
  for (const render::StaticVertex& v : mesh) {
    EXPECT_LE(std::max(std::abs(v.position.x), std::abs(v.position.z)), 0.5f);
    if (v.position.x == 0.0f && v.position.z == 0.0f) {
      EXPECT_FLOAT_EQ(v.position.y, 0.01f);
      ++raised;
    } else {
      EXPECT_FLOAT_EQ(v.position.y, -0.03f);
      ++bare;
    }
  }
  // Each cell splits along the diagonal away from the raised corner, so it
  // stands in one triangle of each.
  EXPECT_EQ(raised, 4);
  EXPECT_EQ(bare, 20);
}

TEST(SurfaceMesh, ACellIsSplitAlongItsFlatterDiagonal) {
  // The cell from the lift's sample (320, 320) to (321, 321); every cell of
  // a field above 0.035 m is drawn, so it is cell 96 x 192 + 96 of ring 0.
  const std::size_t first = 6 * (96 * 192 + 96);
  struct Case {
    int j, i;  // the corner raised
    glm::vec2 corners[6];
  } cases[] = {
      // B raised: |yB - yC| is the larger, so the cell splits along A-D.
      {321, 320, {{0, 0}, {0.5f, 0.5f}, {0.5f, 0}, {0, 0}, {0, 0.5f}, {0.5f, 0.5f}}},
      // A raised: along B-C.
      {320, 320, {{0, 0}, {0, 0.5f}, {0.5f, 0}, {0.5f, 0}, {0, 0.5f}, {0.5f, 0.5f}}},
  };
  for (const Case& c : cases) {
    std::vector<float> h = field(0.1f);
    sample(h, c.j, c.i) = 0.5f;
    const std::vector<render::StaticVertex> mesh = game::buildSurfaceMesh(h);
    ASSERT_EQ(mesh.size(), game::kSurfaceMeshMaxVertices);
    for (int k = 0; k < 6; ++k) {
      EXPECT_EQ(glm::vec2(mesh[first + k].position.x, mesh[first + k].position.z), c.corners[k]) << c.j << " " << k;
    }
  }
}

TEST(SurfaceMesh, FineVerticesOnARingsBorderLieOnTheCoarseEdge) {
  // A field with slopes everywhere, all of it deep enough to draw.
  std::vector<float> h(game::kSurfaceSamples);
  for (int i = 0; i < game::kSurfaceSide; ++i) {
    for (int j = 0; j < game::kSurfaceSide; ++j) {
      sample(h, j, i) = 0.3f + 0.2f * std::sin(0.37f * static_cast<float>(j)) * std::cos(0.23f * static_cast<float>(i));
    }
  }
  const std::vector<render::StaticVertex> mesh = game::buildSurfaceMesh(h);
  ASSERT_EQ(mesh.size(), game::kSurfaceMeshMaxVertices);
  // The borders x = 48 m (ring 0 to 1, grid 416) and x = 96 m (ring 1 to 2,
  // grid 512), with the coarse ring's step beyond each.
  struct Border {
    int column, coarseStep, half;
  } borders[] = {{416, 2, 96}, {512, 4, 192}};
  for (const Border& b : borders) {
    int between = 0, coarse = 0;
    for (const render::StaticVertex& v : mesh) {
      if (gridOf(v.position.x) != b.column) continue;
      const int n = gridOf(v.position.z);
      if (std::abs(n - 320) > b.half) continue;
      if ((n - 320) % b.coarseStep != 0) {
        // A fine corner between two coarse ones: on the line between them.
        const float want = 0.5f * (sample(h, b.column, n - b.coarseStep / 2) + sample(h, b.column, n + b.coarseStep / 2));
        ASSERT_FLOAT_EQ(v.position.y, want - 0.03f) << b.column << ", " << n;
        ++between;
      } else {
        ASSERT_FLOAT_EQ(v.position.y, sample(h, b.column, n) - 0.03f) << b.column << ", " << n;
        ++coarse;
      }
    }
    EXPECT_GT(between, 100) << b.column;
    EXPECT_GT(coarse, 100) << b.column;
  }
  // The same rule as the vertices use, asked directly.
  EXPECT_FLOAT_EQ(game::surfaceHeightAt(h, 0, 96, 1, 416, 321), 0.5f * (sample(h, 416, 320) + sample(h, 416, 322)));
  EXPECT_FLOAT_EQ(game::surfaceHeightAt(h, 0, 96, 1, 321, 224), 0.5f * (sample(h, 320, 224) + sample(h, 322, 224)));
  EXPECT_EQ(game::surfaceHeightAt(h, 0, 96, 1, 416, 322), sample(h, 416, 322));
  EXPECT_EQ(game::surfaceHeightAt(h, 2, 320, 4, 640, 322), sample(h, 640, 322)) << "the outer ring has no border rule";
  EXPECT_EQ(game::surfaceHeightAt(h, 2, 320, 4, 644, -3), sample(h, 640, 0)) << "outside the grid, the nearest sample";
}

TEST(SurfaceMesh, NormalsLeanDownTheSlope) {
  // Snow rising 4 mm a metre toward +x: the normal leans toward -x.
  std::vector<float> h(game::kSurfaceSamples);
  for (int i = 0; i < game::kSurfaceSide; ++i) {
    for (int j = 0; j < game::kSurfaceSide; ++j) sample(h, j, i) = 1.0f + 0.002f * static_cast<float>(j - 320);
  }
  const std::vector<render::StaticVertex> mesh = game::buildSurfaceMesh(h);
  ASSERT_EQ(mesh.size(), game::kSurfaceMeshMaxVertices);
  const render::StaticVertex& v = mesh[6 * (96 * 192 + 96)];  // at the lift, ring 0
  EXPECT_EQ(glm::vec2(v.position.x, v.position.z), glm::vec2(0.0f));
  EXPECT_NEAR(v.position.y, 0.97f, 1e-6f);
  const glm::vec3 want = glm::normalize(glm::vec3(-0.004f, 1.0f, 0.0f));
  EXPECT_NEAR(v.normal.x, want.x, 1e-5f);
  EXPECT_NEAR(v.normal.y, want.y, 1e-6f);
  EXPECT_EQ(v.normal.z, 0.0f);
  // In the outer ring the neighbours are 4 steps away, 2 m: the same slope,
  // but at the square's edge the far neighbour is the edge sample itself.
  int outer = 0;
  for (const render::StaticVertex& o : mesh) {
    if (o.position.x == 100.0f) {
      EXPECT_NEAR(o.normal.x, want.x, 1e-5f);
      ++outer;
    } else if (o.position.x == 160.0f) {
      EXPECT_NEAR(o.normal.x, glm::normalize(glm::vec3(-0.002f, 1.0f, 0.0f)).x, 1e-5f);
    }
  }
  EXPECT_GT(outer, 100);
}

}  // namespace
