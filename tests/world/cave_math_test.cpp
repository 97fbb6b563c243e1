// The cave's own sin, cos, atan2 and remainder: exact where the answer is
// defined exactly, within one unit in the last place of the true value
// elsewhere, and bit-stable (a change would move every generated cave).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/random.h"
#include "world/cave_random.h"
#include "world/fixed_math.h"

namespace {

// Holds the generator's own maths functions to three standards: exact bits for special values and
// the remainder, a small error bound against the C library for sampled input, and pinned bits for
// a few results. Floats are mostly compared through their bit patterns, because == cannot tell -0
// from +0. The random samples start from fixed states, so a failure repeats on the next run.
std::uint32_t bitsOf(float v) { return std::bit_cast<std::uint32_t>(v); }

// Distance in units in the last place between two finite floats.
std::int64_t ulpDistance(float a, float b) {
  auto ordered = [](float v) {
    const std::int32_t i = std::bit_cast<std::int32_t>(v);
    // Negative floats have bit patterns that grow as the value falls, so they are mirrored below
    // zero. Both zeros map to 0 and the smallest negative float to -1, which makes distances
    // across zero come out right.
    return i < 0 ? static_cast<std::int64_t>(INT32_MIN) - i : static_cast<std::int64_t>(i);
  };
  return std::llabs(ordered(a) - ordered(b));
}

TEST(CaveMath, SpecialValues) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float pi = game::kHalfTurn;
  struct Case {
    const char* what;
    float got;
    float want;
  };
  // 1.1920929e-7 is the gap between neighbouring floats from 1 to 2, so atan2(1, 0) is expected
  // one step above kQuarterTurn. A remainder of zero keeps the sign of the dividend, hence -0 for
  // -6 and 3.
  const Case cases[] = {
      {"sin(+0)", game::fixedSin(0.0f), 0.0f},
      {"sin(-0)", game::fixedSin(-0.0f), -0.0f},
      {"cos(0)", game::fixedCos(0.0f), 1.0f},
      {"cos(-0)", game::fixedCos(-0.0f), 1.0f},
      {"atan2(+0, +0)", game::fixedAtan2(0.0f, 0.0f), 0.0f},
      {"atan2(-0, +0)", game::fixedAtan2(-0.0f, 0.0f), -0.0f},
      {"atan2(+0, -0)", game::fixedAtan2(0.0f, -0.0f), pi},
      {"atan2(-0, -1)", game::fixedAtan2(-0.0f, -1.0f), -pi},
      {"atan2(1, 0)", game::fixedAtan2(1.0f, 0.0f), game::kQuarterTurn + 1.1920929e-7f},
      {"atan2(-1, -0)", game::fixedAtan2(-1.0f, -0.0f), -(game::kQuarterTurn + 1.1920929e-7f)},
      {"atan2(1, 1)", game::fixedAtan2(1.0f, 1.0f), 0.78539819f},
      {"atan2(inf, -inf)", game::fixedAtan2(inf, -inf), 2.3561945f},
      {"atan2(3, inf)", game::fixedAtan2(3.0f, inf), 0.0f},
      {"atan2(-3, -inf)", game::fixedAtan2(-3.0f, -inf), -pi},
      {"remainder(7, 2)", game::fixedRemainder(7.0f, 2.0f), -1.0f},  // 3.5 rounds to even 4
      {"remainder(5, 2)", game::fixedRemainder(5.0f, 2.0f), 1.0f},   // 2.5 rounds to even 2
      {"remainder(-0, 3)", game::fixedRemainder(-0.0f, 3.0f), -0.0f},
      {"remainder(-6, 3)", game::fixedRemainder(-6.0f, 3.0f), -0.0f},
      {"remainder(2.5, inf)", game::fixedRemainder(2.5f, inf), 2.5f},
  };
  for (const Case& c : cases) EXPECT_EQ(bitsOf(c.got), bitsOf(c.want)) << c.what << " = " << c.got;

  // NaN has many bit patterns and never equals itself, so these cases cannot go in the table
  // above.
  EXPECT_TRUE(std::isnan(game::fixedSin(inf)));
  EXPECT_TRUE(std::isnan(game::fixedCos(nan)));
  EXPECT_TRUE(std::isnan(game::fixedAtan2(nan, 1.0f)));
  EXPECT_TRUE(std::isnan(game::fixedRemainder(1.0f, 0.0f)));
  EXPECT_TRUE(std::isnan(game::fixedRemainder(inf, 1.0f)));
}

