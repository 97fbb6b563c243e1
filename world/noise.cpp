/*
 * Turns a point and a seed into a repeatable pseudo-random value by hashing the eight integer
 * corners around the point and blending them with smoothed weights. The half-hashes from keyXY and
 * keyZ hold no seed; latticeHash adds it, cornerValue scales the result and blend mixes the
 * corners. NoiseCell is the plain route, while the box, row and cache classes keep corner values
 * between queries in a table, for one cell, or in hashed slots. They must all give the same bits,
 * so the helpers are shared; the SSE2 at() in the header spells out blend's arithmetic again and
 * has to change along with it.
 */
#include "world/noise.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/random.h"
#include "world/fixed_math.h"

namespace game {
namespace {

// The hash splits into a part from (x, y) and a part from z, so the eight
// corners of a noise cell need four plus two half-hashes, not sixteen.
inline std::uint64_t keyXY(std::int32_t ix, std::int32_t iy) {
  // The casts through uint32 stop a negative ix from sign-extending over the half that holds iy:
  // (-1, 0) packs to 0x00000000FFFFFFFF, distinct from (-1, -1).
  return mix64((static_cast<std::uint64_t>(static_cast<std::uint32_t>(iy)) << 32) |
               static_cast<std::uint32_t>(ix));
}
inline std::uint64_t keyZ(std::int32_t iz) {
  // Without the offset keyZ(i) would equal keyXY(i, 0); the two would cancel in latticeHash's xor
  // and every point (i, 0, i) would share one hash.
  return mix64(static_cast<std::uint64_t>(static_cast<std::uint32_t>(iz)) + 0x1234567ull);
}
// The seed enters last, so one set of corner keys serves any number of seeds at one mix64 per
// corner.
inline std::uint64_t latticeHash(std::uint64_t xy, std::uint64_t z, std::uint64_t seed) {
  return mix64(xy ^ z ^ seed);
}
inline float cornerValue(std::uint64_t h) {
  // 24 bits fit a float exactly, so nothing is rounded: 0 gives -1, 12582912 gives 1.5 - 1 = 0.5,
  // and the largest, 16777215, stays just below 1.
  return static_cast<float>(h >> 40) * (1.0f / 8388608.0f) - 1.0f;
}

// 6t^5 - 15t^4 + 10t^3, whose slope and curvature are 0 at t = 0 and 1, so neighbouring cells join
// without a crease. For example fade(0.25) = 6.625 * 0.015625, about 0.104.
inline float fade(float t) { return ((t * 6.0f - 15.0f) * t + 10.0f) * ((t * t) * t); }
using noise_detail::blend;

// +1 on a lattice coordinate wraps in 32 bits.
inline std::int32_t nextLattice(std::int32_t i) {
  // The largest int is a real input here, because floorToInt saturates to it for huge coordinates,
  // and a signed + 1 would then be undefined.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(i) + 1u);
}

}  // namespace

std::uint32_t cellHash(std::int32_t ix, std::int32_t iy, std::int32_t iz, std::uint64_t seed) {
  return static_cast<std::uint32_t>(latticeHash(keyXY(ix, iy), keyZ(iz), seed) >> 32);
}

float latticeValue(std::int32_t ix, std::int32_t iy, std::int32_t iz, std::uint64_t seed) {
  return cornerValue(latticeHash(keyXY(ix, iy), keyZ(iz), seed));
}

namespace {

// The lattice cell about a point: its corner keys and the faded weights.
struct NoiseCell {
  std::uint64_t k00, k10, k01, k11, z0, z1;
  float a, b, c;

  // A coordinate that is NaN or infinite makes its weight NaN, and the blend carries that into the
  // result.
  NoiseCell(float x, float y, float z) {
    const float flx = fixedFloor(x), fly = fixedFloor(y), flz = fixedFloor(z);
    const std::int32_t ix = floorToInt(flx), iy = floorToInt(fly), iz = floorToInt(flz);
    a = fade(x - flx);
    b = fade(y - fly);
    c = fade(z - flz);
    const std::int32_t jx = nextLattice(ix), jy = nextLattice(iy), jz = nextLattice(iz);
    k00 = keyXY(ix, iy);
    k10 = keyXY(jx, iy);
    k01 = keyXY(ix, jy);
    k11 = keyXY(jx, jy);
    z0 = keyZ(iz);
    z1 = keyZ(jz);
  }

