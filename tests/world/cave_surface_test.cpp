// The cave surface: what gives no surface, the flat ground at the top of the
// grid, a dug cell's closed and jittered cavity, the column queries and their
// NaN answers, the inside-rock rule, rays, ancient stone's cube faces,
// the shared-vertex form of the mesh output, and which cell colours a vertex.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/vector_relational.hpp>

#include "support/same_bytes.h"
#include "world/cave_surface.h"

namespace {

using game::Material;
using game::SurfaceTriangle;

constexpr std::uint16_t kRock = game::makeCell(Material::Rock, 255);

// A grid of solid rock, generated copy included; tests carve into it and the
// fixture puts the rock back afterwards.
class CaveSurfaceTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    grid_ = std::make_unique<game::CellGrid>();
    std::fill(grid_->cells.begin(), grid_->cells.end(), kRock);
    grid_->generated = grid_->cells;
  }
  static void TearDownTestSuite() { grid_.reset(); }
  void TearDown() override {
    for (const glm::ivec3& c : touched_) {
      grid_->cells[game::CellGrid::cellIndex(c)] = kRock;
      grid_->generated[game::CellGrid::cellIndex(c)] = kRock;
    }
    touched_.clear();
  }
  // Writes a cell as if the cave had been generated so (no change recorded).
  void generatedCell(const glm::ivec3& c, std::uint16_t value) {
    grid_->cells[game::CellGrid::cellIndex(c)] = value;
    grid_->generated[game::CellGrid::cellIndex(c)] = value;
    touched_.push_back(c);
  }
  // Writes a cell as a player's dig would (it differs from the generated
  // copy, and is marked so).
  void dugCell(const glm::ivec3& c, std::uint16_t value) {
    grid_->cells[game::CellGrid::cellIndex(c)] = value;
    grid_->markChanged(game::CellGrid::cellIndex(c));
    touched_.push_back(c);
  }
  // A room of air as generated: cells x, z in [-4, 4), y in [-40, -30), so a
  // floor at -20 m and a ceiling at -15 m.
  void generatedRoom() {
    for (int y = -40; y < -30; ++y)
      for (int z = -4; z < 4; ++z)
        for (int x = -4; x < 4; ++x) generatedCell({x, y, z}, 0);
  }
  static std::vector<SurfaceTriangle> triangles(const glm::ivec3& lo, const glm::ivec3& hi) {
    std::vector<SurfaceTriangle> out;
    grid_->buildTriangles(lo, hi, nullptr, &out);
    return out;
  }
  static inline std::unique_ptr<game::CellGrid> grid_;
  std::vector<glm::ivec3> touched_;
};

TEST_F(CaveSurfaceTest, RangesWithoutBothSidesGiveNothing) {
  EXPECT_TRUE(triangles({-8, -60, -8}, {8, -40, 8}).empty());  // all rock
  EXPECT_TRUE(triangles({-8, 4, -8}, {8, 20, 8}).empty());     // wholly above the grid
  generatedRoom();
  EXPECT_TRUE(triangles({-2, -37, -2}, {2, -33, 2}).empty());  // inside the room's air
  EXPECT_FALSE(triangles({-6, -42, -6}, {6, -28, 6}).empty());
  // Neither output asked, an empty or reversed range, a wild range: nothing.
  std::vector<render::StaticVertex> mesh;
  grid_->buildTriangles({-6, -42, -6}, {6, -28, 6}, nullptr, nullptr);
  grid_->buildTriangles({6, -42, 6}, {-6, -28, -6}, &mesh, nullptr);
  grid_->buildTriangles({-1 << 21, -42, -6}, {6, -28, 6}, &mesh, nullptr);
  grid_->buildTriangles({-4000, -4000, -4000}, {4000, 4000, 4000}, &mesh, nullptr);
  EXPECT_TRUE(mesh.empty());
}

