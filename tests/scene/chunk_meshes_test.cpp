// Keeping the renderer's cave in step: occupancy texels, the far ground ring,
// chunk bounds, and the culling of chunks by the view and by the ground.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <functional>
#include <memory>
#include <vector>

#include "scene/chunk_meshes.h"

namespace {

using game::CellGrid;
using game::Material;
using game::makeCell;

TEST(ChunkMeshes, OccupancyTexels) {
  auto g = std::make_unique<CellGrid>();
  g->cells[CellGrid::cellIndex({1, -5, 2})] = makeCell(Material::AncientStone, 17);
  g->cells[CellGrid::cellIndex({2, -5, 2})] = makeCell(Material::AncientGlass, 255);
  g->cells[CellGrid::cellIndex({3, -5, 2})] = makeCell(Material::Rock, 200);
  g->cells[CellGrid::cellIndex({127, -1, 127})] = makeCell(Material::Coal, 99);
  struct Case {
    glm::ivec3 cell;
    std::uint8_t first, second;
  } cases[] = {
      {{1, -5, 2}, 255, 0},     // ancient stone whatever its state bits
      {{2, -5, 2}, 255, 255},   // ancient glass
      {{3, -5, 2}, 200, 0},     // the state bits
      {{0, -5, 2}, 0, 0},       // air
      {{0, -400, 0}, 255, 0},   // outside below the surface
      {{200, -3, 0}, 255, 0},
      {{0, 0, 0}, 0, 0},        // outside above
      {{0, 5, 300}, 0, 0},
  };
  for (const Case& c : cases) {
    const auto t = render::occupancyTexel(*g, c.cell);
    EXPECT_EQ(t[0], c.first) << c.cell.x << "," << c.cell.y << "," << c.cell.z;
    EXPECT_EQ(t[1], c.second) << c.cell.x << "," << c.cell.y << "," << c.cell.z;
  }
  std::vector<std::uint8_t> texels;
  render::buildOccupancy(*g, texels);
  ASSERT_EQ(texels.size(), 0x2800000u);
  // Texel (x, y, z) at ((z + 128) * 320 + (y + 320)) * 256 + (x + 128).
  auto at = [&](int x, int y, int z) { return 2 * ((static_cast<std::size_t>(z + 128) * 320 + (y + 320)) * 256 + (x + 128)); };
  EXPECT_EQ(texels[at(1, -5, 2)], 255);
  EXPECT_EQ(texels[at(2, -5, 2) + 1], 255);
  EXPECT_EQ(texels[at(3, -5, 2)], 200);
  EXPECT_EQ(texels[at(127, -1, 127)], 99);
  EXPECT_EQ(texels[texels.size() - 2], 99);  // the last texel is (127, -1, 127)
}

TEST(ChunkMeshes, FarGroundIsARingAboutTheMiddle) {
  const auto v = render::farGroundVertices();
  ASSERT_EQ(v.size(), 24u);
  for (std::size_t i = 0; i < v.size(); i += 3) {
    EXPECT_EQ(v[i].position.y, 0.0f);
    EXPECT_EQ(v[i].normal, glm::vec3(0, 1, 0));
    // Wound counter-clockwise seen from above.
    EXPECT_GT(glm::cross(v[i + 1].position - v[i].position, v[i + 2].position - v[i].position).y, 0.0f);
    const glm::vec3 c = (v[i].position + v[i + 1].position + v[i + 2].position) / 3.0f;
    EXPECT_FALSE(std::abs(c.x) < 64.0f && std::abs(c.z) < 64.0f);
  }
  render::ChunkBox box;
  EXPECT_FALSE(render::vertexBounds({}, box));
  ASSERT_TRUE(render::vertexBounds(v, box));
  EXPECT_EQ(box.min, glm::vec3(-600, 0, -600));
  EXPECT_EQ(box.max, glm::vec3(600, 0, 600));
}

struct CullingCase {
  const char* what;
  glm::vec3 eye, target;
  render::ChunkBox box;
  bool withHole;  // an opening at columns x 0..1, z 0..1 (cells 0 and 1 at y = -1)
  bool visible;
};

TEST(ChunkMeshes, CullingTable) {
  auto g = std::make_unique<CellGrid>();
  std::fill(g->cells.begin(), g->cells.end(), makeCell(Material::Rock, 255));
  std::vector<std::int32_t> closed, holed;
  EXPECT_EQ(render::buildSurfaceOpenings(*g, closed), 0);
  EXPECT_EQ(render::surfaceOpeningsLine(0), "surface openings: 0 of 65536 columns\n");
  g->cells[CellGrid::cellIndex({0, -1, 0})] = makeCell(Material::Air, 0);
  g->cells[CellGrid::cellIndex({1, -1, 0})] = makeCell(Material::Rock, 254);  // state bits below 255: open
  g->cells[CellGrid::cellIndex({0, -2, 1})] = makeCell(Material::Air, 0);     // deeper: not counted
  EXPECT_EQ(render::buildSurfaceOpenings(*g, holed), 2);
  ASSERT_EQ(holed.size(), 257u * 257u);
  EXPECT_EQ(holed[257 * 256 + 256], 2);

  const render::ChunkBox under{{-1, -20, -1}, {1, -10, 1}};  // straight under the hole
  const render::ChunkBox aside{{40, -20, 40}, {44, -10, 44}};
  const render::ChunkBox high{{-1, -20, -1}, {1, -0.15f, 1}};
  const CullingCase cases[] = {
      {"underground, in view", {0, -5, 5}, {0, -15, 0}, under, false, true},
      {"underground, behind", {0, -5, 5}, {0, -5, 20}, under, true, false},
      {"from above over the hole", {0, 10, 0.1f}, {0, -15, 0}, under, true, true},
      {"from above, no hole", {0, 10, 0.1f}, {0, -15, 0}, under, false, false},
      {"from above, hole elsewhere", {42, 10, 42.1f}, {42, -15, 42}, aside, true, false},
      {"reaching the surface", {0, 10, 0.1f}, {0, -15, 0}, high, false, true},
      {"eye just at the surface", {0, 0.05f, 6}, {0, -15, 0}, under, false, true},
      {"outside the grid's columns", {500, 3, 500}, {520, -15, 520}, {{510, -20, 510}, {530, -10, 530}}, true, false},
  };
  for (const CullingCase& c : cases) {
    const glm::mat4 view = glm::lookAt(c.eye, c.target, std::abs(c.target.x - c.eye.x) + std::abs(c.target.z - c.eye.z) < 1e-3f
                                                            ? glm::vec3(0, 0, -1) : glm::vec3(0, 1, 0));
    glm::mat4 proj = glm::perspectiveRH_ZO(glm::radians(75.0f), 16.0f / 9.0f, 0.04f, 900.0f);
    proj[1][1] = -proj[1][1];
    const render::FrustumPlanes planes = render::frustumPlanes(proj * view);
    EXPECT_EQ(render::chunkVisible(c.box, planes, c.eye, c.withHole ? holed : closed), c.visible) << c.what;
  }
  // With no table yet, only the frustum decides.
  const glm::mat4 view = glm::lookAt(glm::vec3(0, 10, 0.1f), glm::vec3(0, -15, 0), glm::vec3(0, 1, 0));
  const glm::mat4 proj = glm::perspectiveRH_ZO(glm::radians(75.0f), 1.0f, 0.04f, 900.0f);
  EXPECT_TRUE(render::chunkVisible(under, render::frustumPlanes(proj * view), glm::vec3(0, 10, 0.1f), {}));
}

}  // namespace

