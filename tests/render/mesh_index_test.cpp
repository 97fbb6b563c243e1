// Indexed meshes: the triangles drawn from the shared vertices are exactly
// the list's, vertex for vertex and bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>

#include "render/mesh_index.h"
#include "render/occlusion_map.h"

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

// Made ready as a chunk's rock, a triangle of the smooth surface keeps the
// winding the extraction gave it even where its normals sum the other way;
// flat-shaded faces (ancient stone's cubes, dug rock), ore and any other
// mesh are turned to face their normals.
TEST(MeshIndex, AChunksSmoothRockKeepsItsWindingAndTheRestIsTurned) {
  // Corners laid out counter-clockwise seen from +y.
  const glm::vec3 a(0, 0, 0), b(0, 0, 1), c(1, 0, 0);
  const glm::vec3 down(0, -1, 0), tilted(0.1f, -0.995f, 0.0f);
  struct Case {
    const char* name;
    std::vector<StaticVertex> list;
    render::MeshWinding winding;
    bool turned;
  };
  using W = render::MeshWinding;
  const std::vector<Case> cases = {
      {"smooth rock, normals down", {{a, down}, {b, tilted}, {c, down}}, W::RockOut, false},
      {"the same in any other mesh", {{a, down}, {b, tilted}, {c, down}}, W::Either, true},
      {"flat-shaded rock, normals down", {{a, down}, {b, down}, {c, down}}, W::RockOut, true},
      {"smooth ore, normals down", {{a, 5.0f * down}, {b, 5.0f * tilted}, {c, 5.0f * down}}, W::RockOut, true},
      {"smooth lump, normals down", {{a, 9.0f * down}, {b, 9.0f * tilted}, {c, 9.0f * down}}, W::RockOut, true},
      {"smooth rock, normals up", {{a, -down}, {b, -tilted}, {c, -down}}, W::RockOut, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    render::PreparedMesh prepared;
    render::prepareMesh(k.list, prepared, k.winding);
    const glm::vec3& p0 = prepared.mesh.vertices.at(prepared.mesh.indices.at(0)).position;
    const glm::vec3& p1 = prepared.mesh.vertices.at(prepared.mesh.indices.at(1)).position;
    const glm::vec3& p2 = prepared.mesh.vertices.at(prepared.mesh.indices.at(2)).position;
    const float up = glm::cross(p1 - p0, p2 - p0).y;
    EXPECT_EQ(up < 0.0f, k.turned);
  }
}

// A bumpy ball of rock, its normals outward (or inward: a hall seen from
// inside), with a few slivers where the mesher meets a lump.
std::vector<StaticVertex> bumpyBall(const glm::vec3& centre, float radius, bool inward) {
  std::vector<StaticVertex> list;
  const int rings = 24, segments = 48;
  auto at = [&](int i, int j) {
    const float theta = 3.14159265f * static_cast<float>(i) / rings, phi = 6.2831853f * static_cast<float>(j) / segments;
    const glm::vec3 d(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
    const float r = radius * (1.0f + 0.08f * std::sin(5.0f * phi) * std::sin(3.0f * theta));
    return StaticVertex{centre + r * d, inward ? -d : d, {0.4f, 0.4f, 0.4f}};
  };
  for (int i = 0; i < rings; ++i) {
    for (int j = 0; j < segments; ++j) {
      for (const auto& [di, dj] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}}) list.push_back(at(i + di, j + dj));
    }
  }
  StaticVertex s = at(7, 9);
  for (float e : {0.0f, 1e-4f, 0.3f}) {
    StaticVertex t = s, u = s;
    t.position += glm::vec3(0.3f, 0.0f, 0.0f);
    u.position += glm::vec3(0.6f, e, 0.0f);
    list.insert(list.end(), {s, t, u});
  }
  return list;
}

// A wide field of snow, gently rolling, facing up.
std::vector<StaticVertex> rollingField(float size, int steps) {
  std::vector<StaticVertex> list;
  auto at = [&](int x, int z) {
    const float fx = size * (static_cast<float>(x) / steps - 0.5f), fz = size * (static_cast<float>(z) / steps - 0.5f);
    return StaticVertex{{fx, 1.5f * std::sin(0.2f * fx) * std::cos(0.15f * fz), fz}, {0, 1, 0}, {0.9f, 0.9f, 0.9f}};
  };
  for (int z = 0; z < steps; ++z)
    for (int x = 0; x < steps; ++x)
      for (const auto& [dx, dz] : {std::pair{0, 0}, {0, 1}, {1, 1}, {0, 0}, {1, 1}, {1, 0}}) list.push_back(at(x + dx, z + dz));
  return list;
}

