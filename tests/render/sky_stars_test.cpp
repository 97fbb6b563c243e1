// The star list: Milky Way stars scattered by the map, sky cells that sort
// the stars into contiguous ranges, patches within the cells, the culling of
// cells and patches outside the view and of stars too faint for the sky;
// and the sky block of the frame's uniforms.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <limits>
#include <set>

#include "render/frame_uniforms.h"
#include "render/renderer.h"
#include "render/sky.h"
#include "render/sky_astronomy.h"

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
  // A 4 x 2 map of mixed bytes, worked out by hand from the scattering rule
  // (row weights, densities, exponential gaps, four draws a star): every
  // value of every star, in order; 30 lies below the density's floor.
  {
    const std::uint8_t mixed[8] = {0, 255, 120, 200, 90, 255, 30, 180};
    const render::StarVertex expected[6] = {
        {0.0753500137983089f, 0.4076663174387451f, 108.69540352619151f, 0.5143703549929708f},
        {2.269537558491551f, -0.2960848496049011f, 108.28362993649505f, 0.49334877828950296f},
        {0.3693276838040512f, -0.9195100092398887f, 108.81002851165792f, 0.7132938445167629f},
        {0.5337404349112862f, -0.07052437792752643f, 107.82851144561926f, 0.7191040694189279f},
        {0.6665503293034031f, -0.6273894382264597f, 107.58525525742186f, 0.5818904043693842f},
        {3.2500710976162637f, -0.0570175230027724f, 107.44919234058246f, 0.229277707024479f},
    };
    const auto got = render::generateMilkyWayStars(4, 2, mixed, 6, 1);
    ASSERT_EQ(got.size(), 6u);
    for (int k = 0; k < 6; ++k) {
      EXPECT_FLOAT_EQ(got[k].rightAscension, expected[k].rightAscension) << k;
      EXPECT_FLOAT_EQ(got[k].declination, expected[k].declination) << k;
      EXPECT_FLOAT_EQ(got[k].magnitude, expected[k].magnitude) << k;
      EXPECT_FLOAT_EQ(got[k].colorIndex, expected[k].colorIndex) << k;
    }
  }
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
  // Axes and radii worked out by hand from the cells' borders (nine points
  // an edge, half a degree to spare): ring 6 cell 15 of 33, ring 9 cell 0
  // of 36, ring 17 cell 0 of 3.
  const struct {
    int cell;
    glm::vec3 axis;
    float radius;
  } pinned[] = {
      {6 * 36 + 15, {-0.8899296246439442f, 0.1715198764702159f, -0.4226182617406995f}, 0.13259307348486668f},
      {9 * 36 + 0, {0.9924038765061041f, 0.08682408883346517f, 0.08715574274765821f}, 0.13206163618969388f},
      {17 * 36 + 0, {0.043577871373829076f, 0.07547908730517329f, 0.9961946980917455f}, 0.15968452893955143f},
  };
  for (int k = 0; k < 3; ++k) {
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(cells[k].axis[a], pinned[k].axis[a], 1e-6f) << pinned[k].cell;
    EXPECT_NEAR(cells[k].radius, pinned[k].radius, 1e-6f) << pinned[k].cell;
  }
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

// The star shader's own cut: a star shows while its brightness under the
// sky is at least 0.002 (single precision, as the shader works).
bool shaderShows(float magnitude, float faintest, float milkyWayBrightness, float visibility) {
  const bool milkyWay = magnitude >= 100.0f;
  const float m = milkyWay ? magnitude - 100.0f : magnitude;
  const float flux = std::pow(10.0f, -0.4f * (m - faintest));
  const float brightness = (milkyWay ? flux * milkyWayBrightness * 2.5f : flux) * visibility;
  return !((!milkyWay && magnitude >= 99.0f) || brightness < 0.002f);
}

// The patch of one star of this magnitude.
render::SkyPatch patchOf(float magnitude) {
  const std::vector<render::StarVertex> one = {{0.1f, 0.1f, magnitude, 0.5f}};
  render::SkyCell cell;
  cell.count = 1;
  std::vector<std::uint32_t> cellPatches;
  return render::buildSkyPatches(one, {cell}, 64, cellPatches).at(0);
}