// The lump spheres the walking colliders get: by distance from the body's
// middle, whichever chunk made them, in chunk key order.
TEST(ChunkMeshes, NearbyColliderSpheres) {
  const glm::vec3 middle(2.7f, -13.1f, 7.0f);
  auto keyOf = [](const glm::vec3& p) {
    return render::chunkKey(CellGrid::chunkOfCell(game::cellOfPosition(p)));
  };
  std::map<int, std::vector<render::ColliderSphere>> colliders;
  const struct Case {
    glm::vec3 centre;
    float listedFrom;  // listed by the chunk of centre + (listedFrom, 0, 0)
    bool near;
  } cases[] = {
      {{3.7f, -13.1f, 7.0f}, 0, true},
      {{2.7f, -15.55f, 7.0f}, 0, true},   // 2.45 m below: inside
      {{2.7f, -15.65f, 7.0f}, 0, false},  // 2.55 m below: outside
      {{0.3f, -13.1f, 7.0f}, -0.8f, true},  // grown over x = 0 from the chunk beyond, which ends 2.7 m away
      {{0.1f, -13.1f, 7.0f}, 0, false},
      {{40.0f, -13.1f, 7.0f}, 0, false},
  };
  for (const Case& c : cases) {
    colliders[keyOf(c.centre + glm::vec3(c.listedFrom, 0, 0))].push_back({c.centre, 0.2f});
  }
  std::vector<glm::vec4> out;
  render::nearbyColliderSpheres(colliders, middle, 2.5f, out);
  std::vector<glm::vec4> expected;
  for (const auto& [key, spheres] : colliders) {
    for (const auto& s : spheres) {
      for (const Case& c : cases) {
        if (c.centre == s.centre && c.near) expected.emplace_back(s.centre, s.radius);
      }
    }
  }
  EXPECT_EQ(out, expected);
  EXPECT_EQ(out.size(), 3u);
  render::nearbyColliderSpheres({}, middle, 2.5f, out);
  EXPECT_EQ(out.size(), 3u) << "appends only";
}

