// The cave-surface extraction against a plain reference written straight
// from the rules (cell by cell through cellAt, a map for the vertex cache, no
// masks, tables or reuse), byte for byte: the fast extraction may reorder how
// it finds its work, never what it emits. The fixture grid holds every kind
// of cell the extraction treats apart (partial densities, ores with and
// without grades, rusty rock, ancient stone, damaged codes, dug cells) and
// the ranges reach over the grid's edges, above the sky and past one 64-cell
// word of a row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>

#include "tests/support/same_bytes.h"
#include "world/cave_surface.h"
#include "world/fixed_math.h"
#include "world/noise.h"

namespace {

using game::CellGrid;
using game::SurfaceTriangle;
using render::StaticVertex;

// [SECTION] The reference extraction

float unitOf(std::uint32_t h) { return static_cast<float>(h >> 8) * (1.0f / 16777216.0f); }
// Written out by component, as is dotOf, because the results are compared byte for byte and float
// rounding depends on the order of operations.
glm::vec3 crossOf(const glm::vec3& a, const glm::vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dotOf(const glm::vec3& a, const glm::vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// One object serves one build. Vertices are numbered in the order they are first asked for, and
// emit feeds those numbers to a hash, so a second build on the same object would shade dug
// triangles differently.
class Reference {
public:
  Reference(const CellGrid& grid, bool colour) : grid_(grid), colour_(colour) {}

  // Covers the cells lo up to but not including hi. Either output may be null. A mesh needs an
  // object made with colour on, since otherwise its smooth and dug vertices come out black.
  void build(const glm::ivec3& lo, const glm::ivec3& hi, std::vector<StaticVertex>* mesh,
             std::vector<SurfaceTriangle>* tris) {
    bool anySolid = false, anyOpen = false;
    // Reads one cell beyond the range on both sides: a face looks at the next cell up, and the
    // vertices around it reach one cell down.
    for (int y = lo.y - 1; y <= hi.y; ++y)
      for (int z = lo.z - 1; z <= hi.z; ++z)
        for (int x = lo.x - 1; x <= hi.x; ++x) {
          const std::uint16_t c = grid_.cellAt(x, y, z);
          // Ancient stone counts as solid and open at once. Its density is 0, so a range of stone
          // and air would otherwise seem to hold no rock and lose its cube faces.
          const bool stone = game::cellMaterial(c) == 9;
          anySolid = anySolid || solid({x, y, z}) || stone;
          anyOpen = anyOpen || !solid({x, y, z}) || stone;
        }
    if (!anySolid || !anyOpen) return;
    // The nesting, y then z then x, fixes both the order of the output and the numbering of the
    // vertices. Changing it changes the bytes.
    for (int y = lo.y; y < hi.y; ++y)
      for (int z = lo.z; z < hi.z; ++z)
        for (int x = lo.x; x < hi.x; ++x) {
          const glm::ivec3 c(x, y, z);
          for (int a = 0; a < 3; ++a) {
            glm::ivec3 n = c, eb(0), ed(0);
            n[a] += 1;
            // Only the face toward the higher neighbour is looked at, so each face belongs to one
            // cell. The face between lo - 1 and lo is left to the range below, and adjoining
            // ranges draw nothing twice.
            if (solid(c) == solid(n)) continue;
            eb[(a + 1) % 3] = 1;
            ed[(a + 2) % 3] = 1;
            // The four cubes around the edge from c to n. Each holds both cells, one solid and one
            // open, so each has a vertex. The order A, B, C, D also sets the numbers of new
            // vertices.
            const int A = vertex(c), B = vertex(c - eb), C = vertex(c - eb - ed), D = vertex(c - ed);
            if (A < 0 || B < 0 || C < 0 || D < 0) continue;
            // The winding makes the face normal point out of the rock. For a = 0 and c solid, B
            // lies toward -y and C toward -y -z, so the cross product points along +x, to the open
            // cell.
            if (solid(c)) {
              emit(A, B, C, mesh, tris);
              emit(A, C, D, mesh, tris);
            } else {
              emit(A, C, B, mesh, tris);
              emit(A, D, C, mesh, tris);
            }
          }
          if (game::cellMaterial(grid_.cellAt(c)) == 9) stoneCube(c, mesh, tris);
        }
  }

private:
  // Position is in metres and colour is without the dug brightening. The flag is set when any of
  // the cube's eight cells was changed.
  struct Vertex {
    glm::vec3 position, normal, colour;
    bool changed;
  };

  // Ancient stone reads as empty whatever its fill, so the smooth surface closes around it as
  // around air, and stoneCube draws the stone itself.
  float density(const glm::ivec3& c) const {
    const std::uint16_t cell = grid_.cellAt(c);
    return game::cellMaterial(cell) == 9 ? 0.0f : static_cast<float>(game::cellFill(cell)) / 255.0f;
  }
  // Strictly over half: fill 127 gives 0.498 and is open, fill 128 gives 0.502 and is solid.
  bool solid(const glm::ivec3& c) const { return density(c) > 0.5f; }
  // Compares whole cell codes, so a new material at the same fill counts too. The bounds and size
  // tests come first because the indexing relies on them.
  bool changed(const glm::ivec3& c) const {
    if (!CellGrid::inside(c) || grid_.generated.size() != grid_.cells.size()) return false;
    return grid_.cells[CellGrid::cellIndex(c)] != grid_.generated[CellGrid::cellIndex(c)];
  }
  // Bit 0 of i steps along x, bit 1 along y and bit 2 along z, so corner 5 is v + (1, 0, 1). The
  // edge table and the gradient in make depend on this order.
  static glm::ivec3 corner(const glm::ivec3& v, int i) { return v + glm::ivec3(i & 1, (i >> 1) & 1, (i >> 2) & 1); }

  // Each vertex is made once and shared by the faces that touch it. The -1 of a cube without a
  // surface is remembered as well.
  int vertex(const glm::ivec3& v) {
    const auto key = std::make_tuple(v.x, v.y, v.z);
    const auto found = cache_.find(key);
    if (found != cache_.end()) return found->second;
    return cache_[key] = make(v);
  }

  // Places one vertex per cube of eight cells, at the mean of the points where the surface crosses
  // the cube's edges, and returns its index in vertices_.
  int make(const glm::ivec3& v) {
    float d[8];
    int solids = 0;
    bool touched = false;
    for (int i = 0; i < 8; ++i) {
      d[i] = density(corner(v, i));
      solids += d[i] > 0.5f ? 1 : 0;
      touched = touched || changed(corner(v, i));
    }
    if (solids == 0 || solids == 8) return -1;
    // Four edges along x, four along y, four along z. The sum below adds floats in this order, so
    // reordering the table can change the last bits.
    const int edges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                              {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    glm::vec3 sum(0.0f);
    int count = 0;
    for (const auto& e : edges) {
      const int h = e[0], g = e[1];
      if ((d[h] > 0.5f) == (d[g] > 0.5f)) continue;
      // Linear crossing of the half level between the two corners. From 1 to 0 it is 0.5; from 1
      // to 100/255 it is about 0.82. The ends lie on opposite sides of 0.5, so the divisor is
      // never zero.
      const float t = (0.5f - d[h]) / (d[g] - d[h]);
      for (int a = 0; a < 3; ++a) {
        const float ha = static_cast<float>((h >> a) & 1), ga = static_cast<float>((g >> a) & 1);
        sum[a] += ha + t * (ga - ha);
      }
      ++count;
    }
    glm::vec3 p;
    // The half is there because the cube runs from the centre of cell v to the centre of the next
    // cell on each axis. With corner 0 alone open in full rock, three edges cross at 0.5 and the
    // mean is 1/6 on each axis.
    for (int a = 0; a < 3; ++a) p[a] = static_cast<float>(v[a]) + 0.5f + sum[a] / static_cast<float>(count);
    // Shifts each axis by up to 0.14 cell, which is 0.07 m. The hash takes the cube's coordinates
    // and not the vertex number, so neighbouring ranges move a shared vertex alike and leave no
    // crack.
    if (touched)
      for (int a = 0; a < 3; ++a)
        p[a] += (unitOf(game::cellHash(v.x, v.y, v.z, 46305 + static_cast<std::uint64_t>(a))) - 0.5f) * 0.28f;
    // Sums the density differences over the four edges of each axis. The result points into the
    // rock, hence the minus signs in the normal.
    const glm::vec3 g((d[1] - d[0]) + (d[3] - d[2]) + (d[5] - d[4]) + (d[7] - d[6]),
                      (d[2] - d[0]) + (d[3] - d[1]) + (d[6] - d[4]) + (d[7] - d[5]),
                      (d[4] - d[0]) + (d[5] - d[1]) + (d[6] - d[2]) + (d[7] - d[3]));
    const float gl = std::sqrt(dotOf(g, g));
    // Differences that cancel out, as with solid cells at opposite corners, give no direction, so
    // the normal falls back to straight up.
    const glm::vec3 normal = gl <= 1e-6f ? glm::vec3(0, 1, 0) : glm::vec3(-g.x / gl, -g.y / gl, -g.z / gl);
    // Cells are half a metre wide, so halving turns cell units into metres.
    vertices_.push_back({p * 0.5f, normal, colour_ ? colour(v) : glm::vec3(0.0f), touched});
    return static_cast<int>(vertices_.size()) - 1;
  }

  glm::vec3 colour(const glm::ivec3& v) const {
    auto rank = [](std::uint8_t m) { return game::isOreMaterial(m) ? 3 : (m == 10 ? 2 : 1); };
    std::uint8_t choice = 0;
    std::uint8_t ore = 0;
    for (int i = 0; i < 8; ++i) {
      const std::uint8_t m = game::cellMaterial(grid_.cellAt(corner(v, i)));
      if (m == 0 || m == 9) continue;
      // Only a strictly higher rank replaces the choice, so among equals the first in corner order
      // wins.
      if (choice == 0 || rank(m) > rank(choice)) {
        choice = m;
        ore = 0;
      }
      // Takes the best yield among the corners of the chosen ore; corners holding another ore add
      // nothing.
      if (m == choice && game::isOreMaterial(m)) ore = std::max(ore, grid_.oreYield(corner(v, i)));
    }
    // With only air and ancient stone around the vertex nothing was chosen, and material 2 stands
    // in.
    glm::vec3 base = game::materialColor(static_cast<game::Material>(choice == 0 ? 2 : choice));
    // The yield goes into the ratio of blue to red: a yield of 2 makes blue 0.14 of red here.
    // Later brightening scales all channels alike, so the ratio lasts unless a channel is cut off
    // at 1.
    if (ore > 0 && choice == 5) base.z = (0.06f + 0.04f * static_cast<float>(ore)) * base.x;
    if (ore > 0 && choice == 4) base.z = (1.06f + 0.04f * static_cast<float>(ore)) * base.x;
    // The cube's centre in metres, taken before any jitter, so digging does not shift the pattern.
    const float X = static_cast<float>(v.x + 1) * 0.5f, Y = static_cast<float>(v.y + 1) * 0.5f,
                Z = static_cast<float>(v.z + 1) * 0.5f;
    const float n = game::valueNoise(0.8f * X, 1.3f * Y, 0.8f * Z, 77);
    const float s = game::fixedSin(0.7f * Y + 0.05f * X);
    // For n and s within -1 to 1 the factor runs from 0.85 to 1.13.
    const float m = 0.85f + 0.2f * (0.5f * n + 0.5f) + 0.08f * (0.5f * s + 0.5f);
    return {std::min(1.0f, m * base.x), std::min(1.0f, m * base.y), std::min(1.0f, m * base.z)};
  }

  // Collision triangles take the positions alone. In the mesh, one changed vertex is enough to
  // make the whole triangle flat and brighter; otherwise it keeps its smooth normals.
  void emit(int i0, int i1, int i2, std::vector<StaticVertex>* mesh, std::vector<SurfaceTriangle>* tris) const {
    const Vertex* v[3] = {&vertices_[i0], &vertices_[i1], &vertices_[i2]};
    if (tris) tris->push_back({{v[0]->position, v[1]->position, v[2]->position}});
    if (!mesh) return;
    if (!v[0]->changed && !v[1]->changed && !v[2]->changed) {
      for (const Vertex* q : v) mesh->push_back({q->position, q->normal, q->colour});
      return;
    }
    const glm::vec3 c = crossOf(v[1]->position - v[0]->position, v[2]->position - v[0]->position);
    const float cl = std::sqrt(dotOf(c, c));
    // The face normal as wound, out of the rock, whatever the smooth normals say.
    const glm::vec3 n = cl > 1e-9f ? glm::vec3(c.x / cl, c.y / cl, c.z / cl) : v[0]->normal;
    // Brightens by 1.12 up to 1.22, picked by the three vertex numbers in winding order. This is
    // why vertices must be numbered exactly as here, even though the numbers themselves never
    // reach the output.
    const float k = 1.12f + 0.1f * unitOf(game::cellHash(i0, i1, i2, 4012));
    for (const Vertex* q : v)
      mesh->push_back({q->position, n,
                       {std::min(1.0f, q->colour.x * k), std::min(1.0f, q->colour.y * k),
                        std::min(1.0f, q->colour.z * k)}});
  }

  // Draws the half-metre cube of one stone cell, leaving out the sides that its neighbours cover.
  void stoneCube(const glm::ivec3& c, std::vector<StaticVertex>* mesh, std::vector<SurfaceTriangle>* tris) const {
    // The shift groups cells in blocks of 2 x 2 x 2 that share one brightness. It rounds down, so
    // cells -2 and -1 form a block of their own, apart from 0 and 1.
    const float f = 0.9f + 0.2f * unitOf(game::cellHash(c.x >> 1, c.y >> 1, c.z >> 1, 5));
    const float b = ((c.y >> 1) & 1) != 0 ? 1.0f : 0.92f;
    const glm::vec3 colour = mesh ? glm::vec3(0.20f * f * b, 0.26f * f * b, 0.24f * f * b) : glm::vec3(0.0f);
    for (int i = 0; i < 6; ++i) {
      // The sides go -x, +x, -y, +y, -z, +z as i runs from 0 to 5.
      const int axis = i >> 1, sign = (i & 1) ? 1 : -1;
      glm::ivec3 m = c;
      m[axis] += sign;
      const std::uint16_t neighbour = grid_.cellAt(m);
      if (game::cellMaterial(neighbour) == 9) continue;
      // Nearly full rock hides the side: fill 250 gives 0.9804 and covers it, fill 249 gives 0.976
      // and does not. Air never covers it, whatever its fill.
      if (game::cellMaterial(neighbour) != 0 && density(m) > 0.98f) continue;
      const float uw[4][2] = {{0.0f, 0.0f}, {0.5f, 0.0f}, {0.5f, 0.5f}, {0.0f, 0.5f}};
      glm::vec3 q[4];
      for (int j = 0; j < 4; ++j) {
        glm::vec3 offset(0.0f);
        offset[axis] = sign > 0 ? 0.5f : 0.0f;
        offset[(axis + 1) % 3] = uw[j][0];
        offset[(axis + 2) % 3] = uw[j][1];
        q[j] = glm::vec3(c) * 0.5f + offset;
      }
      if (tris) {
        tris->push_back({{q[0], q[1], q[2]}});
        tris->push_back({{q[0], q[2], q[3]}});
      }
      glm::vec3 normal(0.0f);
      normal[axis] = static_cast<float>(sign);
      if (mesh)
        for (const int j : {0, 1, 2, 0, 2, 3}) mesh->push_back({q[j], normal, colour});
    }
  }

  // Held by reference, so the grid must outlive this object and stay unchanged while it builds.
  const CellGrid& grid_;
  bool colour_;
  std::map<std::tuple<int, int, int>, int> cache_;
  std::vector<Vertex> vertices_;
};

// [SECTION] The fixture

// Waves of density, so there are wide solid and open stretches and surfaces
// crossing cells at every height; ores with grades 0..3, rusty rock, other
// rock, a few damaged codes, two blocks of ancient stone, then dug cells that
// differ from the generated copy in every way a player can change one,
// marked as the grid marks a change.
std::unique_ptr<CellGrid> makeFixture() {
  // Built from sines and hashes of the cell coordinates with fixed seeds, so each run on a
  // platform tests the same grid.
  auto grid = std::make_unique<CellGrid>();
  grid->oreGrade.assign(grid->cells.size(), 0);
  for (std::uint32_t i = 0; i < grid->cells.size(); ++i) {
    const glm::ivec3 c = CellGrid::cellOfIndex(i);
    const float f = 0.5f + 0.6f * std::sin(0.21f * c.x + 0.05f * c.y) * std::cos(0.17f * c.z - 0.11f * c.y) +
                    0.25f * std::sin(0.3f * c.y + 0.07f * c.x);
    // The waves run past both ends, so the value is clamped as an int before the cast; a byte
    // would wrap round instead.
    const auto fill = static_cast<std::uint8_t>(std::clamp(static_cast<int>(f * 255.0f), 0, 255));
    const std::uint32_t h = game::cellHash(c.x, c.y, c.z, 991) % 100;
    std::uint8_t material = 0;
    // 128 is the lowest fill that counts as solid, so solid cells get a material and open ones
    // stay air, many with a partial fill.
    if (fill >= 128) {
      constexpr std::uint8_t kinds[] = {2, 2, 2, 2, 2, 2, 2, 3, 4, 5, 7, 10, 6, 1, 12, 8};
      material = kinds[h % 16];
    }
    const bool stone = (c.x >= -20 && c.x < -8 && c.y >= -90 && c.y < -78 && c.z >= 0 && c.z < 10) ||
                       (c.x >= 100 && c.y >= -12 && c.z >= 110 && c.z < 118);
    if (stone) material = 9;
    // The low byte is the material and the high byte the fill. Stone keeps the fill of the waves,
    // which its density ignores.
    grid->cells[i] = static_cast<std::uint16_t>(material | (fill << 8));
    if (game::isOreMaterial(material)) grid->oreGrade[i] = static_cast<std::uint8_t>(h % 4);
  }
  // Must come before the digging loop, or the two copies would agree and no cell would count as
  // changed.
  grid->generated = grid->cells;
  for (std::uint32_t i = 0; i < grid->cells.size(); ++i) {
    const glm::ivec3 c = CellGrid::cellOfIndex(i);
    const std::uint32_t h = game::cellHash(c.x, c.y, c.z, 4711);
    // Changes about one cell in 37. The quotient then picks the kind: h = 74 gives 2, a cell
    // filled with rock.
    if (h % 37 != 0) continue;
    std::uint16_t& cell = grid->cells[i];
    switch (h / 37 % 4) {
      case 0: cell = 0; break;                                                 // dug out
      // Fill 100 is open, but the material stays, so the cell still has a say in the vertex
      // colours.
      case 1: cell = static_cast<std::uint16_t>((cell & 0xFF) | (100 << 8)); break;  // thinned
      case 2: cell = game::makeCell(game::Material::Rock, 255); break;         // filled, ore gone
      default: cell = game::makeCell(game::Material::Coal, 200); break;        // ore where none was
    }
    // Marked even if the new code equals the old one, as when an empty cell is dug. The reference
    // compares the codes and sees no change there.
    grid->markChanged(i);  // as a player's change marks it
  }
  return grid;
}

// The grid is built once and shared by the tests of the suite, so a test that alters it must put
// it back.
class CaveSurfaceReferenceTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { grid_ = makeFixture(); }
  static void TearDownTestSuite() { grid_.reset(); }
  static inline std::unique_ptr<CellGrid> grid_;
};

using test_support::sameBytes;

// Each output alone, and both at once appended to lists that already hold
// something, equal the reference.
void expectReference(const CellGrid& grid, const glm::ivec3& lo, const glm::ivec3& hi) {
  // Each list comes from a fresh object, so its vertex numbering starts at 0.
  std::vector<StaticVertex> wantMesh;
  std::vector<SurfaceTriangle> wantTris;
  Reference(grid, true).build(lo, hi, &wantMesh, nullptr);
  Reference(grid, false).build(lo, hi, nullptr, &wantTris);

  std::vector<StaticVertex> mesh;
  std::vector<SurfaceTriangle> tris;
  grid.buildTriangles(lo, hi, &mesh, nullptr);
  EXPECT_TRUE(sameBytes(mesh, wantMesh)) << "mesh";
  grid.buildTriangles(lo, hi, nullptr, &tris);
  EXPECT_TRUE(sameBytes(tris, wantTris)) << "triangles";

  const StaticVertex before{{1, 2, 3}, {0, 1, 0}, {1, 1, 1}};
  const SurfaceTriangle first{{{4, 5, 6}, {7, 8, 9}, {1, 2, 3}}};
  std::vector<StaticVertex> bothMesh{before};
  std::vector<SurfaceTriangle> bothTris{first};
  grid.buildTriangles(lo, hi, &bothMesh, &bothTris);
  // Done only after the single outputs were compared, since from here on the wanted lists carry
  // the extra first element.
  wantMesh.insert(wantMesh.begin(), before);
  wantTris.insert(wantTris.begin(), first);
  EXPECT_TRUE(sameBytes(bothMesh, wantMesh)) << "mesh, both asked";
  EXPECT_TRUE(sameBytes(bothTris, wantTris)) << "triangles, both asked";
}

struct Range {
  const char* what;
  glm::ivec3 lo, hi;
};

// A row samples hi.x - lo.x + 2 cells, so x from -31 to 31 gives 64 and to 32 gives 65. Another
// test picks the entry at index 2 by position, so keep the inner chunk with stone there.
const Range kRanges[] = {
    {"the lowest corner chunk, over bedrock", {-128, -320, -128}, {-96, -288, -96}},
    {"the highest corner chunk, under the sky, with stone", {96, -32, 96}, {128, 0, 128}},
    {"an inner chunk with stone", {-32, -96, -16}, {0, -64, 16}},
    {"a chunk under the sky, away from the sides", {-32, -32, -32}, {0, 0, 0}},
    {"a chunk on the grid's floor, away from the sides", {0, -320, -64}, {32, -288, -32}},
    {"a chunk's width reaching above the sky", {-40, -20, 8}, {-8, 12, 40}},
    {"over the x edge and above the sky", {-140, -10, -5}, {-100, 8, 30}},
    {"over the z edge and below the grid", {20, -330, 110}, {45, -300, 140}},
    {"rows of 64 samples", {-31, -150, 3}, {31, -140, 9}},
    {"rows of 65 samples", {-31, -150, 3}, {32, -140, 9}},
    {"rows of 102 samples, stone near the end", {-110, -92, -3}, {-10, -80, 12}},
    {"wider than a thread keeps from range to range", {-70, -120, -40}, {-4, -56, 26}},
    {"one cell", {5, -100, 5}, {6, -99, 6}},
    {"a thin column", {7, -200, -3}, {8, -150, -2}},
    {"wholly above the sky", {0, 2, 0}, {10, 12, 10}},
    {"wholly below the grid", {0, -340, 0}, {10, -330, 10}},
    {"inside the stone block", {-18, -88, 2}, {-10, -80, 8}},
};

TEST_F(CaveSurfaceReferenceTest, EveryRangeEqualsTheReference) {
  for (const Range& r : kRanges) {
    SCOPED_TRACE(r.what);
    expectReference(*grid_, r.lo, r.hi);
  }
}

// One thread's extractions one after another, each range after ranges of
// other shapes (and the dug rows of one after those of another): nothing of
// one extraction shows in the next.
TEST_F(CaveSurfaceReferenceTest, RangesInTurnOnOneThreadEqualTheReference) {
  // Goes through the list backwards with the inner chunk after every entry, so each range follows
  // a different one than in the test above.
  for (auto r = std::rbegin(kRanges); r != std::rend(kRanges); ++r) {
    SCOPED_TRACE(r->what);
    expectReference(*grid_, r->lo, r->hi);
    expectReference(*grid_, kRanges[2].lo, kRanges[2].hi);
  }
}

// Without a generated copy no cell counts as changed: the same ranges come
// out smooth, and still equal the reference.
TEST_F(CaveSurfaceReferenceTest, WithoutAGeneratedCopyNothingCountsAsDug) {
  std::vector<std::uint16_t> generated = std::move(grid_->generated);
  // A moved-from vector has no promised content, so it is emptied explicitly. Its size then
  // differs from that of the cells, which turns off the change test.
  grid_->generated.clear();
  for (const Range& r : kRanges) {
    SCOPED_TRACE(r.what);
    expectReference(*grid_, r.lo, r.hi);
  }
  // The grid is shared, so later tests need the copy back. The checks above do not end the test on
  // failure, so this line is still reached.
  grid_->generated = std::move(generated);
}

// The fixture is no good unless it brings in every path: dug (jittered,
// flat-shaded) and smooth triangles, stone faces, and ore colours.
TEST_F(CaveSurfaceReferenceTest, TheFixtureReachesEveryPath) {
  std::vector<StaticVertex> mesh;
  grid_->buildTriangles({-32, -96, -16}, {0, -64, 16}, &mesh, nullptr);
  std::size_t stoneFaces = 0, flat = 0;
  for (std::size_t i = 0; i + 2 < mesh.size(); i += 3) {
    const glm::vec3 n = mesh[i].normal;
    // For a unit vector the absolute parts add up to exactly 1 only along an axis, as the stone
    // normals do.
    if (std::abs(n.x) + std::abs(n.y) + std::abs(n.z) == 1.0f) ++stoneFaces;
    if (std::memcmp(&mesh[i].normal, &mesh[i + 1].normal, sizeof(glm::vec3)) == 0 &&
        std::memcmp(&mesh[i].normal, &mesh[i + 2].normal, sizeof(glm::vec3)) == 0)
      ++flat;
  }
  EXPECT_GT(mesh.size(), 3000u);
  EXPECT_GT(stoneFaces, 10u);
  // Stone faces also have three equal normals and are counted in flat, so the margin of 100 has to
  // come from other triangles.
  EXPECT_GT(flat, stoneFaces + 100);
  // A third of the mesh size is the number of triangles, so at least one must have differing,
  // smooth normals.
  EXPECT_LT(flat, mesh.size() / 3);
}

}  // namespace