using Triangle = std::array<std::uint32_t, 3>;

std::vector<Triangle> triangles(const IndexedMesh& mesh, std::uint32_t first, std::uint32_t count) {
  std::vector<Triangle> out;
  for (std::uint32_t i = first; i + 3 <= first + count; i += 3)
    out.push_back({mesh.indices[i], mesh.indices[i + 1], mesh.indices[i + 2]});
  return out;
}

// Whether the device could draw anything of the triangle: it faces the eye
// (by the winding it is drawn with) and is not wholly beyond a side of the
// view. Worked in double, as the exact answer the clusters must respect.
bool deviceMayDraw(const IndexedMesh& mesh, const Triangle& t, const glm::dvec3& eye, const glm::dmat4& viewProj) {
  const glm::dvec3 a(mesh.vertices[t[0]].position), b(mesh.vertices[t[1]].position), c(mesh.vertices[t[2]].position);
  const glm::dvec3 face = glm::cross(b - a, c - a);
  if (glm::dot(face, eye - a) <= 0.0) return false;
  for (int side = 0; side < 4; ++side) {
    bool allBeyond = true;
    for (const glm::dvec3& p : {a, b, c}) {
      const glm::dvec4 clip = viewProj * glm::dvec4(p, 1.0);
      const double v = side < 2 ? clip.x : clip.y;
      if ((side % 2 == 0 ? clip.w + v : clip.w - v) >= 0.0) allBeyond = false;
    }
    if (allBeyond) return false;
  }
  return true;
}

