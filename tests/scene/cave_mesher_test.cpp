// The chunk mesher's ore: byte-identical meshes from the same cells, taken
// lumps left out of the mesh but still listed as anchors, the vein clip's
// cases, and cells and triangles that must get no ore.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <memory>

#include "scene/cave_mesher.h"
#include "scene/chunk_meshes.h"
#include "tests/support/same_bytes.h"
#include "core/random.h"
#include "core/worker_pool.h"

namespace {

using game::CellGrid;
using game::Material;
using game::makeCell;

constexpr std::uint64_t kSeed = 0x5eed0fca7eull;
const glm::ivec3 kChunk(4, 5, 4);  // cells x 0..31, y -160..-129, z 0..31

// Solid rock with a room in chunk kChunk; its walls are coal on -X, iron on
// +X and glass on the floor, two cells deep.
std::unique_ptr<CellGrid> oreRoom() {
  auto g = std::make_unique<CellGrid>();
  std::fill(g->cells.begin(), g->cells.end(), makeCell(Material::Rock, 255));
  for (int y = -150; y < -140; ++y) {
    for (int z = 8; z < 24; ++z) {
      for (int x = 8; x < 24; ++x) g->setCell({x, y, z}, makeCell(Material::Air, 0));
      for (int x = 6; x < 8; ++x) g->setCell({x, y, z}, makeCell(Material::Coal, 255));
      for (int x = 24; x < 26; ++x) g->setCell({x, y, z}, makeCell(Material::Iron, 255));
    }
  }
  for (int z = 8; z < 24; ++z) {
    for (int x = 8; x < 24; ++x) {
      g->setCell({x, -151, z}, makeCell(Material::AncientGlass, 255));
      g->setCell({x, -152, z}, makeCell(Material::AncientGlass, 255));
    }
  }
  g->takeChangedCells();
  g->takeDirtyChunks();
  return g;
}

const CellGrid& room() {
  static std::unique_ptr<CellGrid> g = oreRoom();
  return *g;
}

struct Mesh {
  std::vector<render::StaticVertex> vertices;
  std::vector<render::ColliderSphere> colliders;
};

Mesh mesh(const CellGrid& g, const render::TakenLumps& taken = {}) {
  Mesh m;
  render::buildChunkMesh(g, kChunk, kSeed, taken, m.vertices, m.colliders);
  return m;
}

int countKind(const std::vector<render::StaticVertex>& v, float length) {
  int n = 0;
  for (const auto& x : v) n += std::abs(glm::length(x.normal) - length) < 0.01f ? 1 : 0;
  return n;
}

TEST(CaveMesher, SameCellsGiveByteIdenticalVerticesWithVeinsAndLumps) {
  const Mesh a = mesh(room()), b = mesh(room());
  ASSERT_TRUE(test_support::sameBytes(a.vertices, b.vertices));
  ASSERT_EQ(a.colliders.size(), b.colliders.size());
  EXPECT_GT(countKind(a.vertices, 5.0f), 0) << "no ore vein";
  EXPECT_GT(countKind(a.vertices, 9.0f), 0) << "no ore lump";
  EXPECT_GT(a.colliders.size(), 10u);
  // Each lump's colour channels: tint, shade, richness.
  for (const auto& v : a.vertices) {
    if (std::abs(glm::length(v.normal) - 9.0f) > 0.01f) continue;
    EXPECT_TRUE(v.color.r == 0.2f || v.color.r == 0.6f || v.color.r == 1.0f);
    EXPECT_TRUE(v.color.g == 1.0f || v.color.g == 0.75f);
  }
  // The same on the pool, as the game meshes its chunks.
  std::vector<render::ChunkResult> results;
  game::WorkerPool pool(4);
  render::meshChunks(room(), {kChunk, kChunk}, kSeed, {}, results, pool);
  for (int i = 0; i < 2; ++i) {
    std::vector<render::StaticVertex> drawn;
    render::appendTriangleList(results[i].vertices, results[i].indices, drawn);
    EXPECT_TRUE(test_support::sameBytes(drawn, a.vertices)) << i;
  }
}

TEST(CaveMesher, ATakenLumpIsLeftOutButStaysAnAnchor) {
  const Mesh whole = mesh(room());
  // Find an ore cell with lumps.
  glm::ivec3 cell(0);
  std::vector<render::LumpAnchor> anchors;
  for (int y = -150; y < -140 && anchors.empty(); ++y) {
    for (int z = 8; z < 24 && anchors.empty(); ++z) {
      cell = glm::ivec3(7, y, z);
      render::oreLumpAnchors(room(), cell, kSeed, anchors);
    }
  }
  ASSERT_FALSE(anchors.empty());
  render::TakenLumps taken{{CellGrid::cellIndex(cell), anchors[0].lumpNumber}};
  const Mesh less = mesh(room(), taken);
  EXPECT_LT(less.vertices.size(), whole.vertices.size());
  EXPECT_LT(less.colliders.size(), whole.colliders.size());
  // The rock and the veins are untouched: only lump vertices went.
  EXPECT_EQ(countKind(less.vertices, 1.0f), countKind(whole.vertices, 1.0f));
  EXPECT_EQ(countKind(less.vertices, 5.0f), countKind(whole.vertices, 5.0f));
  std::vector<render::LumpAnchor> again;
  render::oreLumpAnchors(room(), cell, kSeed, again);
  ASSERT_EQ(again.size(), anchors.size());
  EXPECT_EQ(again[0].lumpNumber, anchors[0].lumpNumber);
  EXPECT_EQ(again[0].position, anchors[0].position);
  // Rock has no anchors.
  std::vector<render::LumpAnchor> none;
  render::oreLumpAnchors(room(), glm::ivec3(0, -145, 0), kSeed, none);
  EXPECT_TRUE(none.empty());
}

TEST(CaveMesher, BuriedOreAndPlainRockGetNoOre) {
  // Ore deep in rock: no open face, no lump; rock-coloured triangles get no vein.
  auto g = std::make_unique<CellGrid>();
  std::fill(g->cells.begin(), g->cells.end(), makeCell(Material::Rock, 255));
  for (int y = -150; y < -140; ++y)
    for (int z = 8; z < 24; ++z)
      for (int x = 8; x < 24; ++x) g->setCell({x, y, z}, makeCell(Material::Air, 0));
  for (int z = 0; z < 4; ++z) g->setCell({2, -135, z}, makeCell(Material::Coal, 255));
  Mesh m = mesh(*g);
  EXPECT_GT(m.vertices.size(), 0u);
  EXPECT_EQ(countKind(m.vertices, 5.0f), 0);
  EXPECT_EQ(countKind(m.vertices, 9.0f), 0);
  EXPECT_TRUE(m.colliders.empty());
  std::vector<render::LumpAnchor> anchors;
  render::oreLumpAnchors(*g, {2, -135, 0}, kSeed, anchors);
  EXPECT_TRUE(anchors.empty());
}

// Rock about the corner where eight chunks meet (x = 0, y = -160, z = 0),
// with a block of seeded rubble across it: air, rock, coal, iron and glass
// cells of mixed fill, so ore cells with open faces and thin surfaces of
// every kind lie on both sides of those chunks' edges.
std::unique_ptr<CellGrid> cornerRubble() {
  auto g = std::make_unique<CellGrid>();
  std::fill(g->cells.begin(), g->cells.end(), makeCell(Material::Rock, 255));
  std::uint64_t state = 0x0c0a1ull;
  for (int y = -166; y < -154; ++y)
    for (int z = -6; z < 6; ++z)
      for (int x = -6; x < 6; ++x) {
        const std::uint32_t r = game::nextU32(state);
        const int pick = static_cast<int>(r % 100);
        const auto fill = static_cast<std::uint8_t>((r >> 8) & 0x7F);
        const Material m = pick < 35   ? Material::Air
                           : pick < 60 ? Material::Rock
                           : pick < 75 ? Material::Coal
                           : pick < 90 ? Material::Iron
                                       : Material::AncientGlass;
        g->setCell({x, y, z}, makeCell(m, m == Material::Air ? fill / 2 : 128 + fill));
      }
  g->takeChangedCells();
  g->takeDirtyChunks();
  return g;
}

TEST(CaveMesher, LumpsAtTheChunksEdgesAgreeWithTheirAnchors) {
  const auto g = cornerRubble();
  int edgeCellsWithLumps = 0;
  for (int k = 0; k < 8; ++k) {
    const glm::ivec3 chunk(3 + (k & 1), 4 + ((k >> 1) & 1), 3 + (k >> 2));
    const glm::ivec3 lo(32 * chunk.x - 128, 32 * chunk.y - 320, 32 * chunk.z - 128);
    // Every ore cell's anchors, as the dig feedback finds them.
    std::vector<std::pair<glm::ivec3, std::vector<render::LumpAnchor>>> cells;
    render::TakenLumps all;
    for (int y = lo.y; y < lo.y + 32; ++y)
      for (int z = lo.z; z < lo.z + 32; ++z)
        for (int x = lo.x; x < lo.x + 32; ++x) {
          std::vector<render::LumpAnchor> anchors;
          render::oreLumpAnchors(*g, {x, y, z}, kSeed, anchors);
          if (anchors.empty()) continue;
          for (const auto& a : anchors) all.insert({CellGrid::cellIndex({x, y, z}), a.lumpNumber});
          const glm::ivec3 d = glm::ivec3(x, y, z) - lo;
          if (glm::any(glm::lessThan(d, glm::ivec3(2))) || glm::any(glm::greaterThan(d, glm::ivec3(29))))
            ++edgeCellsWithLumps;
          cells.push_back({{x, y, z}, anchors});
        }
    Mesh whole;
    render::buildChunkMesh(*g, chunk, kSeed, {}, whole.vertices, whole.colliders);
    // With every anchor taken, no lump is left: the mesh makes no lump the
    // anchors do not list...
    Mesh none;
    render::buildChunkMesh(*g, chunk, kSeed, all, none.vertices, none.colliders);
    EXPECT_TRUE(none.colliders.empty()) << "chunk " << k;
    EXPECT_EQ(countKind(none.vertices, 9.0f), 0) << "chunk " << k;
    // ... and each cell's anchors are lumps it makes (a sample of cells:
    // each costs a mesh of the chunk).
    for (std::size_t i = 0; i < cells.size(); i += 1 + cells.size() / 12) {
      const auto& [cell, anchors] = cells[i];
      render::TakenLumps taken;
      for (const auto& a : anchors) taken.insert({CellGrid::cellIndex(cell), a.lumpNumber});
      Mesh less;
      render::buildChunkMesh(*g, chunk, kSeed, taken, less.vertices, less.colliders);
      EXPECT_LT(less.colliders.size(), whole.colliders.size()) << cell.x << " " << cell.y << " " << cell.z;
    }
  }
  // The rubble puts lumps on the chunks' edges.
  EXPECT_GT(edgeCellsWithLumps, 20);
}

TEST(CaveMesher, WorkersReuseNothingOfOneChunkInTheNext) {
  // Each worker keeps its working tables from chunk to chunk: a chunk
  // meshed after others, on any thread, is the chunk meshed alone.
  const auto g = cornerRubble();
  std::vector<glm::ivec3> chunks;
  for (int k = 0; k < 8; ++k) chunks.push_back({3 + (k & 1), 4 + ((k >> 1) & 1), 3 + (k >> 2)});
  chunks.push_back({0, 0, 0});  // plain rock: no ore at all
  std::vector<Mesh> alone;
  for (const glm::ivec3& c : chunks) {
    Mesh m;
    render::buildChunkMesh(*g, c, kSeed, {}, m.vertices, m.colliders);
    alone.push_back(std::move(m));
  }
  game::WorkerPool pool(3);
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<glm::ivec3> order(chunks.rbegin(), chunks.rend());
    if (pass == 1) order = chunks;
    std::vector<render::ChunkResult> results;
    render::meshChunks(*g, order, kSeed, {}, results, pool);
    for (std::size_t i = 0; i < order.size(); ++i) {
      const Mesh& want = alone[pass == 1 ? i : order.size() - 1 - i];
      std::vector<render::StaticVertex> drawn;
      render::appendTriangleList(results[i].vertices, results[i].indices, drawn);
      EXPECT_TRUE(test_support::sameBytes(drawn, want.vertices)) << "pass " << pass << ", chunk " << i;
      EXPECT_TRUE(test_support::sameBytes(results[i].colliders, want.colliders)) << "pass " << pass << ", chunk " << i;
    }
  }
}

