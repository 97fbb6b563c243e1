// Indexed meshes: the triangles drawn from the shared vertices are exactly
// the list's, vertex for vertex and bit for bit.
#include <gtest/gtest.h>

#include <cstring>

#include "render/mesh_index.h"

namespace {

using render::IndexedMesh;
using render::StaticVertex;

std::vector<StaticVertex> expand(const IndexedMesh& mesh) {
  std::vector<StaticVertex> out;
  for (std::uint32_t i : mesh.indices) out.push_back(mesh.vertices.at(i));
  return out;
}

bool sameBits(const std::vector<StaticVertex>& a, const std::vector<StaticVertex>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(StaticVertex)) == 0);
}

// A grid of n x n quads, two triangles each, as a mesher lays a smooth surface.
std::vector<StaticVertex> quadGrid(int n) {
  std::vector<StaticVertex> list;
  auto at = [](int x, int z) {
    return StaticVertex{{0.5f * x, 0.01f * (x * z % 7), 0.5f * z}, {0, 1, 0}, {0.3f, 0.3f, 0.3f}};
  };
  for (int z = 0; z < n; ++z)
    for (int x = 0; x < n; ++x)
      for (const auto& [dx, dz] : {std::pair{0, 0}, {1, 1}, {1, 0}, {0, 0}, {0, 1}, {1, 1}})
        list.push_back(at(x + dx, z + dz));
  return list;
}

TEST(MeshIndex, SharedCornersAreStoredOnceAndTheListComesBackExactly) {
  struct Case {
    const char* name;
    std::vector<StaticVertex> list;
    std::size_t unique;
  };
  StaticVertex a{{0, 0, 0}, {0, 1, 0}, {1, 1, 1}};
  StaticVertex negativeZero = a;
  negativeZero.position.x = -0.0f;
  StaticVertex otherNormal = a;
  otherNormal.normal = {0, 5, 0};  // an ore vein's corner at the same place
  const std::vector<Case> cases = {
      {"empty", {}, 0},
      {"one triangle", {a, {{1, 0, 0}}, {{0, 0, 1}}}, 3},
      {"a 20 x 20 surface", quadGrid(20), 21 * 21},
      // Equal positions with other attributes, or other bits, stay apart.
      {"same place, other normal or sign", {a, otherNormal, negativeZero, a, negativeZero, otherNormal}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IndexedMesh mesh;
    render::indexTriangleList(c.list, mesh);
    EXPECT_EQ(mesh.vertices.size(), c.unique);
    EXPECT_TRUE(sameBits(expand(mesh), c.list));
    EXPECT_TRUE(mesh.fitsShortIndices());
  }
}

TEST(MeshIndex, AReusedMeshForgetsTheLastListAndLargeMeshesNeedLongIndices) {
  IndexedMesh mesh;
  render::indexTriangleList(quadGrid(300), mesh);
  EXPECT_EQ(mesh.vertices.size(), 301u * 301u);
  EXPECT_FALSE(mesh.fitsShortIndices());
  const auto small = quadGrid(2);
  render::indexTriangleList(small, mesh);
  EXPECT_EQ(mesh.vertices.size(), 9u);
  EXPECT_TRUE(sameBits(expand(mesh), small));
}

}  // namespace

namespace {

TEST(MeshIndex, TrianglesTurnToFaceTheirNormals) {
  // Corners laid out counter-clockwise seen from +y.
  const glm::vec3 a(0, 0, 0), b(0, 0, 1), c(1, 0, 0);
  struct Case {
    const char* name;
    std::vector<StaticVertex> list;
    bool turned;
  };
  const std::vector<Case> cases = {
      {"already facing up", {{a, {0, 1, 0}}, {b, {0, 1, 0}}, {c, {0, 1, 0}}}, false},
      {"normals down", {{a, {0, -1, 0}}, {b, {0, -1, 0}}, {c, {0, -1, 0}}}, true},
      // A lump's normals are nine long, a vein's five: only the direction counts.
      {"long normals down", {{a, {0, -9, 0}}, {b, {0, -9, 0}}, {c, {0, -5, 0}}}, true},
      // Smooth normals that disagree: their sum decides.
      {"mostly up", {{a, {0, 1, 0}}, {b, {0, 1, 0}}, {c, {0, -1, 0}}}, false},
      {"no side at all", {{a, {1, 0, 0}}, {b, {1, 0, 0}}, {c, {1, 0, 0}}}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    IndexedMesh mesh;
    render::indexTriangleList(k.list, mesh);
    const std::vector<std::uint32_t> before = mesh.indices;
    render::faceTrianglesAlongNormals(mesh);
    const std::vector<std::uint32_t> turned = {before[0], before[2], before[1]};
    EXPECT_EQ(mesh.indices, k.turned ? turned : before);
  }
}

}  // namespace
