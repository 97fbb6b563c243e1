// Lattice hashes, value noise and the generator's draws. The expected bits
// were computed by a separate implementation written from the rules (exact
// 64-bit integers, float32 rounding after every operation).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "world/cave_random.h"
#include "world/noise.h"

namespace {

std::uint32_t bitsOf(float v) { return std::bit_cast<std::uint32_t>(v); }

TEST(CaveNoise, MatchesTheReferenceBits) {
  EXPECT_EQ(game::cellHash(1, 2, 3, 42), 0x5154e8a6u);
  EXPECT_EQ(game::cellHash(-5, 0, -7, 0xdeadbeef), 0x68984b73u);
  EXPECT_EQ(bitsOf(game::latticeValue(1, 2, 3, 42)), 0xbebaac60u);
  struct Case {
    float x, y, z;
    std::uint64_t seed;
    std::uint32_t bits;
  };
  const Case cases[] = {
      {0.3f, 1.7f, -2.2f, 42, 0xbd371a80u},
      {-10.25f, 3.5f, 100.75f, 0xc0ffee, 0x3ddaa454u},
      {12.9f, -44.1f, 0.001f, 7, 0x3f078bdeu},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bitsOf(game::valueNoise(c.x, c.y, c.z, c.seed)), c.bits) << c.x << "," << c.y;
}

// The mesher asks for several seeds at one point; each must be the one-seed
// value exactly, or the ore veins would differ from peer to peer build.
TEST(CaveNoise, SeveralSeedsAtOnceMatchOneAtATime) {
  const std::uint64_t seeds[] = {42, 0xc0ffee, 7, 0xB0, 0xC2};
  std::uint64_t state = 9;
  for (int i = 0; i < 2000; ++i) {
    const float x = game::randomRange(state, -300, 300), y = game::randomRange(state, -300, 300),
                z = game::randomRange(state, -300, 300);
    float out[5];
    game::valueNoiseSeeds(x, y, z, seeds, 5, out);
    for (int k = 0; k < 5; ++k) ASSERT_EQ(bitsOf(out[k]), bitsOf(game::valueNoise(x, y, z, seeds[k]))) << x << "," << k;
  }
  float one = 0.0f;
  game::valueNoiseSeeds(0.3f, 1.7f, -2.2f, seeds, 1, &one);
  EXPECT_EQ(bitsOf(one), 0xbd371a80u);
}

// The ore veins ask for noise at surface points in no fixed order through a
// cache of lattice cells: every point must be valueNoiseSeeds' own value,
// whether its cell is held, held for other seeds, or was pushed out by a
// cell of the same slot.
TEST(CaveNoise, ACacheOfCellsMatchesPointByPoint) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const std::uint64_t three[] = {0xC0, 0xC1, 0xC2}, other[] = {0xC0, 0xC1, 0xC3}, five[] = {1, 2, 3, 4, 5};
  std::uint64_t state = 5;
  std::vector<float> near, far;
  for (int i = 0; i < 3000; ++i) near.push_back(game::randomRange(state, -3, 3));
  for (int i = 0; i < 3000; ++i) far.push_back(game::randomRange(state, -5000, 5000));
  struct Case {
    const char* what;
    const std::vector<float>& at;
    const std::uint64_t* seeds;
    int count;
  };
  const std::vector<float> odd = {0.5f, nan, 1.5f, inf, 0.5f, -inf, 2147483520.0f, -2147483648.0f, 0.25f};
  const Case cases[] = {
      {"near points, one seed", near, three, 1},     {"near points, three seeds", near, three, 3},
      {"the same cells, other seeds", near, other, 3}, {"far points pushing cells out", far, three, 3},
      {"more seeds than it keeps", near, five, 5},    {"not finite and the wrap", odd, three, 2},
  };
  game::ValueNoiseCache cache;  // one cache through every case
  for (const Case& c : cases) {
    for (std::size_t i = 0; i + 2 < c.at.size(); ++i) {
      const float x = c.at[i], y = c.at[i + 1], z = c.at[i + 2];
      float got[5], want[5];
      cache.at(x, y, z, c.seeds, c.count, got);
      game::valueNoiseSeeds(x, y, z, c.seeds, c.count, want);
      for (int k = 0; k < c.count; ++k) {
        if (std::isnan(want[k]))
          ASSERT_TRUE(std::isnan(got[k])) << c.what << " at " << i;
        else
          ASSERT_EQ(bitsOf(got[k]), bitsOf(want[k])) << c.what << " at " << i << " seed " << k;
      }
    }
  }
}

