// The star list: Milky Way stars scattered by the map, sky cells that sort
// the stars into contiguous ranges, and the culling of cells outside the
// view; and the sky block of the frame's uniforms.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <set>

#include "render/frame_uniforms.h"
#include "render/renderer.h"
#include "render/sky.h"

namespace {

constexpr float kPi = 3.14159265f;

TEST(MilkyWayStars, EdgesOfTheMapAndTheLimit) {
  const std::uint8_t full = 255;
  const auto one = render::generateMilkyWayStars(1, 1, &full, 50, 1);
  ASSERT_EQ(one.size(), 50u) << "a bright single pixel takes the whole limit";
  for (const auto& s : one) {
    EXPECT_GE(s.magnitude, 106.0f);
    EXPECT_LE(s.magnitude, 109.0f);
    EXPECT_GE(s.colorIndex, 0.2f);
    EXPECT_LT(s.colorIndex, 0.8f);
    EXPECT_GE(s.rightAscension, 0.0f);
    EXPECT_LE(s.rightAscension, 2.0f * kPi);
  }
  const std::vector<std::uint8_t> dim(64 * 32, 57);
  EXPECT_TRUE(render::generateMilkyWayStars(64, 32, dim.data(), 1000, 1).empty()) << "57 and below: no density";
  EXPECT_TRUE(render::generateMilkyWayStars(1, 1, &full, 0, 1).empty());
  EXPECT_TRUE(render::generateMilkyWayStars(1, 1, nullptr, 10, 1).empty());
}

TEST(MilkyWayStars, StarsFollowTheMapAndRepeatForASeed) {
  // A band across the middle rows only: every star lies in its declinations.
  const std::uint32_t w = 64, h = 32;
  std::vector<std::uint8_t> map(w * h, 0);
  for (std::uint32_t y = 14; y < 18; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) map[y * w + x] = 255;
  }
  const auto a = render::generateMilkyWayStars(w, h, map.data(), 5000, 1);
  const auto b = render::generateMilkyWayStars(w, h, map.data(), 5000, 1);
  const auto c = render::generateMilkyWayStars(w, h, map.data(), 5000, 2);
  ASSERT_GE(a.size(), 4990u);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].rightAscension, b[i].rightAscension);
    const float dec = a[i].declination;
    EXPECT_LE(std::fabs(dec), (0.5f - 14.0f / h) * kPi + 1e-5f);
  }
  EXPECT_NE(a[0].rightAscension, c[0].rightAscension);
  // The left edge of the map is right ascension +180 degrees, decreasing to the right.
  std::vector<std::uint8_t> left(w * h, 0);
  for (std::uint32_t y = 0; y < h; ++y) left[y * w] = 255;
  for (const auto& s : render::generateMilkyWayStars(w, h, left.data(), 200, 3)) {
    EXPECT_GT(s.rightAscension, kPi - 2.0f * kPi / w - 1e-5f);
    EXPECT_LE(s.rightAscension, kPi + 1e-5f);
  }
}

TEST(SkyCells, RingsCellsAndContiguousRanges) {
  EXPECT_EQ(render::skyRingCells(8), 36);
  EXPECT_EQ(render::skyRingCells(9), 36);
  EXPECT_EQ(render::skyRingCells(0), 3);
  EXPECT_EQ(render::skyRingCells(17), 3);
  std::vector<render::StarVertex> stars = {
      {0.1f, 0.05f, 1, 0},        {2.0f * kPi, 0.02f, 2, 0},  // right ascension 2 pi is 0: the same cell
      {3.0f, -0.5f, 3, 0},        {0.15f, 0.06f, 4, 0},
      {1.0f, kPi / 2.0f, 5, 0},   // the north pole: ring 17
  };
  const auto cells = render::buildSkyCells(stars);
  ASSERT_EQ(cells.size(), 3u);
  std::uint32_t next = 0;
  for (const auto& c : cells) {
    EXPECT_EQ(c.first, next) << "cells cover the list in order";
    next += c.count;
    EXPECT_NEAR(glm::length(c.axis), 1.0f, 1e-5f);
  }
  EXPECT_EQ(next, stars.size());
  // Stars of one cell keep their order.
  EXPECT_EQ(stars[cells[1].first].magnitude, 1.0f);
  EXPECT_EQ(stars[cells[1].first + 1].magnitude, 2.0f);
  EXPECT_EQ(stars[cells[1].first + 2].magnitude, 4.0f);
  EXPECT_EQ(stars.back().magnitude, 5.0f) << "the pole's ring comes last";
  EXPECT_GT(cells.back().radius, cells[1].radius) << "a polar cell is wider than one at the equator";
}

