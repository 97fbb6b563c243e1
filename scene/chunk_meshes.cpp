#include "scene/chunk_meshes.h"

#include <algorithm>
#include <bit>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <glm/vector_relational.hpp>
#include <glm/geometric.hpp>

#include "core/worker_pool.h"
#include "render/surface_openings.h"

namespace render {

std::array<std::uint8_t, 2> occupancyTexel(const game::CellGrid& grid, const glm::ivec3& cell) {
  if (!game::CellGrid::inside(cell)) return {static_cast<std::uint8_t>(cell.y < 0 ? 255 : 0), 0};
  const std::uint16_t value = grid.cells[game::CellGrid::cellIndex(cell)];
  const std::uint8_t m = game::cellMaterial(value);
  const std::uint8_t first = m == static_cast<std::uint8_t>(game::Material::AncientStone) ? 255 : game::cellFill(value);
  const std::uint8_t second = m == static_cast<std::uint8_t>(game::Material::AncientGlass) ? 255 : 0;
  return {first, second};
}

namespace {

// The texels of one z slice of the volume: 320 rows of 256, from y -320 up.
void occupancySlice(const game::CellGrid& grid, int z, std::uint8_t* out) {
  for (int y = -320; y < 0; ++y) {
    const std::uint16_t* row = &grid.cells[game::CellGrid::cellIndex(glm::ivec3(-128, y, z))];
    for (int i = 0; i < 256; ++i) {
      const std::uint16_t value = row[i];
      const std::uint8_t m = game::cellMaterial(value);
      *out++ = m == static_cast<std::uint8_t>(game::Material::AncientStone) ? 255 : game::cellFill(value);
      *out++ = m == static_cast<std::uint8_t>(game::Material::AncientGlass) ? 255 : 0;
    }
  }
}

constexpr std::size_t kSliceBytes = std::size_t{320} * 256 * 2;

}  // namespace

void buildOccupancy(const game::CellGrid& grid, std::vector<std::uint8_t>& texels) {
  texels.resize(std::size_t{game::kCellCount} * 2);
  for (int z = -128; z < 128; ++z) occupancySlice(grid, z, texels.data() + static_cast<std::size_t>(z + 128) * kSliceBytes);
}

void buildOccupancy(const game::CellGrid& grid, std::uint8_t* texels, game::WorkerPool& pool) {
  // Eight slices a job: each job writes 1.25 MiB of its own.
  constexpr int kSlices = 8;
  pool.parallelFor(256 / kSlices, [&](std::size_t job) {
    for (int s = 0; s < kSlices; ++s) {
      const int z = static_cast<int>(job) * kSlices + s;
      occupancySlice(grid, z - 128, texels + static_cast<std::size_t>(z) * kSliceBytes);
    }
  });
}

void nearbyColliderSpheres(const std::map<int, std::vector<ColliderSphere>>& colliders, const glm::vec3& centre,
                           float reach, std::vector<glm::vec4>& out) {
  const float side = game::kChunkSize * game::kCellSize;
  const glm::vec3 lo = centre - glm::vec3(reach + 1.0f), hi = centre + glm::vec3(reach + 1.0f);
  for (const auto& [key, spheres] : colliders) {
    const glm::vec3 corner(static_cast<float>(key % game::kChunksX) * side + game::kGridMinX * game::kCellSize,
                           static_cast<float>(key / (game::kChunksX * game::kChunksZ)) * side +
                               game::kGridMinY * game::kCellSize,
                           static_cast<float>((key / game::kChunksX) % game::kChunksZ) * side +
                               game::kGridMinZ * game::kCellSize);
    if (glm::any(glm::lessThan(corner + side, lo)) || glm::any(glm::greaterThan(corner, hi))) continue;
    for (const ColliderSphere& s : spheres) {
      if (glm::distance(s.centre, centre) <= reach) out.emplace_back(s.centre, s.radius);
    }
  }
}

std::vector<StaticVertex> farGroundVertices() {
  std::vector<StaticVertex> out;
  const glm::vec3 up(0.0f, 1.0f, 0.0f), colour(0.3f, 0.27f, 0.2f);
  auto strip = [&](float x0, float z0, float x1, float z1) {
    const glm::vec3 a(x0, 0, z0), b(x1, 0, z1), c(x1, 0, z0), d(x0, 0, z1);
    for (const glm::vec3& p : {a, b, c, a, d, b}) out.push_back({p, up, colour});
  };
  strip(-600, -600, 600, -64);
  strip(-600, 64, 600, 600);
  strip(-600, -64, -64, 64);
  strip(64, -64, 600, 64);
  return out;
}

bool vertexBounds(const std::vector<StaticVertex>& vertices, ChunkBox& box) {
  if (vertices.empty()) return false;
  box.min = glm::vec3(1e9f);
  box.max = glm::vec3(-1e9f);
  for (const StaticVertex& v : vertices) {
    box.min = glm::min(box.min, v.position);
    box.max = glm::max(box.max, v.position);
  }
  return true;
}

namespace {

// Bit i for cell i of a chunk row of 32 that is half full or more (the top
// bit of its fill).
std::uint32_t halfFullBits(const std::uint16_t* row) {
#if defined(__SSE2__)
  // Packed to bytes with saturation, a cell's value keeps its sign, which
  // is its top bit.
  std::uint32_t bits = 0;
  for (int i = 0; i < 32; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i + 8));
    bits |= static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(a, b))) << i;
  }
  return bits;
