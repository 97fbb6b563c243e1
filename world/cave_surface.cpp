// [SECTION] Sampling and vertices   (surface nets over the cell densities)
// [SECTION] Extraction              (CellGrid::buildTriangles)
// [SECTION] Queries                 (column heights, ground, ceiling, rays, inside rock)
#include "world/cave_surface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "world/fixed_math.h"
#include "world/noise.h"

namespace game {
namespace {

// [SECTION] Sampling and vertices

constexpr std::uint8_t kAncientStone = static_cast<std::uint8_t>(Material::AncientStone);
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A hash's top 24 bits as a number in [0, 1).
inline float hashUnit(std::uint32_t h) { return static_cast<float>(h >> 8) * (1.0f / 16777216.0f); }

inline glm::vec3 sub(const glm::vec3& a, const glm::vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline glm::vec3 cross(const glm::vec3& a, const glm::vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float dot(const glm::vec3& a, const glm::vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float length(const glm::vec3& a) { return std::sqrt(dot(a, a)); }

bool finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The sampled cells of one extraction, lo - 1 .. hi inclusive on each axis.
struct Samples {
  glm::ivec3 origin{0};  // lo - 1
  int nx = 0, ny = 0, nz = 0;
  std::vector<std::uint16_t> cell;
  std::vector<std::uint8_t> solid;
  std::vector<std::uint8_t> changed;
  std::vector<std::uint8_t> rowHasStone;  // per (y, z) row of samples

  std::size_t index(int x, int y, int z) const {
    return (static_cast<std::size_t>(y) * static_cast<std::size_t>(nz) + static_cast<std::size_t>(z)) *
               static_cast<std::size_t>(nx) +
           static_cast<std::size_t>(x);
  }
};

// Densities by fill byte, so sampling divides nothing.
struct DensityTable {
  float byFill[256];
  DensityTable() {
    for (int f = 0; f < 256; ++f) byFill[f] = static_cast<float>(f) / 255.0f;
  }
};
const DensityTable& densityTable() {
  static const DensityTable table;
  return table;
}

inline float sampleDensity(std::uint16_t c) {
  return cellMaterial(c) == kAncientStone ? 0.0f : densityTable().byFill[cellFill(c)];
}

// Solid for the surface: over half full (fill 128 and up), never ancient stone.
inline bool solidCell(std::uint16_t c) { return c >= 0x8000u && cellMaterial(c) != kAncientStone; }

// Calls row(cy, cz, x0, pointer, xa, xb) for every row of the sampled range,
// in sampling order: samples xa..xb-1 of the row lie in the grid and the
// pointer is the grid's cell of sample xa; the others (all of a row above,
// below or beside the grid) lie outside it.
template <class Row>
void forSampleRows(const CellGrid& grid, const Samples& s, Row row) {
  const int x0 = s.origin.x;
  const int xa = std::clamp(kGridMinX - x0, 0, s.nx), xb = std::clamp(kGridMinX + kGridSizeX - x0, 0, s.nx);
  for (int y = 0; y < s.ny; ++y) {
    const int cy = s.origin.y + y;
    for (int z = 0; z < s.nz; ++z) {
      const int cz = s.origin.z + z;
      const bool inside = cy >= kGridMinY && cy < 0 && cz >= kGridMinZ && cz < kGridMinZ + kGridSizeZ && xa < xb;
      if (inside) {
        row(cy, cz, x0, grid.cells.data() + CellGrid::cellIndex({x0 + xa, cy, cz}), xa, xb);
      } else {
        row(cy, cz, x0, static_cast<const std::uint16_t*>(nullptr), 0, 0);
      }
    }
  }
}

// Whether the range holds a solid and an open cell (ancient stone counts as
// both); most chunks of a cave are all rock and stop here.
bool holdsSurface(const CellGrid& grid, const Samples& s) {
  bool anySolid = false, anyOpen = false;
  forSampleRows(grid, s, [&](int cy, int cz, int x0, const std::uint16_t* row, int xa, int xb) {
    if (anySolid && anyOpen) return;
    // Branch-free over the row: high bits seen set and clear, and stone.
    unsigned high = 0, low = 0, stone = 0;
    auto see = [&](unsigned c) {
      high |= c >> 15;
      low |= (c >> 15) ^ 1u;
      stone |= static_cast<unsigned>((c & 0xFFu) == kAncientStone);
    };
    for (int x = 0; x < xa; ++x) see(grid.cellAt(x0 + x, cy, cz));
    for (int x = xa; x < xb; ++x) see(row[x - xa]);
    for (int x = std::max(xb, xa); x < s.nx; ++x) see(grid.cellAt(x0 + x, cy, cz));
    anySolid = anySolid || high != 0 || stone != 0;
    anyOpen = anyOpen || low != 0 || stone != 0;
  });
  return anySolid && anyOpen;
}

// One sampled row inside the grid; the restrict pointers let it vectorise.
void fillRow(const std::uint16_t* __restrict row, const std::uint16_t* __restrict copy, int n,
             std::uint16_t* __restrict out, std::uint8_t* __restrict solid, std::uint8_t* __restrict changed) {
  for (int x = 0; x < n; ++x) {
    const std::uint16_t c = row[x];
    out[x] = c;
    solid[x] = static_cast<std::uint8_t>((c >> 15) & static_cast<unsigned>((c & 0xFFu) != kAncientStone));
  }
  // Rows as generated are the rule: their flags stay as resize left them, 0.
  if (copy && std::memcmp(copy, row, static_cast<std::size_t>(n) * sizeof(std::uint16_t)) != 0) {
    for (int x = 0; x < n; ++x) changed[x] = static_cast<std::uint8_t>(copy[x] != row[x]);
  }
}

// Reads the range; false when it holds no surface.
bool sample(const CellGrid& grid, const glm::ivec3& lo, const glm::ivec3& hi, Samples& s) {
  s.origin = lo - glm::ivec3(1);
  s.nx = hi.x - lo.x + 2;
  s.ny = hi.y - lo.y + 2;
  s.nz = hi.z - lo.z + 2;
  if (!holdsSurface(grid, s)) return false;
  const std::size_t n = static_cast<std::size_t>(s.nx) * static_cast<std::size_t>(s.ny) *
                        static_cast<std::size_t>(s.nz);
  s.cell.resize(n);
  s.solid.resize(n);
  s.changed.resize(n);
  s.rowHasStone.resize(static_cast<std::size_t>(s.ny) * static_cast<std::size_t>(s.nz));
  const bool withCopy = grid.generated.size() == grid.cells.size();
  std::size_t i = 0, rowIndex = 0;
  forSampleRows(grid, s, [&](int cy, int cz, int x0, const std::uint16_t* row, int xa, int xb) {
    std::uint16_t* out = s.cell.data() + i;
    std::uint8_t* solid = s.solid.data() + i;
    std::uint8_t* changed = s.changed.data() + i;
    // Cells outside the grid read as the grid answers for them (solid below
    // the surface, air above) and never count as changed.
    auto outside = [&](int x) {
      out[x] = grid.cellAt(glm::ivec3(x0 + x, cy, cz));
      solid[x] = solidCell(out[x]);
      changed[x] = 0;
    };
    if (row) {
      for (int x = 0; x < xa; ++x) outside(x);
      fillRow(row, withCopy ? grid.generated.data() + (row - grid.cells.data()) : nullptr, xb - xa, out + xa,
              solid + xa, changed + xa);
      for (int x = xb; x < s.nx; ++x) outside(x);
    } else {
      for (int x = 0; x < s.nx; ++x) outside(x);
    }
    unsigned stone = 0;
    for (int x = 0; x < s.nx; ++x) stone |= static_cast<unsigned>((out[x] & 0xFFu) == kAncientStone);
    s.rowHasStone[rowIndex++] = static_cast<std::uint8_t>(stone);
    i += static_cast<std::size_t>(s.nx);
  });
  return true;
}

// The colour of vertex cell v from its eight cells in corner order; the grid
// answers only the ore yields.
glm::vec3 vertexColour(const CellGrid& grid, const glm::ivec3& v, const std::uint16_t corners[8]) {
  auto rank = [](std::uint8_t m) { return isOreMaterial(m) ? 3 : (m == 10 ? 2 : 1); };
  std::uint8_t choice = 0;
  int chosenRank = 0;
  std::uint8_t ore = 0;
  for (int i = 0; i < 8; ++i) {
    const std::uint8_t m = cellMaterial(corners[i]);
    if (m == 0 || m == kAncientStone) continue;
    if (rank(m) > chosenRank) {
      choice = m;
      chosenRank = rank(m);
      ore = 0;
    }
    if (m == choice && isOreMaterial(m))
      ore = std::max(ore, grid.oreYield(v + glm::ivec3(i & 1, (i >> 1) & 1, (i >> 2) & 1)));
  }
  glm::vec3 base = materialColor(static_cast<Material>(choice == 0 ? 2 : choice));
  if (ore > 0) {
    const float y = static_cast<float>(ore);
    if (choice == static_cast<std::uint8_t>(Material::Iron)) base.z = (0.06f + 0.04f * y) * base.x;
    if (choice == static_cast<std::uint8_t>(Material::Coal)) base.z = (1.06f + 0.04f * y) * base.x;
  }
  const float X = static_cast<float>(v.x + 1) * 0.5f;
  const float Y = static_cast<float>(v.y + 1) * 0.5f;
  const float Z = static_cast<float>(v.z + 1) * 0.5f;
  const float n = valueNoise(0.8f * X, 1.3f * Y, 0.8f * Z, 77);
  const float s = fixedSin(0.7f * Y + 0.05f * X);
  const float m = 0.85f + 0.2f * (0.5f * n + 0.5f) + 0.08f * (0.5f * s + 0.5f);
  return {std::min(1.0f, m * base.x), std::min(1.0f, m * base.y), std::min(1.0f, m * base.z)};
}

// The made vertices of one extraction.
struct Vertices {
  std::vector<glm::vec3> position;  // metres
  std::vector<glm::vec3> normal;
  std::vector<glm::vec3> colour;
  std::vector<std::uint8_t> touchesChanged;
};

// The twelve cube edges in the extraction's order.
constexpr int kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                               {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

class Extraction {
public:
  Extraction(const CellGrid& grid, const Samples& s, bool withColour)
      : grid_(grid), s_(s), withColour_(withColour), vx_(s.nx - 1), vy_(s.ny - 1), vz_(s.nz - 1) {
    cache_.assign(static_cast<std::size_t>(vx_) * static_cast<std::size_t>(vy_) *
                      static_cast<std::size_t>(vz_),
                  kNotMade);
  }

  // The vertex of vertex cell (x, y, z) in sample coordinates, -1 when none.
  int vertex(int x, int y, int z) {
    int& slot = cache_[(static_cast<std::size_t>(y) * static_cast<std::size_t>(vz_) +
                        static_cast<std::size_t>(z)) *
                           static_cast<std::size_t>(vx_) +
                       static_cast<std::size_t>(x)];
    if (slot == kNotMade) slot = make(x, y, z);
    return slot;
  }

  Vertices vertices;

private:
  static constexpr int kNotMade = -2;

  int make(int x, int y, int z) {
    float d[8];
    std::uint16_t corners[8];
    bool changed = false;
    int solidCount = 0;
    const std::size_t base = s_.index(x, y, z);
    const std::size_t up = static_cast<std::size_t>(s_.nx) * static_cast<std::size_t>(s_.nz);
    const std::size_t on = static_cast<std::size_t>(s_.nx);
    const std::size_t corner[8] = {base, base + 1, base + up, base + up + 1,
                                   base + on, base + on + 1, base + up + on, base + up + on + 1};
    for (int i = 0; i < 8; ++i) {
      const std::size_t k = corner[i];
      corners[i] = s_.cell[k];
      d[i] = sampleDensity(corners[i]);
      solidCount += s_.solid[k];
      changed = changed || s_.changed[k] != 0;
    }
    if (solidCount == 0 || solidCount == 8) return -1;

    float sx = 0.0f, sy = 0.0f, sz = 0.0f;
    int crossings = 0;
    for (const auto& edge : kEdges) {
      const int h = edge[0], g = edge[1];
      if ((d[h] > 0.5f) == (d[g] > 0.5f)) continue;
      const float t = (0.5f - d[h]) / (d[g] - d[h]);
      const float hx = static_cast<float>(h & 1), hy = static_cast<float>((h >> 1) & 1),
                  hz = static_cast<float>((h >> 2) & 1);
      const float gx = static_cast<float>(g & 1), gy = static_cast<float>((g >> 1) & 1),
                  gz = static_cast<float>((g >> 2) & 1);
      sx += hx + t * (gx - hx);
      sy += hy + t * (gy - hy);
      sz += hz + t * (gz - hz);
      ++crossings;
    }
    const float count = static_cast<float>(crossings);
    const glm::ivec3 v = s_.origin + glm::ivec3(x, y, z);
    glm::vec3 cellUnits(static_cast<float>(v.x) + 0.5f + sx / count,
                        static_cast<float>(v.y) + 0.5f + sy / count,
                        static_cast<float>(v.z) + 0.5f + sz / count);
    if (changed) {
      // Dug rock looks hewn: its vertices move by at most 0.07 m per axis.
      cellUnits.x += (hashUnit(cellHash(v.x, v.y, v.z, 46305)) - 0.5f) * 0.28f;
      cellUnits.y += (hashUnit(cellHash(v.x, v.y, v.z, 46306)) - 0.5f) * 0.28f;
      cellUnits.z += (hashUnit(cellHash(v.x, v.y, v.z, 46307)) - 0.5f) * 0.28f;
    }

    const glm::vec3 g((d[1] - d[0]) + (d[3] - d[2]) + (d[5] - d[4]) + (d[7] - d[6]),
                      (d[2] - d[0]) + (d[3] - d[1]) + (d[6] - d[4]) + (d[7] - d[5]),
                      (d[4] - d[0]) + (d[5] - d[1]) + (d[6] - d[2]) + (d[7] - d[3]));
    const float gl = length(g);
    const glm::vec3 normal = gl <= 1e-6f ? glm::vec3(0.0f, 1.0f, 0.0f) : glm::vec3(-g.x / gl, -g.y / gl, -g.z / gl);

    vertices.position.push_back(cellUnits * 0.5f);
    vertices.normal.push_back(normal);
    vertices.colour.push_back(withColour_ ? vertexColour(grid_, v, corners) : glm::vec3(0.0f));
    vertices.touchesChanged.push_back(changed ? 1 : 0);
    return static_cast<int>(vertices.position.size() - 1);
  }

  const CellGrid& grid_;
  const Samples& s_;
  bool withColour_;
  int vx_, vy_, vz_;
  std::vector<int> cache_;
};

void emitTriangle(const Vertices& v, int i0, int i1, int i2,
                  std::vector<render::StaticVertex>* meshOut,
                  std::vector<SurfaceTriangle>* trianglesOut) {
  const glm::vec3& p0 = v.position[static_cast<std::size_t>(i0)];
  const glm::vec3& p1 = v.position[static_cast<std::size_t>(i1)];
  const glm::vec3& p2 = v.position[static_cast<std::size_t>(i2)];
  if (trianglesOut) trianglesOut->push_back(SurfaceTriangle{{p0, p1, p2}});
  if (!meshOut) return;
  const int ids[3] = {i0, i1, i2};
  const bool dug = v.touchesChanged[static_cast<std::size_t>(i0)] ||
                   v.touchesChanged[static_cast<std::size_t>(i1)] ||
                   v.touchesChanged[static_cast<std::size_t>(i2)];
  if (!dug) {
    for (const int id : ids) {
      const auto k = static_cast<std::size_t>(id);
      meshOut->push_back({v.position[k], v.normal[k], v.colour[k]});
    }
    return;
  }
  // Dug rock is flat-shaded and a little brighter, so fresh faces show.
  const glm::vec3 c = cross(sub(p1, p0), sub(p2, p0));
  const float cl = length(c);
  glm::vec3 n = cl > 1e-9f ? glm::vec3(c.x / cl, c.y / cl, c.z / cl) : v.normal[static_cast<std::size_t>(i0)];
  const glm::vec3 smoothSum = v.normal[static_cast<std::size_t>(i0)] +
                              v.normal[static_cast<std::size_t>(i1)] +
                              v.normal[static_cast<std::size_t>(i2)];
  if (dot(n, smoothSum) < 0.0f) n = -n;
  const float k = 1.12f + 0.1f * hashUnit(cellHash(i0, i1, i2, 4012));
  for (const int id : ids) {
    const auto j = static_cast<std::size_t>(id);
    const glm::vec3& col = v.colour[j];
    meshOut->push_back({v.position[j], n,
                        {std::min(1.0f, col.x * k), std::min(1.0f, col.y * k), std::min(1.0f, col.z * k)}});
  }
}

// The faces of an ancient stone cell toward anything but more stone or
// nearly full rock.
void emitStoneCube(const Samples& s, int x, int y, int z, std::vector<render::StaticVertex>* meshOut,
                   std::vector<SurfaceTriangle>* trianglesOut) {
  const glm::ivec3 cell = s.origin + glm::ivec3(x, y, z);
  const glm::vec3 corner = glm::vec3(cell) * 0.5f;
  glm::vec3 colour(0.0f);
  if (meshOut) {
    const float f = 0.9f + 0.2f * hashUnit(cellHash(cell.x >> 1, cell.y >> 1, cell.z >> 1, 5));
    const float b = ((cell.y >> 1) & 1) != 0 ? 1.0f : 0.92f;  // 1 m bands
    colour = glm::vec3(0.20f * f * b, 0.26f * f * b, 0.24f * f * b);
  }
  for (int i = 0; i < 6; ++i) {
    const int axis = i >> 1;
    const int sign = (i & 1) ? 1 : -1;
    glm::ivec3 m(x, y, z);
    m[axis] += sign;
    const std::size_t k = s.index(m.x, m.y, m.z);
    const std::uint8_t material = cellMaterial(s.cell[k]);
    if (material == kAncientStone) continue;
    if (material != 0 && sampleDensity(s.cell[k]) > 0.98f) continue;
    const int u = (axis + 1) % 3, w = (axis + 2) % 3;
    glm::vec3 q[4];
    const float uw[4][2] = {{0.0f, 0.0f}, {0.5f, 0.0f}, {0.5f, 0.5f}, {0.0f, 0.5f}};
    for (int j = 0; j < 4; ++j) {
      glm::vec3 offset(0.0f);
      offset[axis] = sign > 0 ? 0.5f : 0.0f;
      offset[u] = uw[j][0];
      offset[w] = uw[j][1];
      q[j] = corner + offset;
    }
    if (trianglesOut) {
      trianglesOut->push_back(SurfaceTriangle{{q[0], q[1], q[2]}});
      trianglesOut->push_back(SurfaceTriangle{{q[0], q[2], q[3]}});
    }
    if (meshOut) {
      glm::vec3 normal(0.0f);
      normal[axis] = static_cast<float>(sign);
      for (const int j : {0, 1, 2, 0, 2, 3}) meshOut->push_back({q[j], normal, colour});
    }
  }
}

bool rangeAllowed(const glm::ivec3& lo, const glm::ivec3& hi) {
  for (int a = 0; a < 3; ++a) {
    if (lo[a] >= hi[a]) return false;
    if (lo[a] < -kMaxSurfaceCoordinate || hi[a] > kMaxSurfaceCoordinate) return false;
  }
  const std::int64_t cells = static_cast<std::int64_t>(hi.x - lo.x + 2) * (hi.y - lo.y + 2) *
                             static_cast<std::int64_t>(hi.z - lo.z + 2);
  return cells <= kMaxSurfaceRangeCells;
}

}  // namespace

float cellDensity(std::uint16_t cell) { return sampleDensity(cell); }

glm::vec3 caveVertexColour(const CellGrid& grid, const glm::ivec3& v) {
  std::uint16_t corners[8];
  for (int i = 0; i < 8; ++i) corners[i] = grid.cellAt(v + glm::ivec3(i & 1, (i >> 1) & 1, (i >> 2) & 1));
  return vertexColour(grid, v, corners);
}

// [SECTION] Extraction

void CellGrid::buildTriangles(const glm::ivec3& lo, const glm::ivec3& hi,
                              std::vector<render::StaticVertex>* meshOut,
                              std::vector<SurfaceTriangle>* trianglesOut) const {
  if (!meshOut && !trianglesOut) return;
  if (!rangeAllowed(lo, hi)) return;
  Samples s;
  if (!sample(*this, lo, hi, s)) return;
  Extraction ex(*this, s, meshOut != nullptr);

  const int cx = hi.x - lo.x, cy = hi.y - lo.y, cz = hi.z - lo.z;
  const std::size_t strides[3] = {1, static_cast<std::size_t>(s.nx) * static_cast<std::size_t>(s.nz),
                                  static_cast<std::size_t>(s.nx)};
  const std::uint8_t* solids = s.solid.data();
  auto eight = [solids](std::size_t at) {
    std::uint64_t word;
    std::memcpy(&word, solids + at, 8);
    return word;
  };
  for (int y = 1; y <= cy; ++y)
    for (int z = 1; z <= cz; ++z) {
      std::size_t c = s.index(1, y, z);
      const bool rowStone = s.rowHasStone[static_cast<std::size_t>(y) * static_cast<std::size_t>(s.nz) +
                                          static_cast<std::size_t>(z)] != 0;
      for (int x = 1; x <= cx; ++x, ++c) {
        // Eight cells at once where they, and their +x, +y and +z
        // neighbours, are all on one side: nothing to emit there.
        if (!rowStone && x + 7 <= cx) {
          const std::uint64_t w = eight(c);
          if (w == eight(c + 1) && w == eight(c + strides[1]) && w == eight(c + strides[2])) {
            x += 7;
            c += 7;
            continue;
          }
        }
        const std::uint8_t here = solids[c];
        const bool solid = here != 0;
        const bool stone = cellMaterial(s.cell[c]) == kAncientStone;
        if (here == solids[c + 1] && here == solids[c + strides[1]] && here == solids[c + strides[2]] && !stone)
          continue;  // no crossing at this cell
        for (int a = 0; a < 3; ++a) {
          if (here == solids[c + strides[a]]) continue;
          // b and d follow a in the cycle x -> y -> z -> x. Vertex cells
          // count from lo - 1 like the samples, so cell c's vertex cell has
          // c's sample coordinates.
          glm::ivec3 eb(0), ed(0);
          eb[(a + 1) % 3] = 1;
          ed[(a + 2) % 3] = 1;
          const int A = ex.vertex(x, y, z);
          const int B = ex.vertex(x - eb.x, y - eb.y, z - eb.z);
          const int C = ex.vertex(x - eb.x - ed.x, y - eb.y - ed.y, z - eb.z - ed.z);
          const int D = ex.vertex(x - ed.x, y - ed.y, z - ed.z);
          if (A < 0 || B < 0 || C < 0 || D < 0) continue;
          if (solid) {
            emitTriangle(ex.vertices, A, B, C, meshOut, trianglesOut);
            emitTriangle(ex.vertices, A, C, D, meshOut, trianglesOut);
          } else {
            emitTriangle(ex.vertices, A, C, B, meshOut, trianglesOut);
            emitTriangle(ex.vertices, A, D, C, meshOut, trianglesOut);
          }
        }
        if (stone) emitStoneCube(s, x, y, z, meshOut, trianglesOut);
      }
    }
}

void CellGrid::trianglesInBox(const glm::vec3& min, const glm::vec3& max,
                              std::vector<SurfaceTriangle>& out) const {
  if (!finite(min) || !finite(max)) return;
  const glm::ivec3 lo = cellOfPosition(min) - glm::ivec3(1);
  const glm::ivec3 hi = cellOfPosition(max) + glm::ivec3(2);
  buildTriangles(lo, hi, nullptr, &out);
}

// [SECTION] Queries

void columnHeights(const std::vector<SurfaceTriangle>& triangles, float x, float z,
                   std::vector<ColumnHit>& out) {
  out.clear();
  for (const SurfaceTriangle& t : triangles) {
    const float x0 = t.p[0].x, z0 = t.p[0].z, x1 = t.p[1].x, z1 = t.p[1].z, x2 = t.p[2].x,
                z2 = t.p[2].z;
    const float det = (z0 - z2) * (x2 - x1) + (z1 - z2) * (x0 - x2);
    if (std::abs(det) < 1e-9f) continue;
    const float l0 = ((x2 - x1) * (z - z2) + (z1 - z2) * (x - x2)) / det;
    const float l1 = ((x - x2) * (z2 - z0) + (x0 - x2) * (z - z2)) / det;
    if (!(l0 >= -1e-4f && l1 >= -1e-4f && l0 + l1 <= 1.0001f)) continue;
    const float height = l0 * t.p[0].y + l1 * t.p[1].y + (1.0f - l0 - l1) * t.p[2].y;
    const float ny = cross(sub(t.p[1], t.p[0]), sub(t.p[2], t.p[0])).y;
    out.push_back({height, ny > 0.0f});
  }
}

namespace {

// The crossings of the vertical line through p within [low, high] metres.
std::vector<ColumnHit> columnCrossings(const CellGrid& grid, const glm::vec3& p, float halfWidth,
                                       float low, float high) {
  std::vector<SurfaceTriangle> triangles;
  grid.trianglesInBox({p.x - halfWidth, low, p.z - halfWidth}, {p.x + halfWidth, high, p.z + halfWidth},
                      triangles);
  std::vector<ColumnHit> hits;
  columnHeights(triangles, p.x, p.z, hits);
  return hits;
}

bool usable(const glm::vec3& p, float range) { return finite(p) && std::isfinite(range) && range >= 0.0f; }

}  // namespace

float CellGrid::groundBelow(const glm::vec3& p, float depth) const {
  if (!usable(p, depth)) return kNaN;
  float best = kNaN;
  for (const ColumnHit& hit : columnCrossings(*this, p, 0.1f, p.y - depth, p.y)) {
    if (hit.height >= p.y - depth && hit.height <= p.y + 0.001f && !(hit.height <= best))
      best = hit.height;
  }
  return best;
}

float CellGrid::ceilingAbove(const glm::vec3& p, float height) const {
  if (!usable(p, height)) return kNaN;
  float best = kNaN;
  for (const ColumnHit& hit : columnCrossings(*this, p, 0.1f, p.y, p.y + height)) {
    if (hit.height >= p.y - 0.001f && hit.height <= p.y + height && !(hit.height >= best))
      best = hit.height;
  }
  return best;
}

bool raycastTriangles(const std::vector<SurfaceTriangle>& triangles, const glm::vec3& from,
                      const glm::vec3& to, glm::vec3& hitOut, glm::vec3* normalOut) {
  const glm::vec3 d = sub(to, from);
  float best = 2.0f;
  const SurfaceTriangle* winner = nullptr;
  for (const SurfaceTriangle& t : triangles) {
    const glm::vec3 e1 = sub(t.p[1], t.p[0]), e2 = sub(t.p[2], t.p[0]);
    const glm::vec3 pv = cross(d, e2);
    const float det = dot(e1, pv);
    if (std::abs(det) < 1e-9f) continue;
    const float inv = 1.0f / det;
    const glm::vec3 tv = sub(from, t.p[0]);
    const float u = dot(tv, pv) * inv;
    if (!(u >= 0.0f && u <= 1.0f)) continue;
    const glm::vec3 qv = cross(tv, e1);
    const float v = dot(d, qv) * inv;
    if (!(v >= 0.0f) || u + v > 1.0f) continue;
    const float along = dot(e2, qv) * inv;
    if (!(along >= 0.0f && along <= 1.0f) || !(along < best)) continue;
    best = along;
    winner = &t;
  }
  if (!winner) return false;
  hitOut = glm::vec3(from.x + best * d.x, from.y + best * d.y, from.z + best * d.z);
  if (normalOut) {
    const glm::vec3 c = cross(sub(winner->p[1], winner->p[0]), sub(winner->p[2], winner->p[0]));
    const float cl = length(c);
    glm::vec3 n;
    if (cl > 1e-9f) {
      n = glm::vec3(c.x / cl, c.y / cl, c.z / cl);
    } else {
      const float dl = length(d);
      n = glm::vec3(-d.x / dl, -d.y / dl, -d.z / dl);
    }
    if (dot(n, d) > 0.0f) n = -n;
    *normalOut = n;
  }
  return true;
}

bool CellGrid::segmentHit(const glm::vec3& from, const glm::vec3& to, glm::vec3& hitOut,
                          glm::vec3* normalOut) const {
  if (!finite(from) || !finite(to)) return false;
  std::vector<SurfaceTriangle> triangles;
  trianglesInBox({std::min(from.x, to.x), std::min(from.y, to.y), std::min(from.z, to.z)},
                 {std::max(from.x, to.x), std::max(from.y, to.y), std::max(from.z, to.z)}, triangles);
  return raycastTriangles(triangles, from, to, hitOut, normalOut);
}

bool CellGrid::insideRock(const glm::vec3& p) const {
  if (!finite(p)) return false;
  if (!isSolid(cellOfPosition(p))) return false;
  for (const float r : {4.0f, 16.0f}) {
    const ColumnHit* above = nullptr;
    const ColumnHit* below = nullptr;
    const std::vector<ColumnHit> hits = columnCrossings(*this, p, 0.05f, p.y - r, p.y + r);
    for (const ColumnHit& hit : hits) {
      if (hit.height >= p.y && hit.height <= p.y + r && (!above || hit.height < above->height))
        above = &hit;
      if (hit.height >= p.y - r && hit.height < p.y && (!below || hit.height > below->height))
        below = &hit;
    }
    // Under a floor, or over a ceiling: the crossing's side decides.
    if (above) return above->facesUp;
    if (below) return !below->facesUp;
  }
  return true;
}

}  // namespace game