namespace {

// Chunk (3, 4, 3) of a grid of solid rock, with boxes of air carved in it.
class PassageGrid : public ::testing::Test {
protected:
  static void SetUpTestSuite() { grid_ = new CellGrid(); }
  static void TearDownTestSuite() { delete grid_; }
  void SetUp() override { std::fill(grid_->cells.begin(), grid_->cells.end(), makeCell(Material::Rock, 255)); }

  // Carves cells lo..hi (inclusive, local to chunk `chunk`, may run past it).
  void carve(glm::ivec3 lo, glm::ivec3 hi, glm::ivec3 chunk = kChunk, std::uint16_t value = 0) {
    const glm::ivec3 base = chunk * 32 + glm::ivec3(-128, -320, -128);
    for (int z = lo.z; z <= hi.z; ++z)
      for (int y = lo.y; y <= hi.y; ++y)
        for (int x = lo.x; x <= hi.x; ++x) {
          const glm::ivec3 c = base + glm::ivec3(x, y, z);
          if (CellGrid::inside(c)) grid_->cells[CellGrid::cellIndex(c)] = value;
        }
  }
  static std::uint16_t pairs(std::initializer_list<std::pair<int, int>> list) {
    std::uint16_t mask = 0;
    for (const auto& [a, b] : list) mask = static_cast<std::uint16_t>(mask | 1u << render::passagePairIndex(a, b));
    return mask;
  }
  // The passages read from the grid, checked against those a chunk job
  // takes from the cells its surface extraction read (rock boxes too).
  std::uint16_t passages(glm::ivec3 chunk = kChunk) const {
    std::vector<render::ChunkBox> rock, fromSurface;
    const std::uint16_t mask = render::chunkPassages(*grid_, chunk, &rock);
    std::vector<render::StaticVertex> vertices;
    std::vector<std::uint64_t> open;
    const glm::ivec3 lo = chunk * 32 + glm::ivec3(-128, -320, -128);
    grid_->buildTriangles(lo, lo + glm::ivec3(32), &vertices, nullptr, &open);
    EXPECT_EQ(open.size(), 34u * 34u);
    EXPECT_EQ(render::chunkPassages(*grid_, chunk, open, &fromSurface), mask)
        << "chunk " << chunk.x << "," << chunk.y << "," << chunk.z;
    EXPECT_EQ(fromSurface.size(), rock.size());
    for (std::size_t i = 0; i < std::min(rock.size(), fromSurface.size()); ++i) {
      EXPECT_EQ(fromSurface[i].min, rock[i].min);
      EXPECT_EQ(fromSurface[i].max, rock[i].max);
    }
    return mask;
  }