#else
  std::uint32_t bits = 0;
  for (int i = 0; i < 32; ++i) bits |= std::uint32_t{row[i] >> 15} << i;
  return bits;
#endif
}

// Bits set in x, counted in pairs, nibbles and bytes (std::popcount is a
// library call in the baseline x86-64 build).
inline unsigned bitsSet(std::uint32_t x) {
  x = x - ((x >> 1) & 0x55555555u);
  x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0Fu;
  return (x * 0x01010101u) >> 24;
}

// About how much work a chunk job is, from its cells in every fourth layer
// and every other row: its ore (coal, iron, ancient glass), which costs a
// job far more than rock, its lumps most of all, and its rock surface, as
// the cells along a row where solid turns to open or back. A counted ore
// cell and a counted turn cost a job about the same (some 8 us each on
// seed 7), so they are simply added. The ore is counted without branches,
// which the compiler turns into vector compares.
int workOf(const game::CellGrid& grid, const glm::ivec3& chunk) {
  const glm::ivec3 lo(32 * chunk.x - 128, 32 * chunk.y - 320, 32 * chunk.z - 128);
  constexpr unsigned kCoal = static_cast<unsigned>(game::Material::Coal);
  constexpr unsigned kIron = static_cast<unsigned>(game::Material::Iron);
  constexpr unsigned kGlass = static_cast<unsigned>(game::Material::AncientGlass);
  static_assert(kCoal == 4 && kIron == 5);
  unsigned count = 0;
  for (int y = lo.y + 1; y < lo.y + 32; y += 4)
    for (int z = lo.z; z < lo.z + 32; z += 2) {
      const std::uint16_t* row = &grid.cells[game::CellGrid::cellIndex(glm::ivec3(lo.x, y, z))];
      for (int i = 0; i < 32; ++i) {
        const unsigned m = game::cellMaterial(row[i]);
        // Coal (4) and iron (5) are the materials m with m | 1 == 5.
        count += static_cast<unsigned>((m | 1u) == kIron) | static_cast<unsigned>(m == kGlass);
      }
      const std::uint32_t solid = halfFullBits(row);
      count += bitsSet((solid ^ (solid >> 1)) & 0x7FFFFFFFu);
    }
  return static_cast<int>(count);
}

}  // namespace