TEST(MeshIndex, ClustersLeaveOutOnlyWhatTheDeviceWouldNotDraw) {
  struct Case {
    const char* name;
    std::vector<StaticVertex> list;
    glm::vec3 eye, target;
    float leftOutAtLeast;  // of the triangles, so the test is not empty
  };
  const std::vector<Case> cases = {
      {"a ball seen from outside", bumpyBall({0, 0, 0}, 6.0f, false), {0, 2, 20}, {0, 0, 0}, 0.3f},
      {"a ball seen from close by", bumpyBall({0, 0, 0}, 6.0f, false), {1, 0, 7.5f}, {0, 0, 0}, 0.3f},
      {"a hall seen from inside", bumpyBall({3, -20, 1}, 12.0f, true), {3, -19, 1}, {10, -22, -4}, 0.4f},
      {"a hall seen from its wall", bumpyBall({3, -20, 1}, 12.0f, true), {3, -20, 11.5f}, {3, -20, 0}, 0.2f},
      {"a field of snow from above it", rollingField(120.0f, 96), {5, 1.8f, 5}, {30, 0, -20}, 0.5f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    IndexedMesh mesh;
    render::indexTriangleList(k.list, mesh);
    render::faceTrianglesAlongNormals(mesh);
    std::vector<Triangle> before = triangles(mesh, 0, static_cast<std::uint32_t>(mesh.indices.size()));
    std::vector<render::TriangleCluster> clusters;
    render::clusterTriangles(mesh, clusters);

    // The same triangles, wound the same way, and the clusters cover them
    // once each in order.
    std::vector<Triangle> after = triangles(mesh, 0, static_cast<std::uint32_t>(mesh.indices.size()));
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
    std::uint32_t next = 0;
    for (const render::TriangleCluster& c : clusters) {
      EXPECT_EQ(c.firstIndex, next);
      next = c.firstIndex + c.indexCount;
    }
    EXPECT_EQ(next, mesh.indices.size());

    glm::mat4 proj = glm::perspective(glm::radians(75.0f), 16.0f / 9.0f, 0.05f, 500.0f);
    proj[1][1] *= -1.0f;
    const glm::mat4 viewProj = proj * glm::lookAt(k.eye, k.target, glm::vec3(0, 1, 0));
    const auto sides = render::viewSides(viewProj);
    std::size_t leftOut = 0, wronglyLeftOut = 0;
    for (const render::TriangleCluster& c : clusters) {
      if (render::clusterMayShow(c, k.eye, sides)) continue;
      for (const Triangle& t : triangles(mesh, c.firstIndex, c.indexCount)) {
        ++leftOut;
        if (deviceMayDraw(mesh, t, glm::dvec3(k.eye), glm::dmat4(viewProj))) ++wronglyLeftOut;
      }
    }
    EXPECT_EQ(wronglyLeftOut, 0u);
    EXPECT_GE(static_cast<float>(leftOut), k.leftOutAtLeast * static_cast<float>(before.size()))
        << leftOut << " of " << before.size();
  }
}

// Making a mesh ready turns and clusters its triangles in one pass; what it
// leaves must be what turning them and then clustering them leaves, index
// for index and cluster for cluster, to the bit (a frame's depth ties and
// the chunks' golden digests depend on the order). Meshes of mixed windings,
// slivers and degenerate triangles, each made ready into a mesh that last
// held another, larger or smaller, as the chunk slots are reused.
TEST(MeshIndex, MakingAMeshReadyTurnsAndClustersItAsTheTwoStepsDo) {
  // Every third triangle wound the other way, so both windings are filed.
  auto mixed = [](std::vector<StaticVertex> list) {
    for (std::size_t t = 0; t + 3 <= list.size(); t += 9) std::swap(list[t + 1], list[t + 2]);
    return list;
  };
  std::vector<StaticVertex> degenerate = quadGrid(6);
  const StaticVertex p{{1, 2, 3}, {0, 0, 1}, {0.5f, 0.5f, 0.5f}};
  StaticVertex q = p, r = p;
  q.position.x = -0.0f;
  r.normal = {0, 0, -1};
  // A point, a line, opposite normals, and corners at -0 and +0.
  degenerate.insert(degenerate.end(), {p, p, p, p, q, q, p, q, r, q, r, p});
  struct Case {
    const char* name;
    std::vector<StaticVertex> list;
  };
  const std::vector<Case> cases = {
      {"a ball seen from outside", bumpyBall({0, 0, 0}, 6.0f, false)},
      {"a hall seen from inside", bumpyBall({3, -20, 1}, 12.0f, true)},
      {"a hall of mixed windings", mixed(bumpyBall({-4, -30, 2}, 9.0f, true))},
      {"a wide field of snow", mixed(rollingField(120.0f, 96))},
      {"one triangle", {p, {{1, 0, 0}, {0, 0, 1}}, {{0, 1, 0}, {0, 0, -1}}}},
      {"points, lines and signed zeros", degenerate},
  };
  render::PreparedMesh ready;
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const Case& k = cases[round == 0 ? i : cases.size() - 1 - i];
      SCOPED_TRACE(k.name);
      IndexedMesh mesh;
      render::indexTriangleList(k.list, mesh);
      render::faceTrianglesAlongNormals(mesh);
      std::vector<render::TriangleCluster> clusters;
      render::clusterTriangles(mesh, clusters);

      render::prepareMesh(k.list, ready);
      EXPECT_EQ(ready.mesh.indices, mesh.indices);
      EXPECT_TRUE(sameBits(ready.mesh.vertices, mesh.vertices));
      ASSERT_EQ(ready.clusters.size(), clusters.size());
      EXPECT_EQ(std::memcmp(ready.clusters.data(), clusters.data(), clusters.size() * sizeof(render::TriangleCluster)), 0);
      EXPECT_EQ(ready.corners, k.list.size());
    }
  }
}

// A square of 4 x 4 quads facing +z: one run of 32 triangles of a moving list.
std::vector<StaticVertex> squareRun(const glm::vec3& centre, float half) {
  std::vector<StaticVertex> list;
  const float step = half / 2.0f;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      const glm::vec3 o = centre + glm::vec3(-half + step * static_cast<float>(i), -half + step * static_cast<float>(j), 0);
      const glm::vec3 q[4] = {o, o + glm::vec3(step, 0, 0), o + glm::vec3(step, step, 0), o + glm::vec3(0, step, 0)};
      for (int k : {0, 1, 2, 0, 2, 3}) list.push_back({q[k], {0, 0, 1}, {0.5f, 0.5f, 0.5f}});
    }
  }
  return list;
}

