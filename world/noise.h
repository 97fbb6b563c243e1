#pragma once
// Seeded lattice hashes and value noise.
//
// Cave generation and scene building both use these, and they must agree bit
// for bit: the cave's rock bands and the ore lumps drawn on its walls come
// from the same seeds on every peer without a message. Pure functions; all
// arithmetic is single precision in the order written (see fixed_math.h).
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace game {

// The upper 32 bits of the lattice hash of an integer point.
std::uint32_t cellHash(std::int32_t ix, std::int32_t iy, std::int32_t iz, std::uint64_t seed);

// The lattice point's value in [-1, 1) from the top 24 bits of the same hash.
float latticeValue(std::int32_t ix, std::int32_t iy, std::int32_t iz, std::uint64_t seed);

// Smoothly interpolated lattice values, in [-1, 1); at integer points it is
// the lattice value of that point.
float valueNoise(float x, float y, float z, std::uint64_t seed);

// valueNoise at one point for `count` seeds at once, sharing the lattice
// cell's corner keys and weights: out[i] == valueNoise(x, y, z, seeds[i]),
// bit for bit.
void valueNoiseSeeds(float x, float y, float z, const std::uint64_t* seeds, int count, float* out);

// valueNoise at the points (xs[i], ys[j], zs[k]) of a box of coordinates for
// one seed, bit for bit: each coordinate's lattice cell and weight are worked
// out once, and each lattice value the first time a point asks for it, so
// neighbouring points share them (a point costs eight loads, not fourteen
// hashes). Its table holds every lattice point of the box, so it is meant
// for boxes a few lattice cells wide; a box far wider than its points (or
// with coordinates that are not finite) falls back to valueNoise per point.
// One box belongs to one thread.
class ValueNoiseBox {
public:
  ValueNoiseBox(std::vector<float> xs, std::vector<float> ys, std::vector<float> zs, std::uint64_t seed);
  float at(std::size_t i, std::size_t j, std::size_t k);

private:
  struct Axis {
    std::vector<float> at;          // the coordinates
    std::vector<std::int32_t> cell;  // floor, relative to `first`
    std::vector<float> weight;       // the faded fraction
    std::int32_t first = 0;
    std::size_t span = 0;  // lattice points along the axis, the last cell's +1 included
  };
  static Axis makeAxis(std::vector<float> at);
  // Works out and keeps the lattice value at (x, y, z) of the table.
  float lattice(std::size_t x, std::size_t y, std::size_t z);
  // The same for the corners of the lattice cell at (x, y, z) in `which`
  // (bit i for corner i: bit 0 is x, bit 1 y, bit 2 z), out of at()'s way.
  __attribute__((noinline)) void corners(std::size_t x, std::size_t y, std::size_t z, unsigned which);
  // valueNoise at point (i, j, k), for a box without a table.
  __attribute__((noinline)) float directAt(std::size_t i, std::size_t j, std::size_t k) const;

  Axis x_, y_, z_;
  std::uint64_t seed_;
  bool direct_ = false;
  std::vector<std::uint64_t> keyXY_;  // per lattice (x, y)
  std::vector<std::uint64_t> keyZ_;   // per lattice z
  std::vector<float> lattice_;        // NaN until worked out
};

#if defined(__SSE2__)
// Inline, for the rock's vertices ask for one each.
inline float ValueNoiseBox::at(std::size_t i, std::size_t j, std::size_t k) {
  if (direct_) return directAt(i, j, k);
  const auto x = static_cast<std::size_t>(x_.cell[i]), y = static_cast<std::size_t>(y_.cell[j]),
             z = static_cast<std::size_t>(z_.cell[k]);
  const std::size_t row = x_.span, layer = x_.span * y_.span;
  const float* first = lattice_.data() + (z * y_.span + y) * x_.span + x;
  // The corners as pairs along x, (c000 c100 c010 c110) and (c001 c101 c011
  // c111), their lerps side by side, each lane exactly as blend works. (An
  // __m64 may alias the floats lattice() writes; a double would not.)
  auto pairs = [row](const float* at) {
    const __m128 lo = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(at));
    return _mm_loadh_pi(lo, reinterpret_cast<const __m64*>(at + row));
  };
  __m128 near = pairs(first), far = pairs(first + layer);
  if (const int unknown = _mm_movemask_ps(_mm_cmpunord_ps(near, near)) | _mm_movemask_ps(_mm_cmpunord_ps(far, far)) << 4) {
    // The lattice values seen before are the rule; a new one is worked out once.
    corners(x, y, z, static_cast<unsigned>(unknown));
    near = pairs(first);
    far = pairs(first + layer);
  }
  // p = (c000 c010 c001 c011), q = (c100 c110 c101 c111): the x lerps, then
  // the y lerps of (l00 l01) toward (l10 l11), then the z lerp.
  const __m128 p = _mm_shuffle_ps(near, far, _MM_SHUFFLE(2, 0, 2, 0));
  const __m128 q = _mm_shuffle_ps(near, far, _MM_SHUFFLE(3, 1, 3, 1));
  const __m128 l = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(q, p), _mm_set1_ps(x_.weight[i])), p);
  const __m128 py = _mm_shuffle_ps(l, l, _MM_SHUFFLE(2, 0, 2, 0)), qy = _mm_shuffle_ps(l, l, _MM_SHUFFLE(3, 1, 3, 1));
  const __m128 bt = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(qy, py), _mm_set1_ps(y_.weight[j])), py);
  const float bottom = _mm_cvtss_f32(bt), top = _mm_cvtss_f32(_mm_shuffle_ps(bt, bt, _MM_SHUFFLE(1, 1, 1, 1)));
  return z_.weight[k] * (top - bottom) + bottom;
}
#endif

