#include "world/cave_ore.h"

#include <algorithm>
#include <memory>

#include "core/worker_pool.h"
#include "world/cave_field.h"
#include "world/cave_random.h"
#include "world/fixed_math.h"
#include "world/noise.h"

namespace game {
namespace {

constexpr std::uint8_t kRock = static_cast<std::uint8_t>(Material::Rock);
constexpr std::uint8_t kCoal = static_cast<std::uint8_t>(Material::Coal);
constexpr std::uint8_t kIron = static_cast<std::uint8_t>(Material::Iron);
constexpr std::uint8_t kRusty = static_cast<std::uint8_t>(Material::RustyRock);

inline float clamp01(float t) { return std::min(1.0f, std::max(0.0f, t)); }
inline float smooth01(float t) { return (3.0f - t * 2.0f) * (t * t); }

// Rewrites the material byte and keeps the fill: ore never moves a wall.
inline void setMaterial(std::uint16_t& cell, std::uint8_t material) {
  cell = static_cast<std::uint16_t>((cell & 0xFF00u) | material);
}

inline float dotYXZ(const glm::vec3& axis, const glm::vec3& d) {
  return (axis.y * d.y + axis.x * d.x) + axis.z * d.z;
}

// Runs fn(v) for v in [first, last], on the pool when there is one. Every
// caller's v owns its own cells, so the order does not matter.
template <class Fn>
void forEachValue(WorkerPool* pool, std::int32_t first, std::int32_t last, Fn fn) {
  if (last < first) return;
  const auto n = static_cast<std::size_t>(last - first) + 1;
  if (!pool) {
    for (std::size_t i = 0; i < n; ++i) fn(first + static_cast<std::int32_t>(i));
    return;
  }
  pool->parallelFor(n, [&](std::size_t i) { fn(first + static_cast<std::int32_t>(i)); });
}

}  // namespace

glm::ivec3 blockOfPosition(const glm::vec3& p) {
  return {floorToInt(p.x), floorToInt(p.y), floorToInt(p.z)};
}

void replaceInBlock(CellGrid& grid, const glm::ivec3& block, std::uint8_t fromMaterial,
                    std::uint8_t toMaterial) {
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) {
        const glm::ivec3 c{2 * block.x + i, 2 * block.y + j, 2 * block.z + k};
        if (!CellGrid::inside(c)) continue;
        std::uint16_t& cell = grid.cells[CellGrid::cellIndex(c)];
        if (cellMaterial(cell) == fromMaterial) setMaterial(cell, toMaterial);
      }
}