void meshChunks(const game::CellGrid& grid, const std::vector<glm::ivec3>& chunks, std::uint64_t seed,
                const TakenLumps& taken, std::vector<ChunkResult>& results, game::WorkerPool& pool) {
  if (results.size() < chunks.size()) results.resize(chunks.size());
  // Several chunks at once (a world's first mesh above all) are handed out
  // with the most work first: one chunk rich in ore can cost as much as a
  // whole thread's share of the rest, and begun last it would leave every
  // other thread waiting for it; and the chunks of much rock surface but no
  // ore go before those of little, so the last jobs are short ones.
  std::vector<std::pair<int, std::uint32_t>> order(chunks.size());  // (-work, job)
  for (std::size_t i = 0; i < chunks.size(); ++i) order[i] = {0, static_cast<std::uint32_t>(i)};
  if (chunks.size() >= 4) {
    pool.parallelFor(chunks.size(), [&](std::size_t i) { order[i].first = -workOf(grid, chunks[i]); });
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  pool.parallelFor(chunks.size(), [&](std::size_t job) {
    const std::size_t i = order[job].second;
    ChunkResult& r = results[i];
    r.vertices.clear();
    r.indices.clear();
    r.colliders.clear();
    // The passages from the cells the surface read, not read again.
    thread_local std::vector<std::uint64_t> open;
    buildChunkMesh(grid, chunks[i], seed, taken, r.vertices, r.indices, r.colliders, &open);
    r.passages = chunkPassages(grid, chunks[i], open, &r.rock);
  });
}

FrustumPlanes frustumPlanes(const glm::mat4& m) {
  // glm is column-major: row i is (m[0][i], m[1][i], m[2][i], m[3][i]).
  auto row = [&](int i) { return glm::vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
  const glm::vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
  return {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r2, r3 - r2};
}

int buildSurfaceOpenings(const game::CellGrid& grid, std::vector<std::int32_t>& table) {
  table.assign(257 * 257, 0);
  int open = 0;
  for (int r = 0; r < 256; ++r) {
    for (int c = 0; c < 256; ++c) {
      const std::uint16_t value = grid.cellAt(c - 128, -1, r - 128);
      const int here = game::cellMaterial(value) == 0 || game::cellFill(value) < 255 ? 1 : 0;
      open += here;
      table[(r + 1) * 257 + c + 1] = table[r * 257 + c + 1] + table[(r + 1) * 257 + c] - table[r * 257 + c] + here;
    }
  }
  return open;
}

std::string surfaceOpeningsLine(int open) {
  return "surface openings: " + std::to_string(open) + " of 65536 columns\n";
}

bool chunkVisible(const ChunkBox& chunkBox, const FrustumPlanes& planes, const glm::vec3& eye,
                  const std::vector<std::int32_t>& openings) {
  const glm::vec3 lo = chunkBox.min - glm::vec3(0.1f), hi = chunkBox.max + glm::vec3(0.1f);
  for (const glm::vec4& p : planes) {
    const glm::vec3 far(p.x >= 0.0f ? hi.x : lo.x, p.y >= 0.0f ? hi.y : lo.y, p.z >= 0.0f ? hi.z : lo.z);
    if (p.x * far.x + p.y * far.y + p.z * far.z + p.w < 0.0f) return false;
  }
  // The grown top at -0.05 or above, tested on the box itself so a top of
  // exactly -0.15 is not lost to rounding.
  if (eye.y <= 0.05f || chunkBox.max.y >= -0.15f) return true;
  if (openings.size() != kSurfaceOpeningsEntries) return true;
  return openingUnderFootprint(lo, hi, eye, openings);
}

}  // namespace render

// [SECTION] Seeing through the cave

namespace render {
namespace {

constexpr int kSide = game::kChunkSize;  // 32
constexpr int kRing = kSide + 2;         // the chunk and one cell around it
constexpr std::uint16_t kStone = static_cast<std::uint16_t>(game::Material::AncientStone);

// The air side of the smooth surface: under half full, or ancient stone
// (drawn as its own cubes, and no part of the smooth surface).
inline bool openCell(std::uint16_t v) { return v < 0x8000u || (v & 0xFFu) == kStone; }
// Not quite full: the surface under the sky dips into the top layer here.
inline bool notFull(std::uint16_t v) { return (v >> 8) < 255u || (v & 0xFFu) == kStone; }

constexpr glm::ivec3 kFaceStep[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

}  // namespace

int passagePairIndex(int a, int b) {
  if (a > b) std::swap(a, b);
  // Pairs (0,1)..(0,5), (1,2)..(1,5), ... numbered in that order.
  static constexpr int kFirst[6] = {0, 5, 9, 12, 14, 15};
  return kFirst[a] + (b - a - 1);
}

namespace {

// The chunk's cells as bits: one 32-bit word per row along x, rows by z
// then y, bit x for cell x of the row.
using ChunkRows = std::array<std::uint32_t, static_cast<std::size_t>(kSide) * kSide>;
inline std::size_t rowAt(int y, int z) { return static_cast<std::size_t>(z) * kSide + static_cast<std::size_t>(y); }

// The open cells (openCell) of one row of the chunk and the cell on either
// side of it, as bits 0..33: bit i for cell lo.x - 1 + i. Cells outside the
// grid are closed. `row` is the grid's row at y, z, from its first cell.
std::uint64_t openRow(const std::uint16_t* row, int loX) {
  std::uint64_t bits = 0;
#if defined(__SSE2__)
  // The chunk's 32 cells eight at a time: a cell is open when its fill's top
  // bit is clear (the sign of its 16-bit lane) or its material is stone.
  const __m128i low = _mm_set1_epi16(0xFF), stoneCode = _mm_set1_epi16(kStone), zero = _mm_setzero_si128();
  const std::uint16_t* at = row + (loX - game::kGridMinX);
  for (int i = 0; i < kSide; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + i));
    const __m128i open = _mm_or_si128(_mm_cmpgt_epi16(v, _mm_set1_epi16(-1)), _mm_cmpeq_epi16(_mm_and_si128(v, low), stoneCode));
    bits |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(open, zero)))} << (i + 1);
  }
