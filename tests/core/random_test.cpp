#include <gtest/gtest.h>

#include <glm/vec3.hpp>

#include "core/random.h"

namespace {

TEST(SeededRandom, Mix64OfZeroIsTheFinaliserOfTheIncrement) {
  EXPECT_EQ(game::mix64(0), 0xe220a8397b1dcdafull);
}

TEST(SeededRandom, FirstDrawsFromStateZero) {
  std::uint64_t s = 0;
  EXPECT_EQ(game::nextU32(s), 0x6e789e6au);
  EXPECT_EQ(s, 0x9e3779b97f4a7c15ull);

  s = 0;
  EXPECT_FLOAT_EQ(game::randomRange(s, 0.0f, 1.0f), 0.43152797f);
  EXPECT_EQ(static_cast<double>(game::randomRange(s = 0, 0.0f, 1.0f)), 0x6e789e / 16777216.0);
}

// Every draw, whatever its form, advances the state by exactly one step, so a
// sequence of mixed draws stays reproducible.
TEST(SeededRandom, EveryFormAdvancesTheStateByOneStep) {
  std::uint64_t a = 12345, b = 12345, c = 12345;
  game::nextU32(a);
  game::randomRange(b, -3.0f, 9.0f);
  game::chance(c, 0.5f);
  EXPECT_EQ(a, b);
  EXPECT_EQ(b, c);
  EXPECT_EQ(a, 12345 + game::kGolden);
}

TEST(SeededRandom, ChanceBounds) {
  std::uint64_t s = 99;
  for (int i = 0; i < 1000; ++i) {
    EXPECT_FALSE(game::chance(s, 0.0f));
    EXPECT_TRUE(game::chance(s, 1.0f));
  }
}

TEST(SeededRandom, RandomRangeNeverReachesHi) {
  // The largest u is 1 - 2^-24; scan many draws of a narrow range.
  std::uint64_t s = 7;
  for (int i = 0; i < 100000; ++i) {
    const float v = game::randomRange(s, 2.0f, 3.0f);
    ASSERT_GE(v, 2.0f);
    ASSERT_LT(v, 3.0f);
  }
}

TEST(SeededRandom, XorshiftUsesTheLow24Bits) {
  // States that differ only in bits the shifts move out of the low 24 bits
  // cannot be compared directly, so check the output rule on one step.
  std::uint32_t s = 1;
  const float f = game::xorshiftFloat(s);
  std::uint32_t expect = 1;
  expect ^= expect << 13;
  expect ^= expect >> 17;
  expect ^= expect << 5;
  EXPECT_EQ(s, expect);
  EXPECT_EQ(f, static_cast<float>(expect & 0xFFFFFF) / 16777216.0f);

  std::uint32_t zero = 0;
  EXPECT_EQ(game::xorshiftFloat(zero), 0.0f);
  EXPECT_EQ(zero, 0u);
}

// The state whose next xorshift32 result is the given one: each of the three
// steps undone, last first.
std::uint32_t xorshiftStateBefore(std::uint32_t result) {
  auto undoLeft = [](std::uint32_t y, int k) {
    std::uint32_t x = y;
    for (int i = 0; i < 32 / k + 1; ++i) x = y ^ (x << k);
    return x;
  };
  auto undoRight = [](std::uint32_t y, int k) {
    std::uint32_t x = y;
    for (int i = 0; i < 32 / k + 1; ++i) x = y ^ (x >> k);
    return x;
  };
  return undoLeft(undoRight(undoLeft(result, 5), 17), 13);
}

TEST(SeededRandom, XorshiftIgnoresTheHighByteOfItsResult) {
  // Results that differ only in their high byte give the same float, the low
  // 24 bits over 2^24; results that differ below it do not.
  struct Case {
    std::uint32_t result;
    float value;
  };
  const Case cases[] = {
      {0x00ABCDEFu, 0xABCDEF / 16777216.0f}, {0xFFABCDEFu, 0xABCDEF / 16777216.0f},
      {0x5AABCDEFu, 0xABCDEF / 16777216.0f}, {0xFF000000u, 0.0f},
      {0x00FFFFFFu, 0xFFFFFF / 16777216.0f}, {0x12000001u, 1.0f / 16777216.0f},
  };
  for (const Case& c : cases) {
    std::uint32_t state = xorshiftStateBefore(c.result);
    ASSERT_NE(state, c.result);
    EXPECT_EQ(game::xorshiftFloat(state), c.value) << std::hex << c.result;
    EXPECT_EQ(state, c.result) << "the state becomes the result";
  }
  std::uint32_t a = xorshiftStateBefore(0x00ABCDEFu), b = xorshiftStateBefore(0x00ABCDEEu);
  EXPECT_NE(game::xorshiftFloat(a), game::xorshiftFloat(b));
}

struct EaseCase {
  float t, out, inOut;
};

TEST(Easing, Table) {
  const EaseCase cases[] = {
      {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.5f, 0.875f, 0.5f}, {1.0f, 1.0f, 1.0f}, {2.0f, 1.0f, 1.0f},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(game::easeOutCubic(c.t), c.out) << c.t;
    EXPECT_FLOAT_EQ(game::easeInOutCubic(c.t), c.inOut) << c.t;
  }
  // Continuous across the switch at 0.5.
  EXPECT_NEAR(game::easeInOutCubic(0.4999f), game::easeInOutCubic(0.5001f), 1e-3f);
}

TEST(DistanceXZ, IgnoresHeight) {
  EXPECT_EQ(game::distanceXZ(glm::vec3(1, 5, 2), glm::vec3(1, -40, 2)), 0.0f);
  EXPECT_FLOAT_EQ(game::distanceXZ(glm::vec3(0, 0, 0), glm::vec3(3, 9, 4)), 5.0f);
}

}  // namespace
