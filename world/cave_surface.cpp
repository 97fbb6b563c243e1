// [SECTION] Sampling and vertices   (surface nets over the cell densities)
// [SECTION] Extraction              (CellGrid::buildTriangles)
// [SECTION] Queries                 (column heights, ground, ceiling, rays, inside rock)
//
// Every chunk mesh job and every body step runs the extraction anew, so it is
// kept fast without changing one bit of what it emits:
// - a range in whole rock (most of a new world's chunks) is found so by
//   looking at the grid's rows alone, and goes no further;
// - sampling copies each row of cells once into arrays each thread keeps,
//   and keeps solid and ancient stone as bits, 64 samples to a word (a row
//   of one word in registers, a chunk's row away from the grid's sides in
//   fixed steps); a range without both sides of the surface stops there;
// - a row is compared with the generated copy only when a vertex first asks
//   whether its cells changed;
// - the cell loop takes the cells with work (a crossing toward the +x, +y or
//   +z neighbour, or stone) from those words and visits only them, in the
//   same order as a visit of every cell would;
// - vertices are cached for two layers of vertex cells only: the cells of
//   one layer ask for no vertex outside their own layer and the one below;
//   a layer's slots are emptied one by one, only those it filled, and the
//   slots and vertex lists are each thread's from extraction to extraction;
// - a vertex's crossings, gradient and position are summed on the three
//   axes side by side, each lane doing the scalar steps in their order, and
//   its shade is worked out inline;
// - collision output makes no normals or colours, and the colours' noise and
//   sine come from tables made per extraction;
// - the outputs are sized once from the number of crossings.
#include "world/cave_surface.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "world/fixed_math.h"
#include "world/noise.h"
#include "world/segment_triangle.h"

namespace game {
namespace {

// [SECTION] Sampling and vertices

constexpr std::uint8_t kAncientStone = static_cast<std::uint8_t>(Material::AncientStone);
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A hash's top 24 bits as a number in [0, 1).
inline float hashUnit(std::uint32_t h) { return static_cast<float>(h >> 8) * (1.0f / 16777216.0f); }

using segment::cross;
using segment::dot;
using segment::length;
using segment::sub;

bool finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Densities by fill byte, fill / 255 worked out by the compiler, so sampling
// divides nothing.
constexpr std::array<float, 256> kDensityByFill = [] {
  std::array<float, 256> table{};
  for (int f = 0; f < 256; ++f) table[static_cast<std::size_t>(f)] = static_cast<float>(f) / 255.0f;
  return table;
}();

inline float sampleDensity(std::uint16_t c) {
  return cellMaterial(c) == kAncientStone ? 0.0f : kDensityByFill[cellFill(c)];
}

// Solid for the surface: over half full (fill 128 and up), never ancient stone.
inline bool solidCell(std::uint16_t c) { return c >= 0x8000u && cellMaterial(c) != kAncientStone; }

// The sampled cells of one extraction, lo - 1 .. hi inclusive on each axis.
// Each thread keeps one from extraction to extraction, so its arrays are
// sized once and never cleared: sampling writes every cell and bit word.
struct Samples {
  glm::ivec3 origin{0};  // lo - 1
  int nx = 0, ny = 0, nz = 0;
  int words = 0;  // bit words per (y, z) row
  int xa = 0, xb = 0;  // the samples of a row that can lie in the grid
  std::vector<std::uint16_t> cell;
  // One bit per sample, `words` words per row: solid and ancient stone.
  std::vector<std::uint64_t> solid, stone;

  std::size_t index(int x, int y, int z) const { return row(y, z) * static_cast<std::size_t>(nx) + static_cast<std::size_t>(x); }
  std::size_t row(int y, int z) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(nz) + static_cast<std::size_t>(z);
  }
  const std::uint64_t* bits(const std::vector<std::uint64_t>& mask, std::size_t row) const {
    return mask.data() + row * static_cast<std::size_t>(words);
  }
  static bool bit(const std::uint64_t* row, int x) { return ((row[x >> 6] >> (x & 63)) & 1u) != 0; }

  // The changed bits of a row (cells that differ from the generated copy),
  // null when none does. Only rows about the surface are ever asked for, so
  // each is compared on its first asking.
  const std::uint64_t* changedRow(std::size_t r);

  // For changedRow: the grid, and per row 0 not compared yet, 1 nothing
  // changed, 2 changed bits in `changed`.
  const CellGrid* grid = nullptr;
  bool compare = false;  // the grid has its generated copy
  std::vector<std::uint8_t> rowChanged;
  std::vector<std::uint64_t> changed;
};

// Samples kept by a thread between extractions at most: a chunk's with room
// to spare.
constexpr std::size_t kKeptSampleCells = 1u << 18;

// How many rows ahead sampling asks the memory for the grid's rows.
constexpr int kPrefetchRows = 8;

// Calls row(r, cy, cz, pointer, xa, xb) for every row r of the sampled range,
// in sampling order: samples xa..xb-1 of the row lie in the grid and the
// pointer is the grid's cell of sample xa; the others (all of a row above,
// below or beside the grid) lie outside it. The rows of `ahead` (the grid's
// cells or its generated copy, whichever the caller reads) are fetched a few
// rows before their turn: they lie 512 bytes apart and each layer 128 KiB
// further on, which the processor's own prefetching follows poorly, so
// sampling would otherwise wait on the memory row by row.
template <class Row>
void forSampleRows(const CellGrid& grid, const Samples& s, const std::uint16_t* ahead, Row row) {
  const int x0 = s.origin.x;
  const int xa = std::clamp(kGridMinX - x0, 0, s.nx), xb = std::clamp(kGridMinX + kGridSizeX - x0, 0, s.nx);
  auto inGrid = [&](int cy, int cz) {
    return cy >= kGridMinY && cy < 0 && cz >= kGridMinZ && cz < kGridMinZ + kGridSizeZ && xa < xb;
  };
  const std::size_t bytes = static_cast<std::size_t>(std::max(0, xb - xa)) * sizeof(std::uint16_t);
  // The row kPrefetchRows ahead of (y, z), in sample coordinates.
  int aheadY = kPrefetchRows / s.nz, aheadZ = kPrefetchRows % s.nz;
  std::size_t r = 0;
  if (xa < xb && s.origin.y >= kGridMinY && s.origin.y + s.ny <= 0 && s.origin.z >= kGridMinZ &&
      s.origin.z + s.nz <= kGridMinZ + kGridSizeZ) {
    // Every row lies in the grid (a chunk's away from the grid's sides): the
    // rows and those ahead follow one another by fixed steps, with no
    // bounds to test.
    constexpr std::size_t kRow = kGridSizeX, kLayer = std::size_t{kGridSizeX} * kGridSizeZ;
    const std::size_t wrap = kLayer - static_cast<std::size_t>(s.nz) * kRow;
    const std::uint16_t* src = grid.cells.data() + CellGrid::cellIndex({x0 + xa, s.origin.y, s.origin.z});
    const std::uint16_t* next = ahead + CellGrid::cellIndex({x0 + xa, s.origin.y + aheadY, s.origin.z + aheadZ});
    for (int y = 0; y < s.ny; ++y, src += wrap) {
      const int cy = s.origin.y + y;
      for (int z = 0; z < s.nz; ++z, ++r, src += kRow) {
        if (aheadY < s.ny) {
          const char* first = reinterpret_cast<const char*>(next);
          for (std::size_t at = 0; at < bytes; at += 64) __builtin_prefetch(first + at);
          __builtin_prefetch(first + bytes - 1);
        }
        next += kRow;
        if (++aheadZ == s.nz) {
          aheadZ = 0;
          ++aheadY;
          next += wrap;
        }
        row(r, cy, s.origin.z + z, src, xa, xb);
      }
    }
    return;
  }
  for (int y = 0; y < s.ny; ++y) {
    const int cy = s.origin.y + y;
    for (int z = 0; z < s.nz; ++z, ++r) {
      // Written out here: the compiler drops prefetches from a helper it
      // finds has no effect.
      if (aheadY < s.ny && inGrid(s.origin.y + aheadY, s.origin.z + aheadZ)) {
        const char* first = reinterpret_cast<const char*>(
            ahead + CellGrid::cellIndex({x0 + xa, s.origin.y + aheadY, s.origin.z + aheadZ}));
        for (std::size_t at = 0; at < bytes; at += 64) __builtin_prefetch(first + at);
        __builtin_prefetch(first + bytes - 1);
      }
      if (++aheadZ == s.nz) {
        aheadZ = 0;
        ++aheadY;
      }
      const int cz = s.origin.z + z;
      if (inGrid(cy, cz)) {
        row(r, cy, cz, grid.cells.data() + CellGrid::cellIndex({x0 + xa, cy, cz}), xa, xb);
      } else {
        row(r, cy, cz, static_cast<const std::uint16_t*>(nullptr), 0, 0);
      }
    }
  }
}

// The low n bits (n <= 64) set.
inline std::uint64_t lowBits(int n) { return n >= 64 ? ~0ull : (1ull << n) - 1; }

// Sets count <= 8 bits, the low bits of `bits`, at sample x of a row's words.
inline void orBits(std::uint64_t* words, int x, unsigned bits, int count) {
  const int at = x & 63;
  words[x >> 6] |= std::uint64_t{bits} << at;
  if (at + count > 64) words[(x >> 6) + 1] |= std::uint64_t{bits} >> (64 - at);
}

// Copies samples from..to-1 of a row from src (the grid's cell of sample
// `from`) to out and sets their solid and stone bits. The bits are taken
// from the very registers that copy the cells, eight at a time: read back
// from the copy, they would wait for the stores to land.
void copyRow(const std::uint16_t* src, int from, int to, std::uint16_t* out, std::uint64_t* solid,
             std::uint64_t* stone) {
  int x = from;
#if defined(__SSE2__)
  const __m128i low = _mm_set1_epi16(0xFF), stoneCode = _mm_set1_epi16(kAncientStone), zero = _mm_setzero_si128();
  auto eight = [&](int at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + (at - from)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), v);
    // A fill's top bit is the sign of its 16-bit lane, which the saturating
    // pack to bytes keeps; the byte mask then gathers one bit per cell.
    const __m128i isStone = _mm_cmpeq_epi16(_mm_and_si128(v, low), stoneCode);
    const auto solid8 = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(_mm_andnot_si128(isStone, v), zero)));
    const auto stone8 = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(isStone, zero)));
    if (solid8 != 0) orBits(solid, at, solid8, 8);
    if (stone8 != 0) orBits(stone, at, stone8, 8);
  };
  if (to - from >= 8) {
    for (; x + 8 <= to; x += 8) eight(x);
    // The last few cells as the eight that end the run: the cells and bits
    // they share with the group before come out the same again.
    if (x < to) eight(to - 8);
    return;
  }
