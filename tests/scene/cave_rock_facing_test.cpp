// The whole first mesh of seed 7 as the upload makes it ready, seen from the
// cave's open air. Chunk meshes are drawn front faces only, so any rock
// triangle that is the first thing a ray from the air meets and yet faces
// away from it is culled: a hole through which the clear colour shows.
// The eyes stand in a few hundred open cells spread over the cave, each
// looking every way (300 eyes, 2,000 directions each). The ore veins and
// lumps lie over the rock and are drawn the same way: an ore triangle met
// first and facing away shows the rock behind it, a missing speck of ore.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "core/worker_pool.h"
#include "render/mesh_index.h"
#include "scene/chunk_meshes.h"
#include "world/cave_generation.h"

namespace {

constexpr std::uint64_t kSeed = 7;

struct Triangle {
  glm::vec3 a, b, c;
};

// The rock's triangles filed by the 1 m cells their bounds touch, for rays.
class TriangleCells {
public:
  explicit TriangleCells(const std::vector<Triangle>& triangles) : triangles_(triangles) {
    low_ = glm::vec3(std::numeric_limits<float>::max());
    glm::vec3 high(-std::numeric_limits<float>::max());
    for (const Triangle& t : triangles) {
      low_ = glm::min(low_, glm::min(t.a, glm::min(t.b, t.c)));
      high = glm::max(high, glm::max(t.a, glm::max(t.b, t.c)));
    }
    low_ -= glm::vec3(1.0f);
    size_ = glm::ivec3(glm::floor(high - low_)) + 2;
    start_.assign(static_cast<std::size_t>(size_.x) * size_.y * size_.z + 1, 0);
    for (int pass = 0; pass < 2; ++pass) {
      if (pass == 1) {
        for (std::size_t i = 1; i < start_.size(); ++i) start_[i] += start_[i - 1];
        filed_.resize(start_.back());
        next_.assign(start_.begin(), start_.end() - 1);
      }
      for (std::uint32_t n = 0; n < triangles.size(); ++n) {
        const Triangle& t = triangles[n];
        const glm::ivec3 from = cellOf(glm::min(t.a, glm::min(t.b, t.c)));
        const glm::ivec3 to = cellOf(glm::max(t.a, glm::max(t.b, t.c)));
        for (int z = from.z; z <= to.z; ++z)
          for (int y = from.y; y <= to.y; ++y)
            for (int x = from.x; x <= to.x; ++x) {
              const std::size_t k = index({x, y, z});
              if (pass == 0) {
                ++start_[k + 1];
              } else {
                filed_[next_[k]++] = n;
              }
            }
      }
    }
  }

  // The nearest triangle a ray meets beyond a few centimetres, within
  // `reach` metres, or null.
  const Triangle* firstHit(const glm::vec3& eye, const glm::vec3& d, float reach) const {
    glm::ivec3 cell = cellOf(eye);
    glm::ivec3 step;
    glm::vec3 nextT, deltaT;
    const glm::vec3 from = eye - low_;
    for (int a = 0; a < 3; ++a) {
      step[a] = d[a] > 0.0f ? 1 : -1;
      const float edge = static_cast<float>(cell[a] + (d[a] > 0.0f ? 1 : 0));
      deltaT[a] = d[a] != 0.0f ? std::abs(1.0f / d[a]) : std::numeric_limits<float>::max();
      nextT[a] = d[a] != 0.0f ? (edge - from[a]) / d[a] : std::numeric_limits<float>::max();
    }
    while (true) {
      if (glm::any(glm::lessThan(cell, glm::ivec3(0))) || glm::any(glm::greaterThanEqual(cell, size_))) return nullptr;
      const float leave = std::min({nextT.x, nextT.y, nextT.z});
      float nearest = std::numeric_limits<float>::max();
      const Triangle* first = nullptr;
      const std::size_t k = index(cell);
      for (std::uint32_t i = start_[k]; i < start_[k + 1]; ++i) {
        const Triangle& t = triangles_[filed_[i]];
        const float along = rayMeets(eye, d, t);
        if (along > 0.04f && along < nearest) {
          nearest = along;
          first = &t;
        }
      }
      // Only a hit within this cell is surely the nearest.
      if (first && nearest <= leave + 1e-4f) return first;
      if (leave > reach) return nullptr;
      const int a = nextT.x <= nextT.y && nextT.x <= nextT.z ? 0 : (nextT.y <= nextT.z ? 1 : 2);
      cell[a] += step[a];
      nextT[a] += deltaT[a];
    }
  }

private:
  static float rayMeets(const glm::vec3& eye, const glm::vec3& d, const Triangle& t) {
    const glm::vec3 e1 = t.b - t.a, e2 = t.c - t.a, p = glm::cross(d, e2);
    const float det = glm::dot(e1, p);
    if (std::abs(det) < 1e-12f) return -1.0f;
    const glm::vec3 s = eye - t.a;
    const float u = glm::dot(s, p) / det;
    if (u < 0.0f || u > 1.0f) return -1.0f;
    const glm::vec3 q = glm::cross(s, e1);
    const float v = glm::dot(d, q) / det;
    if (v < 0.0f || u + v > 1.0f) return -1.0f;
    return glm::dot(e2, q) / det;
  }
  glm::ivec3 cellOf(const glm::vec3& p) const {
    return glm::clamp(glm::ivec3(glm::floor(p - low_)), glm::ivec3(0), size_ - 1);
  }
  std::size_t index(const glm::ivec3& c) const {
    return (static_cast<std::size_t>(c.z) * size_.y + c.y) * size_.x + c.x;
  }

