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

// Ore pieces of piles and heaps: where they sit by the pebble size, and
// which look each item kind takes.
TEST(OreLumps, OrePieces) {
  const glm::vec4 still(0, 0, 0, 1);
  const glm::vec3 at(2, -10, 3);
  std::vector<render::StaticVertex> one, two, plain;
  render::addOrePiece(one, 1, 2, at, still, 1.0f, 1.0f);
  render::addOrePiece(two, 1, 2, at, still, 1.0f, 2.0f);
  render::addLump(plain, render::kLumpCoalSlab, 2, glm::translate(glm::mat4(1.0f), at), glm::vec3(1.0f));
  ASSERT_EQ(one.size(), plain.size());
  for (std::size_t i = 0; i < one.size(); ++i) EXPECT_EQ(one[i].position, plain[i].position) << "size 1: in place";
  ASSERT_EQ(two.size(), one.size());
  for (std::size_t i = 0; i < one.size(); ++i) {
    // Twice the size, raised by a coal pebble's half height.
    const glm::vec3 expected = at + glm::vec3(0, 0.035f, 0) + 2.0f * (one[i].position - at);
    EXPECT_NEAR(glm::distance(two[i].position, expected), 0.0f, 1e-5f) << i;
  }

  // Coal: the lump look, its sides a shade darker than its faces.
  bool side = false, face = false;
  for (const auto& v : one) {
    EXPECT_NEAR(glm::length(v.normal), 9.0f, 1e-4f);
    EXPECT_FLOAT_EQ(v.color.r, 0.2f);
    EXPECT_FLOAT_EQ(v.color.b, 1.0f);
    side = side || v.color.g == 0.75f;
    face = face || v.color.g == 1.0f;
  }
  EXPECT_TRUE(side && face);

  std::vector<render::StaticVertex> glass, iron, turned;
  render::addOrePiece(glass, 3, 1, at, still, 1.0f, 1.0f);
  EXPECT_EQ(glass.size(), 3u * render::kGlassCrystalTriangles);
  for (const auto& v : glass) {
    EXPECT_NEAR(glm::length(v.normal), 9.0f, 1e-4f);
    EXPECT_EQ(v.color, glm::vec3(1.0f, 1.0f, 0.6f));
  }
  render::addOrePiece(iron, 2, 0, at, still, 1.0f, 1.0f);
  EXPECT_EQ(iron.size(), 3u * render::kNuggetTriangles);
  for (const auto& v : iron) EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-4f) << "iron keeps plain normals";

  // A quarter turn about +Y turns the piece's points about its centre.
  const float h = std::sqrt(0.5f);
  render::addOrePiece(turned, 2, 0, at, glm::vec4(0, h, 0, h), 1.0f, 1.0f);
  ASSERT_EQ(turned.size(), iron.size());
  const glm::vec3 d = iron[0].position - at, e = turned[0].position - at;
  EXPECT_NEAR(e.x, d.z, 1e-5f);
  EXPECT_NEAR(e.z, -d.x, 1e-5f);
  EXPECT_NEAR(e.y, d.y, 1e-5f);
}

}  // namespace
