// The frame's uniform block: lights in distance order with the farthest
// dropped, the light bounds, spot-light starts, the open-air vector, fog
// between cave and sky, and the occupancy placement in metres.
#include <gtest/gtest.h>

#include <vector>

#include "render/frame_uniforms.h"

namespace {

// Fills a block from the scene with a default skyline; the occupancy placement matters only to the
// test that passes one.
render::FrameUniforms fill(const render::Scene& scene, render::OccupancyPlacement occ = {}) {
  render::FrameUniforms u;
  render::fillFrameUniforms(scene, render::Skyline{}, occ, u);
  return u;
}

// The shader's arrays have a fixed length, so entries without a light must hold zeros rather than
// leftovers.
TEST(FrameUniforms, NoLightsLeaveTheirEntriesZero) {
  render::Scene scene;
  const auto u = fill(scene);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(u.pointPosition[i], glm::vec4(0.0f));
    EXPECT_EQ(u.spotColor[i], glm::vec4(0.0f));
  }
  EXPECT_EQ(u.lightBounds, glm::vec4(0.0f));
}

TEST(FrameUniforms, TenPointLightsKeepTheNearestEightInOrder) {
  render::Scene scene;
  scene.eye = glm::vec3(0.0f);
  // Pushed farthest first, from x = 10 down to 1, so the expected order can only come from sorting
  // by distance to the eye. The lamps at 9 and 10 are the two dropped.
  for (int i = 9; i >= 0; --i) scene.lights.push_back({glm::vec3(static_cast<float>(i + 1), 0, 0), glm::vec3(1), 1.0f, 2.0f});
  const auto u = fill(scene);
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(u.pointPosition[i].x, static_cast<float>(i + 1));
  // Bounds over the eight: box from 1-2 to 8+2, centre 4.5, radius 3.5 + 2.
  EXPECT_FLOAT_EQ(u.lightBounds.x, 4.5f);
  EXPECT_FLOAT_EQ(u.lightBounds.w, 5.5f);
}

// The lamp at 50 has reach 0. It keeps its entry, but the bounds stay those of the first lamp
// alone: centre (1, 0, 0), radius 1.
TEST(FrameUniforms, ALightWithoutReachIsWrittenButDoesNotWidenTheBounds) {
  render::Scene scene;
  scene.lights.push_back({glm::vec3(1, 0, 0), glm::vec3(1), 1.0f, 1.0f});
  scene.lights.push_back({glm::vec3(50, 0, 0), glm::vec3(1), 1.0f, 0.0f});
  const auto u = fill(scene);
  EXPECT_FLOAT_EQ(u.pointPosition[1].x, 50.0f);
  EXPECT_EQ(u.lightBounds, glm::vec4(1, 0, 0, 1));
}