namespace {

// A seam with the cells it can reach worked out.
struct IronReach {
  const IronSeam* seam;
  std::int32_t x0, x1, y0, y1, z0, z1;
  std::uint64_t bendSeed, rustSeed;
  float farFromIron;
};

IronReach ironReach(const IronSeam& seam) {
  const glm::vec3 &u = seam.u, &v = seam.v, &w = seam.w, &centre = seam.centre;
  glm::vec3 lo{0.0f}, hi{0.0f};
  for (int i = 0; i < 8; ++i) {
    const float a = (i & 1) ? seam.alongU : -seam.alongU;
    const float b = (i & 2) ? seam.up : -seam.down;
    const float t = (i & 4) ? 3.0f : -3.0f;
    const glm::vec3 corner{((a * u.x + centre.x) + b * v.x) + t * w.x,
                           ((a * u.y + centre.y) + b * v.y) + t * w.y,
                           ((a * u.z + centre.z) + b * v.z) + t * w.z};
    if (i == 0) {
      lo = hi = corner;
    } else {
      lo = {std::min(lo.x, corner.x), std::min(lo.y, corner.y), std::min(lo.z, corner.z)};
      hi = {std::max(hi.x, corner.x), std::max(hi.y, corner.y), std::max(hi.z, corner.z)};
    }
  }
  IronReach r;
  r.seam = &seam;
  r.x0 = std::max(-128, floorToInt(lo.x + lo.x));
  r.x1 = std::min(127, floorToInt(hi.x + hi.x));
  r.z0 = std::max(-128, floorToInt(lo.z + lo.z));
  r.z1 = std::min(127, floorToInt(hi.z + hi.z));
  r.y0 = std::max(-320, floorToInt(lo.y + lo.y));
  r.y1 = std::min(-1, floorToInt(hi.y + hi.y));
  r.bendSeed = seam.seed ^ 0x77u;
  r.rustSeed = seam.seed ^ 5u;
  // The bend moves the seam's middle less than 0.9 m and its half thickness
  // is under 0.73 times the thickness: past that the noise cannot bring the
  // seam to a cell.
  r.farFromIron = seam.thickness * 0.75f + 1.0f;
  return r;
}

// The rows z in [zLo, zHi] of one layer of a seam's cells.
void carveIronLayer(CellGrid& grid, const IronReach& r, std::int32_t y, std::int32_t zLo, std::int32_t zHi) {
  const IronSeam& seam = *r.seam;
  const glm::vec3 &u = seam.u, &v = seam.v, &w = seam.w, &centre = seam.centre;
  for (std::int32_t z = std::max(zLo, r.z0); z <= std::min(zHi, r.z1); ++z)
    for (std::int32_t x = r.x0; x <= r.x1; ++x) {
      std::uint16_t& cell = grid.cells[CellGrid::cellIndex({x, y, z})];
      if (cellMaterial(cell) != kRock) continue;
      const glm::vec3 p = cellCentre(x, y, z);
      const glm::vec3 d{p.x - centre.x, p.y - centre.y, p.z - centre.z};
      const float a = dotYXZ(u, d);
      if (std::abs(a) > seam.alongU) continue;
      const float b = dotYXZ(v, d);
      if (b > seam.up || b < -seam.down) continue;
      const float n = dotYXZ(w, d);
      if (std::abs(n) > r.farFromIron) continue;
      const float size = valueNoise(a * 0.11f, b * 0.11f, 0.5f, seam.seed);
      const float bend = valueNoise(a * 0.05f, b * 0.05f, 7.3f, r.bendSeed);
      // The seam thins out over the last 5 m of its length and 4 m of its height.
      const float ra = clamp01((seam.alongU - std::abs(a)) / 5.0f);
      const float rb = clamp01((seam.up - b) * 0.25f);
      const float rc = clamp01((seam.down + b) * 0.25f);
      const float half =
          ((((size + 1.0f) * 0.45f + 0.55f) * seam.thickness) *
           ((smooth01(ra) * smooth01(rb)) * smooth01(rc))) *
          0.5f;
      if (std::abs(n - bend * 0.9f) <= half) {
        const bool iron = valueNoise(a * 0.13f, b * 0.09f, 3.1f, r.rustSeed) > -0.12f;
        setMaterial(cell, iron ? kIron : kRusty);
      }
    }
}

struct CoalReach {
  const CoalSeam* seam;
  std::int32_t x0, x1, y0, y1, z0, z1;
  std::uint64_t midSeed;
  float farFromCoal;
};

CoalReach coalReach(const CoalSeam& seam) {
  const glm::vec3& centre = seam.centre;
  const float reach = seam.radius * 1.25f;
  const float span = reach * 0.2f + 3.0f;
  CoalReach r;
  r.seam = &seam;
  r.z0 = std::max(-128, floorToInt((centre.z - reach) * 2.0f));
  r.z1 = std::min(127, floorToInt((centre.z + reach) * 2.0f));
  r.x0 = std::max(-128, floorToInt((centre.x - reach) * 2.0f));
  r.x1 = std::min(127, floorToInt((centre.x + reach) * 2.0f));
  r.y0 = std::max(-320, floorToInt((centre.y - span) * 2.0f));
  r.y1 = std::min(-1, floorToInt((centre.y + span) * 2.0f));
  r.midSeed = seam.seed ^ 3u;
  // The noisy edge lies within 1.1 radii.
  r.farFromCoal = seam.radius * 1.15f;
  return r;
}

// The columns x in [xLo, xHi] of one row (one z) of a seam's cells.
void carveCoalRow(CellGrid& grid, const CoalReach& r, std::int32_t z, std::int32_t xLo, std::int32_t xHi) {
  const CoalSeam& seam = *r.seam;
  const glm::vec3& centre = seam.centre;
  for (std::int32_t x = std::max(xLo, r.x0); x <= std::min(xHi, r.x1); ++x) {
    const float dx = (static_cast<float>(x) + 0.5f) * 0.5f - centre.x;
    const float dz = (static_cast<float>(z) + 0.5f) * 0.5f - centre.z;
    const float dist = fixedSqrt(dz * dz + dx * dx);
    if (dist > r.farFromCoal) continue;
    const float ang = fixedAtan2(dz, dx);
    const float edge =
        (valueNoise(fixedCos(ang) * 1.4f, fixedSin(ang) * 1.4f, 0.5f, seam.seed) * 0.35f + 0.75f) *
        seam.radius;
    if (dist > edge) continue;
    const float half =
        ((valueNoise(dx * 0.15f, dz * 0.15f, 2.9f, seam.seed) * 0.2f + 0.85f) *
         (std::min((edge - dist) / 3.0f, 1.0f) * seam.thickness)) *
        0.5f;
    const float mid = valueNoise(dx * 0.06f, dz * 0.06f, 1.7f, r.midSeed) * seam.amplitude +
                      ((dx * seam.slopeX + centre.y) + dz * seam.slopeZ);
    for (std::int32_t y = r.y0; y <= r.y1; ++y) {
      if (std::abs((static_cast<float>(y) + 0.5f) * 0.5f - mid) > half) continue;
      std::uint16_t& cell = grid.cells[CellGrid::cellIndex({x, y, z})];
      if (cellMaterial(cell) == kRock) setMaterial(cell, kCoal);
    }
  }
}

// Runs every seam over the rows [first, last] it reaches, seam after seam
// within each row: a row's cells see the seams in their order whichever
// thread takes the row, so the first seam to reach a rock cell keeps it. A
// few rows hold most of the seams, so each row is cut across into bands of
// 32 cells, and the threads share out rows and bands alike.
template <class Reach, class Carve>
void carveRows(const std::vector<Reach>& reaches, WorkerPool* pool, std::int32_t Reach::*first,
               std::int32_t Reach::*last, Carve carve) {
  if (reaches.empty()) return;
  std::int32_t lo = reaches.front().*first, hi = reaches.front().*last;
  for (const Reach& r : reaches) {
    lo = std::min(lo, r.*first);
    hi = std::max(hi, r.*last);
  }
  constexpr std::int32_t kBand = 32, kBands = 256 / kBand;
  if (hi < lo) return;
  forEachValue(pool, 0, (hi - lo + 1) * kBands - 1, [&](std::int32_t job) {
    const std::int32_t row = lo + job / kBands;
    const std::int32_t bandLo = -128 + (job % kBands) * kBand;
    for (const Reach& r : reaches)
      if (row >= r.*first && row <= r.*last) carve(r, row, bandLo, bandLo + kBand - 1);
  });
}

}  // namespace