  float value(std::uint64_t seed) const {
    const float c000 = cornerValue(latticeHash(k00, z0, seed));
    const float c100 = cornerValue(latticeHash(k10, z0, seed));
    const float c010 = cornerValue(latticeHash(k01, z0, seed));
    const float c110 = cornerValue(latticeHash(k11, z0, seed));
    const float c001 = cornerValue(latticeHash(k00, z1, seed));
    const float c101 = cornerValue(latticeHash(k10, z1, seed));
    const float c011 = cornerValue(latticeHash(k01, z1, seed));
    const float c111 = cornerValue(latticeHash(k11, z1, seed));

    return blend(c000, c100, c010, c110, c001, c101, c011, c111, a, b, c);
  }
};

}  // namespace

float valueNoise(float x, float y, float z, std::uint64_t seed) { return NoiseCell(x, y, z).value(seed); }

void valueNoiseSeeds(float x, float y, float z, const std::uint64_t* seeds, int count, float* out) {
  const NoiseCell cell(x, y, z);
  for (int i = 0; i < count; ++i) out[i] = cell.value(seeds[i]);
}

void ValueNoiseCache::at(float x, float y, float z, const std::uint64_t* seeds, int count, float* out) {
  // Counts below 1 must not reach the table, where an untouched entry has count 0 and would pass
  // for a match at cell (0, 0, 0).
  if (count <= 0 || count > kMaxSeeds) {
    valueNoiseSeeds(x, y, z, seeds, count, out);
    return;
  }
  const float flx = fixedFloor(x), fly = fixedFloor(y), flz = fixedFloor(z);
  const std::int32_t ix = floorToInt(flx), iy = floorToInt(fly), iz = floorToInt(flz);
  const float a = fade(x - flx), b = fade(y - fly), c = fade(z - flz);
  const std::uint64_t h = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(ix)) * 0x9E3779B97F4A7C15ull) ^
                          (static_cast<std::uint64_t>(static_cast<std::uint32_t>(iy)) * 0xC2B2AE3D27D4EB4Full) ^
                          (static_cast<std::uint64_t>(static_cast<std::uint32_t>(iz)) * 0x165667B19E3779F9ull);
  // Each cell has exactly one slot, and the mask needs kSize to be a power of two. The seeds are
  // not part of the hash, so callers alternating between seed lists in one cell keep evicting each
  // other.
  Entry& e = entries_[(h ^ (h >> 31)) & (kSize - 1)];
  // The slot is only a hint: the full cell, the count and the seeds in order are compared, so a
  // collision costs time and cannot change a value.
  bool held = e.count == count && e.ix == ix && e.iy == iy && e.iz == iz;
  for (int i = 0; held && i < count; ++i) held = e.seeds[i] == seeds[i];
  if (!held) {
    const std::int32_t jx = nextLattice(ix), jy = nextLattice(iy), jz = nextLattice(iz);
    const std::uint64_t k00 = keyXY(ix, iy), k10 = keyXY(jx, iy), k01 = keyXY(ix, jy), k11 = keyXY(jx, jy);
    const std::uint64_t z0 = keyZ(iz), z1 = keyZ(jz);
    e.ix = ix;
    e.iy = iy;
    e.iz = iz;
    e.count = count;
    for (int i = 0; i < count; ++i) {
      const std::uint64_t s = seeds[i];
      e.seeds[i] = s;
      float* k = e.corners[i];
      // Corner order is x fastest, then y, then z, as blend takes its arguments.
      k[0] = cornerValue(latticeHash(k00, z0, s));
      k[1] = cornerValue(latticeHash(k10, z0, s));
      k[2] = cornerValue(latticeHash(k01, z0, s));
      k[3] = cornerValue(latticeHash(k11, z0, s));
      k[4] = cornerValue(latticeHash(k00, z1, s));
      k[5] = cornerValue(latticeHash(k10, z1, s));
      k[6] = cornerValue(latticeHash(k01, z1, s));
      k[7] = cornerValue(latticeHash(k11, z1, s));
    }
  }
  for (int i = 0; i < count; ++i) {
    const float* k = e.corners[i];
    out[i] = blend(k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7], a, b, c);
  }
}

