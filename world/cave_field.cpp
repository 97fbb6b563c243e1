/*
 * Carves rooms, tunnels and boxes into a per-cell distance field, taking the minimum of what is
 * there and each shape's own distance. Every carve method works out a box of cells with cellRange
 * and passes a distance function to draw or drawSmoothing. On a deferred field these only record
 * the shape; drawDeferred later fills the reached memory and replays the records layer by layer on
 * the pool. All shapes therefore have to be carved before drawDeferred, and the field read after
 * it.
 */
#include "world/cave_field.h"

#include <algorithm>

#include "core/worker_pool.h"
#include "world/cave_seams.h"
#include "world/cell_grid.h"
#include "world/fixed_math.h"

namespace game {
namespace {

constexpr float kUntouched = 1e9f;  // bits 0x4E6E6B28

// The field is indexed like the grid's cells.
inline std::size_t fieldIndex(std::int32_t x, std::int32_t y, std::int32_t z) {
  return CellGrid::cellIndex({x, y, z});
}

// Float addition rounds differently when regrouped, so the order is written out; a seed has to
// give the same field on every machine.
inline float sum3(float x, float y, float z) { return (x + y) + z; }
inline float max3(float a, float b, float c) { return std::max(std::max(a, b), c); }
inline float min3(float a, float b, float c) { return std::min(std::min(a, b), c); }
inline float clamp01(float t) { return std::min(1.0f, std::max(0.0f, t)); }

inline std::int32_t cellOf(float v) { return floorToInt(2.0f * v); }

}  // namespace

// The margins cover the 3 m band in which smoothing shapes lower roughness: the nearest cell
// centre left out is at least 3.25 m from the bounds. With min.x 10.2 the range starts at 20 - 6 =
// 14; with max.x 12.0 it ends before 24 + 8 = 32. A box wholly off the grid gives start >= end,
// which empty() reports.
CellRange cellRange(const glm::vec3& min, const glm::vec3& max) {
  CellRange r;
  r.x0 = std::max(-128, cellOf(min.x) - 6);
  r.x1 = std::min(128, cellOf(max.x) + 8);
  r.z0 = std::max(-128, cellOf(min.z) - 6);
  r.z1 = std::min(128, cellOf(max.z) + 8);
  r.y0 = std::max(-320, cellOf(min.y) - 6);
  r.y1 = std::min(0, cellOf(max.y) + 8);
  return r;
}

// Cells are half a metre wide, so cell 0 is centred at 0.25 m and cell -1 at -0.25 m.
glm::vec3 cellCentre(std::int32_t x, std::int32_t y, std::int32_t z) {
  return {(static_cast<float>(x) + 0.5f) * 0.5f, (static_cast<float>(y) + 0.5f) * 0.5f,
          (static_cast<float>(z) + 0.5f) * 0.5f};
}

namespace {
// The shapes' distances, inline so that the drawing loops below can run
// several cells at once; the sd* functions are the same ones for callers.
inline float capsuleDistance(const glm::vec3& p, const glm::vec3& a, const glm::vec3& b, float radius) {
  const glm::vec3 pa{p.x - a.x, p.y - a.y, p.z - a.z};
  const glm::vec3 ba{b.x - a.x, b.y - a.y, b.z - a.z};
  const float along = sum3(ba.x * pa.x, ba.y * pa.y, ba.z * pa.z);
  // The lower limit avoids a division by zero when a and b coincide; t is then 0 and the capsule
  // becomes a sphere around a.
  const float length2 = std::max(1e-6f, sum3(ba.x * ba.x, ba.y * ba.y, ba.z * ba.z));
  const float t = clamp01(along / length2);
  const glm::vec3 q{pa.x - t * ba.x, pa.y - t * ba.y, pa.z - t * ba.z};
  return fixedSqrt(sum3(q.x * q.x, q.y * q.y, q.z * q.z)) - radius;
}

inline float ellipsoidDistance(const glm::vec3& p, const glm::vec3& c, const glm::vec3& r) {
  // Measures in a space where the ellipsoid is a unit sphere, then scales back by the smallest
  // radius. This is exact for a sphere and otherwise can come out too small: with radii (8, 4, 8),
  // a point 12 m along x gives (1.5 - 1) * 4 = 2, though the surface is 4 m away. No radius may be
  // zero.
  const glm::vec3 q{(p.x - c.x) / r.x, (p.y - c.y) / r.y, (p.z - c.z) / r.z};
  return (fixedSqrt(sum3(q.x * q.x, q.y * q.y, q.z * q.z)) - 1.0f) * min3(r.x, r.y, r.z);
}

inline float boxDistance(const glm::vec3& p, const glm::vec3& c, const glm::vec3& h) {
  const glm::vec3 d{std::abs(p.x - c.x) - h.x, std::abs(p.y - c.y) - h.y,
                    std::abs(p.z - c.z) - h.z};
  const float ox = std::max(d.x, 0.0f), oy = std::max(d.y, 0.0f), oz = std::max(d.z, 0.0f);
  // The first term is zero inside the box and the second zero outside. For half sizes (2, 1, 2)
  // the centre gives -1, the way to the nearest face.
  return fixedSqrt(sum3(ox * ox, oy * oy, oz * oz)) + std::min(max3(d.x, d.y, d.z), 0.0f);
}

// The position along a-b is found in the horizontal plane only, so the walls stay upright on a
// slope and the floor height is interpolated from t. Width and height are then treated as a
// rounded 2D box. With w 1.5 and h 3, the axis 1.5 m above the floor has vr = vy = -0.95 and
// yields -0.95 - 0.55 = -1.5; on the floor vy is 0.55 and the result 0.
inline float passageDistance(const glm::vec3& p, const glm::vec3& a, const glm::vec3& b, float w, float h) {
  const float dx = b.x - a.x, dz = b.z - a.z;
  const float t =
      clamp01(((p.z - a.z) * dz + (p.x - a.x) * dx) / std::max(1e-6f, dz * dz + dx * dx));
  const float ez = p.z - (dz * t + a.z);
  const float ex = p.x - (dx * t + a.x);
  const float radial = fixedSqrt(ez * ez + ex * ex);
  const float g = h * 0.5f;
  const float floorY = (b.y - a.y) * t + a.y;
  const float vy = (std::abs((p.y - floorY) - g) - g) + 0.55f;
  const float vr = (std::abs(radial) - w) + 0.55f;
  const float ovr = std::max(vr, 0.0f), ovy = std::max(vy, 0.0f);
  return (fixedSqrt(ovr * ovr + ovy * ovy) + std::min(std::max(vr, vy), 0.0f)) - 0.55f;
}

inline float entryShaftDistance(const glm::vec3& p) {
  // There is no upper bound here; the shaft ends at the top because cellRange clips y at 0.
  return std::max(-14.0f - p.y, std::max(std::abs(p.x) - 2.0f, std::abs(p.z) - 2.0f));
}

inline float roomDistance(const glm::vec3& p, const glm::vec3& centre, const glm::vec3& radii, float floorY) {
  // The larger of two distances is their intersection: inside the ellipsoid and above the floor.
  return std::max(floorY - p.y, ellipsoidDistance(p, centre, radii));
}

}  // namespace

float sdCapsule(const glm::vec3& p, const glm::vec3& a, const glm::vec3& b, float radius) {
  return capsuleDistance(p, a, b, radius);
}
float sdEllipsoid(const glm::vec3& p, const glm::vec3& c, const glm::vec3& r) { return ellipsoidDistance(p, c, r); }
float sdBox(const glm::vec3& p, const glm::vec3& c, const glm::vec3& h) { return boxDistance(p, c, h); }
float sdPassage(const glm::vec3& p, const glm::vec3& a, const glm::vec3& b, float w, float h) {
  return passageDistance(p, a, b, w, h);
}
float sdEntryShaft(const glm::vec3& p) { return entryShaftDistance(p); }
float sdRoom(const glm::vec3& p, const glm::vec3& centre, const glm::vec3& radii, float floorY) {
  return roomDistance(p, centre, radii, floorY);
}

CaveField::CaveField() : distance(kCellCount, kUntouched), roughness(kCellCount, 1.0f) {}

CaveField::CaveField(Uninitialised) : distance(kCellCount), roughness(kCellCount) {}

CaveField CaveField::deferred() {
  CaveField field{Uninitialised{}};
  field.deferred_ = true;
  return field;
}

void CaveField::drawDeferred(WorkerPool& pool) {
  // Makes a second call harmless, as the flag is cleared at the end.
  if (!deferred_) return;
  constexpr std::size_t kStretchesPerLayer = 65536 / kStretchCells;
  touched_.assign(kCellCount / kStretchCells, 0);
  for (const Recorded& shape : recorded_)
    for (std::int32_t y = shape.range.y0; y < shape.range.y1; ++y)
      for (std::int32_t z = shape.range.z0; z < shape.range.z1; ++z)
        touched_[fieldIndex(0, y, z) / kStretchCells] = 1;
  // One 256 x 256 layer per job: its reached stretches filled, then every
  // shape that reaches the layer drawn.
  pool.parallelFor(kGridSizeY, [this](std::size_t job) {
    // A job fills and draws only its own layer's stretches and merely reads the records, so jobs
    // need no locks. The fill must come first, since drawing compares with the stored value.
    for (std::size_t k = job * kStretchesPerLayer; k < (job + 1) * kStretchesPerLayer; ++k) {
      if (!touched_[k]) continue;
      const auto begin = static_cast<std::ptrdiff_t>(k * kStretchCells);
      std::fill_n(distance.begin() + begin, kStretchCells, kUntouched);
      std::fill_n(roughness.begin() + begin, kStretchCells, 1.0f);
    }
    const std::int32_t y = static_cast<std::int32_t>(job) + kGridMinY;
    for (const Recorded& shape : recorded_)
      if (y >= shape.range.y0 && y < shape.range.y1) shape.drawLayer(*this, y);
  });
  recorded_.clear();
  recorded_.shrink_to_fit();
  deferred_ = false;
}

template <class Shape>
void CaveField::drawLayer(const CellRange& range, std::int32_t y, const Shape& shape) {
  for (std::int32_t z = range.z0; z < range.z1; ++z) {
    std::size_t i = fieldIndex(range.x0, y, z);
    for (std::int32_t x = range.x0; x < range.x1; ++x, ++i) {
      const float s = shape(cellCentre(x, y, z));
      // Stored every time, so that the compiler may run several cells at once.
      const float was = distance[i];
      distance[i] = s < was ? s : was;
    }
  }
}

template <class Shape>
void CaveField::drawSmoothingLayer(const CellRange& range, std::int32_t y, float k, const Shape& shape) {
  // Roughness runs from k at the wall to 1 at 3 m: with k 0.2 and s 1.5 it is 1.5 * 0.8 / 3 + 0.2
  // = 0.6. Negative s counts as 0, so carved cells get k.
  const float fade = 1.0f - k;
  for (std::int32_t z = range.z0; z < range.z1; ++z) {
    std::size_t i = fieldIndex(range.x0, y, z);
    for (std::int32_t x = range.x0; x < range.x1; ++x, ++i) {
      const float s = shape(cellCentre(x, y, z));
      if (s < distance[i]) distance[i] = s;
      if (s < 3.0f) {
        const float r = (std::max(s, 0.0f) * fade) / 3.0f + k;
        if (r < roughness[i]) roughness[i] = r;
      }
    }
  }
}

template <class Shape>
void CaveField::draw(const CellRange& range, const Shape& shape) {
  if (range.empty()) return;
  if (deferred_) {
    // The closure owns copies of range and shape because it runs after the carve call has
    // returned. The field comes in as an argument, so the record holds no pointer to a field that
    // may be moved.
    recorded_.push_back({range, [range, shape](CaveField& f, std::int32_t y) { f.drawLayer(range, y, shape); }});
    return;
  }
  for (std::int32_t y = range.y0; y < range.y1; ++y) drawLayer(range, y, shape);
}

template <class Shape>
void CaveField::drawSmoothing(const CellRange& range, float k, const Shape& shape) {
  if (range.empty()) return;
  if (deferred_) {
    recorded_.push_back(
        {range, [range, k, shape](CaveField& f, std::int32_t y) { f.drawSmoothingLayer(range, y, k, shape); }});
    return;
  }
  for (std::int32_t y = range.y0; y < range.y1; ++y) drawSmoothingLayer(range, y, k, shape);
}

void CaveField::carveCapsule(const glm::vec3& a, const glm::vec3& b, float radius) {
  const glm::vec3 lo{std::min(a.x, b.x) - radius, std::min(a.y, b.y) - radius,
                     std::min(a.z, b.z) - radius};
  const glm::vec3 hi{std::max(a.x, b.x) + radius, std::max(a.y, b.y) + radius,
                     std::max(a.z, b.z) + radius};
  draw(cellRange(lo, hi), [=](const glm::vec3& p) { return capsuleDistance(p, a, b, radius); });
}

void CaveField::carveRoom(const glm::vec3& centre, const glm::vec3& radii, float floorY) {
  const glm::vec3 lo{centre.x - radii.x, centre.y - radii.y, centre.z - radii.z};
  const glm::vec3 hi{centre.x + radii.x, centre.y + radii.y, centre.z + radii.z};
  draw(cellRange(lo, hi),
       [=](const glm::vec3& p) { return roomDistance(p, centre, radii, floorY); });
}

void CaveField::carveEntryShaft() {
  draw(cellRange({-3.0f, -14.0f, -3.0f}, {3.0f, 1.0f, 3.0f}),
       [](const glm::vec3& p) { return entryShaftDistance(p); });
}

// The bounds decide which cells are visited and the centre and half sizes decide the shape, so min
// and max must enclose the box or it is cut off.
void CaveField::carveBox(const glm::vec3& min, const glm::vec3& max, float k,
                         const glm::vec3& centre, const glm::vec3& half) {
  drawSmoothing(cellRange(min, max), k,
                [=](const glm::vec3& p) { return boxDistance(p, centre, half); });
}

void CaveField::carveOrientedBox(const IronSeam& seam, const glm::vec3& localCentre,
                                 const glm::vec3& half, float k) {
  const glm::vec3& c = seam.centre;
  const glm::vec3 &u = seam.u, &v = seam.v, &w = seam.w;
  glm::vec3 lo{0.0f}, hi{0.0f};
  // Bits 0, 1 and 2 of i pick the side on each local axis; i = 5 is +x, -y, +z.
  for (int i = 0; i < 8; ++i) {
    const float lx = (i & 1) ? localCentre.x + half.x : localCentre.x - half.x;
    const float ly = (i & 2) ? localCentre.y + half.y : localCentre.y - half.y;
    const float lz = (i & 4) ? localCentre.z + half.z : localCentre.z - half.z;
    const glm::vec3 corner{((lx * u.x + c.x) + ly * v.x) + lz * w.x,
                           ((lx * u.y + c.y) + ly * v.y) + lz * w.y,
                           ((lx * u.z + c.z) + ly * v.z) + lz * w.z};
    // The first corner starts the bounds; starting from zero would stretch them to the origin.
    if (i == 0) {
      lo = hi = corner;
    } else {
      lo = {std::min(lo.x, corner.x), std::min(lo.y, corner.y), std::min(lo.z, corner.z)};
      hi = {std::max(hi.x, corner.x), std::max(hi.y, corner.y), std::max(hi.z, corner.z)};
    }
  }
  // Rotates the point into the seam's axes and measures an upright box there, which keeps
  // distances true only while u, v and w are perpendicular unit vectors. Capturing by value copies
  // the vectors behind the references, so the seam need not outlive the call.
  drawSmoothing(cellRange(lo, hi), k, [=](const glm::vec3& p) {
    const float dx = p.x - c.x, dy = p.y - c.y, dz = p.z - c.z;
    const glm::vec3 local{(dy * u.y + dx * u.x) + dz * u.z, (dy * v.y + dx * v.x) + dz * v.z,
                          (dy * w.y + dx * w.x) + dz * w.z};
    return boxDistance(local, localCentre, half);
  });
}

void CaveField::carvePassageSegment(const glm::vec3& min, const glm::vec3& max, float k,
                                    const glm::vec3& a, const glm::vec3& b, float halfWidth,
                                    float height) {
  drawSmoothing(cellRange(min, max), k,
                [=](const glm::vec3& p) { return passageDistance(p, a, b, halfWidth, height); });
}

}  // namespace game