#endif
  // Short rows (the small boxes of collision queries) one cell at a time,
  // gathering each word's bits before storing them.
  while (x < to) {
    const int word = x >> 6, end = std::min(to, 64 * word + 64);
    std::uint64_t solidBits = 0, stoneBits = 0;
    for (; x < end; ++x) {
      const std::uint16_t c = src[x - from];
      out[x] = c;
      solidBits |= std::uint64_t{solidCell(c)} << (x & 63);
      stoneBits |= std::uint64_t{cellMaterial(c) == kAncientStone} << (x & 63);
    }
    solid[word] |= solidBits;
    stone[word] |= stoneBits;
  }
}

// The samples from..to-1 of a row outside the grid, all `value`.
void fillOutside(std::uint16_t value, int from, int to, std::uint16_t* out, std::uint64_t* solid) {
  std::fill(out + from, out + to, value);
  if (!solidCell(value)) return;
  for (int x = from; x < to;) {
    const int word = x >> 6, end = std::min(to, 64 * word + 64);
    solid[word] |= lowBits(end - 64 * word) & ~lowBits(x - 64 * word);
    x = end;
  }
}

// Sets the changed bits of samples from..to-1 of a row whose cells differ
// from the generated copy (copy: the copy's cell of sample `from`); false
// when none does.
bool changedBits(const std::uint16_t* copy, const std::uint16_t* cells, int from, int to, std::uint64_t* changed) {
  bool any = false;
  int x = from;
#if defined(__SSE2__)
  auto eight = [&](int at) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(copy + (at - from)));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + at));
    const __m128i same = _mm_cmpeq_epi16(a, b);
    const auto differ = (static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(same, same))) & 0xFFu) ^ 0xFFu;
    if (differ != 0) {
      if (changed) orBits(changed, at, differ, 8);
      any = true;
    }
  };
  if (to - from >= 8) {
    for (; x + 8 <= to; x += 8) eight(x);
    if (x < to) eight(to - 8);  // overlapping the group before, as in copyRow
    return any;
  }
#endif
  for (; x < to; ++x)
    if (copy[x - from] != cells[x]) {
      if (changed) orBits(changed, x, 1, 1);
      any = true;
    }
  return any;
}

// The solid and stone bits of samples from..to-1 (to - from >= 8, to <= 64)
// of a one-word row, copying the cells from src (the grid's cell of sample
// `from`) to out, eight at a time as copyRow does.
#if defined(__SSE2__)
inline void copyShortRow(const std::uint16_t* src, int from, int to, std::uint16_t* out, std::uint64_t& solid,
                         std::uint64_t& stone) {
  const __m128i low = _mm_set1_epi16(0xFF), stoneCode = _mm_set1_epi16(kAncientStone), zero = _mm_setzero_si128();
  std::uint64_t solidBits = 0, stoneBits = 0;
  auto eight = [&](int at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + (at - from)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), v);
    const __m128i isStone = _mm_cmpeq_epi16(_mm_and_si128(v, low), stoneCode);
    const auto solid8 = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(_mm_andnot_si128(isStone, v), zero)));
    const auto stone8 = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(isStone, zero)));
    solidBits |= std::uint64_t{solid8} << at;
    stoneBits |= std::uint64_t{stone8} << at;
  };
  // Sixteen at a time where the row allows: one pack gathers both halves.
  auto sixteen = [&](int at) {
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + (at - from)));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + (at + 8 - from)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), v0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at + 8), v1);
    const __m128i stone0 = _mm_cmpeq_epi16(_mm_and_si128(v0, low), stoneCode);
    const __m128i stone1 = _mm_cmpeq_epi16(_mm_and_si128(v1, low), stoneCode);
    const auto solid16 = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_packs_epi16(_mm_andnot_si128(stone0, v0), _mm_andnot_si128(stone1, v1))));
    const auto stone16 = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(stone0, stone1)));
    solidBits |= std::uint64_t{solid16} << at;
    stoneBits |= std::uint64_t{stone16} << at;
  };
  int x = from;
  if (to - from >= 16) {
    for (; x + 16 <= to; x += 16) sixteen(x);
    // The last few overlapping the group before: the same bits again. A
    // chunk's rows of 34 end in two, which eight cover.
    if (x < to) {
      if (to - x <= 8) {
        eight(to - 8);
      } else {
        sixteen(to - 16);
      }
    }
  } else {
    for (; x + 8 <= to; x += 8) eight(x);
    if (x < to) eight(to - 8);
  }
  solid |= solidBits;
  stone |= stoneBits;
}
#endif

const std::uint64_t* Samples::changedRow(std::size_t r) {
  if (!compare) return nullptr;
  std::uint8_t& state = rowChanged[r];
  if (state == 0) {
    state = 1;
    const int cy = origin.y + static_cast<int>(r / static_cast<std::size_t>(nz));
    const int cz = origin.z + static_cast<int>(r % static_cast<std::size_t>(nz));
    if (cy >= kGridMinY && cy < 0 && cz >= kGridMinZ && cz < kGridMinZ + kGridSizeZ && xa < xb) {
      const std::uint16_t* copy = grid->generated.data() + CellGrid::cellIndex({origin.x + xa, cy, cz});
      const std::uint16_t* cells = cell.data() + r * static_cast<std::size_t>(nx);
      std::uint64_t* bits = changed.data() + r * static_cast<std::size_t>(words);
      std::fill(bits, bits + words, 0);
      if (changedBits(copy, cells, xa, xb, bits)) state = 2;
    }
  }
  return state == 2 ? changed.data() + r * static_cast<std::size_t>(words) : nullptr;
}

// Whether the grid has marked any cell of the sampled range as perhaps
// changed, a layer at a time: the rows of a layer lie one after another.
bool rangeMarked(const CellGrid& grid, const Samples& s) {
  if (s.xa >= s.xb) return false;
  const int y0 = std::max(s.origin.y, kGridMinY), y1 = std::min(s.origin.y + s.ny, 0);
  const int z0 = std::max(s.origin.z, kGridMinZ), z1 = std::min(s.origin.z + s.nz, kGridMinZ + kGridSizeZ);
  if (z0 >= z1) return false;
  for (int y = y0; y < y1; ++y) {
    const std::uint32_t begin = CellGrid::cellIndex({s.origin.x + s.xa, y, z0});
    const std::uint32_t end = CellGrid::cellIndex({s.origin.x + s.xb - 1, y, z1 - 1}) + 1;
    if (grid.anyMarked(begin, end)) return true;
  }
  return false;
}

#if defined(__SSE2__)
// Folds the n >= 8 cells of a grid row into the running tests of whether
// rows are all solid, in kSteps steps of eight (as many as it takes with
// kSteps 0), the last ending at the row's last cell. Solid is a set top bit
// and a material other than ancient stone: top, the lanes' signed maximum,
// stays negative while every fill's top bit is set, and least, the bytes'
// least once the stone's code is flipped out of each low byte, stays above 0
// while no cell is ancient stone (a fill byte of 0 is no solid cell either).
template <int kSteps>
inline void foldRow(const std::uint16_t* row, int n, __m128i& top, __m128i& least) {
  const __m128i flip = _mm_set1_epi16(kAncientStone);
  const int steps = kSteps > 0 ? kSteps : (n + 7) / 8;
  for (int k = 0; k < steps; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + std::min(8 * k, n - 8)));
    top = _mm_max_epi16(top, v);
    least = _mm_min_epu8(least, _mm_xor_si128(v, flip));
  }
}
inline bool foldedSolid(__m128i top, __m128i least) {
  return _mm_movemask_epi8(_mm_srai_epi16(top, 15)) == 0xFFFF &&
         _mm_movemask_epi8(_mm_cmpeq_epi8(least, _mm_setzero_si128())) == 0;
}
#endif