// The cave's colours ask for the noise at every vertex cell of a chunk
// through one box: each point must be valueNoise's own value, whether its
// lattice values were worked out for it or for a neighbour, and whether the
// box keeps a table or falls back to one point at a time.
TEST(CaveNoise, ABoxOfPointsMatchesPointByPoint) {
  auto cells = [](int from, float scale) {
    std::vector<float> out;
    for (int v = from; v < from + 34; ++v) out.push_back(scale * (static_cast<float>(v + 1) * 0.5f));
    return out;
  };
  std::uint64_t state = 3;
  auto scattered = [&state](int n) {
    std::vector<float> out;
    for (int i = 0; i < n; ++i) out.push_back(game::randomRange(state, -6, 6));
    return out;
  };
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  struct Box {
    const char* what;
    std::vector<float> xs, ys, zs;
  };
  const Box boxes[] = {
      {"a chunk's vertex cells", cells(-97, 0.8f), cells(-161, 1.3f), cells(31, 0.8f)},
      {"scattered, unsorted, negative", scattered(9), scattered(7), scattered(8)},
      {"lattice points", {-2.0f, -1.0f, 0.0f, 3.0f}, {5.0f, -5.0f}, {0.0f, 1.0f}},
      {"far wider than its points", {-1000.0f, 1000.0f}, {0.5f}, {2.5f}},
      {"not finite", {0.5f, nan, inf}, {1.25f, -inf}, {1.0f}},
  };
  for (const Box& b : boxes) {
    game::ValueNoiseBox box(b.xs, b.ys, b.zs, 77);
    for (int pass = 0; pass < 2; ++pass)
      for (std::size_t k = 0; k < b.zs.size(); ++k)
        for (std::size_t j = 0; j < b.ys.size(); ++j)
          for (std::size_t i = 0; i < b.xs.size(); ++i) {
            const float got = box.at(i, j, k), want = game::valueNoise(b.xs[i], b.ys[j], b.zs[k], 77);
            // A NaN is a NaN, whatever sign the operation that made it gave it.
            if (std::isnan(want))
              ASSERT_TRUE(std::isnan(got)) << b.what;
            else
              ASSERT_EQ(bitsOf(got), bitsOf(want)) << b.what << " at " << i << "," << j << "," << k;
          }
  }
}

// The cell conversion walks each row of cells through one row of noise:
// every point must be valueNoise's own value, whether its lattice cell is
// the one held, the next one, or any other (a gap, a step back, a wrap).
TEST(CaveNoise, ARowOfPointsMatchesPointByPoint) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> walk;
  for (int x = -300; x < 300; ++x) walk.push_back(((static_cast<float>(x) + 0.5f) * 0.5f) * 0.42f);
  std::uint64_t state = 11;
  std::vector<float> scattered;
  for (int i = 0; i < 300; ++i) scattered.push_back(game::randomRange(state, -40, 40));
  struct Row {
    const char* what;
    float y, z;
    std::vector<float> xs;
  };
  const Row rows[] = {
      {"a row of cell centres", -61.25f * 0.3f, 17.75f * 0.42f, walk},
      {"scattered, back and forth", 3.3f, -0.7f, scattered},
      {"lattice points and gaps", 5.0f, -5.0f, {-3.0f, -2.0f, -2.0f, 0.0f, 1.0f, 7.0f, 6.5f, 6.0f}},
      {"the wrap at the largest lattice x", 0.25f, 0.5f, {2147483520.0f, 2147483647.0f, -2147483648.0f, 0.0f}},
      {"not finite", 1.25f, -2.5f, {0.5f, nan, inf, -inf, 0.75f, nan}},
      {"a row whose y and z are not finite", nan, inf, {0.5f, 1.5f}},
  };
  for (const Row& r : rows) {
    game::ValueNoiseRow row(r.y, r.z, 77);
    for (std::size_t i = 0; i < r.xs.size(); ++i) {
      const float got = row.at(r.xs[i]), want = game::valueNoise(r.xs[i], r.y, r.z, 77);
      if (std::isnan(want))
        ASSERT_TRUE(std::isnan(got)) << r.what << " at " << i;
      else
        ASSERT_EQ(bitsOf(got), bitsOf(want)) << r.what << " at " << i;
    }
  }
}