  const std::vector<Triangle>& triangles_;
  glm::vec3 low_{0.0f};
  glm::ivec3 size_{0};
  std::vector<std::uint32_t> start_, next_, filed_;
};

class CaveRock : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    grid = std::make_unique<game::CellGrid>();
    game::generateCave(*grid, kSeed);
    std::vector<glm::ivec3> chunks;
    for (int key = 0; key < game::kChunkCount; ++key) chunks.push_back({key % 8, key / 64, (key / 8) % 8});
    std::vector<render::ChunkResult> results;
    render::meshChunks(*grid, chunks, kSeed, {}, results, game::gamePool());
    render::PreparedMesh prepared;
    for (const render::ChunkResult& r : results) {
      if (r.indices.empty()) continue;
      render::prepareMesh(r.vertices, r.indices, prepared, render::MeshWinding::RockOut);
      const auto& mesh = prepared.mesh;
      for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const render::StaticVertex& a = mesh.vertices[mesh.indices[t]];
        const Triangle triangle{a.position, mesh.vertices[mesh.indices[t + 1]].position,
                                mesh.vertices[mesh.indices[t + 2]].position};
        withOre.push_back(triangle);
        const float length = glm::length(a.normal);  // 5 for a vein, 9 for a lump
        kind.push_back(length > 7.0f ? kLump : (length > 3.0f ? kVein : kRock));
        if (length <= 3.0f) rock.push_back(triangle);
      }
    }
  }
  static void TearDownTestSuite() {
    grid.reset();
    rock.clear();
    withOre.clear();
    kind.clear();
  }

  enum Kind : std::uint8_t { kRock, kVein, kLump };
  static std::unique_ptr<game::CellGrid> grid;
  static std::vector<Triangle> rock;     // the rock alone
  static std::vector<Triangle> withOre;  // the whole mesh, ore and all
  static std::vector<Kind> kind;         // of each in withOre
};
std::unique_ptr<game::CellGrid> CaveRock::grid;
std::vector<Triangle> CaveRock::rock;
std::vector<Triangle> CaveRock::withOre;
std::vector<CaveRock::Kind> CaveRock::kind;