// Whether every row of cells [x0, x0 + n) by z in [z0, z0 + nz) by y in
// [y0, y0 + ny) of the grid is solid, stopping at the first layer (or with
// kSteps -1, row) that is not; the rows are walked as sampling walks them
// and fetched as it fetches them. kSteps steps of eight a row (any number with kSteps 0), or a cell
// at a time with kSteps -1.
template <int kSteps>
bool solidRows(const std::uint16_t* cells, int x0, int n, int y0, int ny, int z0, int nz) {
  constexpr std::size_t kRow = kGridSizeX, kLayer = std::size_t{kGridSizeX} * kGridSizeZ;
  const std::size_t wrap = kLayer - static_cast<std::size_t>(nz) * kRow;
  const std::size_t bytes = static_cast<std::size_t>(n) * sizeof(std::uint16_t);
  // The row kPrefetchRows ahead of row z of a layer lies that many rows on
  // in the layer, or as many rows from the next layer's first as it runs
  // over; the last layer's rows fetch none, nor do layers of fewer rows
  // (the small boxes of collision queries).
  const int turn = nz - kPrefetchRows;
  const std::size_t onward = static_cast<std::size_t>(kPrefetchRows) * kRow;
  const std::size_t over = onward + wrap;
  const int fetching = turn >= 0 ? ny - 1 : 0;  // layers that fetch rows of the next
  std::size_t at = CellGrid::cellIndex({x0, y0, z0});
  for (int y = 0; y < ny; ++y, at += wrap) {
#if defined(__SSE2__)
    __m128i top = _mm_set1_epi16(-1), least = _mm_set1_epi8(-1);
#endif
    for (int z = 0; z < nz; ++z, at += kRow) {
      const std::uint16_t* row = cells + at;
      if (y < fetching || (z < turn && y == fetching)) {
        const char* first = reinterpret_cast<const char*>(cells + at + (z < turn ? onward : over));
        if (bytes <= 128) {
          __builtin_prefetch(first);
          __builtin_prefetch(first + 64);
        } else {
          for (std::size_t b = 0; b < bytes; b += 64) __builtin_prefetch(first + b);
        }
        __builtin_prefetch(first + bytes - 1);
      }
#if defined(__SSE2__)
      if constexpr (kSteps >= 0) {
        foldRow<kSteps>(row, n, top, least);
        continue;
      }
#endif
      for (int x = 0; x < n; ++x)
        if (!solidCell(row[x])) return false;
    }
#if defined(__SSE2__)
    if constexpr (kSteps >= 0) {
      if (!foldedSolid(top, least)) return false;
    }
#endif
  }
  return true;
}

// Whether every sample of a range (lo - 1 .. hi on each axis) is solid, read
// straight from the grid. Most of a new world's chunks lie in whole rock,
// and this costs a fraction of sampling them: each row is only looked at,
// its cells copied and bits made nowhere. Outside the grid, below it is
// bedrock (solid) and anything at y = 0 or above is air.
__attribute__((noinline)) bool solidThrough(const CellGrid& grid, const glm::ivec3& lo, const glm::ivec3& hi) {
  if (hi.y >= 0) return false;
  const int x0 = std::max(lo.x - 1, kGridMinX), x1 = std::min(hi.x, kGridMinX + kGridSizeX - 1);
  const int y0 = std::max(lo.y - 1, kGridMinY), y1 = hi.y;
  const int z0 = std::max(lo.z - 1, kGridMinZ), z1 = std::min(hi.z, kGridMinZ + kGridSizeZ - 1);
  if (x0 > x1 || y0 > y1 || z0 > z1) return true;  // bedrock alone
  const int n = x1 - x0 + 1, ny = y1 - y0 + 1, nz = z1 - z0 + 1;
  const std::uint16_t* cells = grid.cells.data();
#if defined(__SSE2__)
  // A chunk's rows of 34 (33 at the grid's sides) take five steps.
  switch ((n + 7) / 8) {
    case 1:
      if (n == 8) return solidRows<1>(cells, x0, n, y0, ny, z0, nz);
      break;  // fewer than eight cells
    case 2: return solidRows<2>(cells, x0, n, y0, ny, z0, nz);
    case 3: return solidRows<3>(cells, x0, n, y0, ny, z0, nz);
    case 4: return solidRows<4>(cells, x0, n, y0, ny, z0, nz);
    case 5: return solidRows<5>(cells, x0, n, y0, ny, z0, nz);
    case 6: return solidRows<6>(cells, x0, n, y0, ny, z0, nz);
    case 7: return solidRows<7>(cells, x0, n, y0, ny, z0, nz);
    case 8: return solidRows<8>(cells, x0, n, y0, ny, z0, nz);
    default: return solidRows<0>(cells, x0, n, y0, ny, z0, nz);
  }
#endif
  return solidRows<-1>(cells, x0, n, y0, ny, z0, nz);
}

#if defined(__SSE2__)
// The samples along x of a chunk's rows.
constexpr int kChunkRow = kChunkSize + 2;

// Sampling's rows for a chunk away from the grid's sides along x and z (its
// floor and top may lie beyond the grid's), as copyShortRow samples them but
// with every step fixed: five groups of eight cells (the last two
// overlapping), their solid and stone bits gathered in registers, stored
// once a row; a layer beyond the grid is what the grid answers there.
// anySolid and anyOpen as sample() keeps them.
void sampleChunkRows(const CellGrid& grid, Samples& s, std::uint64_t& anySolid, std::uint64_t& anyOpen) {
  constexpr std::size_t kRow = kGridSizeX, kLayer = std::size_t{kGridSizeX} * kGridSizeZ;
  constexpr std::uint64_t kAll = (1ull << kChunkRow) - 1;
  const std::size_t wrap = kLayer - static_cast<std::size_t>(s.nz) * kRow;
  const std::uint16_t* cells = grid.cells.data();
  // The layers in the grid; those below it read bedrock, those above air.
  const int in0 = std::clamp(kGridMinY - s.origin.y, 0, s.ny), in1 = std::clamp(-s.origin.y, in0, s.ny);
  std::size_t at = in0 < in1 ? CellGrid::cellIndex({s.origin.x, s.origin.y + in0, s.origin.z}) : 0;
  // The row kPrefetchRows ahead of row z of a layer in the grid, as
  // solidRows finds it; the grid's last layer here fetches only its own.
  const int turn = s.nz - kPrefetchRows;
  const std::size_t onward = static_cast<std::size_t>(kPrefetchRows) * kRow, over = onward + wrap;
  const int fetching = turn >= 0 ? in1 - 1 : in0;
  const __m128i low = _mm_set1_epi16(0xFF), stoneCode = _mm_set1_epi16(kAncientStone), zero = _mm_setzero_si128();
  std::uint16_t* out = s.cell.data();
  std::size_t r = 0;
  std::uint64_t solidSeen = 0, openSeen = 0;
  for (int y = 0; y < s.ny; ++y) {
    if (y < in0 || y >= in1) {
      const bool below = y < in0;
      std::fill(out, out + static_cast<std::size_t>(s.nz) * kChunkRow, below ? kOutsideBelow : kOutsideAbove);
      std::fill(s.solid.begin() + static_cast<std::ptrdiff_t>(r), s.solid.begin() + static_cast<std::ptrdiff_t>(r) + s.nz,
                below ? kAll : 0);
      std::fill(s.stone.begin() + static_cast<std::ptrdiff_t>(r), s.stone.begin() + static_cast<std::ptrdiff_t>(r) + s.nz, 0);
      (below ? solidSeen : openSeen) |= kAll;
      r += static_cast<std::size_t>(s.nz);
      out += static_cast<std::size_t>(s.nz) * kChunkRow;
      continue;
    }
    for (int z = 0; z < s.nz; ++z, at += kRow, ++r, out += kChunkRow) {
      if (y < fetching || (z < turn && y == fetching)) {
        const char* first = reinterpret_cast<const char*>(cells + at + (z < turn ? onward : over));
        __builtin_prefetch(first);
        __builtin_prefetch(first + 64);
        __builtin_prefetch(first + kChunkRow * sizeof(std::uint16_t) - 1);
      }
      const std::uint16_t* src = cells + at;
      __m128i v[5];
      for (int k = 0; k < 5; ++k) {
        const int x = std::min(8 * k, kChunkRow - 8);
        v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), v[k]);
      }
      __m128i stone[5], solid[5];
      for (int k = 0; k < 5; ++k) {
        stone[k] = _mm_cmpeq_epi16(_mm_and_si128(v[k], low), stoneCode);
        solid[k] = _mm_andnot_si128(stone[k], v[k]);
      }
      // A fill's top bit is the sign of its lane, which the saturating pack
      // to bytes keeps.
      auto bits = [zero](const __m128i* m) {
        auto pack = [](__m128i a, __m128i b) {
          return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(a, b))));
        };
        return pack(m[0], m[1]) | pack(m[2], m[3]) << 16 | pack(m[4], zero) << (kChunkRow - 8);
      };
      const std::uint64_t solidBits = bits(solid), stoneBits = bits(stone);
      s.solid[r] = solidBits;
      s.stone[r] = stoneBits;
      solidSeen |= solidBits | stoneBits;
      openSeen |= ~solidBits & kAll;
    }
    at += wrap;
  }
  anySolid |= solidSeen;
  anyOpen |= openSeen;
}
#endif