// A range in whole rock is passed over without being sampled; one open cell
// anywhere among its samples must still be found, wherever the rows' test
// looks at it (a row's first or last cell, the last row, beside the grid's
// edge) and whatever makes it open: air, a fill just under half, or ancient
// stone, which is full yet never solid. The open cells come out as sampling
// gives them, all closed in whole rock.
TEST_F(CaveSurfaceTest, OneOpenCellInWholeRockIsFoundWhereverItLies) {
  struct Shape {
    const char* what;
    glm::ivec3 lo, hi;
  };
  const Shape shapes[] = {
      {"a chunk: rows of 34", {-32, -96, -32}, {0, -64, 0}},
      {"rows of 7", {0, -60, 0}, {5, -50, 6}},
      {"rows of 8", {0, -60, 0}, {6, -50, 6}},
      {"rows of 70", {-30, -60, -2}, {38, -52, 4}},
      {"over the grid's x edge", {-128, -100, -10}, {-96, -68, 22}},
      {"over the grid's z edge", {-10, -100, 100}, {20, -90, 128}},
      {"partly below the grid", {-4, -325, -4}, {4, -300, 4}},
  };
  struct Kind {
    const char* what;
    std::uint16_t cell;
  };
  const Kind kinds[] = {{"air", 0},
                        {"fill 127", game::makeCell(Material::Rock, 127)},
                        {"ancient stone", game::makeCell(Material::AncientStone, 255)}};
  auto words = [](const Shape& r) { return static_cast<std::size_t>((r.hi.x - r.lo.x + 65) / 64); };
  auto rows = [](const Shape& r) { return static_cast<std::size_t>(r.hi.y - r.lo.y + 2) * (r.hi.z - r.lo.z + 2); };
  for (const Shape& r : shapes) {
    SCOPED_TRACE(r.what);
    // Whole rock: nothing, and every sample closed.
    std::vector<render::StaticVertex> mesh;
    std::vector<std::uint32_t> indices;
    std::vector<SurfaceTriangle> tris;
    std::vector<std::uint64_t> open(3, ~0ull);
    grid_->buildTriangles(r.lo, r.hi, &mesh, &tris, &open, &indices);
    EXPECT_TRUE(mesh.empty() && indices.empty() && tris.empty());
    EXPECT_EQ(open, std::vector<std::uint64_t>(rows(r) * words(r), 0));

    // The samples in the grid, lo - 1 .. hi clamped to it.
    const glm::ivec3 first = glm::max(r.lo - 1, glm::ivec3(-128, -320, -128));
    const glm::ivec3 last = glm::min(r.hi, glm::ivec3(127, -1, 127));
    const glm::ivec3 places[] = {first, {last.x, first.y, first.z}, (first + last) / 2, last};
    for (const glm::ivec3& at : places)
      for (const Kind& k : kinds) {
        SCOPED_TRACE(testing::Message() << k.what << " at " << at.x << "," << at.y << "," << at.z);
        const std::uint32_t i = game::CellGrid::cellIndex(at);
        grid_->cells[i] = grid_->generated[i] = k.cell;
        tris.clear();
        grid_->buildTriangles(r.lo, r.hi, nullptr, &tris, &open);
        grid_->cells[i] = grid_->generated[i] = kRock;
        // A cell of the range meets rock across a face the range draws.
        const bool inRange = glm::all(glm::greaterThanEqual(at, r.lo)) && glm::all(glm::lessThan(at, r.hi));
        if (inRange) {
          EXPECT_FALSE(tris.empty());
        }
        std::vector<std::uint64_t> want(rows(r) * words(r), 0);
        const glm::ivec3 s = at - (r.lo - 1);
        const std::size_t row = static_cast<std::size_t>(s.y) * (r.hi.z - r.lo.z + 2) + static_cast<std::size_t>(s.z);
        want[row * words(r) + static_cast<std::size_t>(s.x / 64)] = 1ull << (s.x % 64);
        EXPECT_EQ(open, want);
      }
  }
}

TEST_F(CaveSurfaceTest, TheTopLayerUnderTheSkyIsAFlatFloorAtZero) {
  const std::vector<SurfaceTriangle> tris = triangles({-6, -3, -6}, {6, 3, 6});
  ASSERT_FALSE(tris.empty());
  std::vector<game::ColumnHit> hits;
  for (const SurfaceTriangle& t : tris)
    for (const glm::vec3& p : t.p) ASSERT_EQ(p.y, 0.0f);
  game::columnHeights(tris, 0.3f, 0.7f, hits);
  ASSERT_FALSE(hits.empty());
  for (const game::ColumnHit& h : hits) {
    EXPECT_EQ(h.height, 0.0f);
    EXPECT_TRUE(h.facesUp);  // out of the rock, into the air above
  }
  // The same beyond the grid's edge, where the outside reads as bedrock.
  EXPECT_EQ(grid_->groundBelow({200.0f, 1.0f, 3.0f}, 2.0f), 0.0f);
}

