#include "world/surface_layout.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

#include "town/trees.h"
#include "world/cell_grid.h"
#include "world/surface_snow.h"

namespace game {
namespace {

constexpr float kStampMargin = 2.0f;  // a shape's value reaches 0 two metres outside it
constexpr float kDriftMargin = 1.3f;

// sqrt of the squares, not hypot: a square root rounds the same everywhere.
float planeLength(float a, float b) { return std::sqrt(a * a + b * b); }

float shapeValue(float distance) { return std::clamp(0.5f - distance * 0.25f, 0.0f, 1.0f); }

// The grid range of samples from world coordinate lo to hi (already
// widened by any margin), clamped to the square.
struct SampleRange {
  int from, to;  // inclusive
};
SampleRange sampleRange(float lo, float hi) {
  const float first = std::floor(2.0f * (lo + kSurfaceHalfSquare));
  const float last = std::ceil(2.0f * (hi + kSurfaceHalfSquare));
  // Clamped as floats first, so a shape far outside cannot overflow an int.
  const float top = static_cast<float>(kSurfaceSide - 1);
  return {static_cast<int>(std::clamp(first, 0.0f, top)), static_cast<int>(std::clamp(last, 0.0f, top))};
}

// Visits every sample of the box [lo, hi] (world x, z) with fn(x, z) -> value
// and keeps the larger of the layer's value and it.
template <class Fn>
void stampRegion(std::vector<float>& layer, glm::vec2 lo, glm::vec2 hi, Fn fn) {
  const SampleRange cols = sampleRange(lo.x, hi.x), rows = sampleRange(lo.y, hi.y);
  for (int i = rows.from; i <= rows.to; ++i) {
    const float z = surfaceSampleCoord(i);
    for (int j = cols.from; j <= cols.to; ++j) {
      const float value = fn(surfaceSampleCoord(j), z);
      float& at = layer[static_cast<std::size_t>(surfaceSampleIndex(j, i))];
      at = std::max(at, value);
    }
  }
}

float boxDistance(float x, float z, glm::vec2 c, glm::vec2 half) {
  const float qx = std::abs(x - c.x) - half.x, qz = std::abs(z - c.y) - half.y;
  return planeLength(std::max(qx, 0.0f), std::max(qz, 0.0f)) + std::min(std::max(qx, qz), 0.0f);
}

// The quarter turn of a site's local point (0, k), as the buildings turn.
glm::vec2 turnedForward(int turns, float k) {
  switch (turns & 3) {
    case 1: return {-k, 0.0f};
    case 2: return {0.0f, -k};
    case 3: return {k, 0.0f};
    default: return {0.0f, k};
  }
}

glm::vec2 siteCentre(const town::Site& site) {
  const glm::vec3 c = plotCenter(site.plotX, site.plotZ);
  return {c.x, c.z};
}

// The central yard's rectangle, which every site's path runs into.
constexpr glm::vec2 kYardLow{-5.0f, -17.0f}, kYardHigh{5.0f, 5.0f};

void drawFixedGround(SurfaceLayers& layers, bool heartInTown, std::vector<SurfaceObstacle>& obstacles) {
  stampBox(layers.yards, {0.0f, -6.0f}, {5.4f, 11.4f});  // north of the lift
  stampBox(layers.yards, {9.0f, -9.0f}, {2.4f, 2.4f});   // plot (1, -2)
  stampBox(layers.footprints, {0.0f, 0.0f}, {2.4f, 2.4f});  // the lift house

  stampPath(layers.paths, {{0.0f, 3.8f}, {3.7f, 3.2f}, {3.7f, -3.7f}, {0.9f, -8.5f}, {0.0f, -13.9f}}, 0.8f);
  stampPath(layers.paths,
            {{0.0f, 3.8f}, {-3.7f, 3.4f}, {-4.6f, 3.6f}, {-6.2f, 2.6f}, {-6.2f, -3.4f}, {-4.6f, -6.0f},
             {-3.0f, -8.3f}, {0.0f, -13.9f}},
            0.8f);
  stampPath(layers.paths, {{3.7f, -3.7f}, {6.0f, -8.2f}}, 0.6f);
  // The road out of town, north past the square's edge.
  stampPath(layers.paths, {{4.6f, 3.8f}, {8.0f, -12.0f}, {8.0f, -60.0f}, {8.0f, -210.0f}}, 1.1f);

  obstacles.push_back({0.0f, 0.0f, 2.6f, 2.6f, 1.1f});     // the lift house
  obstacles.push_back({0.0f, -15.0f, 3.5f, 0.7f, 5.7f});
  obstacles.push_back({-3.0f, -9.0f, 1.0f, 0.15f, 2.2f});  // the project board
  if (heartInTown) obstacles.push_back({6.0f, -9.0f, 0.6f, 0.6f, 2.0f});  // the guardian's heart
}

void drawSite(SurfaceLayers& layers, const town::Site& site, std::vector<SurfaceObstacle>& obstacles) {
  const glm::vec2 c = siteCentre(site);
  const SitePath walk = sitePath(site);
  stampCapsule(layers.paths, walk.door, walk.front, 0.8f);
  stampCapsule(layers.paths, walk.front, walk.yard, 0.8f);
  if (!site.finished) {
    stampBox(layers.paths, c, {2.4f, 2.4f});  // the marked-out plot
    return;
  }
  stampBox(layers.yards, c, {2.9f, 2.9f});
  switch (static_cast<town::Building>(site.building)) {
    case town::Building::Storehouse:
      // Its plot is always (-2, -1), so its shapes stand at fixed places.
      stampBox(layers.footprints, {-4.2f, 1.6f}, {1.4f, 1.5f});
      stampBox(layers.footprints, {-9.0f, -3.0f}, {2.2f, 2.2f});
      stampBox(layers.yards, {-7.0f, 0.8f}, {4.2f, 1.6f});
      stampBox(layers.paths, {-7.0f, 0.6f}, {3.7f, 1.0f});
      obstacles.push_back({-4.2f, -1.2f, 1.4f, 1.4f, 4.2f});
      obstacles.push_back({-9.0f, -3.0f, 2.2f, 2.2f, 3.2f});
      break;
    case town::Building::WhimHouse:
      stampDisc(layers.paths, c, 3.05f);  // the whim's track
      obstacles.push_back({c.x, c.y, 0.25f, 0.25f, 0.6f});  // its post
      break;
    case town::Building::Corral:
      stampBox(layers.paths, c, {2.5f, 2.5f});
      obstacles.push_back({c.x, c.y, 2.7f, 2.7f, 1.0f});
      break;
    default: {
      stampBox(layers.footprints, c, {2.2f, 2.2f});
      const float h = site.building == static_cast<std::uint8_t>(town::Building::CarpentersShed) ? 2.7f : 3.3f;
      obstacles.push_back({c.x, c.y, 2.2f, 2.2f, h});
      break;
    }
  }
}

}  // namespace

SurfaceLayers::SurfaceLayers()
    : paths(kSurfaceSamples, 0.0f),
      yards(kSurfaceSamples, 0.0f),
      hay(kSurfaceSamples, 0.0f),
      footprints(kSurfaceSamples, 0.0f),
      drifts(kSurfaceSamples, 0.0f),
      scour(kSurfaceSamples, 0.0f) {}

SitePath sitePath(const town::Site& site) {
  const glm::vec2 c = siteCentre(site);
  SitePath p;
  p.door = c + turnedForward(site.turns, 2.2f);
  p.front = c + turnedForward(site.turns, 3.8f);
  p.yard = glm::clamp(p.front, kYardLow, kYardHigh);
  return p;
}

void stampBox(std::vector<float>& layer, glm::vec2 centre, glm::vec2 half) {
  const glm::vec2 m(kStampMargin);
  stampRegion(layer, centre - half - m, centre + half + m,
              [&](float x, float z) { return shapeValue(boxDistance(x, z, centre, half)); });
}

void stampDisc(std::vector<float>& layer, glm::vec2 centre, float radius) {
  const glm::vec2 m(radius + kStampMargin);
  stampRegion(layer, centre - m, centre + m, [&](float x, float z) {
    return shapeValue(planeLength(x - centre.x, z - centre.y) - radius);
  });
}

void stampCapsule(std::vector<float>& layer, glm::vec2 a, glm::vec2 b, float radius) {
  const glm::vec2 m(radius + kStampMargin);
  const glm::vec2 ab = b - a;
  // A zero-length capsule is a disc at a.
  const float lengthSquared = std::max(glm::dot(ab, ab), 0.000001f);
  stampRegion(layer, glm::min(a, b) - m, glm::max(a, b) + m, [&](float x, float z) {
    const glm::vec2 p(x, z);
    const float t = std::clamp(glm::dot(p - a, ab) / lengthSquared, 0.0f, 1.0f);
    const glm::vec2 nearest = a + t * ab;
    return shapeValue(planeLength(p.x - nearest.x, p.y - nearest.y) - radius);
  });
}

void stampPath(std::vector<float>& layer, const std::vector<glm::vec2>& points, float radius) {
  for (std::size_t k = 1; k < points.size(); ++k) stampCapsule(layer, points[k - 1], points[k], radius);
}

void castDrift(std::vector<float>& drifts, const SurfaceObstacle& o) {
  const float length = 4.0f * o.h + 1.0f;
  const float strength = std::min(0.25f * o.h + 0.05f, 0.75f);
  const float face = o.x + o.hx;  // the downwind face
  const glm::vec2 lo(o.x - o.hx - kDriftMargin, o.z - o.hz - kDriftMargin);
  const glm::vec2 hi(face + length + kDriftMargin, o.z + o.hz + kDriftMargin);
  stampRegion(drifts, lo, hi, [&](float sx, float sz) {
    const float l = sx - face;
    if (l < -0.3f || l > length) return 0.0f;
    const float t = std::clamp(l / length, 0.0f, 1.0f);
    const float halfWidth = (1.0f - 0.5f * t) * o.hz + 0.2f;
    const float across = smoothstep(0.3f * halfWidth, halfWidth + 1.0f, std::abs(sz - o.z));
    const float along = smoothstep(-0.3f, 1.2f, l);
    return (1.0f - across) * along * strength * std::pow(1.0f - t, 1.3f);
  });
}

void castScour(std::vector<float>& scour, const SurfaceObstacle& o) {
  const float length = 0.3f * o.h + 1.0f;
  const float face = o.x - o.hx;  // the upwind face
  // The range already holds its half-metre margins, so it is given as is.
  const glm::vec2 lo(face - length - 0.5f, o.z - o.hz - 0.5f), hi(face + 0.5f, o.z + o.hz + 0.5f);
  stampRegion(scour, lo, hi, [&](float sx, float sz) {
    const float a = face - sx;
    if (a < 0.0f || a > length) return 0.0f;
    return (1.0f - smoothstep(o.hz, o.hz + 0.5f, std::abs(sz - o.z))) * (1.0f - a / length);
  });
}

std::vector<SurfaceObstacle> drawTownGround(const town::Town& town, SurfaceLayers& layers) {
  std::vector<SurfaceObstacle> obstacles;
  drawFixedGround(layers, town.heartInTown, obstacles);
  for (const town::Site& site : town.sites) drawSite(layers, site, obstacles);
  // Every tree and tussock shapes the snow, felled or cut or standing: the
  // snow does not follow the axe.
  for (const town::Tree& tree : town::trees()) {
    const glm::vec2 p(tree.position.x, tree.position.z);
    if (tree.variant != 0) {
      stampDisc(layers.footprints, p, 1.0f);
      obstacles.push_back({p.x, p.y, 0.9f, 0.9f, 2.5f});
    } else {
      const float r = tree.trunkRadius + 0.1f;
      obstacles.push_back({p.x, p.y, r, r, 1.0f});
    }
  }
  for (const town::HayPatch& patch : town::hayPatches()) {
    const glm::vec2 p(patch.position.x, patch.position.z);
    stampDisc(layers.hay, p, patch.size + 0.6f);
    obstacles.push_back({p.x, p.y, patch.size, patch.size, patch.height * 0.8f});
  }
  for (const SurfaceObstacle& o : obstacles) {
    castDrift(layers.drifts, o);
    castScour(layers.scour, o);
  }
  return obstacles;
}

}  // namespace game