// Reads the range; false when it holds no surface (no solid cell or no open
// one; ancient stone counts as both).
bool sample(const CellGrid& grid, const glm::ivec3& lo, const glm::ivec3& hi, Samples& s) {
  s.origin = lo - glm::ivec3(1);
  s.nx = hi.x - lo.x + 2;
  s.ny = hi.y - lo.y + 2;
  s.nz = hi.z - lo.z + 2;
  s.words = (s.nx + 63) / 64;
  s.xa = std::clamp(kGridMinX - s.origin.x, 0, s.nx);
  s.xb = std::clamp(kGridMinX + kGridSizeX - s.origin.x, 0, s.nx);
  const std::size_t rows = static_cast<std::size_t>(s.ny) * static_cast<std::size_t>(s.nz);
  const std::size_t words = rows * static_cast<std::size_t>(s.words);
  s.cell.resize(rows * static_cast<std::size_t>(s.nx));
  s.solid.resize(words);
  s.stone.resize(words);

  // Per word, any sample solid or stone, and any not solid.
  std::uint64_t anySolid = 0, anyOpen = 0;
  if (s.words == 1) {
    // Rows of one word (every chunk's and collision box's): the bits are
    // gathered in registers and stored once.
    const std::uint64_t all = lowBits(s.nx);
    const std::uint64_t outsideBits = lowBits(s.xa) | (all & ~lowBits(s.xb));
    // Inlined at both of forSampleRows' calls: as a function of its own, a
    // call a row would cost as much as the row's bookkeeping.
    auto oneWordRow = [&](std::size_t r, int cy, int, const std::uint16_t* row, int xa,
                          int xb) __attribute__((always_inline)) {
      std::uint16_t* out = s.cell.data() + r * static_cast<std::size_t>(s.nx);
      const std::uint16_t outside = cy < 0 ? kOutsideBelow : kOutsideAbove;
      std::uint64_t solid = 0, stone = 0;
      if (!row) {
        std::fill(out, out + s.nx, outside);
        if (solidCell(outside)) solid = all;
      } else {
        if (xa > 0) std::fill(out, out + xa, outside);
        if (xb < s.nx) std::fill(out + xb, out + s.nx, outside);
        if (solidCell(outside)) solid = outsideBits;
#if defined(__SSE2__)
        if (xb - xa >= 8) {
          copyShortRow(row, xa, xb, out, solid, stone);
        } else
#endif
        {
          copyRow(row, xa, xb, out, &solid, &stone);
        }
      }
      s.solid[r] = solid;
      s.stone[r] = stone;
      anySolid |= solid | stone;
      anyOpen |= ~solid & all;  // stone is not solid
    };
#if defined(__SSE2__)
    if (s.nx == kChunkRow && s.xa == 0 && s.xb == s.nx && s.origin.z >= kGridMinZ &&
        s.origin.z + s.nz <= kGridMinZ + kGridSizeZ) {
      sampleChunkRows(grid, s, anySolid, anyOpen);
    } else
#endif
    {
      forSampleRows(grid, s, grid.cells.data(), oneWordRow);
    }
  } else {
    std::fill(s.solid.begin(), s.solid.end(), 0);
    std::fill(s.stone.begin(), s.stone.end(), 0);
    forSampleRows(grid, s, grid.cells.data(), [&](std::size_t r, int cy, int, const std::uint16_t* row, int xa, int xb) {
      std::uint16_t* out = s.cell.data() + r * static_cast<std::size_t>(s.nx);
      std::uint64_t* solid = s.solid.data() + r * static_cast<std::size_t>(s.words);
      std::uint64_t* stone = s.stone.data() + r * static_cast<std::size_t>(s.words);
      // Cells outside the grid read as the grid answers for them: solid below
      // the surface, air above.
      const std::uint16_t outside = cy < 0 ? kOutsideBelow : kOutsideAbove;
      if (xa > 0) fillOutside(outside, 0, xa, out, solid);
      if (row) copyRow(row, xa, xb, out, solid, stone);
      if (xb < s.nx) fillOutside(outside, xb, s.nx, out, solid);
      for (int w = 0; w < s.words; ++w) {
        const std::uint64_t all = lowBits(std::min(64, s.nx - 64 * w));
        anySolid |= solid[w] | stone[w];
        anyOpen |= ~solid[w] & all;
      }
    });
  }
  if (anySolid == 0 || anyOpen == 0) return false;

  // Changed cells, against the generated copy (cells outside the grid never
  // are), row by row when first asked for; not at all where the grid has
  // marked none of the range's cells (a new world's first mesh), which
  // leaves the generated copy unread.
  s.grid = &grid;
  s.compare = grid.generated.size() == grid.cells.size() && rangeMarked(grid, s);
  if (s.compare) {
    s.rowChanged.assign(rows, 0);
    s.changed.resize(words);
  }
  return true;
}

// materialColor by material code, looked up once.
const std::array<glm::vec3, 256>& materialColours() {
  static const std::array<glm::vec3, 256> table = [] {
    std::array<glm::vec3, 256> colours{};
    for (std::size_t code = 0; code < colours.size(); ++code)
      colours[code] = materialColor(static_cast<Material>(code));
    return colours;
  }();
  return table;
}

// A material's rank in a vertex's colour: coal, iron and ancient glass 3,
// rusty rock 2, any other material 1; air and ancient stone take no part.
constexpr std::array<std::uint8_t, 256> kMaterialRank = [] {
  std::array<std::uint8_t, 256> rank{};
  for (unsigned m = 0; m < 256; ++m)
    rank[m] = isOreMaterial(static_cast<std::uint8_t>(m)) ? 3 : (m == 10 ? 2 : 1);
  rank[0] = 0;
  rank[kAncientStone] = 0;
  return rank;
}();

// The colour of a vertex cell's material from its eight cells in corner
// order (ore tinted by its grade), before the slow brightening; the grid
// answers only the ore yields.
inline __attribute__((always_inline)) glm::vec3 materialShade(const CellGrid& grid, const glm::ivec3& v,
                                                            const std::uint16_t corners[8]) {
  // The first cell of the highest rank chooses (ore over rusty rock over
  // any other rock; air and ancient stone never), written so that it
  // compiles to conditional moves: which corners are air varies from vertex
  // to vertex, and branches on it guess wrong.
  std::uint8_t choice = 0;
#if defined(__SSE2__)
  // The eight ranks side by side, as kMaterialRank gives them; the first
  // corner of the highest rank is the lowest lane holding it.
  const __m128i m = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(corners)), _mm_set1_epi16(0xFF));
  auto is = [&](int code) { return _mm_cmpeq_epi16(m, _mm_set1_epi16(static_cast<short>(code))); };
  const __m128i isOre = _mm_or_si128(_mm_or_si128(is(4), is(5)), is(7));
  const __m128i none = _mm_or_si128(is(0), is(kAncientStone));
  // 1 for any rock, 2 for rusty rock, 3 for ore, 0 for air and ancient stone.
  __m128i rank = _mm_andnot_si128(none, _mm_set1_epi16(1));
  rank = _mm_max_epi16(rank, _mm_and_si128(is(10), _mm_set1_epi16(2)));
  rank = _mm_max_epi16(rank, _mm_and_si128(isOre, _mm_set1_epi16(3)));
  __m128i top = _mm_max_epi16(rank, _mm_shuffle_epi32(rank, _MM_SHUFFLE(1, 0, 3, 2)));
  top = _mm_max_epi16(top, _mm_shuffle_epi32(top, _MM_SHUFFLE(2, 3, 0, 1)));
  top = _mm_max_epi16(top, _mm_shufflelo_epi16(top, _MM_SHUFFLE(2, 3, 0, 1)));
  top = _mm_shufflelo_epi16(top, 0);
  if (_mm_cvtsi128_si32(top) & 0xFFFF) {
    const auto chosen = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(rank, _mm_shuffle_epi32(top, 0))));
    choice = cellMaterial(corners[std::countr_zero(chosen) >> 1]);
  }
#else
  std::uint8_t chosenRank = 0;
  for (int i = 0; i < 8; ++i) {
    const std::uint8_t m = cellMaterial(corners[i]);
    const std::uint8_t rank = kMaterialRank[m];
    choice = rank > chosenRank ? m : choice;
    chosenRank = std::max(rank, chosenRank);
  }
#endif
  // An ore's value is the best yield among the cells of the chosen ore.
  std::uint8_t ore = 0;
  // A cell of an ore lies in the grid (outside it reads bedrock or air).
  if (isOreMaterial(choice))
    for (int i = 0; i < 8; ++i)
      if (cellMaterial(corners[i]) == choice)
        ore = std::max(ore, grid.oreYieldOfOre(CellGrid::cellIndex(v + glm::ivec3(i & 1, (i >> 1) & 1, (i >> 2) & 1)),
                                               choice));
  glm::vec3 base = materialColours()[choice == 0 ? 2 : choice];
  if (ore > 0) {
    const float y = static_cast<float>(ore);
    if (choice == static_cast<std::uint8_t>(Material::Iron)) base.z = (0.06f + 0.04f * y) * base.x;
    if (choice == static_cast<std::uint8_t>(Material::Coal)) base.z = (1.06f + 0.04f * y) * base.x;
  }
  return base;
}

// The centre of vertex cell v's dual cube along one axis, in metres.
inline float centreMetres(int v) { return static_cast<float>(v + 1) * 0.5f; }

// The slow brightening: n is the value noise at the centre, s the sine band.
glm::vec3 brighten(const glm::vec3& base, float n, float s) {
  const float m = 0.85f + 0.2f * (0.5f * n + 0.5f) + 0.08f * (0.5f * s + 0.5f);
  return {std::min(1.0f, m * base.x), std::min(1.0f, m * base.y), std::min(1.0f, m * base.z)};
}
inline float brightnessNoise(float X, float Y, float Z) { return valueNoise(0.8f * X, 1.3f * Y, 0.8f * Z, 77); }
inline float brightnessBand(float X, float Y) { return fixedSin(0.7f * Y + 0.05f * X); }

// The brightening's noise and band at the vertex cells of one extraction,
// from tables: the noise through one ValueNoiseBox, the band (which depends
// on x and y alone) once per column of vertex cells.
class Brightness {
public:
  // Vertex cells origin .. origin + count - 1.
  Brightness(const glm::ivec3& origin, const glm::ivec3& count)
      : noise_(coordinates(origin.x, count.x, 0.8f), coordinates(origin.y, count.y, 1.3f),
               coordinates(origin.z, count.z, 0.8f), 77),
        X_(coordinates(origin.x, count.x, 1.0f)),
        Y_(coordinates(origin.y, count.y, 1.0f)),
        band_(static_cast<std::size_t>(count.x) * static_cast<std::size_t>(count.y), kNaN) {}