TEST_F(CaveSurfaceTest, ADugCellIsAClosedJitteredFlatShadedCavity) {
  const glm::ivec3 cell(3, -50, -7);
  dugCell(cell, 0);
  const glm::ivec3 lo = cell - glm::ivec3(3), hi = cell + glm::ivec3(4);
  std::vector<SurfaceTriangle> tris;
  std::vector<render::StaticVertex> mesh;
  grid_->buildTriangles(lo, hi, &mesh, &tris);
  ASSERT_FALSE(tris.empty());
  ASSERT_EQ(mesh.size(), tris.size() * 3);

  // Closed and consistently wound: every directed edge once, its reverse once.
  using Key = std::tuple<float, float, float, float, float, float>;
  std::map<Key, int> edges;
  for (const SurfaceTriangle& t : tris)
    for (int e = 0; e < 3; ++e) {
      const glm::vec3 &a = t.p[e], &b = t.p[(e + 1) % 3];
      ++edges[Key(a.x, a.y, a.z, b.x, b.y, b.z)];
    }
  for (const auto& [key, count] : edges) {
    const auto [ax, ay, az, bx, by, bz] = key;
    EXPECT_EQ(count, 1);
    const auto reverse = edges.find(Key(bx, by, bz, ax, ay, az));
    ASSERT_NE(reverse, edges.end());
    EXPECT_EQ(reverse->second, 1);
  }

  const glm::vec3 centre = (glm::vec3(cell) + 0.5f) * 0.5f;
  bool moved = false;
  for (std::size_t i = 0; i < mesh.size(); ++i) {
    const render::StaticVertex& v = mesh[i];
    // Unjittered, each vertex sits 1/6 cell from the dug cell's centre
    // toward its dual cube's centre on every axis.
    glm::ivec3 vcell;
    glm::vec3 expected;
    for (int a = 0; a < 3; ++a) {
      const bool high = v.position[a] > centre[a];
      expected[a] = (static_cast<float>(cell[a]) + 0.5f + (high ? 1.0f : -1.0f) / 6.0f) * 0.5f;
      vcell[a] = high ? cell[a] : cell[a] - 1;
      EXPECT_LE(std::abs(v.position[a] - expected[a]), 0.0701f);
      moved = moved || v.position[a] != expected[a];
    }
    // Facing into the cavity, flat per triangle.
    EXPECT_GT(glm::dot(v.normal, centre - v.position), 0.0f);
    EXPECT_EQ(v.normal, mesh[i - i % 3].normal);
    // 12 to 22 % brighter than the vertex's own colour.
    const glm::vec3 plain = game::caveVertexColour(*grid_, vcell);
    for (int ch = 0; ch < 3; ++ch) {
      if (v.color[ch] >= 1.0f) continue;
      const float k = v.color[ch] / plain[ch];
      EXPECT_GE(k, 1.1199f);
      EXPECT_LE(k, 1.2201f);
    }
  }
  EXPECT_TRUE(moved);
}

TEST_F(CaveSurfaceTest, GroundAndCeilingOfARoom) {
  generatedRoom();
  const float nan = std::nanf("");
  struct Case {
    const char* what;
    glm::vec3 p;
    float range;
    float ground, ceiling;
  };
  const Case cases[] = {
      {"mid-room", {0.1f, -18.0f, 0.1f}, 3.5f, -20.0f, -15.0f},
      {"on the floor", {0.1f, -20.0f, 0.1f}, 1.0f, -20.0f, -20.0f},
      {"a hair under the floor", {0.1f, -20.0009f, 0.1f}, 1.0f, -20.0f, -20.0f},
      {"too short", {0.1f, -18.0f, 0.1f}, 1.5f, nan, nan},
      {"under the ceiling", {0.6f, -15.0005f, 0.8f}, 0.5f, -15.0f, -15.0f},
      {"over the floor", {0.6f, -19.5f, 0.8f}, 0.4f, nan, nan},
      {"deep rock", {30.0f, -100.0f, 30.0f}, 10.0f, nan, nan},
      {"not a number", {nan, -18.0f, 0.1f}, 3.5f, nan, nan},
      {"no depth", {0.1f, -18.0f, 0.1f}, nan, nan, nan},
  };
  for (const Case& c : cases) {
    const float g = grid_->groundBelow(c.p, c.range);
    const float h = grid_->ceilingAbove(c.p, c.range);
    if (std::isnan(c.ground)) EXPECT_TRUE(std::isnan(g)) << c.what << " " << g;
    else EXPECT_FLOAT_EQ(g, c.ground) << c.what;
    if (std::isnan(c.ceiling)) EXPECT_TRUE(std::isnan(h)) << c.what << " " << h;
    else EXPECT_FLOAT_EQ(h, c.ceiling) << c.what;
  }
}

