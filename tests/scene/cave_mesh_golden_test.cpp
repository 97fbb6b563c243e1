// The first full mesh of a generated cave, pinned: every chunk of seed 7
// meshed as the game meshes a new world (rock surface, ore veins and lumps,
// colliders, passages and rock boxes), on one thread and on the game's pool,
// and the same meshes as made ready for their upload.
// The mesher is tuned for speed again and again; what it draws must not move
// by a bit, whichever thread meshed which chunk.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/worker_pool.h"
#include "render/mesh_index.h"
#include "scene/chunk_meshes.h"
#include "world/cave_generation.h"

namespace {

constexpr std::uint64_t kSeed = 7;

// FNV-1a over the bytes of a list, carried on from `digest`.
template <typename T>
std::uint32_t digestOf(const std::vector<T>& items, std::uint32_t digest) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(items.data());
  for (std::size_t i = 0; i < items.size() * sizeof(T); ++i) digest = (digest ^ bytes[i]) * 16777619u;
  return digest;
}

struct MeshDigests {
  std::uint32_t vertices = 2166136261u, colliders = 2166136261u, rock = 2166136261u;
  std::size_t vertexCount = 0, sphereCount = 0, boxCount = 0;
  std::size_t stored = 0;      // vertices the results keep
  std::size_t badIndices = 0;  // indices past their result's vertices
  std::size_t unused = 0;      // kept vertices no triangle uses
};

// The vertices are digested as drawn: every triangle's three, through the
// indices, in triangle order. How the results store and share them may
// change; the triangles they draw may not.
MeshDigests digestsOf(const std::vector<render::ChunkResult>& results) {
  MeshDigests d;
  std::vector<render::StaticVertex> drawn;
  for (const auto& r : results) {
    drawn.clear();
    render::appendTriangleList(r.vertices, r.indices, drawn);
    d.vertices = digestOf(drawn, d.vertices);
    d.colliders = digestOf(r.colliders, d.colliders);
    d.rock = digestOf(std::vector<std::uint16_t>{r.passages}, d.rock);
    d.rock = digestOf(r.rock, d.rock);
    d.vertexCount += drawn.size();
    d.stored += r.vertices.size();
    std::vector<bool> used(r.vertices.size(), false);
    for (const std::uint32_t i : r.indices) {
      if (i < used.size()) {
        used[i] = true;
      } else {
        ++d.badIndices;
      }
    }
    for (const bool u : used) d.unused += u ? 0 : 1;
    d.sphereCount += r.colliders.size();
    d.boxCount += r.rock.size();
  }
  return d;
}

class CaveMesh : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    grid = std::make_unique<game::CellGrid>();
    game::generateCave(*grid, kSeed);
    for (int key = 0; key < game::kChunkCount; ++key) chunks.push_back({key % 8, key / 64, (key / 8) % 8});
  }
  static void TearDownTestSuite() { grid.reset(); }

  static std::unique_ptr<game::CellGrid> grid;
  static std::vector<glm::ivec3> chunks;
};
std::unique_ptr<game::CellGrid> CaveMesh::grid;
std::vector<glm::ivec3> CaveMesh::chunks;

