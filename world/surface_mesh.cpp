#include "world/surface_mesh.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

#include "world/surface_snow.h"

namespace game {
namespace {

struct Ring {
  int step, half, leftOut;  // K, J and O, in grid steps
};
constexpr Ring kRings[kSurfaceRings] = {{1, 96, 0}, {2, 192, 96}, {4, 320, 192}};

// Snow this thin or thinner does not show: the cell is left out.
constexpr float kThinnestShown = 0.035f;
// The drawn surface sits this far below the computed height.
constexpr float kSurfaceDrop = 0.03f;

float sampleAt(const std::vector<float>& h, int m, int n) {
  const int top = kSurfaceSide - 1;
  return h[static_cast<std::size_t>(surfaceSampleIndex(std::clamp(m, 0, top), std::clamp(n, 0, top)))];
}

}  // namespace

float surfaceHeightAt(const std::vector<float>& h, int ring, int j, int k, int m, int n) {
  if (ring < kSurfaceRings - 1) {
    const int dm = m - kSurfaceCentre, dn = n - kSurfaceCentre;
    if (std::abs(dm) == j) {
      if (dn % (2 * k) != 0) return 0.5f * (sampleAt(h, m, n - k) + sampleAt(h, m, n + k));
    } else if (std::abs(dn) == j && dm % (2 * k) != 0) {
      return 0.5f * (sampleAt(h, m - k, n) + sampleAt(h, m + k, n));
    }
  }
  return sampleAt(h, m, n);
}

std::vector<render::StaticVertex> buildSurfaceMesh(const std::vector<float>& h) {
  std::vector<render::StaticVertex> out;
  if (h.size() != static_cast<std::size_t>(kSurfaceSamples)) return out;
  out.reserve(kSurfaceMeshMaxVertices);
  for (int r = 0; r < kSurfaceRings; ++r) {
    const int k = kRings[r].step, j = kRings[r].half, o = kRings[r].leftOut;
    const int lo = kSurfaceCentre - j, hi = kSurfaceCentre + j;
    auto vertex = [&](int m, int n, float height) {
      render::StaticVertex v;
      v.position = {surfaceSampleCoord(m), height - kSurfaceDrop, surfaceSampleCoord(n)};
      // The slope from the plain samples k steps either side: 2k steps are
      // k metres.
      const float fk = static_cast<float>(k);
      v.normal = glm::normalize(glm::vec3(-(sampleAt(h, m + k, n) - sampleAt(h, m - k, n)) / fk, 1.0f,
                                          -(sampleAt(h, m, n + k) - sampleAt(h, m, n - k)) / fk));
      v.color = glm::vec3(1.0f);
      return v;
    };
    for (int n = lo; n < hi; n += k) {
      for (int m = lo; m < hi; m += k) {
        if (m >= kSurfaceCentre - o && m + k <= kSurfaceCentre + o && n >= kSurfaceCentre - o &&
            n + k <= kSurfaceCentre + o)
          continue;  // the finer ring's square
        const float ya = surfaceHeightAt(h, r, j, k, m, n), yb = surfaceHeightAt(h, r, j, k, m + k, n);
        const float yc = surfaceHeightAt(h, r, j, k, m, n + k), yd = surfaceHeightAt(h, r, j, k, m + k, n + k);
        if (std::max({ya, yb, yc, yd}) <= kThinnestShown) continue;
        const render::StaticVertex a = vertex(m, n, ya), b = vertex(m + k, n, yb);
        const render::StaticVertex c = vertex(m, n + k, yc), d = vertex(m + k, n + k, yd);
        // Split along the diagonal whose ends differ less.
        if (std::abs(yb - yc) >= std::abs(ya - yd)) {
          out.insert(out.end(), {a, d, b, a, c, d});
        } else {
          out.insert(out.end(), {a, c, b, b, c, d});
        }
      }
    }
  }
  return out;
}

}  // namespace game