// For coordinates {1.2, 1.8, 3.5} the floors are 1, 1, 3, giving first = 1, cell = {0, 0, 2} and
// span = 4 for lattice points 1 to 4.
ValueNoiseBox::Axis ValueNoiseBox::makeAxis(std::vector<float> at) {
  Axis axis;
  axis.at = std::move(at);
  std::vector<std::int32_t> floors;
  floors.reserve(axis.at.size());
  axis.weight.reserve(axis.at.size());
  std::int32_t lo = INT32_MAX, hi = INT32_MIN;
  for (const float v : axis.at) {
    const float fl = fixedFloor(v);
    floors.push_back(floorToInt(fl));
    axis.weight.push_back(fade(v - fl));
    lo = std::min(lo, floors.back());
    hi = std::max(hi, floors.back());
  }
  // With no coordinates lo and hi still hold their starting extremes, and the span would come out
  // negative and wrap to a huge size.
  if (axis.at.empty()) lo = hi = 0;
  axis.first = lo;
  // One of the 2 makes the range inclusive, the other adds the last cell's upper corner. The
  // subtraction is in 64 bits because floors of opposite sign can lie further apart than an int
  // holds.
  axis.span = static_cast<std::size_t>(static_cast<std::int64_t>(hi) - lo + 2);
  axis.cell.reserve(floors.size());
  for (const std::int32_t f : floors)
    axis.cell.push_back(static_cast<std::int32_t>(static_cast<std::int64_t>(f) - lo));
  return axis;
}

ValueNoiseBox::ValueNoiseBox(std::vector<float> xs, std::vector<float> ys, std::vector<float> zs,
                             std::uint64_t seed)
    : x_(makeAxis(std::move(xs))), y_(makeAxis(std::move(ys))), z_(makeAxis(std::move(zs))), seed_(seed) {
  auto finite = [](const Axis& a) {
    return std::all_of(a.at.begin(), a.at.end(), [](float v) { return std::isfinite(v); });
  };
  // The table may hold a few times as many lattice points as the box has
  // points (a thin box still needs two lattice layers), never more.
  constexpr std::size_t kSpanLimit = std::size_t{1} << 20;
  const std::size_t points = x_.at.size() * y_.at.size() * z_.at.size();
  // Order matters: once each span is known to be at most 2^20, the product of three is at most
  // 2^60 and cannot overflow a 64-bit size. A box of 256 points may have a table of up to 8 * 256
  // + 4096 = 6144 values.
  direct_ = !finite(x_) || !finite(y_) || !finite(z_) || x_.span > kSpanLimit || y_.span > kSpanLimit ||
            z_.span > kSpanLimit || x_.span * y_.span > 8 * points + 4096 ||
            x_.span * y_.span * z_.span > 8 * points + 4096;
  if (direct_) return;
  // Lattice coordinates step in 32 bits, as nextLattice does.
  auto lattice = [](const Axis& a, std::size_t i) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a.first) + static_cast<std::uint32_t>(i));
  };
  keyXY_.resize(x_.span * y_.span);
  for (std::size_t y = 0; y < y_.span; ++y)
    for (std::size_t x = 0; x < x_.span; ++x) keyXY_[y * x_.span + x] = keyXY(lattice(x_, x), lattice(y_, y));
  keyZ_.resize(z_.span);
  for (std::size_t z = 0; z < z_.span; ++z) keyZ_[z] = keyZ(lattice(z_, z));
  // NaN can mark an unknown entry because cornerValue never produces one.
  lattice_.assign(x_.span * y_.span * z_.span, std::numeric_limits<float>::quiet_NaN());
}

float ValueNoiseBox::lattice(std::size_t x, std::size_t y, std::size_t z) {
  // This index layout is repeated in both versions of at(), which read the table through a
  // pointer.
  float& value = lattice_[(z * y_.span + y) * x_.span + x];
  value = cornerValue(latticeHash(keyXY_[y * x_.span + x], keyZ_[z], seed_));
  return value;
}

void ValueNoiseBox::corners(std::size_t x, std::size_t y, std::size_t z, unsigned which) {
  // Each round takes the lowest set bit and clears it: which = 6 fills corner 1 at (x + 1, y, z),
  // then corner 2 at (x, y + 1, z).
  for (; which != 0; which &= which - 1) {
    const unsigned c = static_cast<unsigned>(__builtin_ctz(which));
    lattice(x + (c & 1), y + ((c >> 1) & 1), z + (c >> 2));
  }
}