#else
  for (int i = 0; i < kSide; ++i) bits |= std::uint64_t{openCell(row[loX - game::kGridMinX + i])} << (i + 1);
#endif
  if (loX > game::kGridMinX) bits |= std::uint64_t{openCell(row[loX - 1 - game::kGridMinX])};
  if (loX + kSide < game::kGridMinX + game::kGridSizeX) bits |= std::uint64_t{openCell(row[loX + kSide - game::kGridMinX])} << (kSide + 1);
  return bits;
}

// Bits 0..31 of a 34-bit ring row grown by one along x: cell x takes ring
// cells x, x + 1 and x + 2.
inline std::uint32_t grownAlongX(std::uint64_t ring) {
  return static_cast<std::uint32_t>(ring | ring >> 1 | ring >> 2);
}

// The runs of `within` that hold a bit of `seed`: the seed spread along the
// row both ways for as long as it stays within.
inline std::uint32_t runsHolding(std::uint32_t within, std::uint32_t seed) {
  std::uint32_t up = seed & within, pass = within;
  up |= pass & (up << 1);
  pass &= pass << 1;
  up |= pass & (up << 2);
  pass &= pass << 2;
  up |= pass & (up << 4);
  pass &= pass << 4;
  up |= pass & (up << 8);
  pass &= pass << 8;
  up |= pass & (up << 16);
  std::uint32_t down = up;
  pass = within;
  down |= pass & (down >> 1);
  pass &= pass >> 1;
  down |= pass & (down >> 2);
  pass &= pass >> 2;
  down |= pass & (down >> 4);
  pass &= pass >> 4;
  down |= pass & (down >> 8);
  pass &= pass >> 8;
  down |= pass & (down >> 16);
  return down;
}

// The cells of the chunk that are neither passable nor in the grid's top
// layer (whose smooth surface meets the sky right above them), merged into
// boxes: rows along x, grown along y, then along z, taking the first free
// cell in order z, y, x each time.
void solidRockBoxes(const ChunkRows& passable, const glm::ivec3& lo, bool underSky, std::vector<ChunkBox>& boxes) {
  const int topRow = underSky ? kSide - 1 : kSide;  // rows at or above this are never rock boxes
  ChunkRows freeCells;
  for (int z = 0; z < kSide; ++z)
    for (int y = 0; y < kSide; ++y) freeCells[rowAt(y, z)] = y < topRow ? ~passable[rowAt(y, z)] : 0u;
  for (int z = 0; z < kSide; ++z)
    for (int y = 0; y < topRow; ++y) {
      std::uint32_t& row = freeCells[rowAt(y, z)];
      while (row != 0) {
        const int x = std::countr_zero(row);
        const int x1 = x + std::countr_one(row >> x);
        const std::uint32_t run = (x1 == kSide ? ~0u : (1u << x1) - 1u) & ~((1u << x) - 1u);
        int y1 = y + 1;
        while (y1 < topRow && (freeCells[rowAt(y1, z)] & run) == run) ++y1;
        auto slabFree = [&](int zz) {
          for (int yy = y; yy < y1; ++yy)
            if ((freeCells[rowAt(yy, zz)] & run) != run) return false;
          return true;
        };
        int z1 = z + 1;
        while (z1 < kSide && slabFree(z1)) ++z1;
        for (int zz = z; zz < z1; ++zz)
          for (int yy = y; yy < y1; ++yy) freeCells[rowAt(yy, zz)] &= ~run;
        boxes.push_back({game::cellToWorld(lo + glm::ivec3(x, y, z)), game::cellToWorld(lo + glm::ivec3(x1, y1, z1))});
      }
    }
}

