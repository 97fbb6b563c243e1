/*
 * Turns a scene into the uniform block: fillFrameUniforms clears it, then writes camera, sky, fog,
 * occupancy and lights in turn. The sky state is computed first, because the lighting, the skyline
 * shading and the sky block all draw on it. Lights are sorted by distance from the eye, and the
 * nearest eight of each kind are kept. An entry left at zero counts as unused, which is how
 * lightBounds and lightsInUse recognise free entries when they read the block back.
 */
#include "render/frame_uniforms.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace render {

// 2.5 becomes 26.5 while 23.5 stays, so a night runs from 23.5 through 24 to 26.5 without jumping
// back. The switch is at noon: 11.5 gives 35.5 and 12 gives 12.
double skyHourOf(float hours) { return hours < 12.0f ? static_cast<double>(hours) + 24.0 : hours; }

SkyState skyStateFor(const Scene& scene) {
  SkyInput in;
  in.latitude = scene.latitude;
  in.dayOfYear = scene.dayOfYear;
  // The moon's age is the same for all scenes, so the date does not change it here; north is fixed
  // to -Z.
  in.moonAge = 11.0f;
  in.northX = 0.0f;
  in.northY = 0.0f;
  in.northZ = -1.0f;
  in.year = scene.year;
  return computeSky(in, skyHourOf(scene.hours));
}

SkyLight skyLightOf(const Scene& scene, const SkyState& state) {
  return skyLighting(state, scene.neutralNight ? SkyLightParams::neutralNight() : SkyLightParams{});
}

void fillSkyUniforms(const SkyState& st, const SkyBlockValues& v, FrameUniforms& u) {
  const float up = moonUp(st.moonDirection.y);
  const float moonlight = moonPhaseBrightness(st.moonLit) * up;
  // Moonlight counts only as far as the moon is up, and together with the sun's height it sets the
  // brightness m. That one value drives both the star fade and the faintest magnitude below, so
  // the two stay in step.
  const float m = skyBrightness(st.sunDirection.y, moonlight);
  const float fade = starFade(m);
  u.skyRotation[0] = glm::vec4(st.skyRotation[0], v.half);
  u.skyRotation[1] = glm::vec4(st.skyRotation[1], v.faintest - faintestShift(m));
  u.skyRotation[2] = glm::vec4(st.skyRotation[2], v.one);
  u.skySizes = glm::vec4(v.sunRadius, v.moonRadius, v.discScale, v.zero);
  u.milkyWay = glm::vec4(v.galaxyA, v.galaxyB, v.galaxyC, fade * v.milkyWayStars);
  // Degrees to radians, for the planets' right ascension and declination.
  constexpr float kRad = 0.0174532924f;
  for (int i = 0; i < 6; ++i) {
    const PlanetRecord& p = st.planets[i];
    u.planets[i] = glm::vec4(p.rightAscension * kRad, p.declination * kRad, p.magnitude, p.colorIndex);
  }
}

bool nearerLight(const glm::vec3& eye, const Light& a, const Light& b) {
  return glm::distance(eye, a.position) < glm::distance(eye, b.position);
}

bool nearerSpotLight(const glm::vec3& eye, const SpotLight& a, const SpotLight& b) {
  return glm::distance(eye, a.position) < glm::distance(eye, b.position);
}

// The result is an upper bound for a loop, not a count of lit entries: with points 0 and 2 lit and
// 1 dark, points is 3. A reader still has to pass over dark entries in between.
LightsInUse lightsInUse(const FrameUniforms& u) {
  LightsInUse in;
  for (int i = 0; i < 8; ++i) {
    if (u.pointPosition[i].w > 0.0f && u.pointColor[i].w > 0.0f) in.points = i + 1;
    if (u.spotPosition[i].w > 0.0f) in.spots = i + 1;
  }
  return in;
}

glm::vec4 lightBounds(const FrameUniforms& u) {
  glm::vec3 lo(0.0f), hi(0.0f);
  // Until the first lit light is found, lo and hi hold no real bounds; without this flag the box
  // would always take in the world origin.
  bool any = false;
  for (int i = 0; i < 8; ++i) {
    if (!(u.pointPosition[i].w > 0.0f && u.pointColor[i].w > 0.0f)) continue;
    const glm::vec3 p(u.pointPosition[i]);
    const float r = u.pointColor[i].w;
    lo = any ? glm::min(lo, p - r) : p - r;
    hi = any ? glm::max(hi, p + r) : p + r;
    any = true;
  }
  if (!any) return glm::vec4(0.0f);
  // The box gives only the centre; the radius is then measured to the far side of each light's
  // reach, which is tighter than the box's corners. Lights at x = 0 with reach 2 and x = 10 with
  // reach 4 span -2 to 14, so the centre is 6 and the radius is max(6 + 2, 4 + 4) = 8.
  const glm::vec3 c = (lo + hi) * 0.5f;
  float radius = 0.0f;
  for (int i = 0; i < 8; ++i) {
    if (!(u.pointPosition[i].w > 0.0f && u.pointColor[i].w > 0.0f)) continue;
    radius = std::max(radius, glm::distance(c, glm::vec3(u.pointPosition[i])) + u.pointColor[i].w);
  }
  return glm::vec4(c, radius);
}