TEST(StarCut, KeepsEveryStarTheShaderShowsAndLittleMore) {
  struct Case {
    const char* what;
    float faintest, milkyWay, visibility;
  };
  // The skies of the town's night: its darkest hours, the moon setting
  // before midnight, dusk with the Milky Way coming out, late twilight with
  // the stars fading, and day.
  const Case cases[] = {{"dark night", 6.5f, 0.1f, 1.0f},
                        {"moon setting", 5.907f, 0.0297f, 1.0f},
                        {"dusk", 4.842f, 0.00306f, 1.0f},
                        {"twilight", 0.028f, 0.0f, 0.0172f},
                        {"day", -6.0f, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const render::StarCut cut = render::starCutOf(c.faintest, c.milkyWay, c.visibility);
    // Both kinds of star over their whole range, a thousandth of a
    // magnitude apart; the edge of what shows is found on the way.
    for (const float from : {-2.0f, 105.0f}) {
      float lastShown = -std::numeric_limits<float>::infinity();
      for (int i = 0; i <= 16000; ++i) {
        const float m = from + 0.001f * static_cast<float>(i);
        const bool shown = shaderShows(m, c.faintest, c.milkyWay, c.visibility);
        const bool kept = render::patchMayShow(patchOf(m), cut);
        if (shown) {
          lastShown = m;
          ASSERT_TRUE(kept) << "magnitude " << m << " shows but is culled";
        } else if (m > lastShown + 0.02f) {
          ASSERT_FALSE(kept) << "magnitude " << m << " is drawn though nothing brighter than " << lastShown
                             << " shows";
        }
      }
    }
  }
  const render::StarCut day = render::starCutOf(-6.0f, 0.0f, 0.0f);
  EXPECT_FALSE(render::patchMayShow(patchOf(-30.0f), day)) << "no star by day";
  const render::StarCut noBand = render::starCutOf(6.5f, 0.0f, 1.0f);
  EXPECT_TRUE(render::patchMayShow(patchOf(2.0f), noBand));
  EXPECT_FALSE(render::patchMayShow(patchOf(106.0f), noBand)) << "the Milky Way's stars need its brightness";
  EXPECT_FALSE(render::patchMayShow(patchOf(99.5f), render::starCutOf(100.0f, 1.0f, 1.0f)))
      << "a catalogue magnitude from 99 to 100 never shows";
}

TEST(SkyPatches, CoverEachCellInOrderWithConesRoundTheirStars) {
  // A band of the map, and a few catalogue stars of both kinds of
  // magnitude in one cell of the equator.
  const std::uint32_t w = 64, h = 32;
  std::vector<std::uint8_t> map(w * h, 0);
  for (std::uint32_t y = 10; y < 20; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) map[y * w + x] = static_cast<std::uint8_t>(150 + 3 * x);
  }
  std::vector<render::StarVertex> stars = render::generateMilkyWayStars(w, h, map.data(), 20000, 1);
  const std::vector<render::StarVertex> oneCell = {
      {0.01f, 0.01f, 3.0f, 0}, {0.02f, 0.02f, 107.0f, 0}, {0.05f, 0.03f, 99.5f, 0},
      {0.06f, 0.01f, 1.5f, 0}, {0.08f, 0.02f, 106.2f, 0}};
  stars.insert(stars.end(), oneCell.begin(), oneCell.end());
  const auto cells = render::buildSkyCells(stars);
  std::vector<std::uint32_t> cellPatches;
  const auto patches = render::buildSkyPatches(stars, cells, 64, cellPatches);
  ASSERT_EQ(cellPatches.size(), cells.size() + 1);
  EXPECT_EQ(cellPatches.back(), patches.size());
  std::size_t catalogueCell = cells.size();
  for (std::size_t i = 0; i < cells.size(); ++i) {
    std::uint32_t next = cells[i].first;
    for (std::uint32_t k = cellPatches[i]; k < cellPatches[i + 1]; ++k) {
      const render::SkyPatch& p = patches[k];
      ASSERT_EQ(p.first, next) << "a cell's patches follow one another";
      ASSERT_GT(p.count, 0u);
      ASSERT_LE(p.count, 64u);
      next += p.count;
      float brightest = std::numeric_limits<float>::infinity(), brightestMilkyWay = brightest;
      for (std::uint32_t s = p.first; s < p.first + p.count; ++s) {
        const glm::vec3 d = render::equatorialDirectionRadians(stars[s].rightAscension, stars[s].declination);
        ASSERT_LE(std::acos(std::clamp(glm::dot(d, p.axis), -1.0f, 1.0f)), p.radius) << "star " << s;
        const float m = stars[s].magnitude;
        if (m < 99.0f) brightest = std::min(brightest, m);
        if (m >= 100.0f) brightestMilkyWay = std::min(brightestMilkyWay, m);
        if (m == 1.5f) catalogueCell = i;
      }
      EXPECT_EQ(p.brightest, brightest);
      EXPECT_EQ(p.brightestMilkyWay, brightestMilkyWay);
    }
    EXPECT_EQ(next, cells[i].first + cells[i].count) << "the patches cover the cell";
  }
  ASSERT_LT(catalogueCell, cells.size());
  EXPECT_GT(cells[catalogueCell].count, 5u) << "the catalogue stars share the cell with generated ones";
  // No patch size given: one patch a cell.
  const auto whole = render::buildSkyPatches(stars, cells, 0, cellPatches);
  ASSERT_EQ(whole.size(), cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    EXPECT_EQ(whole[i].first, cells[i].first);
    EXPECT_EQ(whole[i].count, cells[i].count);
  }
}