  glm::vec3 colour(const glm::vec3& base, int x, int y, int z) {
    float& band = band_[static_cast<std::size_t>(y) * X_.size() + static_cast<std::size_t>(x)];
    if (std::isnan(band)) band = brightnessBand(X_[static_cast<std::size_t>(x)], Y_[static_cast<std::size_t>(y)]);
    return brighten(base, noise_.at(static_cast<std::size_t>(x), static_cast<std::size_t>(y), static_cast<std::size_t>(z)),
                    band);
  }

private:
  // scale × the centres in metres, as the noise takes them (0.8f * X).
  static std::vector<float> coordinates(int from, int count, float scale) {
    std::vector<float> out(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      const float metres = centreMetres(from + i);
      out[static_cast<std::size_t>(i)] = scale == 1.0f ? metres : scale * metres;
    }
    return out;
  }

  ValueNoiseBox noise_;
  std::vector<float> X_, Y_;
  std::vector<float> band_;  // per (x, y), NaN until asked for
};

// The twelve cube edges in the extraction's order.
constexpr int kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                               {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

// Corner i of a dual cube in cube units: bit 0 is x, bit 1 y, bit 2 z.
constexpr float kCornerAt[8][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0},
                                   {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};

// Per edge, the coordinates of its low corner (0 along the edge's own axis)
// and the mask of its axis's lane: a crossing is (t in the axis's lane, the
// corner in the others).
alignas(16) constexpr std::array<std::array<float, 4>, 12> kEdgeCorner = [] {
  std::array<std::array<float, 4>, 12> corner{};
  for (int e = 0; e < 12; ++e)
    for (int a = 0; a < 3; ++a) corner[static_cast<std::size_t>(e)][static_cast<std::size_t>(a)] = kCornerAt[kEdges[e][0]][a];
  return corner;
}();
alignas(16) constexpr std::array<std::array<std::uint32_t, 4>, 12> kEdgeAxisLane = [] {
  std::array<std::array<std::uint32_t, 4>, 12> lane{};
  for (std::size_t e = 0; e < 12; ++e) lane[e][e >> 2] = ~0u;  // edges 0-3 along x, 4-7 y, 8-11 z
  return lane;
}();

// By which of a dual cube's eight cells are solid (bit i for corner i), the
// edges the surface crosses (bit e for kEdges[e]): a vertex then visits its
// crossing edges alone, instead of testing all twelve on branches that
// guess wrong half the time.
constexpr std::array<std::uint16_t, 256> kCrossingEdges = [] {
  std::array<std::uint16_t, 256> table{};
  for (unsigned solid = 0; solid < 256; ++solid)
    for (unsigned e = 0; e < 12; ++e)
      if (((solid >> kEdges[e][0]) & 1u) != ((solid >> kEdges[e][1]) & 1u))
        table[solid] = static_cast<std::uint16_t>(table[solid] | (1u << e));
  return table;
}();

// How many edges of each kCrossingEdges entry the surface crosses.
constexpr std::array<std::uint8_t, 256> kCrossingCount = [] {
  std::array<std::uint8_t, 256> count{};
  for (std::size_t solid = 0; solid < 256; ++solid)
    for (unsigned edges = kCrossingEdges[solid]; edges != 0; edges &= edges - 1) ++count[solid];
  return count;
}();

// The crossing parameter t = (0.5 - d_h) / (d_g - d_h) of each of the
// twelve edges, in kEdges order, the divisions side by side four at a time
// (each lane divides exactly as one scalar division would). Edges the
// surface does not cross get whatever their division gives and are never
// read.
void edgeParameters(const float d[8], float t[12]) {
#if defined(__SSE2__)
  const __m128 low = _mm_loadu_ps(d), high = _mm_loadu_ps(d + 4), half = _mm_set1_ps(0.5f);
  auto along = [half](__m128 h, __m128 g, float* out) {
    _mm_storeu_ps(out, _mm_div_ps(_mm_sub_ps(half, h), _mm_sub_ps(g, h)));
  };
  // x edges (0,1) (2,3) (4,5) (6,7); y edges (0,2) (1,3) (4,6) (5,7); z
  // edges (0,4) (1,5) (2,6) (3,7).
  along(_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)), _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)), t);
  along(_mm_shuffle_ps(low, high, _MM_SHUFFLE(1, 0, 1, 0)), _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 2, 3, 2)), t + 4);
  along(low, high, t + 8);
#else
  for (int e = 0; e < 12; ++e) {
    const int h = kEdges[e][0], g = kEdges[e][1];
    t[e] = (0.5f - d[h]) / (d[g] - d[h]);
  }
#endif
}

// The smooth normal from the density gradient g: -g / |g|, pointing out of
// the rock, or up where the gradient vanishes. The three divisions go side
// by side, each exactly as a scalar division.
glm::vec3 outward(const glm::vec3& g) {
  const float gl = length(g);
  if (gl <= 1e-6f) return {0.0f, 1.0f, 0.0f};
#if defined(__SSE2__)
  alignas(16) float n[4];
  _mm_store_ps(n, _mm_div_ps(_mm_set_ps(0.0f, -g.z, -g.y, -g.x), _mm_set1_ps(gl)));
  return {n[0], n[1], n[2]};
#else
  return {-g.x / gl, -g.y / gl, -g.z / gl};
#endif
}

// The smooth normal of a dual cube from its eight densities: outward of the
// gradient, whose components are each the sum of the cube's four
// differences along their axis, in corner order. With SSE the three sums go
// side by side, each lane adding as the scalar sum does.
glm::vec3 densityNormal(const float d[8]) {
#if defined(__SSE2__)
  const __m128 low = _mm_loadu_ps(d), high = _mm_loadu_ps(d + 4);
  // Per lane (x, y, z): the four differences' high and low corners, in turn.
  const __m128 p1 = _mm_shuffle_ps(low, high, _MM_SHUFFLE(0, 0, 2, 1));   // d1 d2 d4
  const __m128 m1 = _mm_shuffle_ps(low, low, _MM_SHUFFLE(0, 0, 0, 0));    // d0 d0 d0
  const __m128 p2 = _mm_shuffle_ps(low, high, _MM_SHUFFLE(1, 1, 3, 3));   // d3 d3 d5
  const __m128 m2 = _mm_shuffle_ps(low, low, _MM_SHUFFLE(1, 1, 1, 2));    // d2 d1 d1
  const __m128 p3 = _mm_shuffle_ps(high, high, _MM_SHUFFLE(2, 2, 2, 1));  // d5 d6 d6
  const __m128 m3 = _mm_shuffle_ps(high, low, _MM_SHUFFLE(2, 2, 0, 0));   // d4 d4 d2
  const __m128 p4 = _mm_shuffle_ps(high, high, _MM_SHUFFLE(3, 3, 3, 3));  // d7 d7 d7
  const __m128 m4 = _mm_shuffle_ps(high, low, _MM_SHUFFLE(3, 3, 1, 2));   // d6 d5 d3
  const __m128 g = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_sub_ps(p1, m1), _mm_sub_ps(p2, m2)), _mm_sub_ps(p3, m3)),
                              _mm_sub_ps(p4, m4));
  alignas(16) float c[4];
  _mm_store_ps(c, g);
  return outward({c[0], c[1], c[2]});
#else
  return outward({(d[1] - d[0]) + (d[3] - d[2]) + (d[5] - d[4]) + (d[7] - d[6]),
                  (d[2] - d[0]) + (d[3] - d[1]) + (d[6] - d[4]) + (d[7] - d[5]),
                  (d[4] - d[0]) + (d[5] - d[1]) + (d[6] - d[2]) + (d[7] - d[3])});
#endif
}