// The counts are one past the last entry that gives light, not the number of lit ones: a dark lamp
// ahead of a lit one still counts, giving 2, while a dark one at the end is left off.
TEST(FrameUniforms, TheLightsInUseRunToTheLastEntryThatGivesLight) {
  // Point lights by distance (x), spot lights by distance (z).
  struct Case {
    const char* name;
    std::vector<render::Light> lights;
    std::vector<render::SpotLight> spots;
    render::LightsInUse want;
  };
  auto lamp = [](float x, float intensity, float reach) {
    return render::Light{glm::vec3(x, 0, 0), glm::vec3(1), intensity, reach};
  };
  auto spot = [](float z, float intensity) {
    return render::SpotLight{glm::vec3(0, 0, z), glm::vec3(0, 0, -1), glm::vec3(1), intensity, 0.8f, 0.1f};
  };
  const std::vector<Case> cases = {
      {"none", {}, {}, {0, 0}},
      {"one of each", {lamp(1, 1, 5)}, {spot(1, 1)}, {1, 1}},
      {"the farthest lamp has no reach", {lamp(1, 1, 5), lamp(2, 1, 0)}, {}, {1, 0}},
      {"the nearest lamp gives no light", {lamp(1, 0, 5), lamp(2, 1, 5)}, {}, {2, 0}},
      {"a dark headlamp last", {}, {spot(1, 1), spot(2, 0)}, {0, 1}},
      {"ten lamps: the nearest eight", {lamp(1, 1, 5), lamp(2, 1, 5), lamp(3, 1, 5), lamp(4, 1, 5), lamp(5, 1, 5),
                                        lamp(6, 1, 5), lamp(7, 1, 5), lamp(8, 1, 5), lamp(9, 1, 5), lamp(10, 1, 5)},
       {}, {8, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    render::Scene scene;
    // With the eye at the origin, the x of a lamp and the z of a spot light are their distances,
    // which fixes the order of the entries.
    scene.eye = glm::vec3(0.0f);
    scene.lights = k.lights;
    scene.spotLights = k.spots;
    // The counts are read from the filled block, after the sorting and the cut to eight, so ten
    // lamps give 8.
    const render::LightsInUse got = render::lightsInUse(fill(scene));
    EXPECT_EQ(got.points, k.want.points);
    EXPECT_EQ(got.spots, k.want.spots);
  }
}

// The direction of length 4 comes out at length 1 with the cone's cosine beside it in w. The start
// travels in the colour's w, where 0 is raised to 0.001.
TEST(FrameUniforms, SpotLightsAreNormalisedAndStartAtLeastAMillimetreOut) {
  render::Scene scene;
  render::SpotLight s;
  s.direction = glm::vec3(0, 0, -4);
  s.start = 0.0f;
  s.coneCos = 0.9f;
  scene.spotLights.push_back(s);
  const auto u = fill(scene);
  EXPECT_EQ(u.spotDirection[0], glm::vec4(0, 0, -1, 0.9f));
  EXPECT_FLOAT_EQ(u.spotColor[0].w, 0.001f);
}

TEST(FrameUniforms, OpenAirFogTimeAndOccupancy) {
  struct Case {
    // The density blends from 0.05 in the cave to 0.004 in the open by the share above ground: at
    // 0.5 it is 0.025 + 0.002 = 0.027.
    float above, first, density;
  } cases[] = {{0.005f, 1.0f, 0.995f * 0.05f + 0.005f * 0.004f}, {0.5f, 6.0f, 0.5f * 0.05f + 0.5f * 0.004f}};
  for (const Case& c : cases) {
    render::Scene scene;
    scene.aboveGround = c.above;
    scene.shaderTime = 1234.5f;
    const auto u = fill(scene);
    EXPECT_EQ(u.openAir, glm::vec4(c.first, c.above, 120.0f, 0.3f));
    EXPECT_NEAR(u.fog.w, c.density, 1e-6);
    // The time is wrapped before it is written: 1234.5 comes out as 34.5.
    EXPECT_FLOAT_EQ(u.lampParams.y, 34.5f);
  }
  // The placement is given in cells and written in metres: at 0.5 m a cell, -128 becomes -64, -320
  // becomes -160 and the size 256 becomes 128.
  render::OccupancyPlacement occ;
  occ.origin[0] = -128;
  occ.origin[1] = -320;
  occ.size[0] = 256;
  occ.cellSize = 0.5f;
  render::Scene scene;
  scene.caveAmbient = glm::vec3(0.1f, 0.2f, 0.3f);
  const auto u = fill(scene, occ);
  EXPECT_EQ(u.occupancyOrigin, glm::vec4(-64.0f, -160.0f, 0.0f, 0.0f));
  EXPECT_FLOAT_EQ(u.occupancySize.x, 128.0f);
  // The ambient colour sits in y, z and w, one place along from where a colour usually goes.
  EXPECT_EQ(u.caveAmbient, glm::vec4(0.0f, 0.1f, 0.2f, 0.3f));
}

}  // namespace