void carveIronSeams(CellGrid& grid, const std::vector<IronSeam>& seams, WorkerPool* pool) {
  std::vector<IronReach> reaches;
  for (const IronSeam& seam : seams) reaches.push_back(ironReach(seam));
  carveRows(reaches, pool, &IronReach::y0, &IronReach::y1,
            [&grid](const IronReach& r, std::int32_t y, std::int32_t zLo, std::int32_t zHi) {
              carveIronLayer(grid, r, y, zLo, zHi);
            });
}

void carveCoalSeams(CellGrid& grid, const std::vector<CoalSeam>& seams, WorkerPool* pool) {
  std::vector<CoalReach> reaches;
  for (const CoalSeam& seam : seams) reaches.push_back(coalReach(seam));
  carveRows(reaches, pool, &CoalReach::z0, &CoalReach::z1,
            [&grid](const CoalReach& r, std::int32_t z, std::int32_t xLo, std::int32_t xHi) {
              carveCoalRow(grid, r, z, xLo, xHi);
            });
}

void carveIronSeam(CellGrid& grid, const IronSeam& seam, WorkerPool* pool) {
  carveIronSeams(grid, {seam}, pool);
}

void carveCoalSeam(CellGrid& grid, const CoalSeam& seam, WorkerPool* pool) {
  carveCoalSeams(grid, {seam}, pool);
}

