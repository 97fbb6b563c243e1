#pragma once
// Where a site's points and walls stand in the world: the plot's centre, a
// site-local point turned by the site's quarter turns, the five wall
// rectangles (the doorway left open), and whether a point is inside the
// walls. The animals walk round these and the Corral pens them.
#include <glm/vec3.hpp>
#include <array>

#include "town/town.h"

namespace town {

inline constexpr float kPlotSize = game::kPlotSize;
// Half the wall square less a quarter metre: inside the Corral's walls.
inline constexpr float kInsideHalf = 2.45f;

// The same as town::Site's own geometry, for the animals' callers.
// ((plot x + 0.5) * 6, 0, (plot z + 0.5) * 6).
glm::vec3 plotCentre(const Site& site);
// A site-local point (local +z out of the door side) in the world; the
// height is kept.
glm::vec3 siteToWorld(const Site& site, const glm::vec3& local);
// Back, left, right, front left and front right walls, each re-sorted.
std::array<WallRect, 5> siteWallRects(const Site& site);
// Strictly within kInsideHalf of the plot's centre on x and on z.
bool insidePlot(const Site& site, const glm::vec3& point);
// The first finished site of that building, -1 none.
int indexOfBuilt(const Town& town, Building building);

}  // namespace town