void fillFrameUniforms(const Scene& scene, const Skyline& skyline, const OccupancyPlacement& occ, FrameUniforms& u,
                       glm::vec3* unshadedLight) {
  // Must come first: light entries that are not filled below keep intensity 0 and so count as
  // unused, and the reserved fields stay zero.
  std::memset(&u, 0, sizeof u);
  u.inverseViewProj = glm::inverse(scene.proj * scene.view);
  u.eye = glm::vec4(scene.eye, 1.0f);

  // Sky state and lighting; the skyline hides a sun or moon behind a ridge.
  const SkyState state = skyStateFor(scene);
  const SkyLight sky = skyLightOf(scene, state);
  // Taken before the skyline factor is applied to the local copy.
  if (unshadedLight) *unshadedLight = sky.lightColor;
  glm::vec3 lightColor = sky.lightColor;
  if (scene.skylineShade && skyline.samples() > 0) {
    lightColor *= skylineOcclusion(skyline, sky.lightDirection, state.poleDirection, 0.27f);
  }
  u.lightDirection = glm::vec4(sky.lightDirection, 0.0f);
  u.lightColor = glm::vec4(lightColor, sky.nightFactor);
  u.skyAmbient = glm::vec4(sky.ambient, sky.dayFactor);
  u.zenith = glm::vec4(sky.zenith, sky.starVisible);
  u.horizon = glm::vec4(sky.horizon, 0.0f);
  u.sunDirection = glm::vec4(sky.sunDirection, sky.sunVisible);
  u.moonDirection = glm::vec4(sky.moonDirection, sky.moonVisible);

  // The blend runs from the scene's own fog at 0 to the sky's haze at 1. With a = 0.5 and a fog
  // density of 0.02, the density is 0.01 + 0.002 = 0.012.
  const float a = std::clamp(scene.aboveGround, 0.0f, 1.0f);
  u.fog = glm::vec4((1.0f - a) * scene.fogColor + a * sky.haze, (1.0f - a) * scene.fogDensity + a * 0.004f);
  u.openAir = glm::vec4(a > 0.01f ? 6.0f : 1.0f, a, 120.0f, 0.3f);

  SkyBlockValues values;
  values.sunRadius = scene.sunRadius;
  values.moonRadius = scene.moonRadius;
  values.faintest = scene.faintest;
  values.milkyWayStars = scene.milkyWayStars;
  fillSkyUniforms(state, values, u);

  u.occupancyOrigin = glm::vec4(occ.origin[0] * occ.cellSize, occ.origin[1] * occ.cellSize,
                                occ.origin[2] * occ.cellSize, 0.0f);
  u.occupancySize = glm::vec4(occ.size[0] * occ.cellSize, occ.size[1] * occ.cellSize, occ.size[2] * occ.cellSize, 0.0f);
  u.ownLamp = glm::vec4(scene.ownLampPosition, scene.ownLamp ? 1.0f : 0.0f);

  // Sorted in a copy, since the scene is const. Lights past the eighth are dropped, so the
  // farthest ones go first.
  std::vector<Light> points = scene.lights;
  std::sort(points.begin(), points.end(),
            [&](const Light& x, const Light& y) { return nearerLight(scene.eye, x, y); });
  for (std::size_t i = 0; i < points.size() && i < 8; ++i) {
    u.pointPosition[i] = glm::vec4(points[i].position, points[i].intensity);
    u.pointColor[i] = glm::vec4(points[i].color, points[i].reach);
  }
  // Reads the point entries back from the block, so it has to follow the loop that writes them.
  u.lightBounds = lightBounds(u);

  std::vector<SpotLight> spots = scene.spotLights;
  std::sort(spots.begin(), spots.end(),
            [&](const SpotLight& x, const SpotLight& y) { return nearerSpotLight(scene.eye, x, y); });
  for (std::size_t i = 0; i < spots.size() && i < 8; ++i) {
    const float len = glm::length(spots[i].direction);
    // A zero direction would divide by zero, so it falls back to -Z.
    const glm::vec3 dir = len > 0.0f ? spots[i].direction / len : glm::vec3(0.0f, 0.0f, -1.0f);
    u.spotPosition[i] = glm::vec4(spots[i].position, spots[i].intensity);
    u.spotDirection[i] = glm::vec4(dir, spots[i].coneCos);
    u.spotColor[i] = glm::vec4(spots[i].color, std::max(0.001f, spots[i].start));
  }
  // The shader time wraps at 600, so 605 is passed on as 5.
  u.lampParams = glm::vec4(scene.headlampReach, std::fmod(scene.shaderTime, 600.0f), scene.glassCaustics, 0.0f);
  // The colour sits in y, z and w; x is 0.
  u.caveAmbient = glm::vec4(0.0f, scene.caveAmbient);
}

}  // namespace render