void addRustyRock(CellGrid& grid, std::uint64_t seed, WorkerPool* pool) {
  // Iron cells of the upper rock, centre height in [-72, -8] m: cell y -144 .. -17,
  // found a layer at a time and kept in index order.
  std::vector<std::vector<std::uint32_t>> ironByLayer(128);
  forEachValue(pool, -144, -17, [&](std::int32_t y) {
    std::vector<std::uint32_t>& out = ironByLayer[static_cast<std::size_t>(y + 144)];
    const std::uint32_t first = CellGrid::cellIndex({-128, y, -128});
    for (std::uint32_t i = first; i < first + 65536u; ++i)
      if (cellMaterial(grid.cells[i]) == kIron) out.push_back(i);
  });
  bool any = false;
  for (const auto& layer : ironByLayer) any = any || !layer.empty();
  if (!any) return;

  // The halo reaches 6 cells below and 4 above that band; grades are kept
  // for those layers only. Each band of rows below clears its own grades
  // first, so the 9 MiB are not cleared on one thread.
  const std::uint32_t windowStart = CellGrid::cellIndex({-128, -150, -128});
  const std::uint32_t windowEnd = CellGrid::cellIndex({127, -13, 127}) + 1u;
  const std::unique_ptr<std::uint8_t[]> grade(new std::uint8_t[windowEnd - windowStart]);

  // Grade 1 hugs the iron, 2 lies further out, 3 hangs straight below it;
  // the smallest grade that reaches a cell wins, so each target layer can
  // be graded on its own from the iron 4 cells below to 6 above it, and the
  // order of the iron cells does not matter.
  constexpr int kReach = 4;  // cells to each side
  constexpr int kSide = 2 * kReach + 1;
  std::uint8_t reachGrade[11][kSide][kSide] = {};  // [dy + 6][dz + 4][dx + 4]; 0: not reached
  for (int dy = -6; dy <= 4; ++dy)
    for (int dz = -kReach; dz <= kReach; ++dz)
      for (int dx = -kReach; dx <= kReach; ++dx) {
        const int j = 2 * dy;
        std::uint8_t g;
        if (j < -8) {
          if (dx != 0 || dz != 0) continue;
          g = 3;
        } else {
          const int h = j <= 0 ? j / 3 : dy;
          const int m = std::max(std::max(std::abs(dx), std::abs(dz)), std::abs(h));
          g = static_cast<float>(m) * 0.5f > 1.0f ? 2 : 1;
        }
        reachGrade[dy + 6][dz + kReach][dx + kReach] = g;
      }
  // The iron lies in a few layers, so each target layer is cut into bands
  // of 32 rows for the threads to share; a band takes the grades of its own
  // rows only.
  constexpr int kBand = 32, kBands = 256 / kBand;
  forEachValue(pool, 0, (-13 - -150 + 1) * kBands - 1, [&](std::int32_t job) {
    const std::int32_t ty = -150 + job / kBands;
    const int bandLo = (job % kBands) * kBand, bandHi = bandLo + kBand - 1;  // rows, from 0
    const std::uint32_t layerStart = CellGrid::cellIndex({-128, ty, -128});
    std::fill_n(grade.get() + (layerStart - windowStart) + static_cast<std::uint32_t>(bandLo) * 256u,
                static_cast<std::size_t>(kBand) * 256u, std::uint8_t{0});
    for (std::int32_t py = std::max(-144, ty - 4); py <= std::min(-17, ty + 6); ++py) {
      const int dy = ty - py;
      const auto& reach = reachGrade[dy + 6];
      // The iron of the source layer in index order: the rows that reach
      // the band are one stretch of it.
      const std::vector<std::uint32_t>& iron = ironByLayer[static_cast<std::size_t>(py + 144)];
      const std::uint32_t sourceStart = CellGrid::cellIndex({-128, py, -128});
      const auto zFrom = static_cast<std::uint32_t>(std::max(0, bandLo - kReach));
      const auto zTo = static_cast<std::uint32_t>(std::min(255, bandHi + kReach));
      const auto from = std::lower_bound(iron.begin(), iron.end(), sourceStart + zFrom * 256u);
      const auto to = std::lower_bound(from, iron.end(), sourceStart + (zTo + 1u) * 256u);
      for (auto it = from; it != to; ++it) {
        const std::uint32_t index = *it;
        const int px = static_cast<int>(index % 256u), pz = static_cast<int>((index / 256u) % 256u);
        const int dzLo = std::max(std::max(-kReach, -pz), bandLo - pz);
        const int dzHi = std::min(std::min(kReach, 255 - pz), bandHi - pz);
        for (int dz = dzLo; dz <= dzHi; ++dz) {
          const std::uint32_t row = layerStart + static_cast<std::uint32_t>(pz + dz) * 256u;
          for (int dx = std::max(-kReach, -px); dx <= std::min(kReach, 255 - px); ++dx) {
            const std::uint8_t g = reach[dz + kReach][dx + kReach];
            if (g == 0) continue;
            const std::uint32_t ti = row + static_cast<std::uint32_t>(px + dx);
            if (cellMaterial(grid.cells[ti]) != kRock) continue;
            std::uint8_t& target = grade[ti - windowStart];
            if (target == 0 || target > g) target = g;
          }
        }
      }
    }
  });

  // A band of rows a job, as above.
  forEachValue(pool, 0, (-13 - -150 + 1) * kBands - 1, [&](std::int32_t job) {
    const std::int32_t y = -150 + job / kBands;
    const std::uint32_t first =
        CellGrid::cellIndex({-128, y, -128}) + static_cast<std::uint32_t>(job % kBands) * kBand * 256u;
    for (std::uint32_t i = first; i < first + static_cast<std::uint32_t>(kBand) * 256u; ++i) {
      const std::uint8_t g = grade[i - windowStart];
      if (g == 0) continue;
      const float chance = g == 1 ? 0.45f : (g == 2 ? 0.12f : 0.3f);
      const glm::ivec3 c = CellGrid::cellOfIndex(i);
      const float h = static_cast<float>(cellHash(c.x, c.y, c.z, seed) >> 8) * (1.0f / 16777216.0f);
      if (chance > h) setMaterial(grid.cells[i], kRusty);
    }
  });
}