TEST_F(CaveSurfaceTest, InsideRock) {
  generatedRoom();
  // The room's top air layer nearly half full: its surface lies just above
  // the cells' centres, so their upper parts are on the rock side.
  for (int z = -4; z < 4; ++z)
    for (int x = -4; x < 4; ++x) generatedCell({x, -31, z}, game::makeCell(Material::Air, 127));
  // A floor of rock barely over half full: its surface lies just above the
  // cells' centres, so their upper parts are on the air side.
  for (int z = -4; z < 4; ++z)
    for (int x = -4; x < 4; ++x) generatedCell({x, -41, z}, game::makeCell(Material::Rock, 130));
  struct Case {
    const char* what;
    glm::vec3 p;
    bool inside;
  };
  const Case cases[] = {
      {"in the room", {0.1f, -18.0f, 0.1f}, false},
      {"under the floor", {0.1f, -21.0f, 0.1f}, true},
      {"over the ceiling", {0.1f, -14.0f, 0.1f}, true},
      {"air cell on the rock side of the surface", {0.1f, -15.1f, 0.1f}, false},
      {"rock cell on the air side of the surface", {0.1f, -20.1f, 0.1f}, false},
      {"rock cell on the rock side of the surface", {0.1f, -20.4f, 0.1f}, true},
      {"far from any surface", {30.0f, -100.0f, 30.0f}, true},
      {"the surface 10 m away", {0.1f, -30.0f, 0.1f}, true},
      {"above the grid", {0.0f, 3.0f, 0.0f}, false},
      {"not a number", {std::nanf(""), -30.0f, 0.0f}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(grid_->insideRock(c.p), c.inside) << c.what;
}

TEST_F(CaveSurfaceTest, SegmentsHitTheSurfaceFacingTheirStart) {
  generatedRoom();
  glm::vec3 hit, normal;
  ASSERT_TRUE(grid_->segmentHit({0.1f, -18.0f, 0.1f}, {0.1f, -22.0f, 0.1f}, hit, &normal));
  EXPECT_FLOAT_EQ(hit.y, -20.0f);
  EXPECT_GT(normal.y, 0.99f);
  ASSERT_TRUE(grid_->segmentHit({0.1f, -22.0f, 0.1f}, {0.1f, -18.0f, 0.1f}, hit, &normal));
  EXPECT_FLOAT_EQ(hit.y, -20.0f);
  EXPECT_LT(normal.y, -0.99f);
  // Sideways into a wall at x = -2 m (cells from -4 are air).
  ASSERT_TRUE(grid_->segmentHit({0.0f, -17.0f, 0.3f}, {-3.0f, -17.0f, 0.3f}, hit, nullptr));
  EXPECT_FLOAT_EQ(hit.x, -2.0f);
  EXPECT_FALSE(grid_->segmentHit({0.1f, -18.0f, 0.1f}, {0.1f, -18.0f, 0.1f}, hit, &normal));
  EXPECT_FALSE(grid_->segmentHit({0.1f, -18.0f, 0.1f}, {0.1f, -19.0f, 0.1f}, hit, &normal));
}

TEST(SurfaceTriangles, RaysAndColumns) {
  // Two triangles covering the square [0, 1] x [0, 1] at heights 1 and 2;
  // the first is wound upward, the second downward.
  const std::vector<SurfaceTriangle> tris = {
      {{{0, 1, 0}, {0, 1, 1}, {1, 1, 0}}},
      {{{0, 2, 0}, {1, 2, 0}, {0, 2, 1}}},
      {{{0, 3, 0}, {1, 3, 0}, {2, 3, 0}}},  // no area: skipped
  };
  std::vector<game::ColumnHit> hits;
  game::columnHeights(tris, 0.25f, 0.25f, hits);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].height, 1.0f);
  EXPECT_TRUE(hits[0].facesUp);
  EXPECT_EQ(hits[1].height, 2.0f);
  EXPECT_FALSE(hits[1].facesUp);
  game::columnHeights(tris, 0.9f, 0.9f, hits);  // outside both
  EXPECT_TRUE(hits.empty());

  glm::vec3 hit, normal;
  ASSERT_TRUE(game::raycastTriangles(tris, {0.2f, 5.0f, 0.2f}, {0.2f, 0.0f, 0.2f}, hit, &normal));
  EXPECT_EQ(hit.y, 2.0f);  // the nearer one, whichever way it faces
  EXPECT_EQ(normal, glm::vec3(0, 1, 0));  // reversed toward the start
  ASSERT_TRUE(game::raycastTriangles(tris, {0.2f, 1.5f, 0.2f}, {0.2f, 0.0f, 0.2f}, hit, &normal));
  EXPECT_EQ(hit.y, 1.0f);
  EXPECT_FALSE(game::raycastTriangles(tris, {0.2f, 5.0f, 0.2f}, {0.2f, 2.5f, 0.2f}, hit, &normal));
  EXPECT_FALSE(game::raycastTriangles(tris, {0.2f, 5.0f, 0.2f}, {0.2f, 5.0f, 0.2f}, hit, &normal));
  // Parallel to the triangles: nothing.
  EXPECT_FALSE(game::raycastTriangles(tris, {-1.0f, 1.0f, 0.2f}, {3.0f, 1.0f, 0.2f}, hit, nullptr));
}