render::OreVertex ov(const glm::vec3& p, float mask) {
  render::OreVertex v;
  v.position = p;
  v.normal = glm::vec3(0, 1, 0);
  v.mask = mask;
  v.thickness = 0.05f;
  v.richness = 0.5f;
  return v;
}

TEST(CaveMesher, VeinClipByMasks) {
  const glm::vec3 a(0, 0, 0), b(1, 0, 0), c(0, 0, -1);
  struct Case {
    float ma, mb, mc;
    std::size_t topTriangles, wallTriangles;
  } cases[] = {
      {0.0f, -1.0f, -0.5f, 0, 0},  // nothing above zero
      {1.0f, 0.5f, 0.2f, 1, 0},    // wholly above: the raised top alone
      {1.0f, -1.0f, -1.0f, 1, 2},  // one corner: clipped top of one triangle and a wall
      {1.0f, 1.0f, -1.0f, 2, 2},   // two corners: a quad of two and a wall
  };
  for (const Case& k : cases) {
    std::vector<render::StaticVertex> out;
    render::emitOreVein(ov(a, k.ma), ov(b, k.mb), ov(c, k.mc), 5, out, glm::vec3(0, 1, 0));
    ASSERT_EQ(out.size(), 3 * (k.topTriangles + k.wallTriangles)) << k.ma << " " << k.mb << " " << k.mc;
    for (std::size_t i = 0; i < out.size(); ++i) {
      EXPECT_NEAR(glm::length(out[i].normal), 5.0f, 1e-4f);
      EXPECT_EQ(out[i].color.r, 0.6f);
      EXPECT_EQ(out[i].color.g, i < 3 * k.topTriangles ? 0.0f : 0.5f);
      if (i < 3 * k.topTriangles) {
        EXPECT_GT(out[i].normal.y, 0.0f);
        EXPECT_NEAR(out[i].position.y, 0.05f, 1e-5f);  // raised by its thickness
      }
    }
  }
}