namespace noise_detail {
inline float lerp(float p, float q, float t) { return (q - p) * t + p; }
// The eight corner values of a lattice cell (x fastest, then y, then z)
// blended by the faded weights along x, y and z.
inline float blend(float c000, float c100, float c010, float c110, float c001, float c101, float c011,
                   float c111, float a, float b, float c) {
  const float bottom = lerp(lerp(c000, c100, a), lerp(c010, c110, a), b);
  const float top = lerp(lerp(c001, c101, a), lerp(c011, c111, a), b);
  return c * (top - bottom) + bottom;
}
}  // namespace noise_detail

// A coordinate's lattice cell (its floor) and its faded weight within it,
// as valueNoise works them out along each axis.
struct LatticeStep {
  std::int32_t cell = 0;
  float weight = 0.0f;
};
LatticeStep latticeStep(float v);

// valueNoise along a row of points that share y and z, for one seed, bit for
// bit: the lattice keys and weights of y and z are worked out once, and the
// eight corner values of the last lattice cell asked for are kept. Points
// that walk along x (the cell conversion's order) then cost a blend within a
// lattice cell and four hashes at a step into the next; any other x is
// simply worked out afresh. A caller that asks at the same x coordinates in
// many rows can keep their steps and pass those. One row belongs to one
// thread.
class ValueNoiseRow {
public:
  ValueNoiseRow(float y, float z, std::uint64_t seed);
  float at(float x) { return at(latticeStep(x)); }
  float at(const LatticeStep& x) {
    if (!held_ || x.cell != ix_) hold(x.cell);
    return noise_detail::blend(lo_[0][0], hi_[0][0], lo_[1][0], hi_[1][0], lo_[0][1], hi_[0][1], lo_[1][1],
                               hi_[1][1], x.weight, b_, c_);
  }

private:
  // Makes the lattice cell at x = ix the one held.
  void hold(std::int32_t ix);

  std::uint64_t seed_;
  std::int32_t iy_ = 0, jy_ = 0;
  std::uint64_t z0_ = 0, z1_ = 0;
  float b_ = 0.0f, c_ = 0.0f;
  bool held_ = false;
  std::int32_t ix_ = 0;  // the lattice x of the corners held
  // The corners at ix_ (lo) and at ix_ + 1 (hi): [y][z].
  float lo_[2][2] = {}, hi_[2][2] = {};
};

// valueNoiseSeeds for points that come near one another in no fixed order
// (the points of a surface): the corner values of the lattice cells met
// lately are kept, so a point in a cell met before costs a blend, not the
// cell's hashes. The same numbers as valueNoiseSeeds, bit for bit. At most
// kMaxSeeds seeds; one cache belongs to one thread.
class ValueNoiseCache {
public:
  static constexpr int kMaxSeeds = 3;
  void at(float x, float y, float z, const std::uint64_t* seeds, int count, float* out);

private:
  static constexpr std::size_t kSize = 256;
  struct Entry {
    std::int32_t ix = 0, iy = 0, iz = 0;
    int count = 0;  // 0: empty
    std::uint64_t seeds[kMaxSeeds] = {};
    float corners[kMaxSeeds][8] = {};
  };
  std::vector<Entry> entries_ = std::vector<Entry>(kSize);
};

// Octaves of value noise, each at twice the frequency and half the weight of
// the last, seed + 1013 * octave, normalised by the total weight.
float fbmNoise(float x, float y, float z, std::uint64_t seed, std::int32_t octaves);

}  // namespace game