TEST_F(CaveSurfaceTest, AncientStoneCubeFaces) {
  const std::uint16_t stone = game::makeCell(Material::AncientStone, 255);
  generatedCell({0, -60, 0}, stone);
  generatedCell({1, -60, 0}, stone);
  generatedCell({0, -60, -1}, 0);                                       // air: a face
  generatedCell({1, -60, -1}, game::makeCell(Material::Rock, 240));     // 0.94 full: a face
  generatedCell({1, -61, 0}, game::makeCell(Material::Rock, 252));      // 0.988 full: none
  std::vector<render::StaticVertex> mesh;
  grid_->buildTriangles({-2, -62, -2}, {3, -58, 2}, &mesh, nullptr);
  // Stone vertices have the stone colour's proportions (green 1.3 x red).
  std::vector<render::StaticVertex> faces;
  for (const render::StaticVertex& v : mesh)
    if (std::abs(v.color.y / v.color.x - 1.3f) < 1e-4f) faces.push_back(v);
  ASSERT_EQ(faces.size(), 12u);  // two faces of two triangles
  for (const render::StaticVertex& v : faces) {
    EXPECT_EQ(v.normal, glm::vec3(0, 0, -1));
    EXPECT_EQ(v.position.z, 0.0f);
    EXPECT_GE(v.position.x, 0.0f);
    EXPECT_LE(v.position.x, 1.0f);
  }
  // Collision gets the same faces as triangles.
  std::vector<SurfaceTriangle> tris;
  grid_->buildTriangles({0, -60, 0}, {2, -59, 1}, nullptr, &tris);
  int stoneFaces = 0;
  for (const SurfaceTriangle& t : tris)
    if (t.p[0].z == 0.0f && t.p[1].z == 0.0f && t.p[2].z == 0.0f) ++stoneFaces;
  EXPECT_GE(stoneFaces, 4);
}