// Against the double-precision library rounded to float: the headings and
// angles of the generator lie well inside +-200 rad.
TEST(CaveMath, WithinOneUlpOfTheTrueValue) {
  std::uint64_t state = 99;
  std::int64_t worstSin = 0, worstCos = 0, worstAtan = 0;
  int exactSin = 0;
  const int samples = 200000;
  for (int i = 0; i < samples; ++i) {
    const float x = game::randomRange(state, -200.0f, 200.0f);
    // The double result is far finer than a float, so rounding it gives the nearest float in
    // nearly every case.
    const float s = static_cast<float>(std::sin(static_cast<double>(x)));
    worstSin = std::max(worstSin, ulpDistance(game::fixedSin(x), s));
    exactSin += game::fixedSin(x) == s;
    worstCos = std::max(worstCos, ulpDistance(game::fixedCos(x),
                                              static_cast<float>(std::cos(static_cast<double>(x)))));
    const float y = game::randomRange(state, -60.0f, 60.0f);
    const float z = game::randomRange(state, -60.0f, 60.0f);
    worstAtan = std::max(
        worstAtan, ulpDistance(game::fixedAtan2(y, z),
                               static_cast<float>(std::atan2(static_cast<double>(y),
                                                             static_cast<double>(z)))));
  }
  EXPECT_LE(worstSin, 1);
  EXPECT_LE(worstCos, 1);
  EXPECT_LE(worstAtan, 1);
  // At least 198001 of the 200000 sines must match exactly. Multiplying first matters, as 99 / 100
  // alone is 0 in integers.
  EXPECT_GT(exactSin, samples * 99 / 100);  // nearly always correctly rounded
}

// The remainder is exact, so it must match the C library's bit for bit.
TEST(CaveMath, RemainderIsExact) {
  std::uint64_t state = 7;
  // The moduli run from 1e20 down to a subnormal, 3.0e-39. With x near 1e30 the quotient fits no
  // integer type, so dividing and rounding could not pass.
  const float moduli[] = {game::kFullTurn, 1.0f, 0.37f, 1e-3f, 1e20f, 3.0e-39f};
  for (const float y : moduli)
    for (int i = 0; i < 20000; ++i) {
      const float scale = (i % 3 == 0) ? 1e6f : ((i % 3 == 1) ? 40.0f : 1e30f);
      const float x = game::randomRange(state, -scale, scale);
      EXPECT_EQ(bitsOf(game::fixedRemainder(x, y)), bitsOf(std::remainder(x, y)))
          << x << " rem " << y;
      // Stops at the first mismatch; one broken step could otherwise print up to 120000 failures.
      if (::testing::Test::HasFailure()) return;
    }
}

// Regression guard: these bits are part of every generated cave.
TEST(CaveMath, BitsDoNotChange) {
  EXPECT_EQ(bitsOf(game::fixedSin(1.0f)), 0x3F576AA4u);
  EXPECT_EQ(bitsOf(game::fixedCos(1.0f)), 0x3F0A5140u);
  EXPECT_EQ(bitsOf(game::fixedSin(100.0f)), 0xBF01A12Eu);
  // 0x3F800000 is exactly 1.0. The cosine is so flat here that the rounding in kFullTurn itself
  // does not show.
  EXPECT_EQ(bitsOf(game::fixedCos(game::kFullTurn)), 0x3F800000u);
  EXPECT_EQ(bitsOf(game::fixedAtan2(-3.0f, 4.0f)), 0xBF24BC7Du);
}

TEST(CaveMath, FloorToIntSaturates) {
  EXPECT_EQ(game::floorToInt(-0.5f), -1);
  EXPECT_EQ(game::floorToInt(2.999f), 2);
  // Converting an out-of-range float or NaN to int is undefined in C++, so floorToInt must settle
  // these cases itself.
  EXPECT_EQ(game::floorToInt(3e9f), INT32_MAX);
  EXPECT_EQ(game::floorToInt(-3e9f), INT32_MIN);
  EXPECT_EQ(game::floorToInt(std::numeric_limits<float>::quiet_NaN()), INT32_MIN);
}

}  // namespace

TEST(CaveMath, PowerOfOurOwn) {
  EXPECT_EQ(game::fixedPow(0.0f, 1.6f), 0.0f);
  EXPECT_EQ(game::fixedPow(0.7f, 0.0f), 1.0f);
  EXPECT_EQ(game::fixedPow(0.7f, 1.0f), 0.7f);
  EXPECT_EQ(game::fixedPow(1.0f, 1.3f), 1.0f);
  EXPECT_TRUE(std::isnan(game::fixedPow(-0.5f, 1.6f)));
  EXPECT_EQ(game::fixedPow(2.0f, 10.0f), 1024.0f);
  // Starts at 2^-24 and grows by roughly a third each step, so small bases are sampled as densely
  // as large ones.
  for (float u = 1.0f / 16777216.0f; u < 1.0f; u = u * 1.37f + 1e-4f) {
    for (float e : {1.3f, 1.6f, 0.5f, 2.0f}) {
      const double want = std::pow(static_cast<double>(u), static_cast<double>(e));
      // The bound is relative, about 1e-7 for a result of 0.5, so tiny powers are held to the same
      // precision.
      EXPECT_NEAR(game::fixedPow(u, e), want, want * 2e-7 + 1e-38) << u << " ^ " << e;
    }
  }
}
