#pragma once
// The 1392-byte block every shader of the frame reads (set 0, binding 0):
// camera, sky, fog and lights. Its offsets are the contract with the shaders
// (shaders/frame.glsl mirrors it).
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstddef>

#include "render/scene.h"
#include "render/sky_astronomy.h"
#include "render/skyline.h"

namespace render {

struct FrameUniforms {
  glm::mat4 zero;               // 0
  glm::mat4 inverseViewProj;    // 64
  glm::vec4 eye;                // 128: eye, 1
  glm::vec4 lightDirection;     // 144: towards the sun or moon, 0
  glm::vec4 lightColor;         // 160: rgb, night factor
  glm::vec4 skyAmbient;         // 176: rgb, day factor
  glm::vec4 fog;                // 192: rgb, density per metre
  glm::vec4 zenith;             // 208: rgb, star visibility
  glm::vec4 horizon;            // 224: rgb, 0
  glm::vec4 sunDirection;       // 240: xyz, visibility
  glm::vec4 moonDirection;      // 256: xyz, visibility
  glm::vec4 openAir;            // 272: 6 or 1, open-air factor, 120, 0.3
  glm::vec4 spotPosition[8];    // 288: xyz, intensity
  glm::vec4 spotDirection[8];   // 416: unit xyz, cone cosine
  glm::vec4 occupancyOrigin;    // 544: metres
  glm::vec4 occupancySize;      // 560: metres
  glm::vec4 ownLamp;            // 576: position, 1 when set
  glm::vec4 lampParams;         // 592: headlamp reach, shader time mod 600, glass caustics, 0
  glm::vec4 reserved[12];       // 608
  glm::vec4 caveAmbient;        // 800: 0, rgb
  glm::vec4 spotColor[8];       // 816: rgb, start
  glm::vec4 pointPosition[8];   // 944: xyz, intensity
  glm::vec4 pointColor[8];      // 1072: rgb, reach
  glm::vec4 lightBounds;        // 1200: centre, radius
  glm::vec4 skyRotation[3];     // 1216
  glm::vec4 skySizes;           // 1264
  glm::vec4 milkyWay;           // 1280
  glm::vec4 planets[6];         // 1296
};
static_assert(sizeof(FrameUniforms) == 1392);
static_assert(offsetof(FrameUniforms, spotPosition) == 288);
static_assert(offsetof(FrameUniforms, occupancyOrigin) == 544);
static_assert(offsetof(FrameUniforms, caveAmbient) == 800);
static_assert(offsetof(FrameUniforms, pointPosition) == 944);
static_assert(offsetof(FrameUniforms, lightBounds) == 1200);
static_assert(offsetof(FrameUniforms, planets) == 1296);

struct OccupancyPlacement {
  int origin[3] = {0, 0, 0};
  int size[3] = {1, 1, 1};
  float cellSize = 1.0f;
};

bool nearerLight(const glm::vec3& eye, const Light& a, const Light& b);
bool nearerSpotLight(const glm::vec3& eye, const SpotLight& a, const SpotLight& b);
// Centre and radius over the written point lights that have intensity and reach.
glm::vec4 lightBounds(const FrameUniforms& u);
// How many of the block's point and spot light entries the world shader
// steps through: one past the last point light with intensity and reach,
// and one past the last spot light with intensity (0 when there is none).
struct LightsInUse {
  int points = 0, spots = 0;
  bool operator==(const LightsInUse&) const = default;
};
LightsInUse lightsInUse(const FrameUniforms& u);
// The sky of a scene: its state for the scene's place, date and hour (the
// morning hours count on from 24 so the night has no break), and the light
// that follows from it.
double skyHourOf(float hours);
SkyState skyStateFor(const Scene& scene);
SkyLight skyLightOf(const Scene& scene, const SkyState& state);

// The values the sky block carries beside the sky state, in block order.
struct SkyBlockValues {
  float sunRadius = 1.0f, moonRadius = 1.0f, discScale = 4.0f, zero = 0.0f;
  float half = 0.5f, faintest = 6.5f, one = 1.0f;
  float galaxyA = 1.0f, galaxyB = 0.39f, galaxyC = 0.05f;  // 1.0, 0.39, 0.05 of the Milky Way vector
  float milkyWayStars = 0.1f;
};
// Bytes 1216 to 1391: the sky rotation, the faintest magnitude drawn under
// this sky's brightness, sizes, the Milky Way's brightness and the planets.
void fillSkyUniforms(const SkyState& state, const SkyBlockValues& values, FrameUniforms& out);

// The whole block. `unshadedLight` receives the main light's colour before
// the skyline hides the sun or moon (the mountains are lit with it).
void fillFrameUniforms(const Scene& scene, const Skyline& skyline, const OccupancyPlacement& occupancy,
                       FrameUniforms& out, glm::vec3* unshadedLight = nullptr);

}  // namespace render
