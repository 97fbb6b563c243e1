// The snow over the town: the noise helpers against values worked by hand
// from their formulas, the layout key, and the maps at the snow shares and
// places where their values are known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "tests/world/town_site_fixture.h"
#include "world/surface_layout.h"
#include "world/surface_snow.h"

namespace {

using test_support::townSite;

using game::surfaceSampleIndex;

// The position between the edges is clamped to 0..1 and then eased by t x t x (3 - 2t), so inputs
// outside the edges give exactly 0 or 1. The case at 153 lies midway between 148 and 158, the
// distances between which the snow fades at the square's edge.
TEST(SnowHelpers, SmoothstepClampsAndEases) {
  struct Case {
    float e0, e1, x, want;
  } cases[] = {
      {0.0f, 1.0f, 0.5f, 0.5f},       {0.3f, 0.7f, 0.4f, 0.15625f},  // t = 0.25: 0.0625 x 2.5
      {0.0f, 1.0f, -1.0f, 0.0f},      {0.0f, 1.0f, 2.0f, 1.0f},
      {148.0f, 158.0f, 153.0f, 0.5f}, {-0.3f, 1.2f, 1.2f, 1.0f},
  };
  for (const Case& c : cases) EXPECT_NEAR(game::smoothstep(c.e0, c.e1, c.x), c.want, 1e-6f) << c.e0 << " " << c.e1 << " " << c.x;
}

TEST(SnowHelpers, LatticeHashIsTheWrittenMixOfBothCoordinates) {
  // (a >> 8) / 2^24, with a worked through the multiplies and shifts in
  // 32-bit arithmetic.
  struct Case {
    // Coordinates are signed, and negative ones must hash as well as positive ones. The result
    // keeps only 24 bits, which a float holds without rounding, so the comparison can be exact and
    // the value stays below 1.
    std::int32_t x, y;
    std::uint32_t top24;
  } cases[] = {{0, 0, 0}, {1, 0, 3018691}, {0, 1, 15783181}, {-1, 2, 10898389}, {1000, -7, 5489653}};
  for (const Case& c : cases) {
    EXPECT_EQ(game::snowLatticeHash(c.x, c.y), static_cast<float>(c.top24) / 16777216.0f) << c.x << ", " << c.y;
  }
}

// At whole coordinates the blend weights are zero and the noise must return the lattice value
// itself, also below zero. Between them it blends the four corners of the cell.
TEST(SnowHelpers, ValueNoiseMeetsTheLatticeAndBlendsBetween) {
  EXPECT_EQ(game::snowValueNoise(3.0f, 5.0f), game::snowLatticeHash(3, 5));
  EXPECT_EQ(game::snowValueNoise(-4.0f, -9.0f), game::snowLatticeHash(-4, -9));
  // Half way along u: the weight (3 - 1) x 0.25 is one half.
  EXPECT_NEAR(game::snowValueNoise(0.5f, 0.0f), 0.5f * game::snowLatticeHash(1, 0), 1e-7f);
  // Below zero the cell is floor's: corners (-1, 1) to (0, 2).
  EXPECT_NEAR(game::snowValueNoise(-0.25f, 1.75f), 0.739030f, 1e-5f);
  // Value noise is 0 at the origin but this isn't, so the two functions are not interchangeable.
  // These numbers pin the field that the snow maps are built from: a change to the noise moves all
  // the snow.
  EXPECT_NEAR(game::snowNoise(0.0f, 0.0f), 0.334913f, 1e-5f);
  EXPECT_NEAR(game::snowNoise(12.5f, -40.0f), 0.487087f, 1e-5f);
}

// The first index counts along x and the second along z, each from 0 to 640, so a row has 641
// samples and the middle one, 320, falls on the origin. The list is row by row: sample (3, 2) is
// at 2 x 641 + 3.
TEST(SurfaceSamples, RunFromCornerToCornerThroughTheLift) {
  EXPECT_EQ(game::surfaceSamplePosition(0, 0), glm::vec2(-160.0f, -160.0f));
  EXPECT_EQ(game::surfaceSamplePosition(320, 320), glm::vec2(0.0f, 0.0f));
  EXPECT_EQ(game::surfaceSamplePosition(640, 1), glm::vec2(160.0f, -159.5f));
  EXPECT_EQ(surfaceSampleIndex(640, 640), game::kSurfaceSamples - 1);
  EXPECT_EQ(surfaceSampleIndex(3, 2), 2 * 641 + 3);
}

TEST(SurfaceLayoutKey, IsTheWrittenHashOfShareHeartAndSites) {
  town::Town town;
  // A fixed number pins the exact hash, including the order in which its inputs are mixed. Any
  // change to either fails here, even one that would still tell layouts apart.
  EXPECT_EQ(game::surfaceLayoutKey(town, 0.8f), 0xc202a5411f9626e1ull);
  town.sites.push_back(townSite(town::Building::Forge, 2, -1, 1, true));
  // The negative plot z is stepped as its 32-bit pattern, 0xffffffff.
  EXPECT_EQ(game::surfaceLayoutKey(town, 0.8f), 0xb8d27bd755d92c37ull);
}

// The table separates what shapes the snow, namely the sites' building, plot, turns and finished
// state, their number and the heart, from what leaves it as it is, such as stock, news and tiers.
// A new field that alters the drawn ground belongs in the key and in this table.
TEST(SurfaceLayoutKey, ChangesWithTheLayoutAndNothingElse) {
  town::Town base;
  base.sites.push_back(townSite(town::Building::Forge, 2, -1, 1, false));
  base.sites.push_back(townSite(town::Building::Corral, -3, 2, 0, true));
  const std::uint64_t key = game::surfaceLayoutKey(base, 0.8f);

  struct Change {
    const char* what;
    void (*apply)(town::Town&);
    bool changesKey;
  } changes[] = {
      {"a quarter turn", [](town::Town& t) { t.sites[0].turns = 2; }, true},
      {"finishing", [](town::Town& t) { t.sites[0].finished = true; }, true},
      {"another plot", [](town::Town& t) { t.sites[1].plotZ = 3; }, true},
      {"another building", [](town::Town& t) { t.sites[1].building = 5; }, true},
      {"a site more", [](town::Town& t) { t.sites.push_back(t.sites[0]); }, true},
      {"a site removed", [](town::Town& t) { t.sites.pop_back(); }, true},
      {"the heart in town", [](town::Town& t) { t.heartInTown = true; }, true},
      {"stock", [](town::Town& t) { t.stock[game::ItemKind::Coal] = 40; }, false},
      {"a delivery", [](town::Town& t) { t.sites[0].delivered[game::ItemKind::Iron] = 3; }, false},
      {"the lift's level", [](town::Town& t) { t.liftLevel = 2; }, false},
      {"the current project", [](town::Town& t) { t.currentProject = 1; }, false},
      {"the crate", [](town::Town& t) { t.crate[game::ItemKind::Wood] = 5; }, false},
      {"the news", [](town::Town& t) { t.notes.push_back("THE FORGE IS FINISHED"); }, false},
      {"the tiers", [](town::Town& t) { t.pickaxeTier = 2; t.lampTier = 1; t.lenses = true; }, false},
  };
  for (const Change& c : changes) {
    // Each change starts from a fresh copy, so the rows can't add up or cancel each other.
    town::Town changed = base;
    c.apply(changed);
    EXPECT_EQ(game::surfaceLayoutKey(changed, 0.8f) != key, c.changesKey) << c.what;
  }
  // The share counts in thousandths, clamped to 0..1.
  EXPECT_EQ(game::surfaceLayoutKey(base, 0.8004f), key);
  // 0.8004 rounds to 800 thousandths like 0.8, while 0.801 gives 801 and so a different key.
  EXPECT_NE(game::surfaceLayoutKey(base, 0.801f), key);
  EXPECT_EQ(game::surfaceLayoutKey(base, 1.7f), game::surfaceLayoutKey(base, 1.0f));
  EXPECT_EQ(game::surfaceLayoutKey(base, -2.0f), game::surfaceLayoutKey(base, 0.0f));
  // NaN passes through an ordinary clamp, and converting it to an integer is undefined, so it
  // needs a case of its own: it counts as a share of zero.
  EXPECT_EQ(game::surfaceLayoutKey(base, std::numeric_limits<float>::quiet_NaN()), game::surfaceLayoutKey(base, 0.0f));
}

// One finished Forge on plot (2, 0), centred at (15, 3).
town::Town forgeTown() {
  town::Town town;
  town.sites.push_back(townSite(town::Building::Forge, 2, 0, 0, true));
  return town;
}

// The maps and the layers of one town, built once for a share.
struct Built {
  // The maps don't carry the layers they were made from, so the constructor draws the same town a
  // second time to give the tests something to compare against.
  game::SurfaceMaps maps;
  game::SurfaceLayers layers;
  Built(const town::Town& town, float share) : maps(game::buildSurface(town, share)) { game::drawTownGround(town, layers); }
  // No layer touches the sample, and it lies inside the square's faded edge.
  bool untouched(int j, int i) const {
    const auto at = static_cast<std::size_t>(surfaceSampleIndex(j, i));
    const glm::vec2 p = game::surfaceSamplePosition(j, i);
    // From 148 m outwards the edge fade changes the height. Inside that, a sample with exact zeros
    // in all six layers depends only on the noise and the share.
    return std::max(std::abs(p.x), std::abs(p.y)) <= 148.0f && layers.paths[at] == 0.0f && layers.yards[at] == 0.0f &&
           layers.hay[at] == 0.0f && layers.footprints[at] == 0.0f && layers.drifts[at] == 0.0f &&
           layers.scour[at] == 0.0f;
  }
};

const Built& builtAt(float share) {
  // All three towns are built on the first call and kept until the program ends, so the references
  // stay valid. A share other than 0 or 1 returns the 0.8 build, so a test that needs another
  // share must add it here.
  static const Built none(forgeTown(), 0.0f), full(forgeTown(), 1.0f), usual(forgeTown(), 0.8f);
  return share == 0.0f ? none : (share == 1.0f ? full : usual);
}

TEST(BuildSurface, MapsHaveOneEntryASampleWithinTheirRanges) {
  for (float share : {0.0f, 0.8f, 1.0f}) {
    const game::SurfaceMaps& maps = builtAt(share).maps;
    ASSERT_EQ(maps.snowHeight.size(), 410881u);
    // Four bytes for each of the 641 x 641 samples.
    ASSERT_EQ(maps.groundMap.size(), 1643524u);
    for (std::size_t s = 0; s < maps.snowHeight.size(); ++s) {
      const float h = maps.snowHeight[s];
      // Written as a positive condition so that a NaN fails it too.
      ASSERT_TRUE(h >= -0.15f && h <= 1.2f) << s << ": " << h;
      // The fourth byte spreads the range from -0.15 to 1.2 over 0..255: bare ground at -0.15 is
      // 0, and a height of 0 is 28.
      ASSERT_EQ(maps.groundMap[4 * s + 3], std::lround((h + 0.15f) / 1.35f * 255.0f)) << s;
    }
  }
}

TEST(BuildSurface, GroundMapCarriesThePathsYardsAndHay) {
  const Built& b = builtAt(0.8f);
  std::size_t checked = 0;
  // A step of 97 doesn't divide the row length of 641, so the checked column shifts from row to
  // row. It visits 4236 samples, which the count at the end guards.
  for (std::size_t s = 0; s < b.maps.snowHeight.size(); s += 97) {
    EXPECT_EQ(b.maps.groundMap[4 * s], std::lround(std::clamp(b.layers.paths[s], 0.0f, 1.0f) * 255.0f));
    EXPECT_EQ(b.maps.groundMap[4 * s + 1], std::lround(std::clamp(b.layers.yards[s], 0.0f, 1.0f) * 255.0f));
    EXPECT_EQ(b.maps.groundMap[4 * s + 2], std::lround(std::clamp(b.layers.hay[s], 0.0f, 1.0f) * 255.0f));
    ++checked;
  }
  // On the lift house's path north and in the yard north of the lift.
  EXPECT_GE(b.maps.groundMap[4 * surfaceSampleIndex(327, 320)], 128) << "x 3.5 on the east path";
  EXPECT_EQ(b.maps.groundMap[4 * surfaceSampleIndex(320, 300) + 1], 255) << "z -10 in the yard";
  EXPECT_GT(checked, 4000u);
}

// The raw field's highest and lowest values over the square.
std::pair<float, float> rawRange() {
  // The limits start far outside the noise's values so that the first sample replaces both. The
  // scan uses the same points as the maps, so the highest value is one that a sample really has.
  float lo = 1e9f, hi = -1e9f;
  for (int i = 0; i < game::kSurfaceSide; ++i) {
    for (int j = 0; j < game::kSurfaceSide; ++j) {
      const glm::vec2 p = game::surfaceSamplePosition(j, i);
      const float r = game::snowNoise(p.x, p.y);
      lo = std::min(lo, r);
      hi = std::max(hi, r);
    }
  }
  return {lo, hi};
}

TEST(BuildSurface, ShareZeroLeavesTheGroundBareBelowTheHighestNoise) {
  const Built& b = builtAt(0.0f);
  const float level = rawRange().second;
  std::size_t untouched = 0, covered = 0, inner = 0;
  for (int i = 0; i < game::kSurfaceSide; ++i) {
    for (int j = 0; j < game::kSurfaceSide; ++j) {
      const float h = b.maps.snowHeight[static_cast<std::size_t>(surfaceSampleIndex(j, i))];
      const glm::vec2 p = game::surfaceSamplePosition(j, i);
      if (std::max(std::abs(p.x), std::abs(p.y)) <= 148.0f) {
        ++inner;
        if (h > 0.0f) ++covered;
      }
      if (!b.untouched(j, i)) continue;
      ++untouched;
      // The highest sample itself is snow at the 5 cm edge.
      const float r = game::snowNoise(p.x, p.y);
      // Below the level the ground falls by 1.5 times the difference: noise 0.04 under it gives
      // -0.06, and from 0.1 under it the floor of -0.15 applies. At the level itself the height
      // jumps to 0.05.
      const float want = r >= level ? 0.05f : std::max(1.5f * (r - level), -0.15f);
      ASSERT_NEAR(h, want, 1e-5f) << j << ", " << i;
    }
  }
  // Nearly half of the 410881 samples must have been compared; otherwise a layer that spread too
  // far would skip the check above unnoticed.
  EXPECT_GT(untouched, 200000u);
  // Snow only in the drifts and the odd bank.
  EXPECT_LT(covered, inner / 20) << covered << " of " << inner;
}

TEST(BuildSurface, ShareOneCoversAllButWhatTheTownClears) {
  const Built& b = builtAt(1.0f);
  std::size_t untouched = 0;
  for (int i = 0; i < game::kSurfaceSide; ++i) {
    for (int j = 0; j < game::kSurfaceSide; ++j) {
      if (!b.untouched(j, i)) continue;
      ++untouched;
      // The small tolerance allows for float rounding at the snow's 5 cm edge. Samples touched by
      // a layer are left out, since a path or scour may rightly lower them.
      ASSERT_GE(b.maps.snowHeight[static_cast<std::size_t>(surfaceSampleIndex(j, i))], 0.05f - 1e-6f) << j << ", " << i;
    }
  }
  EXPECT_GT(untouched, 200000u);
}

TEST(BuildSurface, AFinishedForgeStandsOnBareGround) {
  for (float share : {0.8f, 1.0f}) {
    const game::SurfaceMaps& maps = builtAt(share).maps;
    int inside = 0;
    // Centre (15, 3), footprint half-size 2.2: x 12.8..17.2, z 0.8..5.2.
    for (int i = 322; i <= 330; ++i) {
      // Columns 346 to 354 are x 13 to 17 and rows 322 to 330 are z 1 to 5, which are all the
      // samples within the footprint: 9 x 9 = 81.
      for (int j = 346; j <= 354; ++j) {
        const auto at = static_cast<std::size_t>(surfaceSampleIndex(j, i));
        EXPECT_EQ(maps.snowHeight[at], -0.15f) << j << ", " << i;
        EXPECT_EQ(maps.groundMap[4 * at + 3], 0) << j << ", " << i;
        ++inside;
      }
    }
    EXPECT_EQ(inside, 81);
  }
}

TEST(BuildSurface, FromOneHundredFiftyEightMetresOutTheSnowIsOneCentimetre) {
  const Built& b = builtAt(0.8f);
  int outer = 0, cleared = 0;
  for (int i = 0; i < game::kSurfaceSide; ++i) {
    for (int j = 0; j < game::kSurfaceSide; ++j) {
      const glm::vec2 p = game::surfaceSamplePosition(j, i);
      if (std::max(std::abs(p.x), std::abs(p.y)) < 158.0f) continue;
      const auto at = static_cast<std::size_t>(surfaceSampleIndex(j, i));
      ASSERT_EQ(b.maps.snowHeight[at], 0.01f) << j << ", " << i;
      // (0.01 + 0.15) / 1.35 x 255 is 30.2, which rounds to 30.
      ASSERT_EQ(b.maps.groundMap[4 * at + 3], 30) << j << ", " << i;
      ++outer;
      if (b.layers.paths[at] >= 0.5f) ++cleared;
    }
  }
  // The samples closer in than 158 m run from -157.5 to 157.5, 631 to a side.
  EXPECT_EQ(outer, 641 * 641 - 631 * 631);
  // These samples lie on a path and still have 1 cm of snow, so the edge's height must win over
  // the clearing. Applying the paths last would leave bare ground there.
  EXPECT_GT(cleared, 10) << "the road out of town crosses the edge";
}

TEST(BuildSurface, SameTownAndShareGiveTheSameMaps) {
  // Builds afresh and compares exactly with the kept maps, so no state or randomness may carry
  // over from one build to the next.
  const game::SurfaceMaps again = game::buildSurface(forgeTown(), 0.8f);
  EXPECT_EQ(again.snowHeight, builtAt(0.8f).maps.snowHeight);
  EXPECT_EQ(again.groundMap, builtAt(0.8f).maps.groundMap);
}

}  // namespace
