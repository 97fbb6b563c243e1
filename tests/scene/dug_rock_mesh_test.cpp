// Dug rock as the renderer draws it. The upload turns every triangle to face
// its normal and the world is drawn front faces only, so a rock triangle
// whose normal points into the rock is culled from the air and leaves a hole
// (the clear colour shows through: long black slivers across a dug face).
// The fixture is the coal face the game's --goto-ore coal stands the player
// at on seed 7, dug open as a run of --dig leaves it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "render/mesh_index.h"
#include "scene/cave_mesher.h"
#include "world/cave_generation.h"

namespace {

constexpr std::uint64_t kSeed = 7;

// The cells sixteen coal's worth of blows took out of that face (all left as air).
constexpr std::array<std::array<int, 3>, 21> kDugCells = {{
    {-8, -52, 11}, {-8, -52, 12}, {-7, -52, 12}, {-9, -51, 11}, {-8, -51, 11}, {-10, -51, 12}, {-9, -51, 12},
    {-8, -51, 12}, {-7, -51, 12}, {-9, -51, 13}, {-8, -51, 13}, {-9, -50, 11}, {-8, -50, 11}, {-9, -50, 12},
    {-8, -50, 12}, {-10, -50, 13}, {-9, -50, 13}, {-8, -50, 13}, {-10, -49, 12}, {-9, -49, 12}, {-10, -49, 13},
}};
const glm::ivec3 kChunk{3, 8, 4};                   // holds every dug cell and all they change
const glm::vec3 kEye{-5.75f, -24.98f + 1.55f, 6.25f};  // where the player stands, at eye height
const glm::vec3 kDugCentre{-4.25f, -25.0f, 6.25f};

struct Triangle {
  glm::vec3 a, b, c;
};

class DugRock : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    grid = std::make_unique<game::CellGrid>();
    game::generateCave(*grid, kSeed);
    for (const auto& c : kDugCells) grid->setCell({c[0], c[1], c[2]}, 0);
    // The chunk's mesh made ready for its slot, as the upload makes it.
    std::vector<render::StaticVertex> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<render::ColliderSphere> colliders;
    render::buildChunkMesh(*grid, kChunk, kSeed, {}, vertices, indices, colliders);
    render::PreparedMesh prepared;
    render::prepareMesh(vertices, indices, prepared, render::MeshWinding::RockOut);
    const auto& mesh = prepared.mesh;
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
      const render::StaticVertex& a = mesh.vertices[mesh.indices[t]];
      if (glm::length(a.normal) > 3.0f) continue;  // ore veins and lumps lie over the rock
      rock.push_back({a.position, mesh.vertices[mesh.indices[t + 1]].position, mesh.vertices[mesh.indices[t + 2]].position});
    }
  }
  static void TearDownTestSuite() {
    grid.reset();
    rock.clear();
  }

  static std::unique_ptr<game::CellGrid> grid;
  static std::vector<Triangle> rock;
};
std::unique_ptr<game::CellGrid> DugRock::grid;
std::vector<Triangle> DugRock::rock;

using Corner = std::array<std::uint32_t, 3>;
Corner bitsOf(const glm::vec3& p) {
  Corner k;
  std::memcpy(k.data(), &p, sizeof(k));
  return k;
}

// The rock comes out of the extraction closed and wound out of the rock, so
// every edge runs as often one way as the other (twice each way where four
// triangles meet at a saddle). Near the dug face, no triangle may have been
// turned against its neighbours.
TEST_F(DugRock, TheDugFaceKeepsTheRocksWindingAsDrawn) {
  std::map<std::pair<Corner, Corner>, int> directed;
  for (const Triangle& t : rock) {
    if (glm::length((t.a + t.b + t.c) / 3.0f - kDugCentre) > 2.5f) continue;
    const glm::vec3 p[3] = {t.a, t.b, t.c};
    for (int i = 0; i < 3; ++i) {
      // Edges whose triangles all lie in the region: both ends within 1.5 m.
      if (glm::length(p[i] - kDugCentre) > 1.5f || glm::length(p[(i + 1) % 3] - kDugCentre) > 1.5f) continue;
      ++directed[{bitsOf(p[i]), bitsOf(p[(i + 1) % 3])}];
    }
  }
  ASSERT_GT(directed.size(), 300u);
  std::size_t unbalanced = 0;
  for (const auto& [edge, uses] : directed) {
    const auto back = directed.find({edge.second, edge.first});
    if (back == directed.end() || back->second != uses) ++unbalanced;
  }
  EXPECT_EQ(unbalanced, 0u) << "edges run more often one way than the other, of " << directed.size();
}

// Looking from where the player stands over the dug face, the first rock
// every ray meets faces the eye: nothing the eye sees is culled.
TEST_F(DugRock, FromThePlayersEyeEveryRockHitIsAFrontFace) {
  const glm::vec3 forward = glm::normalize(kDugCentre - kEye);
  const glm::vec3 right = glm::normalize(glm::cross(forward, glm::vec3(0, 1, 0)));
  const glm::vec3 up = glm::cross(right, forward);
  int hits = 0, backFirst = 0;
  for (int row = -30; row <= 30; ++row) {
    for (int column = -50; column <= 50; ++column) {
      const glm::vec3 d = glm::normalize(forward + right * (0.016f * column) + up * (0.016f * row));
      float nearest = 1e9f;
      const Triangle* first = nullptr;
      for (const Triangle& t : rock) {
        const glm::vec3 e1 = t.b - t.a, e2 = t.c - t.a, p = glm::cross(d, e2);
        const float det = glm::dot(e1, p);
        if (std::abs(det) < 1e-12f) continue;
        const glm::vec3 s = kEye - t.a;
        const float u = glm::dot(s, p) / det;
        if (u < 0.0f || u > 1.0f) continue;
        const glm::vec3 q = glm::cross(s, e1);
        const float v = glm::dot(d, q) / det;
        if (v < 0.0f || u + v > 1.0f) continue;
        const float along = glm::dot(e2, q) / det;
        if (along > 0.04f && along < nearest) {
          nearest = along;
          first = &t;
        }
      }
      if (!first) continue;
      ++hits;
      if (glm::dot(glm::cross(first->b - first->a, first->c - first->a), d) > 0.0f) ++backFirst;
    }
  }
  ASSERT_GT(hits, 5000);
  EXPECT_EQ(backFirst, 0) << "of " << hits << " rays";
}

}  // namespace