TEST(SkyCells, CullingKeepsTheCellsInViewAsMergedRanges) {
  render::Sky sky;
  std::vector<render::StarVertex> stars;
  for (int ring = 0; ring < 18; ++ring) {
    for (int j = 0; j < 36; ++j) {
      stars.push_back({(j + 0.5f) / 36.0f * 2.0f * kPi, ((ring + 0.5f) / 18.0f - 0.5f) * kPi, 1, 0});
    }
  }
  sky.cells = render::buildSkyCells(stars);
  render::PushBlock push;
  push.eye = glm::vec4(0, 0, 0, 1);
  glm::mat4 proj = glm::perspective(glm::radians(60.0f), 1.0f, 0.1f, 1000.0f);
  // Looking straight up with the equatorial frame as the world: the north
  // celestial pole (+z) overhead.
  const glm::mat3 rotation(glm::vec3(1, 0, 0), glm::vec3(0, 0, -1), glm::vec3(0, 1, 0));
  push.viewProj = proj * glm::lookAt(glm::vec3(0), glm::vec3(0, 1, 0), glm::vec3(0, 0, -1));
  const auto& ranges = sky.cullCells(rotation, push, 0.02f);
  std::uint32_t kept = 0;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    kept += ranges[i].second;
    if (i > 0) {
      EXPECT_NE(ranges[i - 1].first + ranges[i - 1].second, ranges[i].first) << "touching ranges merge";
    }
  }
  EXPECT_GT(kept, 0u);
  EXPECT_LT(kept, stars.size() / 3) << "only the cap round the pole is in view";
  // The last stars (ring 17, the pole) are kept.
  EXPECT_EQ(ranges.back().first + ranges.back().second, stars.size());
}

TEST(SkyBlock, HoursRotationPlanetsAndTheFaintestMagnitude) {
  EXPECT_DOUBLE_EQ(render::skyHourOf(11.5f), 35.5);
  EXPECT_DOUBLE_EQ(render::skyHourOf(12.0f), 12.0);
  render::Scene night;
  night.hours = 0.0f;
  night.year = 2026;
  const render::SkyState state = render::skyStateFor(night);
  render::SkyBlockValues v;
  v.faintest = 6.5f;
  v.milkyWayStars = 0.1f;
  render::FrameUniforms u{};
  render::fillSkyUniforms(state, v, u);
  EXPECT_EQ(glm::vec3(u.skyRotation[0]), state.skyRotation[0]);
  EXPECT_EQ(u.skyRotation[0].w, 0.5f);
  EXPECT_EQ(u.skyRotation[2].w, 1.0f);
  EXPECT_EQ(u.skySizes, glm::vec4(1.0f, 1.0f, 4.0f, 0.0f));
  EXPECT_EQ(glm::vec3(u.milkyWay), glm::vec3(1.0f, 0.39f, 0.05f));
  const float m = render::skyBrightness(state.sunDirection.y,
                                        render::moonPhaseBrightness(state.moonLit) * render::moonUp(state.moonDirection.y));
  EXPECT_FLOAT_EQ(u.skyRotation[1].w, 6.5f - 0.45f * m);
  EXPECT_FLOAT_EQ(u.milkyWay.w, render::starFade(m) * 0.1f);
  for (int i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(u.planets[i].x, state.planets[i].rightAscension * 0.0174532924f);
    EXPECT_LT(u.planets[i].z, 10.0f) << "planets with a date have real magnitudes";
  }
  // By day the faintest magnitude drawn drops below every star of the night.
  render::Scene noon;
  noon.hours = 12.0f;
  noon.dayOfYear = 0.0f;  // the southern summer: the sun high
  render::FrameUniforms d{};
  render::fillSkyUniforms(render::skyStateFor(noon), v, d);
  EXPECT_LT(d.skyRotation[1].w, 0.0f);
  EXPECT_EQ(d.milkyWay.w, 0.0f);
}

TEST(SkyBlock, TheSkylineShadesTheLightButNotTheMountains) {
  render::Scene scene;
  scene.hours = 12.0f;
  render::Skyline wall;
  wall.layers = 1;
  wall.elevations = {80, 80, 80, 80};
  wall.extras = {1, 1, 1, 1};
  render::FrameUniforms shaded{}, open{};
  glm::vec3 unshaded(0.0f);
  render::fillFrameUniforms(scene, wall, {}, shaded, &unshaded);
  render::fillFrameUniforms(scene, render::Skyline{}, {}, open);
  EXPECT_EQ(glm::vec3(shaded.lightColor), glm::vec3(0.0f)) << "the sun behind an 80-degree wall";
  EXPECT_EQ(unshaded, glm::vec3(open.lightColor));
  EXPECT_GT(unshaded.r, 0.5f);
  scene.skylineShade = false;
  render::fillFrameUniforms(scene, wall, {}, shaded);
  EXPECT_EQ(shaded.lightColor, open.lightColor);
}

}  // namespace
