#include "world/fixed_math.h"

#include <bit>
#include <limits>

namespace game {
namespace {

// pi / 2 in three parts of 33 significant bits each, so that k * part is
// exact for |k| < 2^20 and the reduction x - k * pi / 2 keeps its accuracy.
constexpr double kHalfPi1 = std::bit_cast<double>(0x3FF921FB54400000ull);
constexpr double kHalfPi2 = std::bit_cast<double>(0x3DD0B4611A600000ull);
constexpr double kHalfPi3 = std::bit_cast<double>(0x3BA3198A2E037073ull);
constexpr double kTwoOverPi = 0.63661977236758134308;
constexpr double kPi = 3.14159265358979311600;
constexpr double kHalfPi = 1.57079632679489655800;
constexpr double kSixthPi = 0.52359877559829881566;
constexpr double kSqrt3 = 1.73205080756887719318;
constexpr double kTanTwelfthPi = 0.26794919243112270647;  // 2 - sqrt(3)

// Taylor series on |r| <= pi / 4; the first omitted term is below 5e-17.
double sinKernel(double r) {
  const double r2 = r * r;
  double p = -1.0 / 1307674368000.0;
  p = p * r2 + 1.0 / 6227020800.0;
  p = p * r2 - 1.0 / 39916800.0;
  p = p * r2 + 1.0 / 362880.0;
  p = p * r2 - 1.0 / 5040.0;
  p = p * r2 + 1.0 / 120.0;
  p = p * r2 - 1.0 / 6.0;
  return r + (r * r2) * p;
}

double cosKernel(double r) {
  const double r2 = r * r;
  double p = 1.0 / 20922789888000.0;
  p = p * r2 - 1.0 / 87178291200.0;
  p = p * r2 + 1.0 / 479001600.0;
  p = p * r2 - 1.0 / 3628800.0;
  p = p * r2 + 1.0 / 40320.0;
  p = p * r2 - 1.0 / 720.0;
  p = p * r2 + 1.0 / 24.0;
  p = p * r2 - 0.5;
  return 1.0 + r2 * p;
}

// Reduces x to r in about [-pi / 4, pi / 4] and the quadrant k mod 4.
double reduceQuarterTurns(double x, int& quadrant) {
  const double k = std::floor(x * kTwoOverPi + 0.5);
  const double kMod4 = k - 4.0 * std::floor(k * 0.25);
  quadrant = static_cast<int>(kMod4);
  return ((x - k * kHalfPi1) - k * kHalfPi2) - k * kHalfPi3;
}

float clampUnit(double v) {
  if (v > 1.0) v = 1.0;
  if (v < -1.0) v = -1.0;
  return static_cast<float>(v);
}

// atan of t in [0, 1].
double atanUnit(double t) {
  double offset = 0.0;
  if (t > kTanTwelfthPi) {
    // atan(t) = pi / 6 + atan((t * sqrt(3) - 1) / (sqrt(3) + t))
    t = (t * kSqrt3 - 1.0) / (kSqrt3 + t);
    offset = kSixthPi;
  }
  const double t2 = t * t;
  double p = 1.0 / 25.0;
  p = p * t2 - 1.0 / 23.0;
  p = p * t2 + 1.0 / 21.0;
  p = p * t2 - 1.0 / 19.0;
  p = p * t2 + 1.0 / 17.0;
  p = p * t2 - 1.0 / 15.0;
  p = p * t2 + 1.0 / 13.0;
  p = p * t2 - 1.0 / 11.0;
  p = p * t2 + 1.0 / 9.0;
  p = p * t2 - 1.0 / 7.0;
  p = p * t2 + 1.0 / 5.0;
  p = p * t2 - 1.0 / 3.0;
  return offset + (t + (t * t2) * p);
}

// ln 2 in two parts; k * kLn2High is exact for |k| < 2^20.
constexpr double kLn2High = std::bit_cast<double>(0x3FE62E42FEE00000ull);
constexpr double kLn2Low = std::bit_cast<double>(0x3DEA39EF35793C76ull);
constexpr double kSqrtHalf = 0.70710678118654752440;

// ln x for a finite x > 0: x = m * 2^e with m in [sqrt(1/2), sqrt(2)), then
// ln m = 2 atanh(s), s = (m - 1) / (m + 1), |s| < 0.172; the series to s^25
// leaves less than 1e-20.
double logPositive(double x) {
  int e = 0;
  double m = std::frexp(x, &e);  // m in [0.5, 1), exact
  if (m < kSqrtHalf) {
    m = m * 2.0;
    e = e - 1;
  }
  const double s = (m - 1.0) / (m + 1.0);
  const double s2 = s * s;
  double p = 1.0 / 25.0;
  for (int n = 23; n >= 1; n -= 2) p = p * s2 + 1.0 / static_cast<double>(n);
  return (static_cast<double>(e) * kLn2High + 2.0 * s * p) + static_cast<double>(e) * kLn2Low;
}

// e^x: x = k ln 2 + r with |r| <= ln 2 / 2, the Taylor series of e^r to r^18.
double expOf(double x) {
  if (x > 709.0) return std::numeric_limits<double>::infinity();
  if (x < -745.0) return 0.0;
  const double k = std::floor(x / (kLn2High + kLn2Low) + 0.5);
  const double r = (x - k * kLn2High) - k * kLn2Low;
  // 1 + r (1 + r/2 (1 + r/3 (... (1 + r/18))))
  double p = 1.0;
  for (int n = 18; n >= 1; --n) p = 1.0 + p * r / static_cast<double>(n);
  return std::ldexp(p, static_cast<int>(k));
}

}  // namespace

float fixedSin(float xf) {
  if (!std::isfinite(xf)) return std::numeric_limits<float>::quiet_NaN();
  if (xf == 0.0f) return xf;  // keeps the sign of zero
  int quadrant = 0;
  const double r = reduceQuarterTurns(static_cast<double>(xf), quadrant);
  switch (quadrant) {
    case 0: return clampUnit(sinKernel(r));
    case 1: return clampUnit(cosKernel(r));
    case 2: return clampUnit(-sinKernel(r));
    default: return clampUnit(-cosKernel(r));
  }
}

float fixedCos(float xf) {
  if (!std::isfinite(xf)) return std::numeric_limits<float>::quiet_NaN();
  int quadrant = 0;
  const double r = reduceQuarterTurns(static_cast<double>(xf), quadrant);
  switch (quadrant) {
    case 0: return clampUnit(cosKernel(r));
    case 1: return clampUnit(-sinKernel(r));
    case 2: return clampUnit(-cosKernel(r));
    default: return clampUnit(sinKernel(r));
  }
}

float fixedAtan2(float yf, float xf) {
  if (std::isnan(yf) || std::isnan(xf)) return std::numeric_limits<float>::quiet_NaN();
  const bool yNegative = std::signbit(yf);
  const bool xNegative = std::signbit(xf);
  double a;
  if (yf == 0.0f) {
    a = xNegative ? kPi : 0.0;
  } else if (xf == 0.0f) {
    a = kHalfPi;
  } else if (std::isinf(yf)) {
    a = std::isinf(xf) ? (xNegative ? 3.0 * kPi / 4.0 : kPi / 4.0) : kHalfPi;
  } else if (std::isinf(xf)) {
    a = xNegative ? kPi : 0.0;
  } else {
    const double ay = std::fabs(static_cast<double>(yf));
    const double ax = std::fabs(static_cast<double>(xf));
    a = ay <= ax ? atanUnit(ay / ax) : kHalfPi - atanUnit(ax / ay);
    if (xNegative) a = kPi - a;
  }
  const float result = static_cast<float>(a);
  return yNegative ? -result : result;
}

float fixedRemainder(float xf, float yf) {
  if (std::isnan(xf) || std::isnan(yf) || std::isinf(xf) || yf == 0.0f)
    return std::numeric_limits<float>::quiet_NaN();
  if (std::isinf(yf)) return xf;
  // Everything below is exact in double: floats convert exactly, doubling
  // and halving are exact, and each subtraction takes t <= r < 2t (Sterbenz).
  const double p = std::fabs(static_cast<double>(yf));
  double r = std::fabs(static_cast<double>(xf));
  const double twoP = p + p;
  if (r >= twoP) {  // r = r mod 2p by binary long division
    double t = twoP;
    while (t + t <= r) t = t + t;
    while (t >= twoP) {
      if (r >= t) r = r - t;
      t = t * 0.5;
    }
  }
  const double halfP = p * 0.5;
  if (r > halfP) {
    r = r - p;
    if (r >= halfP) r = r - p;
  }
  const float result = static_cast<float>(r);
  if (result == 0.0f) return std::signbit(xf) ? -0.0f : 0.0f;
  return std::signbit(xf) ? -result : result;
}

float fixedPow(float base, float exponent) {
  if (std::isnan(base) || std::isnan(exponent) || base < 0.0f) return std::numeric_limits<float>::quiet_NaN();
  if (exponent == 0.0f) return 1.0f;
  if (exponent == 1.0f) return base;
  if (base == 0.0f) return exponent > 0.0f ? 0.0f : std::numeric_limits<float>::infinity();
  if (std::isinf(base)) return exponent > 0.0f ? base : 0.0f;
  return static_cast<float>(expOf(static_cast<double>(exponent) * logPositive(static_cast<double>(base))));
}

}  // namespace game
