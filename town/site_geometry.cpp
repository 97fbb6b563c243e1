#include "town/site_geometry.h"

#include <algorithm>
#include <cmath>

namespace town {

glm::vec3 plotCentre(const Site& site) {
  return glm::vec3((static_cast<float>(site.plotX) + 0.5f) * kPlotSize, 0.0f,
                   (static_cast<float>(site.plotZ) + 0.5f) * kPlotSize);
}

glm::vec3 siteToWorld(const Site& site, const glm::vec3& local) {
  float x = local.x, z = local.z;
  switch (site.turns & 3) {
    case 1: x = -local.z; z = local.x; break;
    case 2: x = -local.x; z = -local.z; break;
    case 3: x = local.z; z = -local.x; break;
    default: break;
  }
  const glm::vec3 c = plotCentre(site);
  return glm::vec3(c.x + x, local.y, c.z + z);
}

std::array<WallRect, 5> siteWallRects(const Site& site) {
  static constexpr float kLocal[5][4] = {
      {-2.7f, -2.7f, 2.7f, -2.62f},  // back
      {-2.7f, -2.7f, -2.62f, 2.7f},  // left
      {2.62f, -2.7f, 2.7f, 2.7f},    // right
      {-2.7f, 2.62f, -0.9f, 2.7f},   // front left
      {0.9f, 2.62f, 2.7f, 2.7f},     // front right
  };
  std::array<WallRect, 5> out{};
  for (int i = 0; i < 5; ++i) {
    const glm::vec3 a = siteToWorld(site, glm::vec3(kLocal[i][0], 0.0f, kLocal[i][1]));
    const glm::vec3 b = siteToWorld(site, glm::vec3(kLocal[i][2], 0.0f, kLocal[i][3]));
    out[static_cast<std::size_t>(i)] = {std::min(a.x, b.x), std::min(a.z, b.z), std::max(a.x, b.x),
                                        std::max(a.z, b.z)};
  }
  return out;
}

bool insidePlot(const Site& site, const glm::vec3& point) {
  const glm::vec3 c = plotCentre(site);
  return std::fabs(point.x - c.x) < kInsideHalf && std::fabs(point.z - c.z) < kInsideHalf;
}

int indexOfBuilt(const Town& town, Building building) {
  for (std::size_t i = 0; i < town.sites.size(); ++i) {
    const Site& s = town.sites[i];
    if (s.finished && s.building == static_cast<std::uint8_t>(building)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace town