// Cells of air whose every neighbour is air too, so an eye at the middle
// stands clear of the rock's surface; every so many of them, in the grid's
// order, to spread them over the whole cave.
std::vector<glm::vec3> eyesInTheOpen(const game::CellGrid& grid, std::size_t wanted) {
  std::vector<glm::ivec3> open;
  for (int y = game::kGridMinY + 1; y < game::kGridMinY + game::kGridSizeY - 1; ++y)
    for (int z = game::kGridMinZ + 1; z < game::kGridMinZ + game::kGridSizeZ - 1; ++z)
      for (int x = game::kGridMinX + 1; x < game::kGridMinX + game::kGridSizeX - 1; ++x) {
        bool clear = true;
        for (int dz = -1; dz <= 1 && clear; ++dz)
          for (int dy = -1; dy <= 1 && clear; ++dy)
            for (int dx = -1; dx <= 1 && clear; ++dx) clear = !grid.isSolid({x + dx, y + dy, z + dz});
        if (clear) open.push_back({x, y, z});
      }
  std::vector<glm::vec3> eyes;
  const std::size_t stride = std::max<std::size_t>(1, open.size() / wanted);
  for (std::size_t i = stride / 2; i < open.size(); i += stride) {
    eyes.push_back((glm::vec3(open[i]) + 0.5f) * game::kCellSize);
  }
  return eyes;
}

constexpr int kDirections = 2000;

// Directions spread evenly over the sphere (a Fibonacci spiral).
std::vector<glm::vec3> allRound() {
  std::vector<glm::vec3> directions;
  for (int i = 0; i < kDirections; ++i) {
    const float y = 1.0f - (2.0f * i + 1.0f) / kDirections;
    const float r = std::sqrt(1.0f - y * y), turn = 2.39996323f * static_cast<float>(i);
    directions.push_back({r * std::cos(turn), y, r * std::sin(turn)});
  }
  return directions;
}

bool facesAway(const Triangle& t, const glm::vec3& d) { return glm::dot(glm::cross(t.b - t.a, t.c - t.a), d) > 0.0f; }

TEST_F(CaveRock, FromTheOpenAirEveryFirstRockHitIsAFrontFace) {
  ASSERT_GT(rock.size(), 500000u);
  const TriangleCells cells(rock);
  const std::vector<glm::vec3> eyes = eyesInTheOpen(*grid, 300);
  ASSERT_GE(eyes.size(), 290u);
  const std::vector<glm::vec3> directions = allRound();
  std::size_t hits = 0, backFirst = 0;
  for (const glm::vec3& eye : eyes) {
    for (const glm::vec3& d : directions) {
      const Triangle* first = cells.firstHit(eye, d, 60.0f);
      if (!first) continue;
      ++hits;
      if (facesAway(*first, d)) ++backFirst;
    }
  }
  ASSERT_GT(hits, eyes.size() * kDirections / 2);
  // Turned by their normals, a few smooth triangles of the rock would face
  // into it and 65 of these rays meet a back face first; kept as extracted
  // but with ancient stone's faces not turned, 2,557 would.
  EXPECT_EQ(backFirst, 0u) << "of " << hits << " rays from " << eyes.size() << " eyes that met rock";
}

TEST_F(CaveRock, FromTheOpenAirEveryFirstOreHitIsAFrontFace) {
  const TriangleCells cells(withOre);
  const std::vector<glm::vec3> eyes = eyesInTheOpen(*grid, 300);
  const std::vector<glm::vec3> directions = allRound();
  std::size_t hits[3] = {0, 0, 0}, backFirst[3] = {0, 0, 0};
  for (const glm::vec3& eye : eyes) {
    for (const glm::vec3& d : directions) {
      const Triangle* first = cells.firstHit(eye, d, 60.0f);
      if (!first) continue;
      const Kind k = kind[static_cast<std::size_t>(first - withOre.data())];
      ++hits[k];
      if (facesAway(*first, d)) ++backFirst[k];
    }
  }
  ASSERT_GT(hits[kVein], 5000u);
  ASSERT_GT(hits[kLump], 500u);
  // With the veins' tops turned by their corners' normals, one ray met a
  // vein's top from behind first: on a knife edge of the rock where the
  // normals lean into it.
  EXPECT_EQ(backFirst[kVein], 0u) << "of " << hits[kVein] << " rays that met a vein first";
  EXPECT_EQ(backFirst[kLump], 0u) << "of " << hits[kLump] << " rays that met a lump first";
  EXPECT_EQ(backFirst[kRock], 0u) << "of " << hits[kRock] << " rays that met rock first";
}

}  // namespace
