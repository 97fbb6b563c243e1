#pragma once
// Seeded random numbers and small math helpers.
//
// Every random choice in the game is drawn from a state word the caller owns,
// so a seed gives the same world, cave shifts and scattering everywhere.
// splitmix64: world generation, hashes, shifts, effects, animals. xorshift32:
// only the placement of the town's trees and hay. These bit patterns are part
// of every saved world: do not change them.
#include <cmath>
#include <cstdint>

namespace game {

inline constexpr std::uint64_t kGolden = 0x9e3779b97f4a7c15ull;

// The splitmix64 finaliser of x + G.
inline constexpr std::uint64_t mix64(std::uint64_t x) {
  std::uint64_t z = x + kGolden;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// Each draw advances the state by G and hashes state + G, so the first draw
// from s equals a textbook splitmix64's second output.
inline std::uint32_t nextU32(std::uint64_t& state) {
  state += kGolden;
  return static_cast<std::uint32_t>(mix64(state) >> 32);
}

// A float in [lo, hi) with 24 bits of precision.
inline float randomRange(std::uint64_t& state, float lo, float hi) {
  state += kGolden;
  const float u = static_cast<float>(mix64(state) >> 40) * (1.0f / 16777216.0f);
  return u * (hi - lo) + lo;
}

inline bool chance(std::uint64_t& state, float p) {
  state += kGolden;
  const float u = static_cast<float>(mix64(state) >> 40) * (1.0f / 16777216.0f);
  return p > u;
}

// xorshift32 (13, 17, 5); the low 24 bits as a float in [0, 1).
inline float xorshiftFloat(std::uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return static_cast<float>(state & 0xFFFFFFu) * (1.0f / 16777216.0f);
}

inline float easeOutCubic(float t) {
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  const float u = 1.0f - t;
  return 1.0f - u * u * u;
}

inline float easeInOutCubic(float t) {
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  if (t < 0.5f) return 4.0f * t * t * t;
  const float u = 2.0f - 2.0f * t;
  return 1.0f - u * u * u / 2.0f;
}

// Horizontal distance; works for any type with x and z members (glm::vec3).
template <class V>
inline float distanceXZ(const V& a, const V& b) {
  const float dx = b.x - a.x;
  const float dz = b.z - a.z;
  return std::sqrt(dx * dx + dz * dz);
}

}  // namespace game
