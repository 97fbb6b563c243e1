// Ore and rock lumps: the triangle count of each shape, that the shape only
// depends on kind and variant, and the frames that squash it to nothing.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cstring>

#include "scene/ore_lumps.h"

namespace {

std::vector<render::StaticVertex> lump(int kind, int variant, const glm::mat4& frame = glm::mat4(1.0f)) {
  std::vector<render::StaticVertex> out;
  render::addLump(out, kind, variant, frame, glm::vec3(1.0f));
  return out;
}

TEST(OreLumps, EachKindHasItsTrianglesFacingOutward) {
  struct Case {
    int kind;
    int triangles;
  } cases[] = {{1, 24}, {3, 10}, {2, 20}, {0, 20}, {9, 20}};
  for (const Case& c : cases) {
    for (int variant = 0; variant < 4; ++variant) {
      const auto v = lump(c.kind, variant);
      ASSERT_EQ(v.size(), 3u * c.triangles) << "kind " << c.kind << " variant " << variant;
      for (std::size_t i = 0; i < v.size(); i += 3) {
        const glm::vec3 centroid = (v[i].position + v[i + 1].position + v[i + 2].position) / 3.0f;
        EXPECT_NEAR(glm::length(v[i].normal), 1.0f, 1e-4f);
        EXPECT_GT(glm::dot(v[i].normal, centroid), 0.0f) << "kind " << c.kind << " triangle " << i / 3;
        EXPECT_LE(v[i].color.r, 1.0f);  // the coal top's shade of 1.15 is clamped
      }
    }
  }
}

TEST(OreLumps, ShapeDependsOnKindAndVariantOnly) {
  const glm::mat4 frame = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(3, -40, 7)), 0.7f, glm::vec3(0, 1, 1));
  for (int kind : {1, 2, 3}) {
    const auto plain = lump(kind, 1), moved = lump(kind, 1, frame), again = lump(kind, 1, frame);
    ASSERT_EQ(plain.size(), moved.size());
    ASSERT_EQ(std::memcmp(moved.data(), again.data(), moved.size() * sizeof(render::StaticVertex)), 0);
    // The same points in the lump's own space, wherever the frame puts them.
    const glm::mat4 back = glm::inverse(frame);
    for (std::size_t i = 0; i < plain.size(); ++i) {
      const glm::vec3 p(back * glm::vec4(moved[i].position, 1.0f));
      const bool same = glm::length(p - plain[i].position) < 1e-4f;
      // A mirrored winding swaps two corners of a triangle; compare as sets then.
      if (!same) {
        const std::size_t t = i / 3 * 3;
        bool found = false;
        for (std::size_t j = t; j < t + 3; ++j) found = found || glm::length(p - plain[j].position) < 1e-4f;
        EXPECT_TRUE(found) << "kind " << kind << " vertex " << i;
      }
    }
    const auto different = lump(kind, 2);
    EXPECT_NE(std::memcmp(plain.data(), different.data(), plain.size() * sizeof(render::StaticVertex)), 0);
  }
  // Variants 1 and 5 share a shape; the nugget's face shades use the whole variant.
  const auto n1 = lump(2, 1), n5 = lump(2, 5);
  bool shadesDiffer = false;
  for (std::size_t i = 0; i < n1.size(); ++i) {
    EXPECT_EQ(n1[i].position, n5[i].position);
    shadesDiffer = shadesDiffer || n1[i].color != n5[i].color;
  }
  EXPECT_TRUE(shadesDiffer);
  const auto c1 = lump(1, 1), c5 = lump(1, 5);
  EXPECT_EQ(std::memcmp(c1.data(), c5.data(), c1.size() * sizeof(render::StaticVertex)), 0);
}

TEST(OreLumps, AFrameScaledToZeroAddsNothing) {
  for (int kind : {1, 2, 3}) {
    EXPECT_TRUE(lump(kind, 0, glm::scale(glm::mat4(1.0f), glm::vec3(0.0f))).empty()) << kind;
  }
}

}  // namespace
