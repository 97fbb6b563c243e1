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

// The tile a coordinate rounds up or down to, held to just beyond the map,
// and a NaN to just before it, so that far or broken bounds convert safely.
// (The library's rounding is a long sequence in this build.)
int ceilTile(float v, int count) {
  if (!(v > -1.0f)) return -1;
  if (v > static_cast<float>(count)) return count + 1;
  const int i = static_cast<int>(v);
  return static_cast<float>(i) < v ? i + 1 : i;
}
int floorTile(float v, int count) {
  if (!(v >= 0.0f)) return -1;
  if (v >= static_cast<float>(count + 1)) return count + 1;
  return static_cast<int>(v);
}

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

// What a distance must pass to lie behind a cover by more than rounding: a
// fixed bit and a share of the distance. It grows with the cover, so the
// map keeps it per tile beside the cover.
float behindOf(float cover) { return cover + 0.02f + 0.001f * cover; }

// A row index from a float, held to [low, high].
int rowWithin(float v, int low, int high) {
  return v <= static_cast<float>(low) ? low : v >= static_cast<float>(high) ? high : static_cast<int>(v);
}

}  // namespace

void OcclusionMap::begin(const glm::mat4& viewMatrix, const glm::mat4& projection) {
  viewProj = projection * viewMatrix;
  eye = glm::vec3(glm::inverse(viewMatrix)[3]);
  // A 0..1 depth perspective keeps its near distance as m[3][2] / m[2][2].
  nearDistance = projection[2][2] != 0.0f ? std::max(projection[3][2] / projection[2][2], 0.001f) : 0.04f;
  tiles.assign(static_cast<std::size_t>(kTilesX) * kTilesY, kInfinity);
  behind.assign(static_cast<std::size_t>(kTilesX) * kTilesY, kInfinity);
  tileBounds.assign(static_cast<std::size_t>(kBlocksX) * kBlocksY, kInfinity);
  behindBounds.assign(static_cast<std::size_t>(kBlocksX) * kBlocksY, kInfinity);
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

bool OcclusionMap::blocksBelow(const std::vector<float>& bounds, int x0, int x1, int y0, int y1, float limit,
                               bool orEqual) const {
  for (int by = y0 / kBlock, byEnd = (y1 - 1) / kBlock; by <= byEnd; ++by) {
    const float* row = bounds.data() + static_cast<std::size_t>(by) * kBlocksX;
    unsigned above = 0;
    for (int bx = x0 / kBlock, bxEnd = (x1 - 1) / kBlock; bx <= bxEnd; ++bx) {
      above |= static_cast<unsigned>(orEqual ? !(row[bx] <= limit) : !(row[bx] < limit));
    }
    if (above) return false;
  }
  return true;
}

glm::vec2 OcclusionMap::toTiles(const glm::vec4& clip) const {
  return glm::vec2((clip.x / clip.w + 1.0f) * 0.5f * kTilesX, (clip.y / clip.w + 1.0f) * 0.5f * kTilesY);
}

bool OcclusionMap::layIn(const Box& box, const glm::vec4 (&v)[8]) {
  const glm::vec3 low = box.low, high = box.high;
  if (glm::all(glm::greaterThan(eye, low - kEyeMargin)) && glm::all(glm::lessThan(eye, high + kEyeMargin))) return false;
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
  int lowerFrom = 0, lowerTo = kTilesY;
  // Every tile it can cover lies in that stretch: a box no nearer than each
  // of them already is has nothing to lower (rock hidden behind rock laid in
  // before it), and costs a look at its tiles instead of its outline.
  {
    const int x0 = std::max(0, ceilTile(lo.x + kScreenMargin, kTilesX));
    const int x1 = std::min(kTilesX, floorTile(hi.x - kScreenMargin, kTilesX));
    const int y0 = std::max(0, ceilTile(lo.y + kScreenMargin, kTilesY));
    const int y1 = std::min(kTilesY, floorTile(hi.y - kScreenMargin, kTilesY));
    auto lowersRow = [&](int y) {
      const float* row = tiles.data() + static_cast<std::size_t>(y) * kTilesX;
      unsigned nearer = 0;
      for (int x = x0; x < x1; ++x) nearer |= static_cast<unsigned>(farthest < row[x]);
      return nearer != 0;
    };
    // Nothing to lower when no block there holds a tile further off.
    if (x0 >= x1 || y0 >= y1 || blocksBelow(tileBounds, x0, x1, y0, y1, farthest, true)) return false;
    lowerFrom = y0;
    while (lowerFrom < y1 && !lowersRow(lowerFrom)) ++lowerFrom;
    if (lowerFrom >= y1) return false;
    // And the rows above the first it can lower, or below the last, need
    // no outline.
    lowerTo = y1;
    while (lowerTo - 1 > lowerFrom && !lowersRow(lowerTo - 1)) --lowerTo;
  }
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
  const int row0 = std::max(lowerFrom, ceilTile(top + kScreenMargin, kTilesY));
  const int row1 = std::min(lowerTo, floorTile(bottom - kScreenMargin, kTilesY));
  if (row0 >= row1) return false;
  // Where the lines at each row's top and bottom edge cross the hull, each
  // edge taken only at the rows beside its stretch of y: [left, right],
  // empty (left > right) where a line misses.
  float topLeft[kTilesY], topRight[kTilesY], bottomLeft[kTilesY], bottomRight[kTilesY];
  std::fill(topLeft, topLeft + (row1 - row0), kInfinity);
  std::fill(bottomLeft, bottomLeft + (row1 - row0), kInfinity);
  std::fill(topRight, topRight + (row1 - row0), -kInfinity);
  std::fill(bottomRight, bottomRight + (row1 - row0), -kInfinity);
  for (int i = 0; i < h; ++i) {
    const glm::vec2 a = hull[i], b = hull[(i + 1) % h];
    auto cross = [&](float y, float& left, float& right) {
      if ((y < a.y && y < b.y) || (y > a.y && y > b.y)) return;
      if (a.y == b.y) {
        left = std::min({left, a.x, b.x});
        right = std::max({right, a.x, b.x});
        return;
      }
      const float x = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
      left = std::min(left, x);
      right = std::max(right, x);
    };
    // A row's top edge lies at row - margin, its bottom at row + 1 +
    // margin: the rows whose edge may meet this one, a row to spare.
    const float low = std::min(a.y, b.y), high = std::max(a.y, b.y);
    for (int row = rowWithin(low + kScreenMargin - 1.0f, row0, row1),
             end = rowWithin(high + kScreenMargin + 2.0f, row0, row1);
         row < end; ++row)
      cross(static_cast<float>(row) - kScreenMargin, topLeft[row - row0], topRight[row - row0]);
    for (int row = rowWithin(low - 1.0f - kScreenMargin - 1.0f, row0, row1),
             end = rowWithin(high - 1.0f - kScreenMargin + 2.0f, row0, row1);
         row < end; ++row)
      cross(static_cast<float>(row + 1) + kScreenMargin, bottomLeft[row - row0], bottomRight[row - row0]);
  }
  const float farBehind = behindOf(farthest);
  bool lowered = false;
  int spanFirst[kTilesY], spanEnd[kTilesY];  // each row's covered tiles, [first, end)
  for (int row = row0; row < row1; ++row) {
    const int k = row - row0;
    spanFirst[k] = spanEnd[k] = 0;
    if (!(topLeft[k] <= topRight[k]) || !(bottomLeft[k] <= bottomRight[k])) continue;
    const int first = std::max(0, ceilTile(std::max(topLeft[k], bottomLeft[k]) + kScreenMargin, kTilesX));
    const int end = std::min(kTilesX, floorTile(std::min(topRight[k], bottomRight[k]) - kScreenMargin, kTilesX));
    spanFirst[k] = first;
    spanEnd[k] = end;
    float* tile = tiles.data() + static_cast<std::size_t>(row) * kTilesX;
    float* past = behind.data() + static_cast<std::size_t>(row) * kTilesX;
    unsigned nearer = 0;
    for (int x = first; x < end; ++x) {
      nearer |= static_cast<unsigned>(farthest < tile[x]);
      tile[x] = std::min(tile[x], farthest);
      past[x] = std::min(past[x], farBehind);
    }
    lowered = lowered || nearer != 0;
  }
  // The blocks it covered whole: every tile in them now as near as it.
  for (int by = (row0 + kBlock - 1) / kBlock; by < kBlocksY; ++by) {
    const int top = by * kBlock, bottom = std::min(top + kBlock, kTilesY);
    if (bottom > row1) break;
    int first = 0, end = kTilesX;
    for (int row = top; row < bottom; ++row) {
      first = std::max(first, spanFirst[row - row0]);
      end = std::min(end, spanEnd[row - row0]);
    }
    float* tileBound = tileBounds.data() + static_cast<std::size_t>(by) * kBlocksX;
    float* behindBound = behindBounds.data() + static_cast<std::size_t>(by) * kBlocksX;
    for (int bx = (first + kBlock - 1) / kBlock; (bx + 1) * kBlock <= end; ++bx) {
      tileBound[bx] = std::min(tileBound[bx], farthest);
      behindBound[bx] = std::min(behindBound[bx], farBehind);
    }
  }
  return lowered;
}

void OcclusionMap::addOccluder(const glm::vec3& low, const glm::vec3& high) {
  if (tiles.empty()) return;
  glm::vec4 v[8];
  corners(low, high, v);
  if (layIn({low, high}, v)) ++laidIn;
}

void OcclusionMap::addOccluders(const std::vector<Box>& boxes) {
  if (tiles.empty()) return;
  glm::vec4 v[8];
  for (const Box& b : boxes) {
    corners(b.low, b.high, v);
    if (layIn(b, v)) ++laidIn;
  }
}

bool OcclusionMap::hidden(const glm::vec3& low, const glm::vec3& high) const {
  if (laidIn == 0) return false;
  glm::vec4 v[8];
  corners(low, high, v);
  return hiddenAt(v);
}

bool OcclusionMap::hiddenAt(const glm::vec4 (&v)[8]) const {
  if (laidIn == 0) return false;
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
  const int x0 = std::max(0, floorTile(lo.x - kScreenMargin, kTilesX));
  const int y0 = std::max(0, floorTile(lo.y - kScreenMargin, kTilesY));
  const int x1 = std::min(kTilesX, ceilTile(hi.x + kScreenMargin, kTilesX));
  const int y1 = std::min(kTilesY, ceilTile(hi.y + kScreenMargin, kTilesY));
  if (x0 >= x1 || y0 >= y1) return false;  // off screen: the view's sides decide
  // Behind every block's bound, so behind every tile's cover.
  if (blocksBelow(behindBounds, x0, x1, y0, y1, nearest, false)) return true;
  // Behind every tile's cover (the map keeps what a distance must pass per
  // tile, so a row is one sweep without a branch).
  for (int y = y0; y < y1; ++y) {
    const float* row = behind.data() + static_cast<std::size_t>(y) * kTilesX;
    unsigned open = 0;
    for (int x = x0; x < x1; ++x) open |= static_cast<unsigned>(!(nearest > row[x]));
    if (open) return false;
  }
  return true;
}

}  // namespace render