// On a knife edge of the rock a corner's normal can lean into the rock
// under the triangle: the top still faces out of the rock, as the rock
// triangle does, and is lit that way.
TEST(CaveMesher, AVeinTopFacesOutOfTheRockWhateverItsCornersNormalsSay) {
  render::OreVertex a = ov({0, 0, 0}, 1.0f), b = ov({1, 0, 0}, 1.0f), c = ov({0, 0, -1}, 1.0f);
  a.normal = glm::normalize(glm::vec3(0.55f, -0.83f, 0.0f));
  b.normal = glm::normalize(glm::vec3(-0.86f, -0.3f, 0.0f));
  c.normal = glm::normalize(glm::vec3(-0.86f, 0.5f, 0.0f));
  ASSERT_LT((a.normal + b.normal + c.normal).y, 0.0f);
  for (const glm::vec3& outOfRock : {glm::vec3(0, 1, 0), glm::vec3(0, -1, 0)}) {
    std::vector<render::StaticVertex> out;
    render::emitOreVein(a, b, c, 5, out, outOfRock);
    ASSERT_EQ(out.size(), 3u);
    const glm::vec3 face = glm::cross(out[1].position - out[0].position, out[2].position - out[0].position);
    EXPECT_GT(glm::dot(face, outOfRock), 0.0f);
    EXPECT_GT(glm::dot(out[0].normal, outOfRock), 0.0f);
  }
}