  static constexpr glm::ivec3 kChunk{3, 4, 3};
  static CellGrid* grid_;
};
CellGrid* PassageGrid::grid_ = nullptr;

// Faces: 0 +X, 1 -X, 2 +Y, 3 -Y, 4 +Z, 5 -Z.
TEST_F(PassageGrid, OpenSpaceJoinsTheFacesItTouches) {
  EXPECT_EQ(passages(), 0) << "solid rock";

  carve({-5, 10, 10}, {40, 12, 12});  // a tunnel along x, right through
  EXPECT_EQ(passages(), pairs({{0, 1}}));

  SetUp();
  carve({10, 10, 10}, {40, 12, 12});   // in from +X ...
  carve({10, 10, 10}, {12, 40, 12});   // ... and up through the roof
  EXPECT_EQ(passages(), pairs({{0, 2}}));

  SetUp();
  carve({5, 10, 5}, {8, 12, 8});  // a pocket in the middle touches no face
  EXPECT_EQ(passages(), 0);

  // Two halls behind a wall three cells thick stay apart; two cells of
  // wall are thin enough to see round (a corner of a solid cell can lie on
  // the air side of the surface).
  for (const auto& [wall, joined] : {std::pair{3, false}, {2, true}}) {
    SCOPED_TRACE(wall);
    SetUp();
    carve({-2, 10, 10}, {14, 12, 12});
    carve({15 + wall, 10, 10}, {40, 12, 12});
    EXPECT_EQ(passages(), joined ? pairs({{0, 1}}) : 0);
  }

  // A cave that is all open joins every pair.
  SetUp();
  carve({-1, -1, -1}, {32, 32, 32});
  EXPECT_EQ(passages(), 0x7FFF);
}

TEST_F(PassageGrid, TheTopLayerOpensToTheSkyWhereTheGroundIsNotFull) {
  const glm::ivec3 top(3, 9, 3);
  EXPECT_EQ(passages(top), 0) << "a full top layer is a closed lid";
  // Rock less than full in the top layer: the surface under the sky dips
  // into it, so a line can run along under y = 0 and up out of it.
  carve({-1, 31, -1}, {32, 31, 32}, top, makeCell(Material::Rock, 200));
  EXPECT_EQ(passages(top), pairs({{0, 1}, {0, 2}, {0, 4}, {0, 5}, {1, 2}, {1, 4}, {1, 5}, {2, 4}, {2, 5}, {4, 5}}));
}

// The solid rock a chunk keeps as boxes is exactly its cells whose whole
// neighbourhood of 27 is closed (under half full and not ancient stone is
// open; outside the grid is closed), less the grid's top layer, in boxes
// that do not overlap.
TEST_F(PassageGrid, TheRockBoxesAreTheCellsWithNoOpenCellBeside) {
  struct Case {
    const char* name;
    glm::ivec3 chunk;
    std::function<void()> carveIt;
    int boxes = -1;  // the number of boxes, where it is known
  };
  const glm::ivec3 top(3, 9, 3);
  const std::vector<Case> cases = {
      {"solid rock", kChunk, [] {}, 1},
      {"a tunnel right through", kChunk, [this] { carve({-5, 10, 10}, {40, 12, 12}); }},
      {"a pocket in the middle", kChunk, [this] { carve({5, 10, 5}, {8, 12, 8}); }},
      {"open space just past two faces", kChunk,
       [this] {
         carve({32, 10, 10}, {40, 12, 12});
         carve({-6, -6, -6}, {-1, -1, -1});
       }},
      {"single cells of each kind", kChunk,
       [this] {
         carve({4, 4, 4}, {4, 4, 4}, kChunk, makeCell(Material::Rock, 127));          // under half: open
         carve({12, 4, 4}, {12, 4, 4}, kChunk, makeCell(Material::Rock, 128));         // half full: closed
         carve({20, 4, 4}, {20, 4, 4}, kChunk, makeCell(Material::AncientStone, 255));  // stone: open
         carve({28, 20, 4}, {28, 20, 4}, kChunk, makeCell(Material::Coal, 100));
       }},
      {"scattered open cells", kChunk,
       [this] {
         for (int z = -1; z <= 32; ++z)
           for (int y = -1; y <= 32; ++y)
             for (int x = -1; x <= 32; ++x)
               if (((static_cast<unsigned>(x + 1) * 73856093u) ^ (static_cast<unsigned>(y + 1) * 19349663u) ^
                    (static_cast<unsigned>(z + 1) * 83492791u)) % 97u == 0u)
                 carve({x, y, z}, {x, y, z});
       }},
      {"the top row, its top layer full", top, [] {}},
      {"the top row, its top layer not full", top,
       [this, top] { carve({-1, 31, -1}, {32, 31, 32}, top, makeCell(Material::Rock, 200)); }},
      {"the top row with a shaft down from the sky", top,
       [this, top] {
         carve({-1, 31, -1}, {32, 31, 32}, top, makeCell(Material::Rock, 60));
         carve({10, 20, 10}, {12, 31, 12}, top);
       }},
      {"the corner of the grid, a tunnel along its edge", glm::ivec3(0, 0, 0),
       [this] { carve({0, 0, 5}, {2, 2, 40}, glm::ivec3(0, 0, 0)); }},
      {"the far corner of the grid, solid", glm::ivec3(7, 0, 7), [] {}, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    k.carveIt();
    const glm::ivec3 base = k.chunk * 32 + glm::ivec3(-128, -320, -128);
    auto open = [](std::uint16_t v) {
      return game::cellFill(v) < 128 || game::cellMaterial(v) == static_cast<std::uint8_t>(Material::AncientStone);
    };
    auto solidRock = [&](const glm::ivec3& c) {
      if (c.y == -1) return false;
      for (int dz = -1; dz <= 1; ++dz)
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const glm::ivec3 n = c + glm::ivec3(dx, dy, dz);
            if (CellGrid::inside(n) && open(grid_->cells[CellGrid::cellIndex(n)])) return false;
          }
      return true;
    };

    std::vector<render::ChunkBox> rock;
    render::chunkPassages(*grid_, k.chunk, &rock);
    std::vector<int> covered(32 * 32 * 32, 0);
    for (const render::ChunkBox& b : rock) {
      // Whole cells, in metres.
      const glm::vec3 lo = b.min * 2.0f, hi = b.max * 2.0f;
      ASSERT_EQ(lo, glm::floor(lo));
      ASSERT_EQ(hi, glm::floor(hi));
      const glm::ivec3 from = glm::ivec3(lo) - base, to = glm::ivec3(hi) - base;
      ASSERT_TRUE(glm::all(glm::greaterThanEqual(from, glm::ivec3(0))) && glm::all(glm::lessThanEqual(to, glm::ivec3(32))) &&
                  glm::all(glm::lessThan(from, to)))
          << "a box inside the chunk: " << from.x << "," << from.y << "," << from.z << " to " << to.x << "," << to.y
          << "," << to.z;
      for (int z = from.z; z < to.z; ++z)
        for (int y = from.y; y < to.y; ++y)
          for (int x = from.x; x < to.x; ++x) ++covered[(z * 32 + y) * 32 + x];
    }
    int overlaps = 0, missing = 0, extra = 0, rockCells = 0;
    for (int z = 0; z < 32; ++z)
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
          const int n = covered[(z * 32 + y) * 32 + x];
          const bool want = solidRock(base + glm::ivec3(x, y, z));
          rockCells += want;
          overlaps += n > 1;
          missing += want && n == 0;
          extra += !want && n > 0;
        }
    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(missing, 0) << "of " << rockCells << " cells of rock";
    EXPECT_EQ(extra, 0);
    EXPECT_GT(rockCells, 0);
    if (k.boxes >= 0) {
      EXPECT_EQ(static_cast<int>(rock.size()), k.boxes);
    }
    // The passages come out the same with the boxes asked for or not.
    EXPECT_EQ(render::chunkPassages(*grid_, k.chunk, &rock), passages(k.chunk));
  }
}