TEST(SkyPatches, CullingDrawsEveryStarInViewAndLessThanWholeCells) {
  // Milky Way stars round the south celestial pole to 35 degrees from it
  // (bright rows of a map as fine as the game's), a few a pixel as in the
  // band, where the cells are widest; the sky turned as the town's a little
  // before midnight, seen from the town's eye with the game's field of view.
  std::vector<std::uint8_t> map(1024 * 512, 0);
  for (std::size_t i = 1024 * 412; i < map.size(); ++i) map[i] = 255;
  std::vector<render::StarVertex> stars = render::generateMilkyWayStars(1024, 512, map.data(), 400000, 1);
  render::Sky sky;
  sky.cells = render::buildSkyCells(stars);
  sky.patches = render::buildSkyPatches(stars, sky.cells, render::kPatchStars, sky.cellPatches);
  render::Scene town;
  town.hours = 23.95f;
  const render::SkyState state = render::skyStateFor(town);
  const glm::mat3 rotation(state.skyRotation[0], state.skyRotation[1], state.skyRotation[2]);
  glm::mat4 proj = glm::perspective(glm::radians(75.0f), 16.0f / 9.0f, 0.05f, 2000.0f);
  proj[1][1] *= -1.0f;
  struct View {
    const char* what;
    float yaw, pitch;
    bool seesTheCap;
    bool seesItsEdge;  // only the edge of the cap, whose wide cells reach far out of the view
  };
  const View views[] = {{"south, a little up", 3.14f, 0.2f, true, false},
                        {"straight up", 0.0f, 1.5707f, true, false},
                        {"east, half up", -1.57f, 0.5f, true, true},
                        {"the town's frame", 0.6f, -0.1f, false, false},
                        {"down at the ground", 2.0f, -0.6f, false, false}};
  const render::StarCut dark = render::starCutOf(6.5f, 0.1f, 1.0f);
  for (const View& v : views) {
    SCOPED_TRACE(v.what);
    const glm::vec3 eye(0.0f, 1.6f, 0.0f);
    const glm::vec3 look(-std::sin(v.yaw) * std::cos(v.pitch), std::sin(v.pitch), -std::cos(v.yaw) * std::cos(v.pitch));
    const glm::vec3 up = std::fabs(look.y) > 0.99f ? glm::vec3(0, 0, -1) : glm::vec3(0, 1, 0);
    render::PushBlock push;
    push.eye = glm::vec4(eye, 1.0f);
    push.viewProj = proj * glm::lookAt(eye, eye + look, up);
    std::vector<bool> drawn(stars.size(), false);
    std::size_t byPatch = 0;
    for (const auto& [first, count] : sky.cullCells(rotation, push, 0.02f, SIZE_MAX, &dark)) {
      for (std::uint32_t i = first; i < first + count; ++i) drawn[i] = true;
      byPatch += count;
    }
    std::size_t inView = 0;
    for (std::size_t i = 0; i < stars.size(); ++i) {
      const glm::vec3 d = rotation * render::equatorialDirectionRadians(stars[i].rightAscension, stars[i].declination);
      const glm::vec4 clip = push.viewProj * glm::vec4(eye + d * 1000.0f, 1.0f);
      const bool onScreen = clip.w > 0.0f && std::fabs(clip.x) <= clip.w && std::fabs(clip.y) <= clip.w;
      if (!onScreen || d.y <= -0.02f) continue;
      ++inView;
      ASSERT_TRUE(drawn[i]) << "star " << i << " is in view but not drawn";
    }
    EXPECT_EQ(inView > 0, v.seesTheCap) << inView << " stars in view";
    sky.wholeCells = true;
    std::size_t byCell = 0;
    for (const auto& range : sky.cullCells(rotation, push, 0.02f, SIZE_MAX, &dark)) byCell += range.second;
    sky.wholeCells = false;
    EXPECT_LE(byPatch, byCell);
    // Their patches out of the view are left out.
    if (v.seesItsEdge) EXPECT_LT(byPatch * 4, byCell * 3) << byPatch << " by patch, " << byCell << " by cell";
    // Too early in the dusk for any of these Milky Way stars: none drawn.
    const render::StarCut early = render::starCutOf(4.5f, 0.0005f, 1.0f);
    EXPECT_TRUE(sky.cullCells(rotation, push, 0.02f, SIZE_MAX, &early).empty());
  }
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