TEST(CaveMesher, OreColourTestAndWeights) {
  EXPECT_TRUE(render::isOreColoured({0.6f, 0.2f, 0.2f}));   // iron-red
  EXPECT_FALSE(render::isOreColoured({1.2f, 0.2f, 0.2f}));  // too bright to be iron
  EXPECT_TRUE(render::isOreColoured({0.05f, 0.05f, 0.09f})); // coal-black
  EXPECT_TRUE(render::isOreColoured({0.1f, 0.3f, 0.3f}));   // glass-green
  EXPECT_FALSE(render::isOreColoured({0.5f, 0.45f, 0.4f})); // rock
  // In the coal wall's middle the share is 1; in the room it counts no solid cell.
  const glm::vec2 inCoal = render::oreWeight(room(), glm::vec3(3.5f, -72.25f, 8.0f), 4);
  EXPECT_FLOAT_EQ(inCoal.x, 1.0f);
  EXPECT_EQ(render::oreWeight(room(), glm::vec3(8.0f, -72.0f, 8.0f), 4), glm::vec2(0.0f));
  EXPECT_EQ(render::oreTint(4), 0.2f);
  EXPECT_EQ(render::oreTint(5), 0.6f);
  EXPECT_EQ(render::oreTint(7), 1.0f);
  EXPECT_EQ(render::lumpKind(4), 1);
  EXPECT_EQ(render::lumpKind(5), 2);
  EXPECT_EQ(render::lumpKind(7), 3);
}

}  // namespace
