// The skyline file: what reads and what is refused, elevation between
// samples with the wrap past north, the shading of a light behind a ridge,
// the texture's half-float rows and the device's width limit.
#include <gtest/gtest.h>

#include <glm/gtc/packing.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "render/mountains.h"
#include "render/skyline.h"

namespace {

// Round-trips text through a temporary file so that the tests exercise the real reader, then
// checks the numbers it yields. The helper hands back the skyline together with the reader's
// verdict, and the other tests query that skyline for elevation, shading and texels. Its file name
// depends on the process id alone, so calls within one process must run one after another, as they
// do here.
render::Skyline load(const std::string& text, bool* ok = nullptr) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("skyline_" + std::to_string(::getpid()) + ".txt")).string();
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the reader opens it.
  std::ofstream(path) << text;
  render::Skyline s;
  // Stale contents go in first, so a refused file passes only if the reader clears them: layers
  // back to 0 and the lists empty.
  s.layers = 3;
  s.elevations = {9};
  const bool read = render::loadSkyline(path, s);
  if (ok) *ok = read;
  std::filesystem::remove(path);
  return s;
}

// A valid row is an azimuth and then pairs, so its count of numbers is odd. Four samples are 90
// degrees apart and may stray by 22.5: 95 is 5 off its place and reads, 115 is 25 off and is
// refused.
TEST(Skyline, FilesThatReadAndFilesThatDoNot) {
  struct Case {
    const char* what;
    const char* text;
    bool valid;
    int layers;
  } cases[] = {
      {"two samples, one layer", "0 3.5 1\n180 2 1\n", true, 1},
      {"comments and blank lines", "# ridge\n\n0 3.5 1 # north\n  # only a comment\n180 2 1\n", true, 1},
      {"azimuths within a quarter step", "0 1 1\n95 1 1\n180 1 1\n270 1 1\n", true, 1},
      {"an azimuth past a quarter step", "0 1 1\n115 1 1\n180 1 1\n270 1 1\n", false, 0},
      {"ten numbers: an even count", "0 1 1 2 2 3 3 4 4 5\n", false, 0},
      {"two numbers", "0 1\n", false, 0},
      {"layer counts that differ", "0 1 1\n180 1 1 2 2\n", false, 0},
      {"reading stops at text", "0 1 1 x 5 5\n180 2 2\n", true, 1},
      {"comments only", "# nothing here\n", false, 0},
      {"four layers", "0 1 1 2 2 3 3 4 4\n", true, 4},
      {"the largest half float", "0 65504 -65504\n180 2 1\n", true, 1},
      {"an elevation past any float", "0 1e39 1\n180 2 1\n", false, 0},
      {"a distance past the largest half float", "0 1 65600\n180 2 1\n", false, 0},
      {"a far ridge's elevation past it", "0 1 1 -70000 2\n180 2 1 2 2\n", false, 0},
  };
  for (const Case& c : cases) {
    bool ok = false;
    const render::Skyline s = load(c.text, &ok);
    EXPECT_EQ(ok, c.valid) << c.what;
    EXPECT_EQ(s.layers, c.layers) << c.what;
    if (!c.valid) {
      EXPECT_TRUE(s.elevations.empty() && s.extras.empty()) << c.what;
    }
  }
  render::Skyline s;
  EXPECT_FALSE(render::loadSkyline("/nonexistent/skyline.txt", s));
}

TEST(Skyline, ElevationBetweenSamplesWrapsPastNorth) {
  const render::Skyline s = load("0 3.5 1\n180 2 1\n");
  EXPECT_FLOAT_EQ(s.elevationAt(0.0f), 3.5f);
  // Halfway from 3.5 to 2 is 2.75. At 270 the neighbours are the samples at 180 and, past north,
  // at 0; -90 is the same direction.
  EXPECT_FLOAT_EQ(s.elevationAt(90.0f), 2.75f);
  EXPECT_FLOAT_EQ(s.elevationAt(270.0f), 2.75f);
  EXPECT_FLOAT_EQ(s.elevationAt(-90.0f), 2.75f);
  EXPECT_FLOAT_EQ(s.elevationAt(720.0f), 3.5f);
  // Only the last layer counts.
  const render::Skyline two = load("0 9 1 1 1\n180 9 1 3 1\n");
  EXPECT_FLOAT_EQ(two.elevationAt(90.0f), 2.0f);
  EXPECT_FLOAT_EQ(render::Skyline{}.elevationAt(10.0f), -90.0f);
}

TEST(Skyline, ALightBehindARidgeIsShaded) {
  const render::Skyline s = load("0 5 1\n90 5 1\n180 5 1\n270 5 1\n");
  const glm::vec3 pole(0.0f, -0.76f, -0.65f);  // a southern sky: the pole below the northern horizon
  // Turns altitude and azimuth into a unit vector with y up: azimuth 0 points along -z and 90
  // along +x.
  auto at = [](float altitudeDeg, float azimuthDeg) {
    const float a = altitudeDeg * 0.017453292f, z = azimuthDeg * 0.017453292f;
    return glm::vec3(std::cos(a) * std::sin(z), std::sin(a), -std::cos(a) * std::cos(z));
  };
  EXPECT_FLOAT_EQ(render::skylineOcclusion(s, at(10.0f, 30.0f), pole, 0.27f), 1.0f);
  EXPECT_FLOAT_EQ(render::skylineOcclusion(s, at(4.0f, 200.0f), pole, 0.27f), 0.0f);
  EXPECT_NEAR(render::skylineOcclusion(s, at(5.0f, 300.0f), pole, 0.27f), 0.5f, 0.02f);
  EXPECT_FLOAT_EQ(render::skylineOcclusion(render::Skyline{}, at(-10.0f, 0.0f), pole, 0.27f), 1.0f);
}

TEST(Skyline, TextureRowsRepeatTheLastLayerAndTheDeviceLimitIsHeld) {
  const render::Skyline s = load("0 1 10 2 20\n180 3 30 4 40\n");
  const std::vector<std::uint16_t> t = render::skylineTexels(s);
  ASSERT_EQ(t.size(), 2u * 2u * 4u);
  // The elevation row comes first, then the distance row, four channels to a sample. With two
  // layers, channels three and four copy the second. Whole numbers this small are exact as half
  // floats, so they compare without a tolerance.
  const float expected[16] = {1, 2, 2, 2, 3, 4, 4, 4, 10, 20, 20, 20, 30, 40, 40, 40};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(glm::unpackHalf1x16(t[i]), expected[i]) << i;
  EXPECT_TRUE(render::skylineFitsDevice(s, 2));
  EXPECT_FALSE(render::skylineFitsDevice(s, 1));
}

}  // namespace