TEST_F(CaveMesh, TheFirstFullMeshOfSeed7IsTheOneItHasAlwaysBeen) {
  game::WorkerPool one(1);
  std::vector<render::ChunkResult> alone;
  render::meshChunks(*grid, chunks, kSeed, {}, alone, one);
  const MeshDigests d = digestsOf(alone);
  // Written down from the mesher as it stood when its output was last
  // changed on purpose; the benchmark prints the same figures.
  EXPECT_EQ(d.vertices, 1912608255u);
  EXPECT_EQ(d.sphereCount, 6374u);
  EXPECT_EQ(d.colliders, 2117234374u);
  EXPECT_EQ(d.boxCount, 24311u);
  EXPECT_EQ(d.rock, 4239780024u);
  // The rock's vertices are kept once however many triangles share them,
  // every one of them drawn (the chunk's bounds and the renderer's
  // clusters are taken over the kept vertices).
  EXPECT_EQ(d.vertexCount, 2748786u);
  EXPECT_EQ(d.stored, 1277450u);
  EXPECT_EQ(d.badIndices, 0u);
  EXPECT_EQ(d.unused, 0u);

  // The pool hands the heaviest chunks out first and its threads keep
  // samples of their own: none of that may reach the mesh. The results'
  // vectors are reused, as the game reuses them from frame to frame.
  std::vector<render::ChunkResult> pooled = alone;
  for (auto& r : pooled) {
    r.vertices.resize(r.vertices.size() / 2);
    r.indices.resize(r.indices.size() / 3);
  }
  render::meshChunks(*grid, chunks, kSeed, {}, pooled, game::gamePool());
  const MeshDigests p = digestsOf(pooled);
  EXPECT_EQ(p.vertices, d.vertices);
  EXPECT_EQ(p.colliders, d.colliders);
  EXPECT_EQ(p.rock, d.rock);
  EXPECT_EQ(p.vertexCount, d.vertexCount);
}

// What the upload draws: every chunk's mesh made ready for its slot (its
// triangles turned to face their normals, but for the smooth rock, which
// keeps its winding out of the rock, and sorted into clusters), from
// the jobs' shared vertices as the game does it, is the mesh made ready
// from the same triangles as a plain list, whose vertices the preparation
// shares by their bits, down to the clusters; and both are the mesh the
// renderer is given. Digested as drawn, through the indices.
TEST_F(CaveMesh, TheUploadDrawsTheSameTrianglesFromSharedVerticesAsFromAList) {
  std::vector<render::ChunkResult> results;
  render::meshChunks(*grid, chunks, kSeed, {}, results, game::gamePool());
  std::uint32_t drawnDigest = 2166136261u, clusterDigest = 2166136261u;
  std::size_t clusters = 0;
  render::PreparedMesh fromShared, fromList;
  std::vector<render::StaticVertex> list, drawnShared, drawnList;
  for (std::size_t i = 0; i < results.size(); ++i) {
    const render::ChunkResult& r = results[i];
    if (r.indices.empty()) continue;
    list.clear();
    render::appendTriangleList(r.vertices, r.indices, list);
    render::prepareMesh(r.vertices, r.indices, fromShared, render::MeshWinding::RockOut);
    render::prepareMesh(list, fromList, render::MeshWinding::RockOut);
    drawnShared.clear();
    drawnList.clear();
    render::appendTriangleList(fromShared.mesh.vertices, fromShared.mesh.indices, drawnShared);
    render::appendTriangleList(fromList.mesh.vertices, fromList.mesh.indices, drawnList);
    ASSERT_EQ(drawnShared.size(), drawnList.size()) << "chunk " << i;
    EXPECT_EQ(std::memcmp(drawnShared.data(), drawnList.data(), drawnList.size() * sizeof(render::StaticVertex)), 0)
        << "chunk " << i;
    ASSERT_EQ(fromShared.clusters.size(), fromList.clusters.size()) << "chunk " << i;
    EXPECT_EQ(std::memcmp(fromShared.clusters.data(), fromList.clusters.data(),
                          fromList.clusters.size() * sizeof(render::TriangleCluster)),
              0)
        << "chunk " << i;
    EXPECT_EQ(fromShared.holds, fromList.holds) << "chunk " << i;
    EXPECT_EQ(fromShared.corners, fromList.corners) << "chunk " << i;
    drawnDigest = digestOf(drawnShared, drawnDigest);
    clusterDigest = digestOf(fromShared.clusters, clusterDigest);
    clusters += fromShared.clusters.size();
  }
  EXPECT_EQ(drawnDigest, 1675876171u);
  EXPECT_EQ(clusterDigest, 3018813424u);
  EXPECT_EQ(clusters, 31687u);
}

}  // namespace