// The passages against a plain flood over the cells: a cell is passable
// when it or one of its 26 neighbours is open (inside the grid), or, in the
// grid's top layer, when it or one of the 8 beside it is less than full.
// Mazes of scattered open cells of several densities make many small pieces
// of open space, whose faces each decide some of the bits.
TEST_F(PassageGrid, ThePassagesAreThoseOfAPlainFloodOverTheCells) {
  auto open = [](std::uint16_t v) {
    return game::cellFill(v) < 128 || game::cellMaterial(v) == static_cast<std::uint8_t>(Material::AncientStone);
  };
  auto notFull = [](std::uint16_t v) {
    return game::cellFill(v) < 255 || game::cellMaterial(v) == static_cast<std::uint8_t>(Material::AncientStone);
  };
  auto reference = [&](const glm::ivec3& chunk) {
    const glm::ivec3 base = chunk * 32 + glm::ivec3(-128, -320, -128);
    auto at = [](int x, int y, int z) { return (z * 32 + y) * 32 + x; };
    std::vector<char> passable(32 * 32 * 32, 0), done(32 * 32 * 32, 0);
    for (int z = 0; z < 32; ++z)
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
          const glm::ivec3 c = base + glm::ivec3(x, y, z);
          bool p = false;
          for (int dz = -1; dz <= 1; ++dz)
            for (int dy = -1; dy <= 1; ++dy)
              for (int dx = -1; dx <= 1; ++dx) {
                const glm::ivec3 n = c + glm::ivec3(dx, dy, dz);
                if (CellGrid::inside(n) && open(grid_->cells[CellGrid::cellIndex(n)])) p = true;
                if (c.y == -1 && dy == 0 && CellGrid::inside(n) && notFull(grid_->cells[CellGrid::cellIndex(n)])) p = true;
              }
          passable[at(x, y, z)] = p;
        }
    std::uint16_t mask = 0;
    for (int seed = 0; seed < 32 * 32 * 32; ++seed) {
      if (!passable[seed] || done[seed]) continue;
      unsigned faces = 0;
      std::vector<int> todo = {seed};
      done[seed] = 1;
      while (!todo.empty()) {
        const int i = todo.back();
        todo.pop_back();
        const int x = i % 32, y = (i / 32) % 32, z = i / 1024;
        faces |= (x == 31 ? 1u : 0u) | (x == 0 ? 2u : 0u) | (y == 31 ? 4u : 0u) | (y == 0 ? 8u : 0u) |
                 (z == 31 ? 16u : 0u) | (z == 0 ? 32u : 0u);
        for (const glm::ivec3 d : {glm::ivec3(1, 0, 0), glm::ivec3(-1, 0, 0), glm::ivec3(0, 1, 0), glm::ivec3(0, -1, 0),
                                   glm::ivec3(0, 0, 1), glm::ivec3(0, 0, -1)}) {
          const glm::ivec3 n = glm::ivec3(x, y, z) + d;
          if (glm::any(glm::lessThan(n, glm::ivec3(0))) || glm::any(glm::greaterThan(n, glm::ivec3(31)))) continue;
          const int j = at(n.x, n.y, n.z);
          if (!passable[j] || done[j]) continue;
          done[j] = 1;
          todo.push_back(j);
        }
      }
      for (int a = 0; a < 6; ++a)
        for (int b = a + 1; b < 6; ++b)
          if ((faces >> a & 1u) && (faces >> b & 1u)) mask = static_cast<std::uint16_t>(mask | 1u << render::passagePairIndex(a, b));
    }
    return mask;
  };
  const glm::ivec3 top(3, 9, 3), corner(0, 0, 0), farCorner(7, 4, 7);
  for (const glm::ivec3& chunk : {kChunk, top, corner, farCorner}) {
    for (const unsigned every : {23u, 37u, 61u, 97u, 211u}) {
      SCOPED_TRACE(testing::Message() << "chunk " << chunk.x << "," << chunk.y << "," << chunk.z << ", one cell in " << every);
      SetUp();
      for (int z = -1; z <= 32; ++z)
        for (int y = -1; y <= 32; ++y)
          for (int x = -1; x <= 32; ++x) {
            const unsigned h = (static_cast<unsigned>(x + 7) * 73856093u) ^ (static_cast<unsigned>(y + 5) * 19349663u) ^
                               (static_cast<unsigned>(z + 3) * 83492791u) ^ every;
            // Mostly air, now and then stone or rock just under half, and
            // in the top layer rock a little less than full.
            const std::uint16_t value = h % 7u == 0 ? makeCell(Material::AncientStone, 255)
                                        : h % 5u == 0 ? makeCell(Material::Rock, 127)
                                                      : makeCell(Material::Air, 0);
            if (h % every == 0) carve({x, y, z}, {x, y, z}, chunk, value);
            if (chunk == top && y == 31 && h % (3 * every) == 1) carve({x, y, z}, {x, y, z}, chunk, makeCell(Material::Rock, 254));
          }
      EXPECT_EQ(passages(chunk), reference(chunk));
    }
  }
}