TEST(CaveNoise, HashAndLatticeValueShareOneHash) {
  for (int i = -50; i < 50; ++i) {
    const std::uint32_t h = game::cellHash(i, 3 * i, -7 * i, 1234);
    const float fromHash = static_cast<float>(h >> 8) * (1.0f / 8388608.0f) - 1.0f;
    EXPECT_EQ(bitsOf(game::latticeValue(i, 3 * i, -7 * i, 1234)), bitsOf(fromHash));
  }
}

TEST(CaveNoise, IntegerPointsAndCellCentres) {
  const std::uint64_t seed = 0xabcdef;
  for (int i = -20; i < 20; ++i) {
    const int x = i, y = 2 - i, z = 3 * i;
    EXPECT_EQ(bitsOf(game::valueNoise(float(x), float(y), float(z), seed)),
              bitsOf(game::latticeValue(x, y, z, seed)));
    // Halfway, fade(0.5) = 0.5: the plain average of the eight corners.
    float sum = 0.0f;
    for (int k = 0; k < 8; ++k) sum += game::latticeValue(x + (k & 1), y + ((k >> 1) & 1), z + (k >> 2), seed);
    EXPECT_NEAR(game::valueNoise(x + 0.5f, y + 0.5f, z + 0.5f, seed), sum / 8.0f, 1e-6f);
  }
  // The +1 neighbour of the largest lattice coordinate wraps without harm.
  EXPECT_EQ(bitsOf(game::valueNoise(2147483520.0f, 0.0f, 0.0f, 1)),
            bitsOf(game::latticeValue(2147483520, 0, 0, 1)));
}

TEST(CaveNoise, StaysBelowOne) {
  std::uint64_t state = 5;
  float highest = -2.0f, lowest = 2.0f;
  for (int i = 0; i < 200000; ++i) {
    const float v = game::valueNoise(game::randomRange(state, -100, 100), game::randomRange(state, -100, 100),
                                     game::randomRange(state, -100, 100), 77);
    highest = std::max(highest, v);
    lowest = std::min(lowest, v);
  }
  EXPECT_LT(highest, 1.0f);
  EXPECT_GE(lowest, -1.0f);
  EXPECT_GT(highest, 0.5f);
  EXPECT_LT(lowest, -0.5f);
}

TEST(CaveNoise, FractalOctavesAddUp) {
  // One octave is plain value noise; two are (n0 + n1 / 2) / 1.5 at twice the frequency.
  const float x = 1.3f, y = -2.6f, z = 7.1f;
  EXPECT_EQ(bitsOf(game::fbmNoise(x, y, z, 9, 1)), bitsOf(game::valueNoise(x, y, z, 9)));
  const float two = (game::valueNoise(x, y, z, 9) + game::valueNoise(x + x, y + y, z + z, 9 + 1013) * 0.5f) / 1.5f;
  EXPECT_EQ(bitsOf(game::fbmNoise(x, y, z, 9, 2)), bitsOf(two));
}

TEST(CaveDraws, FollowTheStreamRules) {
  // The first draw from a state equals a textbook splitmix64's second output.
  std::uint64_t state = 5;
  EXPECT_EQ(game::drawInt(state), 0xc097314du);
  EXPECT_EQ(state, 5 + 2 * game::kGolden - game::kGolden);
  // u has 24 bits; a chance draw compares u < p and takes exactly one step.
  std::uint64_t a = 11, b = 11;
  const float u = game::drawUnit(a);
  EXPECT_EQ(game::drawChance(b, u), false);
  EXPECT_EQ(a, b);
  EXPECT_EQ(static_cast<float>(static_cast<std::uint32_t>(u * 16777216.0f)), u * 16777216.0f);
  // Seed 0 is a real seed: the stream starts from mix64(0), never from 0.
  EXPECT_EQ(game::seedStream(0), game::mix64(0));
  EXPECT_NE(game::seedStream(0), 0u);
}

TEST(CaveDraws, ConstantsHaveTheirBits) {
  EXPECT_EQ(bitsOf(game::kQuarterTurn), 0x3FC90FDAu);
  EXPECT_EQ(bitsOf(game::kFullTurn), 0x40C90FDBu);
  EXPECT_EQ(bitsOf(game::kTunnelTurn), 0x40C8F5C3u);
  EXPECT_EQ(bitsOf(game::kWestHeading), 0x40490FD0u);
  EXPECT_EQ(bitsOf(1e9f), 0x4E6E6B28u);  // the untouched distance
}

}  // namespace
