#include "render/occlusion_map.h"

#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace render {

namespace {

// How far, in tiles, a box's cover is pulled in and a cluster's bounds are
// pushed out (two pixels at 1280 x 720), for rounding on either side.
constexpr float kScreenMargin = 0.25f;
// A box of rock the eye is this near to is left out: its cover would start
// at the eye itself.
constexpr float kEyeMargin = 0.25f;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// A whole tile coordinate (already floored or ceiled) held to just beyond
// the map, and a NaN to just before it, so that far or broken bounds
// convert safely.
int tileOf(float v, int count) {
  return static_cast<int>(v > -1.0f ? std::min(v, static_cast<float>(count + 1)) : -1.0f);
}

// Behind the cover by more than rounding: a fixed bit and a share of the distance.
bool beyond(float distance, float cover) { return distance > cover + 0.02f + 0.001f * cover; }

float cross(const glm::vec2& o, const glm::vec2& a, const glm::vec2& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The convex hull of up to 20 points (room for twice as many), counter-
// clockwise; returns its size.
int convexHull(glm::vec2* p, int n, glm::vec2* hull) {
  std::sort(p, p + n, [](const glm::vec2& a, const glm::vec2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  int k = 0;
  for (int i = 0; i < n; ++i) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], p[i]) <= 0.0f) --k;
    hull[k++] = p[i];
  }
  for (int i = n - 2, lower = k + 1; i >= 0; --i) {
    while (k >= lower && cross(hull[k - 2], hull[k - 1], p[i]) <= 0.0f) --k;
    hull[k++] = p[i];
  }
  return k > 1 ? k - 1 : k;
}

// Where the horizontal line at y crosses the convex polygon: [left, right];
// false when it misses.
bool spanAt(const glm::vec2* hull, int n, float y, float& left, float& right) {
  left = kInfinity;
  right = -kInfinity;
  for (int i = 0; i < n; ++i) {
    const glm::vec2 a = hull[i], b = hull[(i + 1) % n];
    if ((y < a.y && y < b.y) || (y > a.y && y > b.y)) continue;
    if (a.y == b.y) {
      left = std::min({left, a.x, b.x});
      right = std::max({right, a.x, b.x});
      continue;
    }
    const float x = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
    left = std::min(left, x);
    right = std::max(right, x);
  }
  return left <= right;
}

}  // namespace

void OcclusionMap::begin(const glm::mat4& viewMatrix, const glm::mat4& projection) {
  viewProj = projection * viewMatrix;
  eye = glm::vec3(glm::inverse(viewMatrix)[3]);
  // A 0..1 depth perspective keeps its near distance as m[3][2] / m[2][2].
  nearDistance = projection[2][2] != 0.0f ? std::max(projection[3][2] / projection[2][2], 0.001f) : 0.04f;
  tiles.assign(static_cast<std::size_t>(kTilesX) * kTilesY, kInfinity);
  laidIn = 0;
}

void OcclusionMap::corners(const glm::vec3& low, const glm::vec3& high, glm::vec4 (&out)[8]) const {
  // Clip coordinates are linear in the position: the low corner's, plus
  // each axis's column scaled by the box's size. Their w is the distance
  // along the view axis.
  const glm::vec4 base = viewProj * glm::vec4(low, 1.0f);
  const glm::vec3 size = high - low;
  const glm::vec4 dx = viewProj[0] * size.x, dy = viewProj[1] * size.y, dz = viewProj[2] * size.z;
  for (int i = 0; i < 8; ++i) out[i] = base + (i & 1 ? dx : glm::vec4(0.0f)) + (i & 2 ? dy : glm::vec4(0.0f)) + (i & 4 ? dz : glm::vec4(0.0f));
}

glm::vec2 OcclusionMap::toTiles(const glm::vec4& clip) const {
  return glm::vec2((clip.x / clip.w + 1.0f) * 0.5f * kTilesX, (clip.y / clip.w + 1.0f) * 0.5f * kTilesY);
}