// A row of chunk passages for the flood, everything in view.
struct CaveFlood : ::testing::Test {
  std::array<std::uint16_t, game::kChunkCount> passages{};
  render::FrustumPlanes everywhere{};
  std::array<bool, game::kChunkCount> seen{};

  CaveFlood() { everywhere.fill(glm::vec4(0, 0, 0, 1)); }
  static int key(int x, int y, int z) { return render::chunkKey({x, y, z}); }
  void join(int x, int y, int z, int a, int b) {
    passages[key(x, y, z)] = static_cast<std::uint16_t>(passages[key(x, y, z)] | 1u << render::passagePairIndex(a, b));
  }
  // The eye in the middle of chunk (x, y, z).
  static glm::vec3 eyeIn(int x, int y, int z) { return glm::vec3(x * 16 - 56, y * 16 - 152, z * 16 - 56); }
  std::vector<int> seenKeys() const {
    std::vector<int> out;
    for (int k = 0; k < game::kChunkCount; ++k)
      if (seen[k]) out.push_back(k);
    return out;
  }
};

TEST_F(CaveFlood, AChunkIsSeenOnlyAlongOpenSpaceThatRunsAwayFromTheEye) {
  // From chunk (1, 5, 1): a tunnel on through (2, 5, 1) and (3, 5, 1), which
  // turns to +z into (3, 5, 2) and comes back along -x into (2, 5, 2) and
  // (1, 5, 2). A line of sight cannot turn back: (2, 5, 2) shows only for
  // what stands out of it into (3, 5, 2), and (1, 5, 2) is hidden.
  join(2, 5, 1, 1, 0);
  join(3, 5, 1, 1, 4);
  join(3, 5, 2, 5, 1);
  join(2, 5, 2, 0, 1);
  ASSERT_TRUE(render::chunksSeenThroughCave(passages, everywhere, eyeIn(1, 5, 1), seen));
  std::vector<int> want = {key(1, 5, 1), key(2, 5, 1), key(3, 5, 1), key(3, 5, 2), key(2, 5, 2),
                           // the eye's own chunk shows everything beside it
                           key(0, 5, 1), key(1, 5, 0), key(1, 5, 2), key(1, 4, 1), key(1, 6, 1)};
  std::sort(want.begin(), want.end());
  // (1, 5, 2) is beside the eye's chunk, so it counts as seen after all:
  // move the eye one chunk back along -x to see it hidden.
  EXPECT_EQ(seenKeys(), want);

  join(1, 5, 1, 1, 0);
  ASSERT_TRUE(render::chunksSeenThroughCave(passages, everywhere, eyeIn(0, 5, 1), seen));
  EXPECT_FALSE(seen[key(1, 5, 2)]);
  EXPECT_FALSE(seen[key(1, 5, 0)]);
  EXPECT_TRUE(seen[key(2, 5, 2)]);
  EXPECT_FALSE(seen[key(4, 5, 1)]) << "rock beyond the turn";
}