// Bits set in a, b and c together. std::popcount is a library call in the
// baseline x86-64 build, which has no popcount instruction; this counts the
// three words' bits in pairs and nibbles side by side and adds them up once.
constexpr int countBits3(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  auto nibbles = [](std::uint64_t x) {  // each nibble: its bits set, at most 4
    x = x - ((x >> 1) & 0x5555555555555555ull);
    return (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  };
  std::uint64_t n = nibbles(a) + nibbles(b) + nibbles(c);  // at most 12 a nibble
  n = (n & 0x0F0F0F0F0F0F0F0Full) + ((n >> 4) & 0x0F0F0F0F0F0F0F0Full);  // at most 24 a byte
  return static_cast<int>((n * 0x0101010101010101ull) >> 56);            // at most 192
}
static_assert(countBits3(~0ull, ~0ull, ~0ull) == 192 && countBits3(0b1011, 1ull << 63, 0) == 4);

// The working lists of an extraction's vertices, which each thread keeps
// from extraction to extraction like its samples: the slots are all empty
// between extractions (each empties those it filled), the others are
// cleared at the start.
struct VertexLists {
  std::vector<int> slots;
  std::vector<std::uint32_t> filled[2];
  std::vector<render::StaticVertex> made;
  std::vector<std::uint8_t> dug;
  std::vector<std::uint32_t> placed;
};

// The lists a thread keeps at most: a chunk's with room to spare.
constexpr std::size_t kKeptSlots = 1u << 14, kKeptVertices = 1u << 15;

// The vertices of one extraction, made on first use and numbered in that
// order. Vertex cells count from lo - 1 like the samples, so cell c's vertex
// cell has c's sample coordinates.
class Extraction {
public:
  Extraction(const CellGrid& grid, Samples& s, bool forMesh, bool shared, std::size_t expected)
      : grid_(grid), s_(s), forMesh_(forMesh), shared_(shared), vx_(s.nx - 1), vz_(s.nz - 1), lists_(keptLists()),
        slots_(lists_.slots), filled_(lists_.filled), made_(lists_.made), dug_(lists_.dug), placed_(lists_.placed) {
    const std::size_t slots = 2 * static_cast<std::size_t>(vx_) * static_cast<std::size_t>(vz_);
    if (slots_.size() < slots) slots_.resize(slots, kNotMade);
    if (forMesh_) brightness_.emplace(s.origin, glm::ivec3(s.nx - 1, s.ny - 1, s.nz - 1));
    made_.clear();
    dug_.clear();
    placed_.clear();
    made_.reserve(expected);
    dug_.reserve(expected);
    if (shared_) placed_.reserve(expected);
  }
  Extraction(const Extraction&) = delete;
  Extraction& operator=(const Extraction&) = delete;
  // Empties the slots still filled, and lets go of lists a rare wide range
  // grew.
  ~Extraction() {
    startLayer(0);
    startLayer(1);
    if (slots_.size() > kKeptSlots) {
      slots_ = std::vector<int>();
      filled_[0] = filled_[1] = std::vector<std::uint32_t>();
    }
    if (made_.capacity() > kKeptVertices) {
      made_ = std::vector<render::StaticVertex>();
      dug_ = std::vector<std::uint8_t>();
      placed_ = std::vector<std::uint32_t>();
    }
  }

  // Before the cells of sample layer y: they ask for vertex layers y - 1
  // and y, so the slots of layer y (which held layer y - 2) start empty.
  // Only the few slots that layer filled are emptied.
  void startLayer(int y) {
    std::vector<std::uint32_t>& filled = filled_[y & 1];
    for (const std::uint32_t k : filled) slots_[k] = kNotMade;
    filled.clear();
  }

  // The slot of vertex cell (x, y, z) in sample coordinates.
  std::ptrdiff_t slot(int x, int y, int z) const {
    return (static_cast<std::ptrdiff_t>(y & 1) * vz_ + z) * static_cast<std::ptrdiff_t>(vx_) + x;
  }
  // How far the slot of the cell one step back along each axis lies from
  // that of a cell in layer y: back along y the layer's parity turns.
  std::ptrdiff_t backX() const { return -1; }
  std::ptrdiff_t backY(int y) const {
    const std::ptrdiff_t layer = static_cast<std::ptrdiff_t>(vx_) * vz_;
    return (y & 1) != 0 ? -layer : layer;
  }
  std::ptrdiff_t backZ() const { return -static_cast<std::ptrdiff_t>(vx_); }

  // The vertex of vertex cell (x, y, z) in sample coordinates, whose slot
  // is k, negative when it has none.
  int vertex(std::ptrdiff_t k, int x, int y, int z) {
    int& slot = slots_[static_cast<std::size_t>(k)];
    if (slot == kNotMade) {
      slot = make(x, y, z);
      filled_[y & 1].push_back(static_cast<std::uint32_t>(k));
    }
    return slot;
  }

  // Position, smooth normal and colour of each vertex (collision output
  // keeps only the position), and whether it touches a changed cell.
  const std::vector<render::StaticVertex>& made() const { return made_; }
  // Kept only where mayBeDug().
  const std::vector<std::uint8_t>& dug() const { return dug_; }
  // Whether any vertex can touch a changed cell (none can where the grid
  // has marked none of the range's cells).
  bool mayBeDug() const { return s_.compare; }

  // For shared output: the index in `out` of made vertex i, which is
  // appended there when a smooth triangle first uses it, so that `out`
  // holds no vertex that no triangle uses, in the order of first use.
  std::uint32_t placed(int i, std::vector<render::StaticVertex>& out) {
    std::uint32_t& at = placed_[static_cast<std::size_t>(i)];
    if (at == kNotPlaced) {
      at = static_cast<std::uint32_t>(out.size());
      out.push_back(made_[static_cast<std::size_t>(i)]);
    }
    return at;
  }

private:
  static constexpr int kNotMade = -1;
  static constexpr int kNone = -2;
  static constexpr std::uint32_t kNotPlaced = 0xFFFFFFFFu;

  // Whether any of the eight cells of vertex cell (x, y, z) changed.
  bool touchesChanged(int x, int y, int z) const {
    if (!s_.compare) return false;
    for (const std::size_t row : {s_.row(y, z), s_.row(y, z + 1), s_.row(y + 1, z), s_.row(y + 1, z + 1)}) {
      const std::uint64_t* bits = s_.changedRow(row);
      if (bits && (Samples::bit(bits, x) || Samples::bit(bits, x + 1))) return true;
    }
    return false;
  }

  int make(int x, int y, int z) {
    float d[8];
    std::uint16_t corners[8];
    unsigned solid = 0;  // bit i: corner i
    const std::size_t base = s_.index(x, y, z);
    const std::size_t up = static_cast<std::size_t>(s_.nx) * static_cast<std::size_t>(s_.nz);
    const std::size_t on = static_cast<std::size_t>(s_.nx);
#if defined(__SSE2__)
    // The eight cells as four pairs along x, their densities side by side:
    // fill / 255 divides exactly as the table's entries were divided, and
    // ancient stone reads 0.
    const std::uint16_t* cell = s_.cell.data();
    auto pair = [&](std::size_t at) {
      std::int32_t both;
      std::memcpy(&both, cell + at, sizeof both);
      return both;
    };
    const __m128i eight = _mm_setr_epi32(pair(base), pair(base + up), pair(base + on), pair(base + up + on));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(corners), eight);
    const __m128i zero = _mm_setzero_si128();
    const __m128i isStone = _mm_cmpeq_epi16(_mm_and_si128(eight, _mm_set1_epi16(0xFF)), _mm_set1_epi16(kAncientStone));
    const __m128i fill = _mm_srli_epi16(eight, 8);
    const __m128 full = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
    const __m128 low = _mm_andnot_ps(_mm_castsi128_ps(_mm_unpacklo_epi16(isStone, isStone)),
                                     _mm_div_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(fill, zero)), full));
    const __m128 high = _mm_andnot_ps(_mm_castsi128_ps(_mm_unpackhi_epi16(isStone, isStone)),
                                      _mm_div_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(fill, zero)), full));
    _mm_storeu_ps(d, low);
    _mm_storeu_ps(d + 4, high);
    solid = static_cast<unsigned>(_mm_movemask_ps(_mm_cmpgt_ps(low, half))) |
            (static_cast<unsigned>(_mm_movemask_ps(_mm_cmpgt_ps(high, half))) << 4);
#else
    const std::size_t corner[8] = {base, base + 1, base + up, base + up + 1,
                                   base + on, base + on + 1, base + up + on, base + up + on + 1};
    for (int i = 0; i < 8; ++i) {
      corners[i] = s_.cell[corner[i]];
      d[i] = sampleDensity(corners[i]);
      solid |= (d[i] > 0.5f ? 1u : 0u) << i;
    }
#endif
    if (solid == 0 || solid == 0xFF) return kNone;
    const bool changed = touchesChanged(x, y, z);

    float t[12];
    edgeParameters(d, t);
    int crossings = 0;
    // The crossing h + t (g - h) of an edge along axis a is h with its a
    // coordinate (0, g's being 1) replaced by t, to the bit: 0 + t * 1 is t,
    // and h + t * 0 is h, t lying in [0, 1].
#if defined(__SSE2__)
    // The three sums side by side, each lane adding as the scalar sum would.
    __m128 sum = _mm_setzero_ps();
    for (unsigned edges = kCrossingEdges[solid]; edges != 0; edges &= edges - 1) {
      const auto e = static_cast<std::size_t>(std::countr_zero(edges));
      const __m128 lane = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(kEdgeAxisLane[e].data())));
      const __m128 crossing = _mm_or_ps(_mm_and_ps(_mm_set1_ps(t[e]), lane), _mm_load_ps(kEdgeCorner[e].data()));
      sum = _mm_add_ps(sum, crossing);
    }
    crossings = kCrossingCount[solid];
    const glm::ivec3 v = s_.origin + glm::ivec3(x, y, z);
    // The cell's centre plus the crossings' mean, then (dug) the hewn
    // jitter, in metres: each lane as the scalar steps below work.
    __m128 units = _mm_add_ps(_mm_add_ps(_mm_cvtepi32_ps(_mm_setr_epi32(v.x, v.y, v.z, 0)), _mm_set1_ps(0.5f)),
                              _mm_div_ps(sum, _mm_set1_ps(static_cast<float>(crossings))));
    if (changed) {
      // Dug rock looks hewn: its vertices move by at most 0.07 m per axis.
      units = _mm_add_ps(units, _mm_setr_ps((hashUnit(cellHash(v.x, v.y, v.z, 46305)) - 0.5f) * 0.28f,
                                            (hashUnit(cellHash(v.x, v.y, v.z, 46306)) - 0.5f) * 0.28f,
                                            (hashUnit(cellHash(v.x, v.y, v.z, 46307)) - 0.5f) * 0.28f, 0.0f));
    }
    alignas(16) float metres[4];
    _mm_store_ps(metres, _mm_mul_ps(units, _mm_set1_ps(0.5f)));
    render::StaticVertex out;
    out.position = glm::vec3(metres[0], metres[1], metres[2]);
#else
    float sx = 0.0f, sy = 0.0f, sz = 0.0f;
    for (unsigned edges = kCrossingEdges[solid]; edges != 0; edges &= edges - 1) {
      const int e = std::countr_zero(edges);
      const int axis = e >> 2;  // edges 0-3 along x, 4-7 along y, 8-11 along z
      const float* h = kCornerAt[kEdges[e][0]];
      const float te = t[e];
      sx += axis == 0 ? te : h[0];
      sy += axis == 1 ? te : h[1];
      sz += axis == 2 ? te : h[2];
      ++crossings;
    }
    const float count = static_cast<float>(crossings);
    sx /= count;
    sy /= count;
    sz /= count;
    const glm::ivec3 v = s_.origin + glm::ivec3(x, y, z);
    glm::vec3 cellUnits(static_cast<float>(v.x) + 0.5f + sx, static_cast<float>(v.y) + 0.5f + sy,
                        static_cast<float>(v.z) + 0.5f + sz);
    if (changed) {
      // Dug rock looks hewn: its vertices move by at most 0.07 m per axis.
      cellUnits.x += (hashUnit(cellHash(v.x, v.y, v.z, 46305)) - 0.5f) * 0.28f;
      cellUnits.y += (hashUnit(cellHash(v.x, v.y, v.z, 46306)) - 0.5f) * 0.28f;
      cellUnits.z += (hashUnit(cellHash(v.x, v.y, v.z, 46307)) - 0.5f) * 0.28f;
    }
    render::StaticVertex out;
    out.position = cellUnits * 0.5f;
