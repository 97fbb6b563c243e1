/*
 * Forwards placement and lookup to the shared plot, Site and Town functions, so both routes give
 * the same answers; insidePlot alone adds a test, a square about the centre that quarter turns
 * leave unchanged.
 */
#include "town/site_geometry.h"

#include <cmath>

namespace town {

glm::vec3 plotCentre(const Site& site) { return game::plotCenter(site.plotX, site.plotZ); }

glm::vec3 siteToWorld(const Site& site, const glm::vec3& local) { return Site::toWorld(site, local); }

std::array<WallRect, 5> siteWallRects(const Site& site) { return Site::wallRects(site); }

bool insidePlot(const Site& site, const glm::vec3& point) {
  const glm::vec3 c = plotCentre(site);
  return std::fabs(point.x - c.x) < kInsideHalf && std::fabs(point.z - c.z) < kInsideHalf;
}

int indexOfBuilt(const Town& town, Building building) { return town.indexOfBuilt(static_cast<std::uint8_t>(building)); }

}  // namespace town