TEST_F(CaveFlood, TheFrustumStopsTheSearchAndTheOpenAirLeavesItToTheGround) {
  for (int x = 1; x < 8; ++x) join(x, 5, 1, 0, 1);
  // Looking along -x from chunk (0, 5, 1): the tunnel to +x is behind.
  const glm::vec3 eye = eyeIn(0, 5, 1);
  const glm::mat4 view = glm::lookAt(eye, eye - glm::vec3(1, 0, 0), glm::vec3(0, 1, 0));
  const glm::mat4 proj = glm::perspectiveRH_ZO(glm::radians(75.0f), 16.0f / 9.0f, 0.04f, 900.0f);
  ASSERT_TRUE(render::chunksSeenThroughCave(passages, render::frustumPlanes(proj * view), eye, seen));
  EXPECT_FALSE(seen[key(3, 5, 1)]);
  ASSERT_TRUE(render::chunksSeenThroughCave(passages, everywhere, eye, seen));
  EXPECT_TRUE(seen[key(7, 5, 1)]);

  // Beside the box or below it (in the bedrock) nothing is marked.
  for (const glm::vec3& out : {glm::vec3(70, -10, 0), glm::vec3(0, -161, 0)}) {
    seen.fill(true);
    EXPECT_FALSE(render::chunksSeenThroughCave(passages, everywhere, out, seen));
  }
}

TEST_F(CaveFlood, FromAboveTheLinesComeDownThroughTheTopChunks) {
  // A shaft down from the top chunk (4, 9, 4) into (4, 8, 4), which opens
  // to +x into (5, 8, 4); (6, 8, 4) beyond it is rock.
  join(4, 9, 4, 2, 3);
  join(4, 8, 4, 2, 0);
  for (const glm::vec3& eye : {glm::vec3(0, 0, 0), glm::vec3(3, 6, -2), glm::vec3(300, 40, 0)}) {
    ASSERT_TRUE(render::chunksSeenThroughCave(passages, everywhere, eye, seen));
    for (int cz = 0; cz < 8; ++cz)
      for (int cx = 0; cx < 8; ++cx) EXPECT_TRUE(seen[key(cx, 9, cz)]);
    EXPECT_TRUE(seen[key(4, 8, 4)]);
    EXPECT_TRUE(seen[key(5, 8, 4)]);
    EXPECT_FALSE(seen[key(6, 8, 4)]);
    EXPECT_FALSE(seen[key(3, 8, 3)]) << "under closed ground";
    EXPECT_FALSE(seen[key(4, 7, 4)]) << "under the shaft's floor";
  }
}

}  // namespace