float ValueNoiseBox::directAt(std::size_t i, std::size_t j, std::size_t k) const {
  return valueNoise(x_.at[i], y_.at[j], z_.at[k], seed_);
}

#if !defined(__SSE2__)
// Scalar counterpart of the SSE2 version in the header; only one of them is compiled, and both
// must lerp in the same order to agree bit for bit.
float ValueNoiseBox::at(std::size_t i, std::size_t j, std::size_t k) {
  if (direct_) return valueNoise(x_.at[i], y_.at[j], z_.at[k], seed_);
  const auto x = static_cast<std::size_t>(x_.cell[i]), y = static_cast<std::size_t>(y_.cell[j]),
             z = static_cast<std::size_t>(z_.cell[k]);
  const std::size_t row = x_.span, layer = x_.span * y_.span;
  // Stays valid while corners are filled in, since lattice_ is not resized after the constructor.
  const float* first = lattice_.data() + (z * y_.span + y) * x_.span + x;
  // The lattice values seen before are the rule; a new one is worked out once.
  auto corner = [&](std::size_t dx, std::size_t dy, std::size_t dz) {
    const float v = first[dz * layer + dy * row + dx];
    return std::isnan(v) ? lattice(x + dx, y + dy, z + dz) : v;
  };
  const float c000 = corner(0, 0, 0), c100 = corner(1, 0, 0), c010 = corner(0, 1, 0), c110 = corner(1, 1, 0),
              c001 = corner(0, 0, 1), c101 = corner(1, 0, 1), c011 = corner(0, 1, 1), c111 = corner(1, 1, 1);
  return blend(c000, c100, c010, c110, c001, c101, c011, c111, x_.weight[i], y_.weight[j], z_.weight[k]);
}
#endif

ValueNoiseRow::ValueNoiseRow(float y, float z, std::uint64_t seed) : seed_(seed) {
  const float fly = fixedFloor(y), flz = fixedFloor(z);
  iy_ = floorToInt(fly);
  const std::int32_t iz = floorToInt(flz);
  b_ = fade(y - fly);
  c_ = fade(z - flz);
  jy_ = nextLattice(iy_);
  z0_ = keyZ(iz);
  z1_ = keyZ(nextLattice(iz));
}

LatticeStep latticeStep(float v) {
  const float fl = fixedFloor(v);
  return {floorToInt(fl), fade(v - fl)};
}

void ValueNoiseRow::hold(std::int32_t ix) {
  auto column = [this](std::int32_t lx, float (&out)[2][2]) {
    const std::uint64_t k0 = keyXY(lx, iy_), k1 = keyXY(lx, jy_);
    out[0][0] = cornerValue(latticeHash(k0, z0_, seed_));
    out[1][0] = cornerValue(latticeHash(k1, z0_, seed_));
    out[0][1] = cornerValue(latticeHash(k0, z1_, seed_));
    out[1][1] = cornerValue(latticeHash(k1, z1_, seed_));
  };
  // A step of one cell to the right reuses the old upper column as the new lower one, which must
  // be copied before hi_ is overwritten. Without the held_ test a first query in cell 1 would
  // match the initial ix_ of 0 and copy zeros.
  if (held_ && ix == nextLattice(ix_)) {
    std::copy(&hi_[0][0], &hi_[0][0] + 4, &lo_[0][0]);
  } else {
    column(ix, lo_);
  }
  column(nextLattice(ix), hi_);
  ix_ = ix;
  held_ = true;
}

// Two octaves give (n0 + 0.5 * n1) / 1.5, so the result keeps the range of a single octave.
// octaves must be at least 1, as 0 leaves 0 / 0, a NaN.
float fbmNoise(float x, float y, float z, std::uint64_t seed, std::int32_t octaves) {
  float sum = 0.0f, weight = 1.0f, total = 0.0f;
  for (std::int32_t i = 0; i < octaves; ++i) {
    sum = sum + valueNoise(x, y, z, seed + 1013ull * static_cast<std::uint64_t>(i)) * weight;
    total = total + weight;
    weight = weight * 0.5f;
    x = x + x;
    y = y + y;
    z = z + z;
  }
  return sum / total;
}

}  // namespace game