TEST(MeshIndex, MovingListsLoseTheRunsTheRockHides) {
  // The eye looks down -z at a wall of rock 6 m wide and 4 m high, 5 to 6 m
  // ahead. Each square is one run.
  const glm::vec3 eye(0.0f, 0.0f, 0.0f);
  const glm::mat4 view = glm::lookAt(eye, glm::vec3(0, 0, -10), glm::vec3(0, 1, 0));
  glm::mat4 proj = glm::perspectiveRH_ZO(glm::radians(75.0f), 16.0f / 9.0f, 0.04f, 900.0f);
  proj[1][1] = -proj[1][1];
  render::OcclusionMap rock;
  rock.begin(view, proj);
  rock.addOccluder({-3, -2, -6}, {3, 2, -5});
  ASSERT_EQ(rock.occluders(), 1);
  struct Square {
    const char* name;
    glm::vec3 centre;
    bool hidden;
  };
  const Square squares[] = {
      {"behind the wall", {0, 0, -10}, true},
      {"behind the wall, off centre", {1, 1, -12}, true},
      {"beside the wall", {8, 0, -10}, false},
      {"in front of the wall", {0, 0, -3}, false},
      {"inside the wall", {0, 0, -5.5f}, false},
      {"far behind the wall", {0, -1, -40}, true},
  };
  std::vector<StaticVertex> list, expected;
  for (const Square& q : squares) {
    const std::vector<StaticVertex> run = squareRun(q.centre, 0.5f);
    ASSERT_EQ(run.size(), 96u);
    list.insert(list.end(), run.begin(), run.end());
    if (!q.hidden) expected.insert(expected.end(), run.begin(), run.end());
  }
  const auto sides = render::viewSides(proj * view);
  std::vector<StaticVertex> out(list.size());
  out.resize(render::copyTrianglesInView(list.data(), list.size(), sides, out.data(), &rock));
  ASSERT_EQ(out.size(), expected.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    ASSERT_EQ(out[i].position, expected[i].position) << "vertex " << i << " (run " << i / 96 << " kept)";
  }
  // Without the rock every square is in view and kept.
  std::vector<StaticVertex> all(list.size());
  EXPECT_EQ(render::copyTrianglesInView(list.data(), list.size(), sides, all.data(), nullptr), list.size());
}

TEST(MeshIndex, MovingListsLoseOnlyTheRunsBesideTheView) {
  // Small boxes all round the eye in a moving list: the runs of 32
  // triangles beside or behind the view go, the rest keep their order.
  std::vector<StaticVertex> list;
  for (int i = 0; i < 40; ++i) {
    const float angle = 6.2831853f * static_cast<float>(i) / 40.0f;
    for (auto v : bumpyBall({12.0f * std::cos(angle), 0.0f, 12.0f * std::sin(angle)}, 0.5f, false)) list.push_back(v);
  }
  list.push_back(list.front());  // a stray corner at the end is kept as it is
  glm::mat4 proj = glm::perspective(glm::radians(75.0f), 16.0f / 9.0f, 0.05f, 500.0f);
  proj[1][1] *= -1.0f;
  const glm::vec3 eye(0.0f, 1.0f, 0.0f);
  const glm::mat4 viewProj = proj * glm::lookAt(eye, glm::vec3(0, 0, -10), glm::vec3(0, 1, 0));
  std::vector<StaticVertex> out(list.size());
  const std::size_t n = render::copyTrianglesInView(list.data(), list.size(), render::viewSides(viewProj), out.data());
  out.resize(n);
  EXPECT_LT(n, list.size() / 2) << "most of the ring lies beside or behind the view";

  // What is kept is the list's runs in order; every triangle left out lies
  // wholly beyond a side.
  IndexedMesh whole;
  whole.vertices = list;
  std::size_t at = 0;
  for (std::size_t first = 0; first < list.size(); first += 96) {
    const std::size_t size = std::min<std::size_t>(96, list.size() - first);
    const bool kept = at + size <= out.size() &&
                      std::memcmp(out.data() + at, list.data() + first, size * sizeof(StaticVertex)) == 0;
    if (kept) {
      at += size;
      continue;
    }
    for (std::size_t t = first; t + 3 <= first + size; t += 3) {
      const Triangle tri = {static_cast<std::uint32_t>(t), static_cast<std::uint32_t>(t + 1),
                            static_cast<std::uint32_t>(t + 2)};
      // Seen from whichever side faces the eye: the lists are two-sided.
      const Triangle back = {tri[0], tri[2], tri[1]};
      EXPECT_FALSE(deviceMayDraw(whole, tri, glm::dvec3(eye), glm::dmat4(viewProj)) ||
                   deviceMayDraw(whole, back, glm::dvec3(eye), glm::dmat4(viewProj)))
          << "triangle " << t / 3 << " was left out";
    }
  }
  EXPECT_EQ(at, out.size());
  EXPECT_TRUE(sameBits({out.end() - 1, out.end()}, {list.end() - 1, list.end()}));
}

}  // namespace