// The chunk jobs take the mesh with its vertices shared: each smooth vertex
// once, an index per corner. Through the indices it must draw the list's
// triangles bit for bit (smooth, hewn and stone ones alike), appended after
// what the outputs held, and the collision triangles must not change.
TEST_F(CaveSurfaceTest, SharedVerticesDrawTheListsTrianglesBitForBit) {
  generatedRoom();
  dugCell({4, -36, 0}, 0);  // a dug cell in the room's +x wall: hewn faces
  dugCell({4, -36, 1}, game::makeCell(Material::Rock, 90));
  generatedCell({0, -40, 0}, game::makeCell(Material::AncientStone, 255));  // stone in the floor
  generatedCell({-4, -34, 2}, game::makeCell(Material::Iron, 255));          // a coloured wall cell
  struct Range {
    glm::ivec3 lo, hi;
  };
  const Range ranges[] = {{{-6, -42, -6}, {6, -28, 6}},   // the whole room
                          {{0, -38, -1}, {6, -33, 3}},    // cut through it, the dug cells inside
                          {{4, -37, 0}, {5, -35, 2}}};    // the dug cells alone
  for (const Range& r : ranges) {
    std::vector<render::StaticVertex> list;
    std::vector<SurfaceTriangle> listTriangles;
    grid_->buildTriangles(r.lo, r.hi, &list, &listTriangles);
    ASSERT_FALSE(list.empty());

    // Outputs that already hold something: the indices count from there.
    const render::StaticVertex before{{9.0f, 9.0f, 9.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}};
    std::vector<render::StaticVertex> shared{before};
    std::vector<std::uint32_t> indices{0, 0, 0};
    std::vector<SurfaceTriangle> sharedTriangles;
    grid_->buildTriangles(r.lo, r.hi, &shared, &sharedTriangles, nullptr, &indices);
    ASSERT_EQ(indices.size(), list.size() + 3);
    std::vector<render::StaticVertex> drawn;
    std::vector<bool> used(shared.size(), false);
    for (std::size_t k = 3; k < indices.size(); ++k) {
      ASSERT_GE(indices[k], 1u);
      ASSERT_LT(indices[k], shared.size());
      drawn.push_back(shared[indices[k]]);
      used[indices[k]] = true;
    }
    EXPECT_TRUE(test_support::sameBytes(drawn, list)) << r.lo.x << " " << r.lo.y << " " << r.lo.z;
    EXPECT_TRUE(test_support::sameBytes(sharedTriangles, listTriangles));
    EXPECT_EQ(std::count(used.begin() + 1, used.end(), false), 0) << "a kept vertex that nothing draws";
    // The room's smooth surface shares its vertices among about six corners.
    if (&r == &ranges[0]) EXPECT_LT(3 * shared.size(), list.size());
  }
}

// A vertex takes its colour from the first of its eight cells (corner order:
// x, then y, then z) of the highest rank: ore over rusty rock over any other
// rock, never air or ancient stone (all of those: plain rock's colour). Each
// layout must colour the vertex as its chosen material would alone.
TEST_F(CaveSurfaceTest, AVertexTakesTheColourOfItsHighestRankedCell) {
  using M = Material;
  struct Case {
    const char* what;
    std::array<M, 8> corners;
    M chosen;
  };
  const Case cases[] = {
      {"ore over rusty rock before it", {M::RustyRock, M::Rock, M::Rock, M::Rock, M::Rock, M::Rock, M::Rock, M::Iron},
       M::Iron},
      {"rusty over plain rock before it", {M::Rock, M::Air, M::Air, M::Air, M::Air, M::RustyRock, M::Air, M::Air},
       M::RustyRock},
      {"the first of two ores", {M::Air, M::Air, M::Coal, M::Rock, M::Air, M::Air, M::Iron, M::Rock}, M::Coal},
      {"the first of two rocks", {M::Air, M::FungalRock, M::Air, M::DeepRock, M::Air, M::Air, M::Air, M::Air},
       M::FungalRock},
      {"rock over ancient stone", {M::AncientStone, M::Air, M::Air, M::Air, M::Air, M::Air, M::DeepRock, M::Air},
       M::DeepRock},
      {"glass last", {M::Rock, M::RustyRock, M::Rock, M::RustyRock, M::Rock, M::Rock, M::Rock, M::AncientGlass},
       M::AncientGlass},
      {"air and ancient stone alone", {M::Air, M::AncientStone, M::Air, M::Air, M::Air, M::Air, M::AncientStone, M::Air},
       M::Rock},
  };
  const glm::ivec3 v(10, -60, 10);
  auto colourOf = [&](const std::array<M, 8>& corners) {
    for (int i = 0; i < 8; ++i) {
      const M m = corners[static_cast<std::size_t>(i)];
      generatedCell(v + glm::ivec3(i & 1, (i >> 1) & 1, (i >> 2) & 1), game::makeCell(m, m == M::Air ? 0 : 255));
    }
    return game::caveVertexColour(*grid_, v);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const glm::vec3 mixed = colourOf(c.corners);
    std::array<M, 8> alone;
    alone.fill(c.chosen);
    EXPECT_EQ(mixed, colourOf(alone));
  }
}

}  // namespace