// The first cell of a chunk.
glm::ivec3 chunkLow(const glm::ivec3& chunk) {
  return {chunk.x * kSide + game::kGridMinX, chunk.y * kSide + game::kGridMinY, chunk.z * kSide + game::kGridMinZ};
}

// The grid's row of cells at y, z from its first cell, null outside the grid.
const std::uint16_t* gridRow(const game::CellGrid& grid, int y, int z) {
  if (y < game::kGridMinY || y >= 0 || z < game::kGridMinZ || z >= game::kGridMinZ + game::kGridSizeZ) return nullptr;
  return &grid.cells[game::CellGrid::cellIndex(glm::ivec3(game::kGridMinX, y, z))];
}

// The open cells of the chunk and the ring about it grown by one along x,
// by ring z then ring y (bedrock around; the sky over the top chunks is
// added by passagesOf).
using RingRows = std::array<std::uint32_t, static_cast<std::size_t>(kRing) * kRing>;

std::uint16_t passagesOf(const game::CellGrid& grid, const glm::ivec3& chunk, const RingRows& alongX,
                         std::uint64_t anyOpen, std::vector<ChunkBox>* rock);

}  // namespace

std::uint16_t chunkPassages(const game::CellGrid& grid, const glm::ivec3& chunk, std::vector<ChunkBox>* rock) {
  const glm::ivec3 lo = chunkLow(chunk);
  RingRows alongX;
  std::uint64_t anyOpen = 0;
  for (int ry = 0; ry < kRing; ++ry)
    for (int rz = 0; rz < kRing; ++rz) {
      const std::uint16_t* row = gridRow(grid, lo.y - 1 + ry, lo.z - 1 + rz);
      const std::uint64_t open = row ? openRow(row, lo.x) : 0;
      anyOpen |= open;
      alongX[static_cast<std::size_t>(rz) * kRing + static_cast<std::size_t>(ry)] = grownAlongX(open);
    }
  return passagesOf(grid, chunk, alongX, anyOpen, rock);
}

std::uint16_t chunkPassages(const game::CellGrid& grid, const glm::ivec3& chunk,
                            const std::vector<std::uint64_t>& open, std::vector<ChunkBox>* rock) {
  if (open.size() != static_cast<std::size_t>(kRing) * kRing) return chunkPassages(grid, chunk, rock);
  // The extraction's rows run by z, then y, as the ring's do.
  RingRows alongX;
  std::uint64_t anyOpen = 0;
  for (int ry = 0; ry < kRing; ++ry)
    for (int rz = 0; rz < kRing; ++rz) {
      const std::uint64_t bits = open[static_cast<std::size_t>(ry) * kRing + static_cast<std::size_t>(rz)];
      anyOpen |= bits;
      alongX[static_cast<std::size_t>(rz) * kRing + static_cast<std::size_t>(ry)] = grownAlongX(bits);
    }
  return passagesOf(grid, chunk, alongX, anyOpen, rock);
}

