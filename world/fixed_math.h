#pragma once
// Single-precision maths of the cave generator with one fixed implementation.
//
// The cave is rebuilt from its seed on every machine and saves keep only the
// cells that differ from it, so every function the generator calls must give
// the same bits everywhere. The C library's sinf, cosf and atan2f differ
// between library versions; these do not. They evaluate in double precision
// with plain IEEE operations (no FMA: the build sets -ffp-contract=off) and
// round once to float, which makes them accurate to within one unit in the
// last place (nearly always correctly rounded) for |x| < 2^20.
//
// Square root, floor and rounding are exact IEEE operations, so the standard
// ones serve; they are wrapped here so that the generator names one place.
#include <cmath>
#include <cstdint>

namespace game {

float fixedSin(float x);
float fixedCos(float x);
float fixedAtan2(float y, float x);
// IEEE remainder: x - n * y with n the integer nearest x / y (ties to even);
// exact, with a result in [-|y| / 2, |y| / 2].
float fixedRemainder(float x, float y);
// base raised to exponent for a base of 0 or more: exp(exponent * ln base)
// from series of our own; NaN for a negative or NaN base, 0 for a base of 0
// with a positive exponent. Exact at exponent 0 and 1.
float fixedPow(float base, float exponent);

inline float fixedSqrt(float v) { return std::sqrt(v); }
inline float fixedFloor(float v) { return std::floor(v); }
// Rounds halves away from zero.
inline float fixedRound(float v) { return std::round(v); }

// floor(v) as an int; values outside the int range (and NaN) saturate
// instead of being undefined behaviour.
inline std::int32_t floorToInt(float v) {
  const float f = std::floor(v);
  if (!(f >= -2147483648.0f)) return v > 0.0f ? INT32_MAX : INT32_MIN;
  if (f >= 2147483648.0f) return INT32_MAX;
  return static_cast<std::int32_t>(f);
}

}  // namespace game