TEST(MeshIndex, OnlyTrianglesLargeForTheirDistanceAreWorthLayingDownFirst) {
  // Right triangles with legs `size` (longest edge size * sqrt 2), their
  // middles `distance` ahead of the eye; kept at 1/40 when size * sqrt 2 /
  // distance >= 1/40.
  struct Case {
    const char* name;
    float size, distance;
    bool kept;
  };
  const Case cases[] = {{"a wall close by", 2.0f, 3.0f, true},
                        {"a twig close by", 0.05f, 1.5f, true},
                        {"a wall far off", 4.0f, 150.0f, true},
                        {"a twig far off", 0.05f, 30.0f, false},
                        {"just over the line", 0.0178f, 1.0f, true},
                        {"just under it", 0.0176f, 1.0f, false}};
  std::vector<StaticVertex> list;
  for (const Case& c : cases) {
    // The middle of (0,0), (s,0), (0,s) is (s/3, s/3).
    const glm::vec3 at(-c.size / 3.0f, -c.size / 3.0f, -c.distance);
    for (const glm::vec3 corner : {glm::vec3(0.0f), glm::vec3(c.size, 0.0f, 0.0f), glm::vec3(0.0f, c.size, 0.0f)})
      list.push_back({at + corner, {0, 0, 1}, {0.5f, 0.5f, 0.5f}});
  }
  // A corner index out of range (a damaged mesh) is passed over.
  IndexedMesh mesh;
  render::indexTriangleList(list, mesh);
  mesh.indices.insert(mesh.indices.end(), {0, 1, 999});
  std::vector<std::uint32_t> kept = {7, 7, 7};  // refilled
  render::trianglesWorthLayingDown(mesh, glm::vec3(0.0f), 1.0f / 40.0f, kept);
  std::vector<std::uint32_t> expected;
  for (std::size_t t = 0; t < std::size(cases); ++t) {
    SCOPED_TRACE(cases[t].name);
    const bool found = std::search(kept.begin(), kept.end(), mesh.indices.begin() + 3 * t,
                                   mesh.indices.begin() + 3 * t + 3) != kept.end();
    EXPECT_EQ(found, cases[t].kept);
    if (cases[t].kept) expected.insert(expected.end(), mesh.indices.begin() + 3 * t, mesh.indices.begin() + 3 * t + 3);
  }
  EXPECT_EQ(kept, expected) << "the kept triangles, whole and in the mesh's order";
}

TEST(MeshIndex, AMeshHoldsGroundAboveItsLineAndOreByItsNormalsLength) {
  // One vertex is enough for either; the ground line sits a little below
  // where the shader starts colouring, so interpolation can't cross it.
  const StaticVertex rock{{0.0f, -3.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.4f, 0.4f, 0.4f}};
  struct Case {
    const char* name;
    float y, normalLength;
    int holds;
  } cases[] = {{"deep rock", -3.0f, 1.0f, 0},
               {"rock just under the line", -0.81f, 1.0f, 0},
               {"rock just over the line", -0.79f, 1.0f, render::kMeshGround},
               {"the town's ground", 0.0f, 1.0f, render::kMeshGround},
               {"a deep ore vein", -3.0f, 5.0f, render::kMeshOre},
               {"a lump at the surface", 0.2f, 9.0f, render::kMeshAnything},
               {"a normal just short of ore's", -3.0f, 1.9f, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<StaticVertex> mesh(6, rock);
    mesh[4].position.y = k.y;
    mesh[4].normal *= k.normalLength;
    EXPECT_EQ(render::meshHolds(mesh), k.holds);
  }
  EXPECT_EQ(render::meshHolds({}), 0);
}