namespace {

std::uint16_t passagesOf(const game::CellGrid& grid, const glm::ivec3& chunk, const RingRows& alongX,
                         std::uint64_t anyOpen, std::vector<ChunkBox>* rock) {
  if (rock) rock->clear();
  const glm::ivec3 lo = chunkLow(chunk);
  auto rowOf = [&](int y, int z) { return gridRow(grid, y, z); };
  const bool underSky = chunk.y == game::kChunksY - 1;
  if (anyOpen == 0 && !underSky) {
    if (rock) rock->push_back({game::cellToWorld(lo), game::cellToWorld(lo + glm::ivec3(kSide))});
    return 0;
  }

  // Grown by one along y, then along z: the passable cells.
  std::array<std::uint32_t, static_cast<std::size_t>(kRing) * kSide> alongY;
  for (int rz = 0; rz < kRing; ++rz)
    for (int y = 0; y < kSide; ++y) {
      const std::uint32_t* column = &alongX[static_cast<std::size_t>(rz) * kRing + static_cast<std::size_t>(y)];
      alongY[static_cast<std::size_t>(rz) * kSide + static_cast<std::size_t>(y)] = column[0] | column[1] | column[2];
    }
  ChunkRows passable;
  for (int z = 0; z < kSide; ++z)
    for (int y = 0; y < kSide; ++y) {
      const std::size_t at = static_cast<std::size_t>(z) * kSide + static_cast<std::size_t>(y);
      passable[rowAt(y, z)] = alongY[at] | alongY[at + kSide] | alongY[at + 2 * kSide];
    }
  if (underSky) {
    // The top layer lies open to the sky where it or a cell beside it is
    // not quite full.
    std::array<std::uint32_t, kRing> sky{};
    const int y = lo.y + kSide - 1;
    for (int rz = 0; rz < kRing; ++rz) {
      const std::uint16_t* row = rowOf(y, lo.z - 1 + rz);
      if (!row) continue;
      std::uint64_t bits = 0;
      for (int i = 0; i < kRing; ++i) {
        const int x = lo.x - 1 + i;
        if (x >= game::kGridMinX && x < game::kGridMinX + game::kGridSizeX && notFull(row[x - game::kGridMinX]))
          bits |= std::uint64_t{1} << i;
      }
      sky[static_cast<std::size_t>(rz)] = grownAlongX(bits);
    }
    for (int z = 0; z < kSide; ++z)
      passable[rowAt(kSide - 1, z)] |= sky[static_cast<std::size_t>(z)] | sky[static_cast<std::size_t>(z) + 1] |
                                       sky[static_cast<std::size_t>(z) + 2];
  }

  if (rock) solidRockBoxes(passable, lo, underSky, *rock);

  // Each piece of open space joins every pair of faces it touches. A piece
  // is flooded a run of a row at a time: what a row gained spreads into the
  // rows beside it along y and z, and along each row as far as it is open.
  std::uint16_t mask = 0;
  ChunkRows left = passable;  // not yet flooded
  thread_local std::vector<std::pair<std::uint16_t, std::uint32_t>> stack;  // (row, cells it gained)
  for (std::size_t first = 0; first < left.size(); ++first) {
    while (left[first] != 0) {
      unsigned faces = 0;
      auto gain = [&](std::size_t r, std::uint32_t cells) {
        left[r] &= ~cells;
        const int y = static_cast<int>(r % kSide), z = static_cast<int>(r / kSide);
        faces |= ((cells >> (kSide - 1)) & 1u) | (cells & 1u ? 2u : 0u) | (y == kSide - 1 ? 4u : 0u) |
                 (y == 0 ? 8u : 0u) | (z == kSide - 1 ? 16u : 0u) | (z == 0 ? 32u : 0u);
        stack.emplace_back(static_cast<std::uint16_t>(r), cells);
      };
      stack.clear();
      gain(first, runsHolding(left[first], left[first] & (0u - left[first])));
      while (!stack.empty()) {
        // Plain names, not a structured binding: the lambda below captures them.
        const std::uint16_t r = stack.back().first;
        const std::uint32_t cells = stack.back().second;
        stack.pop_back();
        const int y = r % kSide, z = r / kSide;
        auto spread = [&](std::size_t n) {
          if (const std::uint32_t touched = cells & left[n]) gain(n, runsHolding(left[n], touched));
        };
        if (y + 1 < kSide) spread(r + 1);
        if (y > 0) spread(r - 1);
        if (z + 1 < kSide) spread(r + kSide);
        if (z > 0) spread(r - kSide);
      }
      for (int a = 0; a < 6; ++a)
        for (int b = a + 1; b < 6; ++b)
          if ((faces >> a & 1u) && (faces >> b & 1u)) mask = static_cast<std::uint16_t>(mask | 1u << passagePairIndex(a, b));
    }
  }
  return mask;
}

}  // namespace

