// The trees and tussocks come from fixed seeds through arithmetic of our own,
// so every machine lays out the same steppe; the first entries are pinned
// bit for bit.
#include <gtest/gtest.h>

#include <cmath>

#include "town/trees.h"

namespace {

// The list's length is asserted before any indexing, because reading past the end of a vector is
// undefined and would hide the real failure.
TEST(Trees, FirstTreesArePinned) {
  const std::vector<town::Tree> list = town::makeTrees();
  ASSERT_EQ(list.size(), static_cast<std::size_t>(town::kTreeCount));
  struct Want { float x, z, height, radius; int variant; float yaw; };
  // The values carry up to nine significant digits, enough to give back the exact float, since
  // EXPECT_EQ on floats below allows no tolerance.
  const Want want[] = {
      {107.747284f, 14.4010096f, 7.38951778f, 0.231055692f, 0, 4.36134243f},
      {-24.3034668f, -49.2186394f, 9.3771019f, 0.245178342f, 0, 0.370629013f},
      {84.4127502f, -44.9938545f, 10.6168652f, 0.178242281f, 0, 3.3024323f},
  };
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list[i].position.x, want[i].x);
    EXPECT_EQ(list[i].position.y, 0.0f);
    EXPECT_EQ(list[i].position.z, want[i].z);
    EXPECT_EQ(list[i].height, want[i].height);
    EXPECT_EQ(list[i].trunkRadius, want[i].radius);
    EXPECT_EQ(list[i].variant, want[i].variant);
    EXPECT_EQ(list[i].yaw, want[i].yaw);
  }
  // An entry far past the first three shows a change that leaves the start of the list alone.
  EXPECT_EQ(list[109].position.x, 41.2294121f);
}

TEST(Trees, FirstTussocksArePinned) {
  const std::vector<town::HayPatch> list = town::makeHayPatches();
  ASSERT_EQ(list.size(), static_cast<std::size_t>(town::kHayPatchCount));
  struct Want { float x, z, size, height, yaw; };
  const Want want[] = {
      {-43.563858f, -111.730965f, 0.353554904f, 0.69769299f, 4.71474648f},
      {-125.630089f, -46.1810913f, 0.280559748f, 0.521188319f, 4.6542573f},
      {-70.9722061f, -61.229126f, 0.284965724f, 0.688145876f, 0.268023074f},
  };
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list[i].position.x, want[i].x);
    EXPECT_EQ(list[i].position.z, want[i].z);
    EXPECT_EQ(list[i].size, want[i].size);
    EXPECT_EQ(list[i].height, want[i].height);
    EXPECT_EQ(list[i].yaw, want[i].yaw);
  }
  EXPECT_EQ(list[139].position.z, -16.1016979f);
}

TEST(Trees, TheListsKeepTheirSpacingAndRanges) {
  const std::vector<town::Tree> trees = town::makeTrees();
  for (std::size_t i = 0; i < trees.size(); ++i) {
    const float r = std::hypot(trees[i].position.x, trees[i].position.z);
    // Distance is measured on the ground plane from the origin. The 1e-3 allows for rounding in x,
    // z and hypot at the ring's two edges.
    EXPECT_GE(r, 52.0f - 1e-3f);
    EXPECT_LT(r, 122.0f + 1e-3f);
    // Running j below i visits each pair once: tree 2 is checked against trees 0 and 1.
    for (std::size_t j = 0; j < i; ++j) {
      EXPECT_GE(std::hypot(trees[i].position.x - trees[j].position.x, trees[i].position.z - trees[j].position.z), 3.5f);
    }
  }
  // Equal addresses prove that trees() hands out one lasting list instead of building another per
  // call.
  EXPECT_EQ(&town::trees(), &town::trees());
  EXPECT_EQ(town::trees().front().position, trees.front().position);
}

}  // namespace
