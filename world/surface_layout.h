#pragma once
// The town drawn into the snow's six layers: where people walk and build
// (paths, cleared), the trodden yards and the ground round the hay (thinner
// snow), what stands on the ground (footprints, cleared), and behind and in
// front of every obstacle the drift and the scour the wind (toward +x) makes.
//
// Shapes are soft: a shape with signed distance d (negative inside) gives
// clamp(0.5 - d / 4, 0, 1), 0.5 on its edge, and a layer keeps the largest
// value stamped into each sample, so shapes never erase each other.
#include <glm/vec2.hpp>

#include <vector>

#include "town/town.h"

namespace game {

struct SurfaceLayers {
  std::vector<float> paths, yards, hay, footprints, drifts, scour;  // 641 x 641 each, 0 at first
  SurfaceLayers();
};

// A box standing in the wind: centre (x, z), half-sizes hx, hz, height h.
struct SurfaceObstacle {
  float x = 0.0f, z = 0.0f, hx = 0.0f, hz = 0.0f, h = 0.0f;
  bool operator==(const SurfaceObstacle&) const = default;
};

// A site's walk to the central yard: its door, the point in front of it and
// that point pulled into the yard's rectangle (the same as the front point
// when it already lies inside).
struct SitePath {
  glm::vec2 door{0.0f}, front{0.0f}, yard{0.0f};
};
SitePath sitePath(const town::Site& site);

// The stamps; each visits only the samples within 2 m of the shape's extent.
void stampBox(std::vector<float>& layer, glm::vec2 centre, glm::vec2 half);
void stampDisc(std::vector<float>& layer, glm::vec2 centre, float radius);
void stampCapsule(std::vector<float>& layer, glm::vec2 a, glm::vec2 b, float radius);
void stampPath(std::vector<float>& layer, const std::vector<glm::vec2>& points, float radius);

// The drift downwind of an obstacle (4 h + 1 m long) and the scour upwind.
void castDrift(std::vector<float>& drifts, const SurfaceObstacle& obstacle);
void castScour(std::vector<float>& scour, const SurfaceObstacle& obstacle);

// Draws the fixed yards, paths and obstacles, the town's sites, the trees and
// the tussocks, then every obstacle's drift and scour. Returns the obstacles
// in the order they were gathered.
std::vector<SurfaceObstacle> drawTownGround(const town::Town& town, SurfaceLayers& layers);

}  // namespace game