bool OcclusionMap::layIn(const Box& box, float* map) const {
  const glm::vec3 low = box.low, high = box.high;
  if (glm::all(glm::greaterThan(eye, low - kEyeMargin)) && glm::all(glm::lessThan(eye, high + kEyeMargin))) return false;
  glm::vec4 v[8];
  corners(low, high, v);
  // The part of the box in front of the near plane: its corners there and
  // where its edges cross the plane.
  glm::vec2 points[20];
  int n = 0;
  float farthest = 0.0f;
  for (int i = 0; i < 8; ++i) {
    farthest = std::max(farthest, v[i].w);
    if (v[i].w >= nearDistance) points[n++] = toTiles(v[i]);
  }
  if (n == 0) return false;
  if (n < 8) {
    for (int i = 0; i < 8; ++i)
      for (int bit = 1; bit < 8; bit <<= 1) {
        const int j = i | bit;
        if (j == i) continue;
        if ((v[i].w >= nearDistance) == (v[j].w >= nearDistance)) continue;
        const float t = (nearDistance - v[i].w) / (v[j].w - v[i].w);
        points[n++] = toTiles(v[i] + (v[j] - v[i]) * t);
      }
  }
  // Too small on screen to cover a whole tile: nothing to lay in.
  glm::vec2 lo(kInfinity), hi(-kInfinity);
  for (int i = 0; i < n; ++i) {
    if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y) || !std::isfinite(farthest)) return false;
    lo = glm::min(lo, points[i]);
    hi = glm::max(hi, points[i]);
  }
  if (std::floor(hi.x - kScreenMargin) - std::ceil(lo.x + kScreenMargin) < 1.0f ||
      std::floor(hi.y - kScreenMargin) - std::ceil(lo.y + kScreenMargin) < 1.0f)
    return false;
  glm::vec2 hull[41];
  const int h = convexHull(points, n, hull);
  if (h < 3) return false;
  float top = kInfinity, bottom = -kInfinity;
  for (int i = 0; i < h; ++i) {
    top = std::min(top, hull[i].y);
    bottom = std::max(bottom, hull[i].y);
  }
  // A tile is covered when it, grown by the margin, lies inside the hull.
  // The hull is convex, so the row's covered stretch is the narrower of the
  // spans at its top and bottom edges.
  const int row0 = std::max(0, tileOf(std::ceil(top + kScreenMargin), kTilesY));
  const int row1 = std::min(kTilesY, tileOf(std::floor(bottom - kScreenMargin), kTilesY));
  bool covered = false;
  for (int row = row0; row + 1 <= row1; ++row) {
    float l0, r0, l1, r1;
    if (!spanAt(hull, h, static_cast<float>(row) - kScreenMargin, l0, r0)) continue;
    if (!spanAt(hull, h, static_cast<float>(row + 1) + kScreenMargin, l1, r1)) continue;
    const int first = std::max(0, tileOf(std::ceil(std::max(l0, l1) + kScreenMargin), kTilesX));
    const int end = std::min(kTilesX, tileOf(std::floor(std::min(r0, r1) - kScreenMargin), kTilesX));
    float* tile = map + static_cast<std::size_t>(row) * kTilesX;
    for (int x = first; x < end; ++x) {
      tile[x] = std::min(tile[x], farthest);
      covered = true;
    }
  }
  return covered;
}

void OcclusionMap::addOccluder(const glm::vec3& low, const glm::vec3& high) {
  if (!tiles.empty() && layIn({low, high}, tiles.data())) ++laidIn;
}

void OcclusionMap::addOccluders(const std::vector<Box>& boxes) {
  if (tiles.empty()) return;
  // Rock already hidden behind rock laid in before it covers nothing new,
  // and costs a look at its tiles instead of its outline.
  for (const Box& b : boxes)
    if (!hidden(b.low, b.high) && layIn(b, tiles.data())) ++laidIn;
}

bool OcclusionMap::hidden(const glm::vec3& low, const glm::vec3& high) const {
  if (laidIn == 0) return false;
  glm::vec4 v[8];
  corners(low, high, v);
  float nearest = kInfinity;
  glm::vec2 lo(kInfinity), hi(-kInfinity);
  for (int i = 0; i < 8; ++i) {
    if (!(v[i].w >= nearDistance)) return false;  // behind the near plane, or broken
    nearest = std::min(nearest, v[i].w);
    const glm::vec2 t = toTiles(v[i]);
    if (!std::isfinite(t.x) || !std::isfinite(t.y)) return false;
    lo = glm::min(lo, t);
    hi = glm::max(hi, t);
  }
  const int x0 = std::max(0, tileOf(std::floor(lo.x - kScreenMargin), kTilesX));
  const int y0 = std::max(0, tileOf(std::floor(lo.y - kScreenMargin), kTilesY));
  const int x1 = std::min(kTilesX, tileOf(std::ceil(hi.x + kScreenMargin), kTilesX));
  const int y1 = std::min(kTilesY, tileOf(std::ceil(hi.y + kScreenMargin), kTilesY));
  if (x0 >= x1 || y0 >= y1) return false;  // off screen: the view's sides decide
  for (int y = y0; y < y1; ++y) {
    const float* row = tiles.data() + static_cast<std::size_t>(y) * kTilesX;
    for (int x = x0; x < x1; ++x)
      if (!beyond(nearest, row[x])) return false;
  }
  return true;
}

}  // namespace render
