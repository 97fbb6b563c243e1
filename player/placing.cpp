/*
 * Turns the feet or eye and a view direction into a spot for a rope, support, plank or torch, and
 * checks or clamps sent values. Grid cells are half a metre wide, so a coordinate doubled and
 * floored is its cell index. The finders return an empty optional when nothing fits. Torch and
 * plank picking share rayEntersBox and keep the nearest entry, with rock along the same ray
 * competing against it.
 */
#include "player/placing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>

namespace game {

bool supportStandsAt(const CellGrid& grid, const glm::vec3& position) {
  // A NaN or infinity in any coordinate makes the sum non-finite, so one test covers all three
  // before the casts to int.
  if (!std::isfinite(position.x + position.y + position.z)) return false;
  // The top face of the cell below lies at a whole half metre.
  const float face = std::round(position.y * 2.0f);
  // The tolerance is in half metres, so 0.1 means 5 cm: y = 1.04 doubles to 2.08 and passes, 1.06
  // gives 2.12 and fails.
  if (!(std::fabs(position.y * 2.0f - face) <= 0.1f)) return false;
  // Face 2 (y = 1.0) is the top of cell 1, hence the minus one.
  const glm::ivec3 below(static_cast<int>(std::floor(position.x * 2.0f)), static_cast<int>(face) - 1,
                         static_cast<int>(std::floor(position.z * 2.0f)));
  return grid.isSolid(below) && !grid.isSolid(below + glm::ivec3(0, 1, 0));
}

float clampRopeLength(float length, float longest) {
  // Raising the upper bound to 1 m keeps it from falling below the lower one.
  const float most = std::isfinite(longest) ? std::max(longest, 1.0f) : 1.0f;
  // An infinite length also ends as 1 m, not as the longest.
  if (!std::isfinite(length)) return 1.0f;
  return std::min(std::max(length, 1.0f), most);
}

std::optional<RopeSpot> findRopeSpot(const CellGrid& grid, const glm::vec3& feet, float yaw, float longest) {
  const glm::vec3 forward(-std::sin(yaw), 0.0f, -std::cos(yaw));
  const glm::vec3 down(0.0f, -1.0f, 0.0f);
  // Probes run from 0.2 m to 2.0 m ahead, 0.4 m above the feet; the nearest drop wins.
  for (int step = 2; step <= 20; ++step) {
    const float d = 0.1f * static_cast<float>(step);
    const glm::vec3 probe = feet + d * forward + glm::vec3(0.0f, 0.4f, 0.0f);
    if (grid.isSolid(cellOfPosition(probe))) return std::nullopt;
    // The ray reaches 1.2 m below the feet, so a lower step than that is not an edge.
    if (grid.raycast(probe, down, 1.6f).hit) continue;
    RopeSpot spot;
    // The top ends 0.3 m past the probe and 0.1 m above the feet, so the rope hangs clear of the
    // edge.
    spot.top = probe + 0.3f * forward - glm::vec3(0.0f, 0.3f, 0.0f);
    const RayHit floor = grid.raycast(spot.top, down, longest);
    spot.length = floor.hit ? floor.distance + 0.2f : longest;
    return spot;
  }
  return std::nullopt;
}

std::optional<glm::vec3> findSupportSpot(const CellGrid& grid, const glm::vec3& eye, const glm::vec3& look, float reach) {
  const RayHit hit = grid.raycast(eye, look, reach);
  if (!hit.hit || hit.normal != glm::ivec3(0, 1, 0)) return std::nullopt;
  const glm::vec3 c(hit.cell);
  // The y term is the cell's centre plus a quarter metre: cell 1 gives 0.75 + 0.25 = 1.0, a height
  // supportStandsAt accepts.
  return glm::vec3((c.x + 0.5f) * 0.5f, (c.y + 0.5f) * 0.5f + 0.25f, (c.z + 0.5f) * 0.5f);
}

std::optional<PlankSpot> findPlankSpot(const CellGrid& grid, const glm::vec3& feet, float yaw) {
  const glm::vec3 f(-std::sin(yaw), 0.0f, -std::cos(yaw));
  PlankSpot spot;
  glm::vec3 direction(0.0f);
  if (std::fabs(f.x) >= std::fabs(f.z)) {
    direction.x = f.x < 0.0f ? -1.0f : 1.0f;
  } else {
    direction.z = f.z < 0.0f ? -1.0f : 1.0f;
    spot.alongZ = 1;
  }
  // Nine probes from 0.4 m to 2.4 m ahead, 0.25 m apart; that is half a cell, so no cell along the
  // line is skipped.
  for (int k = 0; k <= 8; ++k) {
    const float o = 0.35f + 0.25f * static_cast<float>(k);
    if (grid.isSolid(cellOfPosition(feet + (o + 0.05f) * direction + glm::vec3(0.0f, 0.15f, 0.0f)))) {
      return std::nullopt;
    }
  }
  spot.position = feet + 1.3f * direction;
  return spot;
}

// Narrows the span [near, far] axis by axis. As near starts at 0, a box behind the origin misses.
// The entry is a distance only for a direction of unit length, and is written only on a hit, while
// axis and side may change on a miss too.
bool rayEntersBox(const glm::vec3& origin, const glm::vec3& direction, const glm::vec3& lo, const glm::vec3& hi,
                  float& entry, int& axis, float& side) {
  float near = 0.0f, far = std::numeric_limits<float>::infinity();
  axis = -1;
  side = 0.0f;
  for (int i = 0; i < 3; ++i) {
    // A ray parallel to these faces can't be divided through; it hits only if it already runs
    // between them.
    if (std::fabs(direction[i]) < 1e-6f) {
      if (origin[i] < lo[i] || origin[i] > hi[i]) return false;
      continue;
    }
    float t1 = (lo[i] - origin[i]) / direction[i];
    float t2 = (hi[i] - origin[i]) / direction[i];
    float s = -1.0f;
    // Moving towards lower values meets the high face first: from 5 along -1 into [0, 1], t1 = 5
    // and t2 = 4 swap, giving entry 4 and side +1.
    if (t1 > t2) {
      std::swap(t1, t2);
      s = 1.0f;
    }
    if (t1 > near) {
      near = t1;
      axis = i;
      side = s;
    }
    far = std::min(far, t2);
    if (near > far) return false;
  }
  entry = near;
  return true;
}

std::optional<TorchSpot> findTorchSpot(const CellGrid& grid, const std::vector<ColliderBox>& boxes,
                                       const glm::vec3& eye, const glm::vec3& look, float reach) {
  const RayHit rock = grid.raycast(eye, look, reach);
  float best = rock.hit ? rock.distance : reach;
  std::optional<glm::vec3> normal;
  if (rock.hit) normal = glm::vec3(rock.normal);
  for (const ColliderBox& box : boxes) {
    if (box.kind == 1) continue;  // the cage's floor takes no torch
    float entry = 0.0f, side = 0.0f;
    int axis = -1;
    if (box.oriented) {
      // A rotation's transpose is its inverse, and turning the ray keeps its length, so the entry
      // compares directly with best.
      const glm::mat3 toBox = glm::transpose(box.rotation);
      if (!rayEntersBox(toBox * (eye - box.centre), toBox * look, -box.halfExtents, box.halfExtents, entry, axis, side)) {
        continue;
      }
      // An axis of -1 means the eye is inside the box, where there is no entered face to hold a
      // torch.
      if (axis < 0 || !(entry < best)) continue;
      glm::vec3 n(0.0f);
      n[axis] = side;
      normal = box.rotation * n;
    } else {
      if (!rayEntersBox(eye, look, box.min, box.max, entry, axis, side) || axis < 0 || !(entry < best)) continue;
      glm::vec3 n(0.0f);
      n[axis] = side;
      normal = n;
    }
    best = entry;
  }
  if (!normal) return std::nullopt;
  return TorchSpot{eye + best * look + 0.12f * *normal, *normal};
}

std::uint32_t plankUnderRay(const CellGrid& grid, const std::vector<Plank>& planks, const glm::vec3& eye,
                            const glm::vec3& look, float reach) {
  float best = reach;
  std::uint32_t found = 0;
  for (const Plank& plank : planks) {
    const ColliderBox box = plankBounds(plank);
    float entry = 0.0f, side = 0.0f;
    int axis = -1;
    if (!rayEntersBox(eye, look, box.min - glm::vec3(0.05f), box.max + glm::vec3(0.05f), entry, axis, side)) continue;
    if (!(entry < best)) continue;
    best = entry;
    found = plank.id;
  }
  if (found == 0) return 0;
  const RayHit rock = grid.raycast(eye, look, best);
  // With the plank at 2.0 m, rock at 1.97 m still leaves it chosen, while rock at 1.9 m hides it.
  if (rock.hit && best - 0.05f > rock.distance) return 0;
  return found;
}

}  // namespace game