bool chunksSeenThroughCave(const std::array<std::uint16_t, game::kChunkCount>& passages,
                           const FrustumPlanes& planes, const glm::vec3& eye,
                           std::array<bool, game::kChunkCount>& seen) {
  const float half = game::kChunkSize * game::kCellSize;  // 16 m
  const glm::vec3 boxMin(game::kGridMinX * game::kCellSize, game::kGridMinY * game::kCellSize,
                         game::kGridMinZ * game::kCellSize);
  const glm::vec3 boxMax = boxMin + glm::vec3(game::kChunksX, game::kChunksY, game::kChunksZ) * half;
  const bool aboveGround = eye.y >= 0.0f;
  if (!aboveGround && !(eye.x >= boxMin.x && eye.x < boxMax.x && eye.y >= boxMin.y && eye.z >= boxMin.z &&
                        eye.z < boxMax.z))
    return false;
  seen.fill(false);
  auto chunkOf = [&](const glm::vec3& p) {
    return glm::ivec3(glm::floor((p - boxMin) / half));
  };
  // A chunk's cube, grown by a cell, against the frustum.
  auto inFrustum = [&](const glm::ivec3& c) {
    const glm::vec3 lo = boxMin + glm::vec3(c) * half - glm::vec3(game::kCellSize);
    const glm::vec3 hi = lo + glm::vec3(half + 2.0f * game::kCellSize);
    for (const glm::vec4& p : planes) {
      const glm::vec3 far(p.x >= 0.0f ? hi.x : lo.x, p.y >= 0.0f ? hi.y : lo.y, p.z >= 0.0f ? hi.z : lo.z);
      if (p.x * far.x + p.y * far.y + p.z * far.z + p.w < 0.0f) return false;
    }
    return true;
  };
  auto keyOf = [](const glm::ivec3& c) { return chunkKey(c); };
  auto inGrid = [](const glm::ivec3& c) {
    return c.x >= 0 && c.y >= 0 && c.z >= 0 && c.x < game::kChunksX && c.y < game::kChunksY && c.z < game::kChunksZ;
  };

  // A state is a chunk, the face it was entered by (6: the eye's own) and
  // the directions the line has moved in so far.
  struct State {
    glm::ivec3 chunk;
    int entry;
    unsigned moved;
  };
  constexpr int kNoEntry = 6;
  std::array<std::array<std::uint64_t, 7>, game::kChunkCount> visited{};
  // Kept from call to call, so a warmed-up frame's search allocates nothing.
  thread_local std::vector<State> queue;
  queue.clear();
  if (aboveGround) {
    // From above, a line comes down into the top chunks through the
    // ground; those hold the ground itself and are seen wherever in view.
    constexpr int kTopFace = 2;
    constexpr unsigned kMovedDown = 1u << 3;
    for (int cz = 0; cz < game::kChunksZ; ++cz)
      for (int cx = 0; cx < game::kChunksX; ++cx) {
        const glm::ivec3 top(cx, game::kChunksY - 1, cz);
        if (!inFrustum(top)) continue;
        queue.push_back({top, kTopFace, kMovedDown});
        visited[keyOf(top)][kTopFace] = std::uint64_t{1} << kMovedDown;
      }
  } else {
    const glm::ivec3 start = glm::clamp(chunkOf(eye), glm::ivec3(0),
                                        glm::ivec3(game::kChunksX - 1, game::kChunksY - 1, game::kChunksZ - 1));
    queue.push_back({start, kNoEntry, 0});
    visited[keyOf(start)][kNoEntry] = 1;
  }
  for (std::size_t next = 0; next < queue.size(); ++next) {
    const State s = queue[next];
    const int key = keyOf(s.chunk);
    seen[key] = true;
    for (int d = 0; d < 6; ++d) {
      const glm::ivec3 n = s.chunk + kFaceStep[d];
      if (!inGrid(n)) continue;
      // Back out through the face it came in by: that chunk is seen already,
      // and a face makes no pair with itself.
      if (d == s.entry) continue;
      if (s.entry != kNoEntry && !(passages[key] >> passagePairIndex(s.entry, d) & 1u)) continue;
      // The open space reaches this face: what stands out of the chunk
      // beyond it may show here, whichever way the line goes on.
      seen[keyOf(n)] = true;
      if (s.moved & (1u << (d ^ 1))) continue;  // a straight line never turns back
      if (!inFrustum(n)) continue;
      const unsigned moved = s.moved | 1u << d;
      const int entry = d ^ 1;
      std::uint64_t& states = visited[keyOf(n)][entry];
      if (states & (std::uint64_t{1} << moved)) continue;
      states |= std::uint64_t{1} << moved;
      queue.push_back({n, entry, moved});
    }
  }
  return true;
}

}  // namespace render
