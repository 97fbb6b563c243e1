#include "render/frame_uniforms.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace render {

SkyLight skyLightFor(const Scene& scene) {
  // The sun rises at 6 and sets at 18 on a tilted arc towards the north (the
  // town lies in the southern hemisphere); colours warm towards the horizon.
  SkyLight s;
  const float angle = (scene.hours - 6.0f) / 12.0f * 3.14159265f;
  s.sunDirection = glm::normalize(glm::vec3(std::cos(angle) * 0.8f, std::sin(angle), -0.45f));
  s.moonDirection = -s.sunDirection;
  const float height = s.sunDirection.y;
  const float day = std::clamp(height * 4.0f + 0.3f, 0.0f, 1.0f);
  s.dayFactor = day;
  s.nightFactor = 1.0f - day;
  s.sunVisibility = day;
  s.moonVisibility = 1.0f - day;
  s.starVisibility = std::clamp(1.0f - day * 1.5f, 0.0f, 1.0f);
  const glm::vec3 warm(1.0f, 0.62f, 0.38f), noon(1.0f, 0.96f, 0.9f), moon(0.12f, 0.14f, 0.2f);
  const float low = std::clamp(height * 2.5f, 0.0f, 1.0f);
  if (day > 0.0f) {
    s.lightDirection = s.sunDirection;
    s.lightColor = glm::mix(warm, noon, low) * (2.2f * day);
  } else {
    s.lightDirection = s.moonDirection;
    s.lightColor = moon;
  }
  s.ambient = glm::mix(glm::vec3(0.015f, 0.02f, 0.035f), glm::vec3(0.25f, 0.3f, 0.38f), day);
  s.zenith = glm::mix(glm::vec3(0.004f, 0.006f, 0.015f), glm::vec3(0.12f, 0.25f, 0.6f), day);
  s.horizon = glm::mix(glm::vec3(0.02f, 0.025f, 0.04f), glm::mix(glm::vec3(0.9f, 0.55f, 0.35f), glm::vec3(0.6f, 0.7f, 0.85f), low), day);
  s.haze = s.horizon;
  return s;
}

bool nearerLight(const glm::vec3& eye, const Light& a, const Light& b) {
  return glm::distance(eye, a.position) < glm::distance(eye, b.position);
}

bool nearerSpotLight(const glm::vec3& eye, const SpotLight& a, const SpotLight& b) {
  return glm::distance(eye, a.position) < glm::distance(eye, b.position);
}

glm::vec4 lightBounds(const FrameUniforms& u) {
  glm::vec3 lo(0.0f), hi(0.0f);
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
  const glm::vec3 c = (lo + hi) * 0.5f;
  float radius = 0.0f;
  for (int i = 0; i < 8; ++i) {
    if (!(u.pointPosition[i].w > 0.0f && u.pointColor[i].w > 0.0f)) continue;
    radius = std::max(radius, glm::distance(c, glm::vec3(u.pointPosition[i])) + u.pointColor[i].w);
  }
  return glm::vec4(c, radius);
}

void fillFrameUniforms(const Scene& scene, const SkyLight& sky, const OccupancyPlacement& occ, FrameUniforms& u) {
  std::memset(&u, 0, sizeof u);
  u.inverseViewProj = glm::inverse(scene.proj * scene.view);
  u.eye = glm::vec4(scene.eye, 1.0f);

  u.lightDirection = glm::vec4(sky.lightDirection, 0.0f);
  u.lightColor = glm::vec4(sky.lightColor, sky.nightFactor);
  u.skyAmbient = glm::vec4(sky.ambient, sky.dayFactor);
  u.zenith = glm::vec4(sky.zenith, sky.starVisibility);
  u.horizon = glm::vec4(sky.horizon, 0.0f);
  u.sunDirection = glm::vec4(sky.sunDirection, sky.sunVisibility);
  u.moonDirection = glm::vec4(sky.moonDirection, sky.moonVisibility);

  const float a = std::clamp(scene.aboveGround, 0.0f, 1.0f);
  u.fog = glm::vec4((1.0f - a) * scene.fogColor + a * sky.haze, (1.0f - a) * scene.fogDensity + a * 0.004f);
  u.openAir = glm::vec4(a > 0.01f ? 6.0f : 1.0f, a, 120.0f, 0.3f);

  // Sky block: no star catalogue yet, so the rotation is the identity and
  // the planets stand at magnitude 99 (never drawn).
  u.skyRotation[0] = glm::vec4(1, 0, 0, 0.5f);
  u.skyRotation[1] = glm::vec4(0, 1, 0, scene.faintest);
  u.skyRotation[2] = glm::vec4(0, 0, 1, 1.0f);
  u.skySizes = glm::vec4(scene.sunRadius, scene.moonRadius, 4.0f, 0.0f);
  u.milkyWay = glm::vec4(1.0f, 0.39f, 0.05f, 0.0f);
  for (auto& p : u.planets) p = glm::vec4(0.0f, 0.0f, 99.0f, 0.8f);

  u.occupancyOrigin = glm::vec4(occ.origin[0] * occ.cellSize, occ.origin[1] * occ.cellSize,
                                occ.origin[2] * occ.cellSize, 0.0f);
  u.occupancySize = glm::vec4(occ.size[0] * occ.cellSize, occ.size[1] * occ.cellSize, occ.size[2] * occ.cellSize, 0.0f);
  u.ownLamp = glm::vec4(scene.ownLampPosition, scene.ownLamp ? 1.0f : 0.0f);

  std::vector<Light> points = scene.lights;
  std::sort(points.begin(), points.end(),
            [&](const Light& x, const Light& y) { return nearerLight(scene.eye, x, y); });
  for (std::size_t i = 0; i < points.size() && i < 8; ++i) {
    u.pointPosition[i] = glm::vec4(points[i].position, points[i].intensity);
    u.pointColor[i] = glm::vec4(points[i].color, points[i].reach);
  }
  u.lightBounds = lightBounds(u);

  std::vector<SpotLight> spots = scene.spotLights;
  std::sort(spots.begin(), spots.end(),
            [&](const SpotLight& x, const SpotLight& y) { return nearerSpotLight(scene.eye, x, y); });
  for (std::size_t i = 0; i < spots.size() && i < 8; ++i) {
    const float len = glm::length(spots[i].direction);
    const glm::vec3 dir = len > 0.0f ? spots[i].direction / len : glm::vec3(0.0f, 0.0f, -1.0f);
    u.spotPosition[i] = glm::vec4(spots[i].position, spots[i].intensity);
    u.spotDirection[i] = glm::vec4(dir, spots[i].coneCos);
    u.spotColor[i] = glm::vec4(spots[i].color, std::max(0.001f, spots[i].start));
  }
  u.lampParams = glm::vec4(scene.headlampReach, std::fmod(scene.shaderTime, 600.0f), scene.glassCaustics, 0.0f);
  u.caveAmbient = glm::vec4(0.0f, scene.caveAmbient);
}

}  // namespace render