#endif
    if (forMesh_) {
      out.normal = densityNormal(d);
      out.color = brightness_->colour(materialShade(grid_, v, corners), x, y, z);
    }
    made_.push_back(out);
    if (s_.compare) dug_.push_back(changed ? 1 : 0);  // read only where there may be some
    if (shared_) placed_.push_back(kNotPlaced);
    return static_cast<int>(made_.size() - 1);
  }

  static VertexLists& keptLists() {
    thread_local VertexLists lists;
    return lists;
  }

  const CellGrid& grid_;
  Samples& s_;
  bool forMesh_;
  bool shared_;  // the mesh output shares vertices
  int vx_, vz_;  // vertex cells per row, rows per layer
  VertexLists& lists_;
  std::vector<int>& slots_;             // two layers of vertex indices, by y & 1
  std::vector<std::uint32_t>* filled_;  // [2]: the slots each layer filled
  std::optional<Brightness> brightness_;  // mesh output only
  std::vector<render::StaticVertex>& made_;
  std::vector<std::uint8_t>& dug_;
  std::vector<std::uint32_t>& placed_;  // shared output only
};

// Where the mesh output goes: three vertices a triangle, or (with indices)
// each vertex once that several triangles share and an index per corner.
// The indices are written into room made for the most the extraction can
// give, and the list is cut to what was written at the end.
struct MeshOutput {
  std::vector<render::StaticVertex>* vertices = nullptr;
  std::vector<std::uint32_t>* indices = nullptr;
  std::uint32_t* next = nullptr;  // where the next index goes

  void index(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    next[0] = a;
    next[1] = b;
    next[2] = c;
    next += 3;
  }
  // A triangle of vertices of its own.
  void triangle(const render::StaticVertex& a, const render::StaticVertex& b, const render::StaticVertex& c) {
    if (indices) {
      const auto first = static_cast<std::uint32_t>(vertices->size());
      index(first, first + 1, first + 2);
    }
    vertices->push_back(a);
    vertices->push_back(b);
    vertices->push_back(c);
  }
};

void emitTriangle(Extraction& ex, int i0, int i1, int i2, MeshOutput& mesh,
                  std::vector<SurfaceTriangle>* trianglesOut) {
  std::vector<render::StaticVertex>* meshOut = mesh.vertices;
  const std::vector<render::StaticVertex>& v = ex.made();
  const render::StaticVertex& v0 = v[static_cast<std::size_t>(i0)];
  const render::StaticVertex& v1 = v[static_cast<std::size_t>(i1)];
  const render::StaticVertex& v2 = v[static_cast<std::size_t>(i2)];
  if (trianglesOut) trianglesOut->push_back(SurfaceTriangle{{v0.position, v1.position, v2.position}});
  if (!meshOut) return;
  const std::vector<std::uint8_t>& dug = ex.dug();
  if (!dug[static_cast<std::size_t>(i0)] && !dug[static_cast<std::size_t>(i1)] && !dug[static_cast<std::size_t>(i2)]) {
    if (mesh.indices) {
      const std::uint32_t a = ex.placed(i0, *meshOut), b = ex.placed(i1, *meshOut), c = ex.placed(i2, *meshOut);
      mesh.index(a, b, c);
      return;
    }
    meshOut->push_back(v0);
    meshOut->push_back(v1);
    meshOut->push_back(v2);
    return;
  }
  // Dug rock is flat-shaded and a little brighter, so fresh faces show.
  // The winding points out of the rock, so the face normal does too. The
  // smooth normals of dug cells can point the other way on a sliver, and a
  // normal turned after them would face the triangle into the rock: the
  // renderer, which turns each triangle to face its normal and draws front
  // faces only, would then leave a hole where the sliver is.
  const glm::vec3 c = cross(sub(v1.position, v0.position), sub(v2.position, v0.position));
  const float cl = length(c);
  const glm::vec3 n = cl > 1e-9f ? glm::vec3(c.x / cl, c.y / cl, c.z / cl) : v0.normal;
  const float k = 1.12f + 0.1f * hashUnit(cellHash(i0, i1, i2, 4012));
  auto hewn = [&](const render::StaticVertex& q) {
    const glm::vec3& col = q.color;
    return render::StaticVertex{q.position, n,
                                {std::min(1.0f, col.x * k), std::min(1.0f, col.y * k), std::min(1.0f, col.z * k)}};
  };
  mesh.triangle(hewn(v0), hewn(v1), hewn(v2));
}

// The faces of an ancient stone cell toward anything but more stone or
// nearly full rock.
void emitStoneCube(const Samples& s, int x, int y, int z, MeshOutput& mesh,
                   std::vector<SurfaceTriangle>* trianglesOut) {
  std::vector<render::StaticVertex>* meshOut = mesh.vertices;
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
      if (mesh.indices) {
        // The face's four corners once, its two triangles by index.
        const auto first = static_cast<std::uint32_t>(meshOut->size());
        for (int j = 0; j < 4; ++j) meshOut->push_back({q[j], normal, colour});
        mesh.index(first, first + 1, first + 2);
        mesh.index(first, first + 2, first + 3);
      } else {
        for (const int j : {0, 1, 2, 0, 2, 3}) meshOut->push_back({q[j], normal, colour});
      }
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

// The unit steps along the two axes that follow axis a in the cycle
// x -> y -> z -> x, by a.
constexpr int kStepAfter[3][2][3] = {{{0, 1, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}}, {{1, 0, 0}, {0, 1, 0}}};

// What one row word of the cells holds for the cell loop: which cells are
// solid, which differ from their +x, +y and +z neighbours, which are stone.
struct RowWork {
  std::uint64_t solid;
  std::uint64_t crossing[3];
  std::uint64_t stone;
};

RowWork rowWork(const Samples& s, int y, int z, int w) {
  const std::uint64_t* here = s.bits(s.solid, s.row(y, z));
  const std::uint64_t* above = s.bits(s.solid, s.row(y + 1, z));
  const std::uint64_t* beyond = s.bits(s.solid, s.row(y, z + 1));
  const std::uint64_t h = here[w];
  // The +x neighbours' bits, the last one from the next word.
  const std::uint64_t east = (h >> 1) | (w + 1 < s.words ? here[w + 1] << 63 : 0);
  return {h, {h ^ east, h ^ above[w], h ^ beyond[w]}, s.bits(s.stone, s.row(y, z))[w]};
}

// The open cells of the samples, from their solid bits (open is not solid:
// under half full, or ancient stone), the rows above the grid closed.
void openCells(const Samples& s, std::vector<std::uint64_t>& out) {
  out.resize(s.solid.size());
  const std::size_t words = static_cast<std::size_t>(s.words);
  const std::size_t layer = static_cast<std::size_t>(s.nz) * words;
  const std::uint64_t* solid = s.solid.data();
  std::uint64_t* open = out.data();
  for (int y = 0; y < s.ny; ++y, solid += layer, open += layer) {
    // Below the grid its outside reads solid, so only the rows above need closing.
    if (s.origin.y + y >= 0) {
      std::fill(open, open + layer, 0);
    } else if (words == 1) {
      const std::uint64_t samples = lowBits(s.nx);
      for (std::size_t k = 0; k < layer; ++k) open[k] = ~solid[k] & samples;
    } else {
      for (std::size_t k = 0; k < layer; ++k)
        open[k] = ~solid[k] & lowBits(std::min(64, s.nx - 64 * static_cast<int>(k % words)));
    }
  }
}

// Room for `more` entries; growing by at least doubling, so that callers
// appending many small extractions to one list stay linear.
template <class T>
void reserveMore(std::vector<T>& list, std::size_t more) {
  const std::size_t need = list.size() + more;
  if (need > list.capacity()) list.reserve(std::max(need, 2 * list.capacity()));
}

}  // namespace

float cellDensity(std::uint16_t cell) { return sampleDensity(cell); }

glm::vec3 caveVertexColour(const CellGrid& grid, const glm::ivec3& v) {
  std::uint16_t corners[8];
  for (int i = 0; i < 8; ++i) corners[i] = grid.cellAt(v + glm::ivec3(i & 1, (i >> 1) & 1, (i >> 2) & 1));
  const float X = centreMetres(v.x), Y = centreMetres(v.y), Z = centreMetres(v.z);
  return brighten(materialShade(grid, v, corners), brightnessNoise(X, Y, Z), brightnessBand(X, Y));
}

// [SECTION] Extraction

