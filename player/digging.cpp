/*
 * Works out a blow's power, the cells that share in it, the tool's pose through the swing and
 * whether a cell can be reached. findOreFace and faceToward pick a place to stand before an ore
 * cell and the angles to look at a target. The functions keep no state between calls; results come
 * back as return values or through out parameters.
 */
#include "player/digging.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <glm/geometric.hpp>

namespace game {

const char* hardnessKey(std::uint8_t material) {
  switch (material) {
    case 2:
    case 10: return "hard.rock";
    case 3: return "hard.deep_rock";
    case 4: return "hard.coal";
    case 5: return "hard.iron";
    case 6: return "hard.fungal";
    case 7: return "hard.glass";
    default: return "";
  }
}

bool hasFinishedForge(const town::Town& town) { return town.hasFinished(town::Building::Forge); }

// Tier 0 or less is the knife; tier 2 reads pickaxe2.power. A finished forge multiplies either
// one, so the knife's default becomes 0.14 * 1.5 = 0.21.
float toolPower(const town::Town& town, const tuning::Table& tuning) {
  const int tier = town.pickaxeTier;
  float power = tier <= 0 ? tuning.get("knife.power", 0.14f)
                          : tuning.get("pickaxe" + std::to_string(tier) + ".power", 1.0f);
  if (hasFinishedForge(town)) power *= tuning.get("forge.power_mul", 1.5f);
  return power;
}

float chopPower(const town::Town& town, const tuning::Table& tuning) {
  return town.pickaxeTier != 0 ? tuning.get("pickaxe.chop_power", 0.7f) : tuning.get("knife.chop_power", 0.28f);
}

void digSpread(const CellGrid& grid, const glm::ivec3& struck, const glm::vec3& hit, float radius, float fullRadius,
               std::vector<SpreadCell>& out) {
  out.clear();
  // The struck cell goes in before any check, so it is listed at full weight even when the radius
  // is not finite.
  out.push_back({struck, 1.0f});
  if (!std::isfinite(radius) || !std::isfinite(fullRadius) || !CellGrid::inside(struck)) return;
  // Cells are half a metre; a radius past a few metres is a bad tuning value,
  // not a wish to dig out the cave in one blow.
  radius = std::clamp(radius, 0.0f, 8.0f);
  const int n = static_cast<int>(std::ceil(2.0f * radius)) + 1;
  const float width = std::max(radius - fullRadius, 0.01f);
  for (int dy = -n; dy <= n; ++dy) {
    for (int dz = -n; dz <= n; ++dz) {
      for (int dx = -n; dx <= n; ++dx) {
        if (dx == 0 && dy == 0 && dz == 0) continue;
        const glm::ivec3 c = struck + glm::ivec3(dx, dy, dz);
        if (!CellGrid::inside(c) || !isDiggable(cellMaterial(grid.cellAt(c)))) continue;
        const glm::vec3 centre = (glm::vec3(c) + 0.5f) * kCellSize;
        const float d = glm::length(hit - centre);
        // Full weight up to fullRadius, then a straight fall to 0 at radius: with radii 1 and 0.5,
        // a centre 0.75 m away gets 0.5. The least width of 0.01 avoids dividing by zero when the
        // radii are equal.
        const float weight = std::clamp((radius - d) / width, 0.0f, 1.0f);
        if (weight > 0.0f) out.push_back({c, weight});
      }
    }
  }
}

float swingPose(float timer, float swingSeconds) {
  // The pieces meet at their ends, so the tool does not jump: 0 at the start, -0.58 at 0.36, -0.6
  // at 0.40, 0.5 at the blow in the middle, and back to 0. Changing one piece's end needs its
  // neighbour changed too.
  const float x = std::clamp(timer / std::max(swingSeconds, 0.05f), 0.0f, 1.0f);
  if (x < 0.36f) {
    const float u = 1.0f - x / 0.36f;
    return -0.58f * (1.0f - u * u * u);
  }
  if (x < 0.40f) return -0.58f - (x - 0.36f) * 0.02f / 0.04f;
  if (x < 0.50f) {
    const float u = (x - 0.4f) / 0.1f;
    return 1.1f * u * u * u - 0.6f;
  }
  const float y = (x - 0.5f) * 2.0f;
  if (y < 0.2f) return 0.5f + 0.08f * std::sin(3.14159265f * y / 0.2f);
  const float w = std::clamp((y - 0.2f) / 0.8f, 0.0f, 1.0f);
  if (w < 0.5f) return 0.5f * (1.0f - 4.0f * w * w * w);
  const float v = 2.0f - 2.0f * w;
  return 0.5f * v * v * v / 2.0f;
}

bool cellReachable(const CellGrid& grid, const glm::ivec3& cell, const glm::vec3& eye, const glm::vec3& hit) {
  static const glm::ivec3 kFaces[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const glm::ivec3& f : kFaces) {
    if (!grid.isSolid(cell + f)) return true;
  }
  const glm::vec3 toward = hit - eye;
  const float distance = glm::length(toward);
  const RayHit ray = grid.raycast(eye, toward, distance + 0.5f);
  return ray.hit && ray.cell == cell;
}

}  // namespace game

namespace game {

bool findOreFace(const CellGrid& grid, std::uint8_t material, const glm::vec3& from, OreFace& out) {
  static const glm::ivec3 kDirections[4] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
  float best = 1e9f;
  bool found = false;
  for (int z = kGridMinZ; z < kGridMinZ + kGridSizeZ; ++z) {
    for (int y = kGridMinY; y < kGridMinY + kGridSizeY; ++y) {
      const std::uint16_t* row = &grid.cells[CellGrid::cellIndex({kGridMinX, y, z})];
      for (int x = kGridMinX; x < kGridMinX + kGridSizeX; ++x) {
        if (cellMaterial(row[x - kGridMinX]) != material) continue;
        const glm::ivec3 ore(x, y, z);
        for (const glm::ivec3& d : kDirections) {
          // Needs three open cells, 1.5 m, level with the ore. The third is the standing cell;
          // with three more open above it there is 2 m of headroom, and the cell below must be
          // solid to stand on.
          if (grid.isSolid(ore + d) || grid.isSolid(ore + 2 * d) || grid.isSolid(ore + 3 * d)) continue;
          const glm::ivec3 stand = ore + 3 * d;
          if (grid.isSolid(stand + glm::ivec3(0, 1, 0)) || grid.isSolid(stand + glm::ivec3(0, 2, 0)) ||
              grid.isSolid(stand + glm::ivec3(0, 3, 0)) || !grid.isSolid(stand - glm::ivec3(0, 1, 0))) {
            continue;
          }
          const float distance = glm::length(from - (glm::vec3(ore) + 0.5f) * kCellSize);
          // The distance is to the ore, not to the standing place. out is written only on a nearer
          // find, so it stays untouched when nothing fits.
          if (distance >= best) continue;
          best = distance;
          found = true;
          out.ore = ore;
          out.standAt = glm::vec3(stand.x * 0.5f + 0.25f, stand.y * 0.5f + 0.02f, stand.z * 0.5f + 0.25f);
        }
      }
    }
  }
  return found;
}

void faceToward(const glm::vec3& eye, const glm::vec3& target, float& yaw, float& pitch) {
  const glm::vec3 d = target - eye;
  // Yaw 0 looks along -z; a target straight along +x gives -90 degrees.
  yaw = std::atan2(-d.x, -d.z);
  pitch = std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z));
}

}  // namespace game