void growVeins(CellGrid& grid, std::uint64_t& state, const std::vector<glm::vec3>& points,
               std::uint8_t material, std::uint8_t fromMaterial, std::int32_t count,
               std::int32_t minLength, std::int32_t maxLength) {
  if (points.empty()) return;
  // A reversed length range would divide by zero: it counts as minLength only.
  const std::uint32_t lengths = static_cast<std::uint32_t>(std::max(maxLength - minLength + 1, 1));
  for (std::int32_t i = 0; i < count; ++i) {
    const glm::vec3 p = points[drawInt(state) % points.size()];
    float dz = drawUnit(state) * 2.0f - 1.0f;
    float dy = drawUnit(state) * 1.2f - 0.6f;
    float dx = drawUnit(state) * 2.0f - 1.0f;
    const float dist = drawUnit(state) * kVeinStartRange + 2.2f;
    const std::int32_t length = minLength + static_cast<std::int32_t>(drawInt(state) % lengths);

    if (fixedSqrt((dx * dx + dy * dy) + dz * dz) < 0.1f) {
      dx = 1.0f;
      dy = 0.0f;
      dz = 0.0f;
    }
    const float inverse = 1.0f / fixedSqrt((dy * dy + dx * dx) + dz * dz);
    glm::vec3 pos{p.x + (inverse * dx) * dist, p.y + (inverse * dy) * dist,
                  p.z + (inverse * dz) * dist};

    for (std::int32_t step = 0; step < length; ++step) {
      const glm::ivec3 b = blockOfPosition(pos);
      replaceInBlock(grid, b, fromMaterial, material);
      // Each of the six neighbouring blocks joins with chance 0.45.
      for (int k = 1; k <= 6; ++k) {
        if (!drawChance(state, 0.45f)) continue;
        const int sign = (k & 1) ? 1 : -1;
        glm::ivec3 offset{0};
        offset[(k - 1) / 2] = sign;
        replaceInBlock(grid, b + offset, fromMaterial, material);
      }
      pos.z = (drawUnit(state) * 2.0f - 1.0f) + pos.z;
      pos.y = (drawUnit(state) * 1.4f - 0.7f) + pos.y;
      pos.x = (drawUnit(state) * 2.0f - 1.0f) + pos.x;
    }
  }
}

}  // namespace game