void CellGrid::buildTriangles(const glm::ivec3& lo, const glm::ivec3& hi,
                              std::vector<render::StaticVertex>* meshOut,
                              std::vector<SurfaceTriangle>* trianglesOut,
                              std::vector<std::uint64_t>* openOut,
                              std::vector<std::uint32_t>* indicesOut) const {
  if (openOut) openOut->clear();
  MeshOutput mesh{meshOut, meshOut ? indicesOut : nullptr};
  if (!meshOut && !trianglesOut && !openOut) return;
  if (!rangeAllowed(lo, hi)) return;
  if (solidThrough(*this, lo, hi)) {
    // No surface and, every sample being solid, no open cell.
    if (openOut) {
      const std::size_t rows = static_cast<std::size_t>(hi.y - lo.y + 2) * static_cast<std::size_t>(hi.z - lo.z + 2);
      openOut->assign(rows * static_cast<std::size_t>((hi.x - lo.x + 65) / 64), 0);
    }
    return;
  }
  thread_local Samples s;
  // The arrays of a rare range far wider than a chunk are not kept past it.
  struct Release {
    Samples& s;
    ~Release() {
      if (s.cell.capacity() > kKeptSampleCells) s = Samples();
    }
  } release{s};
  const bool surface = sample(*this, lo, hi, s);
  if (openOut) openCells(s, *openOut);
  if (!surface || (!meshOut && !trianglesOut)) return;

  // The cells of the range are samples 1 .. c on each axis; per row word,
  // the bits of those along x.
  const int cx = hi.x - lo.x, cy = hi.y - lo.y, cz = hi.z - lo.z;
  std::vector<std::uint64_t> inRange(static_cast<std::size_t>(s.words));
  for (int w = 0; w < s.words; ++w) {
    const int from = std::max(1, 64 * w) - 64 * w, to = std::min(cx + 1, 64 * w + 64) - 64 * w;
    inRange[static_cast<std::size_t>(w)] = to > from ? lowBits(to) & ~lowBits(from) : 0;
  }

  // Every crossing gives two triangles, every stone cell at most twelve.
  // The row words with work are listed in visiting order with their work,
  // so the cell loop passes over the others without looking at them again.
  struct Busy {
    int y, z, w;
    RowWork work;
  };
  thread_local std::vector<Busy> busy;
  busy.clear();
  std::size_t crossings = 0, stones = 0;
  if (s.words == 1) {
    // Rows of one word (every chunk's): rowWork's words straight from the
    // row and its neighbours above and beyond.
    const std::uint64_t range = inRange[0];
    const std::uint64_t* solid = s.solid.data();
    const std::uint64_t* stone = s.stone.data();
    const auto nz = static_cast<std::size_t>(s.nz);
    for (int y = 1; y <= cy; ++y)
      for (int z = 1; z <= cz; ++z) {
        const std::size_t r = s.row(y, z);
        const std::uint64_t h = solid[r];
        const std::uint64_t east = h ^ (h >> 1), up = h ^ solid[r + nz], on = h ^ solid[r + 1];
        if (((east | up | on | stone[r]) & range) == 0) continue;
        busy.push_back({y, z, 0, {h, {east, up, on}, stone[r]}});
        crossings += static_cast<std::size_t>(countBits3(east & range, up & range, on & range));
        if (stone[r] != 0) stones += static_cast<std::size_t>(countBits3(stone[r] & range, 0, 0));
      }
  } else {
    for (int y = 1; y <= cy; ++y)
      for (int z = 1; z <= cz; ++z)
        for (int w = 0; w < s.words; ++w) {
          const RowWork r = rowWork(s, y, z, w);
          const std::uint64_t range = inRange[static_cast<std::size_t>(w)];
          if (((r.crossing[0] | r.crossing[1] | r.crossing[2] | r.stone) & range) == 0) continue;
          busy.push_back({y, z, w, r});
          crossings += static_cast<std::size_t>(
              countBits3(r.crossing[0] & range, r.crossing[1] & range, r.crossing[2] & range));
          if (r.stone != 0) stones += static_cast<std::size_t>(countBits3(r.stone & range, 0, 0));
        }
  }
  if (crossings == 0 && stones == 0) return;
  if (trianglesOut) reserveMore(*trianglesOut, 2 * crossings + 12 * stones);
  if (mesh.indices) {
    // About one shared vertex a crossing (each lies in four quads of two
    // crossings' triangles), a few more where the surface meets the range's
    // sides; the hewn and the stone ones have their own.
    reserveMore(*meshOut, crossings + crossings / 4 + 24 * stones);
    const std::size_t first = mesh.indices->size();
    reserveMore(*mesh.indices, 6 * crossings + 36 * stones);
    mesh.indices->resize(first + 6 * crossings + 36 * stones);
    mesh.next = mesh.indices->data() + first;
  } else if (meshOut) {
    reserveMore(*meshOut, 6 * crossings + 36 * stones);
  }

  Extraction ex(*this, s, meshOut != nullptr, mesh.indices != nullptr, crossings);
  // The quad of the crossing between cell (x, y, z) and its neighbour along
  // axis a: the vertices of the four vertex cells around that edge, b and d
  // being the axes that follow a in the cycle x -> y -> z -> x.
  auto quad = [&](int a, int x, int y, int z, bool solid) {
    const int* eb = kStepAfter[a][0];
    const int* ed = kStepAfter[a][1];
    // The four slots by steps from the first one's: back along b, then
    // along d from both (one of b and d is y, whose step depends on the
    // layer, and the step along d is the same from A's layer as from B's).
    std::ptrdiff_t back, side;
    if (a == 0) {
      back = ex.backY(y);
      side = ex.backZ();
    } else if (a == 1) {
      back = ex.backZ();
      side = ex.backX();
    } else {
      back = ex.backX();
      side = ex.backY(y);
    }
    const std::ptrdiff_t kA = ex.slot(x, y, z), kB = kA + back, kC = kB + side, kD = kA + side;
    const int A = ex.vertex(kA, x, y, z);
    const int B = ex.vertex(kB, x - eb[0], y - eb[1], z - eb[2]);
    const int C = ex.vertex(kC, x - eb[0] - ed[0], y - eb[1] - ed[1], z - eb[2] - ed[2]);
    const int D = ex.vertex(kD, x - ed[0], y - ed[1], z - ed[2]);
    if (A < 0 || B < 0 || C < 0 || D < 0) return;
    // (A, B, C) and (A, C, D), or both turned the other way.
    const int B1 = solid ? B : C, C1 = solid ? C : B, C2 = solid ? C : D, D2 = solid ? D : C;
    const std::vector<std::uint8_t>& dug = ex.dug();
    if (meshOut && ex.mayBeDug() &&
        (dug[static_cast<std::size_t>(A)] || dug[static_cast<std::size_t>(B)] || dug[static_cast<std::size_t>(C)] ||
         dug[static_cast<std::size_t>(D)])) {
      emitTriangle(ex, A, B1, C1, mesh, trianglesOut);
      emitTriangle(ex, A, C2, D2, mesh, trianglesOut);
      return;
    }
    // No corner dug (or collision alone): both smooth, the made vertices as
    // they are.
    const std::vector<render::StaticVertex>& v = ex.made();
    if (trianglesOut) {
      trianglesOut->push_back(SurfaceTriangle{{v[static_cast<std::size_t>(A)].position, v[static_cast<std::size_t>(B1)].position,
                                               v[static_cast<std::size_t>(C1)].position}});
      trianglesOut->push_back(SurfaceTriangle{{v[static_cast<std::size_t>(A)].position, v[static_cast<std::size_t>(C2)].position,
                                               v[static_cast<std::size_t>(D2)].position}});
    }
    if (!meshOut) return;
    if (mesh.indices) {
      const std::uint32_t a = ex.placed(A, *meshOut), b1 = ex.placed(B1, *meshOut), c1 = ex.placed(C1, *meshOut),
                          c2 = ex.placed(C2, *meshOut), d2 = ex.placed(D2, *meshOut);
      mesh.index(a, b1, c1);
      mesh.index(a, c2, d2);
      return;
    }
    const render::StaticVertex &va = v[static_cast<std::size_t>(A)], &vb1 = v[static_cast<std::size_t>(B1)],
                               &vc1 = v[static_cast<std::size_t>(C1)], &vc2 = v[static_cast<std::size_t>(C2)],
                               &vd2 = v[static_cast<std::size_t>(D2)];
    meshOut->push_back(va);
    meshOut->push_back(vb1);
    meshOut->push_back(vc1);
    meshOut->push_back(va);
    meshOut->push_back(vc2);
    meshOut->push_back(vd2);
  };
  // Cells with y outermost, then z, then x; per cell the axes x, y, z, then
  // the stone faces.
  // Every layer is started in turn, those without work too: a layer's
  // slots must be emptied before the next layer up reads them.
  int layer = 0;
  ex.startLayer(0);
  for (const Busy& b : busy) {
    while (layer < b.y) ex.startLayer(++layer);
    const int y = b.y, z = b.z, w = b.w;
    const RowWork& r = b.work;
    std::uint64_t todo = (r.crossing[0] | r.crossing[1] | r.crossing[2] | r.stone) & inRange[static_cast<std::size_t>(w)];
    for (; todo != 0; todo &= todo - 1) {
      const int bit = std::countr_zero(todo);
      const int x = 64 * w + bit;
      const bool solid = ((r.solid >> bit) & 1u) != 0;
      for (int a = 0; a < 3; ++a)
        if (((r.crossing[a] >> bit) & 1u) != 0) quad(a, x, y, z, solid);
      if (((r.stone >> bit) & 1u) != 0) emitStoneCube(s, x, y, z, mesh, trianglesOut);
    }
  }
  if (mesh.indices) mesh.indices->resize(static_cast<std::size_t>(mesh.next - mesh.indices->data()));
  if (busy.capacity() > kKeptSampleCells / 64) busy = std::vector<Busy>();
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
    const float along = segment::meets(from, d, t.p[0], t.p[1], t.p[2]);
    if (!(along >= 0.0f) || !(along < best)) continue;
    best = along;
    winner = &t;
  }
  if (!winner) return false;
  hitOut = segment::pointAlong(from, d, best);
  if (normalOut) *normalOut = segment::facingNormal(winner->p[0], winner->p[1], winner->p[2], d);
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
