#include "world/noise.h"

#include "core/random.h"
#include "world/fixed_math.h"

namespace game {
namespace {

// The hash splits into a part from (x, y) and a part from z, so the eight
// corners of a noise cell need four plus two half-hashes, not sixteen.
inline std::uint64_t keyXY(std::int32_t ix, std::int32_t iy) {
  return mix64((static_cast<std::uint64_t>(static_cast<std::uint32_t>(iy)) << 32) |
               static_cast<std::uint32_t>(ix));
}
inline std::uint64_t keyZ(std::int32_t iz) {
  return mix64(static_cast<std::uint64_t>(static_cast<std::uint32_t>(iz)) + 0x1234567ull);
}
inline std::uint64_t latticeHash(std::uint64_t xy, std::uint64_t z, std::uint64_t seed) {
  return mix64(xy ^ z ^ seed);
}
inline float cornerValue(std::uint64_t h) {
  return static_cast<float>(h >> 40) * (1.0f / 8388608.0f) - 1.0f;
}

inline float fade(float t) { return ((t * 6.0f - 15.0f) * t + 10.0f) * ((t * t) * t); }
inline float lerp(float p, float q, float t) { return (q - p) * t + p; }

// +1 on a lattice coordinate wraps in 32 bits.
inline std::int32_t nextLattice(std::int32_t i) {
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

    const float bottom = lerp(lerp(c000, c100, a), lerp(c010, c110, a), b);
    const float top = lerp(lerp(c001, c101, a), lerp(c011, c111, a), b);
    return c * (top - bottom) + bottom;
  }
};

}  // namespace

float valueNoise(float x, float y, float z, std::uint64_t seed) { return NoiseCell(x, y, z).value(seed); }

void valueNoiseSeeds(float x, float y, float z, const std::uint64_t* seeds, int count, float* out) {
  const NoiseCell cell(x, y, z);
  for (int i = 0; i < count; ++i) out[i] = cell.value(seeds[i]);
}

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
