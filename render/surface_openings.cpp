/*
 * Projects a box's eight corners from the eye onto the plane y = 0, takes the rectangle of columns
 * around them, and reads the number of open cells in it from four entries of the summed-area
 * table.
 */
#include "render/surface_openings.h"

#include <algorithm>
#include <cmath>

namespace render {

bool openingUnderFootprint(const glm::vec3& lo, const glm::vec3& hi, const glm::vec3& eye,
                           const std::vector<std::int32_t>& openings) {
  float minX = 1e30f, maxX = -1e30f, minZ = 1e30f, maxZ = -1e30f;
  for (int k = 0; k < 8; ++k) {
    const glm::vec3 corner(k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z);
    const glm::vec3 q = eye + (corner - eye) * (eye.y / (eye.y - corner.y));
    minX = std::min(minX, q.x);
    maxX = std::max(maxX, q.x);
    minZ = std::min(minZ, q.z);
    maxZ = std::max(maxZ, q.z);
  }
  // Clamp before converting so a footprint far outside cannot overflow.
  auto column = [](float v, int add) {
    const float f = std::floor(2.0f * std::clamp(v, -1e6f, 1e6f)) + static_cast<float>(add);
    return static_cast<int>(f);
  };
  // x = 0 falls in column 128, so adding 127 or 129 gives the spare column on either side. A
  // footprint from 0 to 0.4 m covers columns 127 to 129.
  const int x0 = std::max(0, column(minX, 127)), x1 = std::min(255, column(maxX, 129));
  const int z0 = std::max(0, column(minZ, 127)), z1 = std::min(255, column(maxZ, 129));
  if (x0 > x1 || z0 > z1) return false;
  const auto at = [&](int r, int c) { return openings[static_cast<std::size_t>(r) * 257 + static_cast<std::size_t>(c)]; };
  const int count = at(z1 + 1, x1 + 1) - at(z0, x1 + 1) - at(z1 + 1, x0) + at(z0, x0);
  return count > 0;
}

}  // namespace render
