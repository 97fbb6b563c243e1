/*
 * Works out where animals cannot walk and what floor they would stand on. buildTownObstacles lists
 * the town's blocked rectangles, and animalObstacles derives the animals' own list from it,
 * relying on the shaft being entry 0. creatureFloorHeight answers one floor probe from the grid,
 * with NaN meaning no footing. FloorCache::floorHeight applies the same limits to triangles
 * gathered once round the animal, so the distances in the two must change together. recoverySpot
 * finds a free place for an animal that has no proper footing.
 */
#include "creatures/obstacles.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "town/lift.h"
#include "town/site_geometry.h"
#include "town/trees.h"
#include "world/cell_grid.h"

namespace game {

ObstacleList buildTownObstacles(const town::Town& town, const std::vector<std::int32_t>& treesCut,
                                std::int32_t expedition, float regrowExpeditions) {
  ObstacleList list;
  list.push_back({-2.6f, -2.6f, 2.6f, 2.6f});    // the shaft: must stay first
  list.push_back({-3.5f, -15.5f, 3.5f, -14.5f});
  list.push_back({-4.0f, -9.3f, -2.0f, -8.7f});   // the project board
  if (town.heartInTown) list.push_back({5.4f, -9.6f, 6.6f, -8.4f});
  for (const town::Site& site : town.sites) {
    if (!site.finished) continue;
    // A corral blocks only along its walls, which leaves its inside free for animals; any other
    // finished building blocks one 4.5 m square.
    if (site.building == static_cast<std::uint8_t>(town::Building::Corral)) {
      for (const town::WallRect& w : town::siteWallRects(site)) list.push_back({w.minX, w.minZ, w.maxX, w.maxZ});
    } else {
      const glm::vec3 c = town::plotCentre(site);
      list.push_back({c.x - 2.25f, c.z - 2.25f, c.x + 2.25f, c.z + 2.25f});
    }
  }
  const std::vector<town::Tree>& trees = town::trees();
  for (std::size_t i = 0; i < trees.size(); ++i) {
    if (!town::standsAgain(treesCut, static_cast<int>(i), expedition, regrowExpeditions)) continue;
    const town::Tree& t = trees[i];
    list.push_back({t.position.x - t.trunkRadius, t.position.z - t.trunkRadius, t.position.x + t.trunkRadius,
                    t.position.z + t.trunkRadius});
  }
  return list;
}

// Swaps the shaft's solid square for three strips 0.4 m thick, leaving the +z side open between x
// -2.2 and 2.2. The loop starts at 1 to drop the square; three added and one dropped is why size +
// 2 is enough.
void animalObstacles(const ObstacleList& townList, ObstacleList& out) {
  out.clear();
  out.reserve(townList.size() + 2);
  out.push_back({-2.6f, -2.6f, 2.6f, -2.2f});
  out.push_back({-2.6f, -2.6f, -2.2f, 2.6f});
  out.push_back({2.2f, -2.6f, 2.6f, 2.6f});
  for (std::size_t i = 1; i < townList.size(); ++i) out.push_back(townList[i]);
}

float creatureFloorHeight(const CellGrid& grid, float cageFloor, const glm::vec3& from, float px, float pz) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const bool offCage = std::max(std::fabs(from.x), std::fabs(from.z)) < 2.0f && std::fabs(from.y - cageFloor) > 0.35f;
  // Over the shaft the footing is the cage floor, and only from within 0.4 m of its height: an
  // animal at x 2.5 with the cage 1 m lower gets NaN and cannot step in. One already within 2 m of
  // the axis but off the cage's level goes on to the ordinary checks.
  if (std::max(std::fabs(px), std::fabs(pz)) < 1.9f && !offCage) {
    return std::fabs(from.y - cageFloor) <= 0.4f ? cageFloor : nan;
  }
  if (from.y > -3.0f) return 0.0f;
  // Starting 0.8 m above the feet and reaching 2.3 m down allows a step of 0.8 m up or 1.5 m down.
  const float floor = grid.groundBelow(glm::vec3(px, from.y + 0.8f, pz), 2.3f);
  if (std::isnan(floor)) return nan;
  const float ceiling = grid.ceilingAbove(glm::vec3(px, floor + 0.05f, pz), 2.0f);
  if (!std::isnan(ceiling) && ceiling < floor + 1.6f) return nan;
  return floor;
}

void FloorCache::prepare(const CellGrid& grid, const glm::vec3& at) {
  // Two metres round the animal; the probes look from 0.8 m above the feet
  // 2.3 m down, and for headroom from the floor 2.05 m up.
  triangles_.clear();
  min_ = glm::vec3(at.x - 2.0f, at.y - 2.6f, at.z - 2.0f);
  max_ = glm::vec3(at.x + 2.0f, at.y + 3.9f, at.z + 2.0f);
  grid.trianglesInBox(min_, max_, triangles_);
  ready_ = true;
}

bool FloorCache::covers(float x, float yLow, float yHigh, float z) const {
  // The grid's own probe gathers the triangles of a 0.1 m box round the column.
  return ready_ && x - 0.1f >= min_.x && x + 0.1f <= max_.x && z - 0.1f >= min_.z && z + 0.1f <= max_.z &&
         yLow >= min_.y && yHigh <= max_.y;
}

float FloorCache::floorHeight(const CellGrid& grid, float cageFloor, const glm::vec3& from, float px, float pz,
                              std::uint32_t caveStamp) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float top = from.y + 0.8f;
  // The surface, the cage and the shaft are the grid's simple cases.
  if (from.y > -3.0f || std::max(std::fabs(px), std::fabs(pz)) < 2.0f ||
      std::max(std::fabs(from.x), std::fabs(from.z)) < 2.0f) {
    return creatureFloorHeight(grid, cageFloor, from, px, pz);
  }
  // Gathers again when the stamp differs or the column leaves the box. A probe up to about 1.9 m
  // to the side then fits; a farther one is answered by the grid.
  if (stamp_ != caveStamp || !covers(px, top - 2.3f, top + 2.1f, pz)) {
    stamp_ = caveStamp;
    prepare(grid, from);
    if (!covers(px, top - 2.3f, top + 2.1f, pz)) return creatureFloorHeight(grid, cageFloor, from, px, pz);
  }
  columnHeights(triangles_, px, pz, hits_);
  float floor = nan;
  for (const ColumnHit& hit : hits_) {
    // The negated comparison matters because comparing with NaN is false: the first hit replaces
    // the NaN start, and after that only a higher one does.
    if (hit.height >= top - 2.3f && hit.height <= top + 0.001f && !(hit.height <= floor)) floor = hit.height;
  }
  if (std::isnan(floor)) return nan;
  const float base = floor + 0.05f;
  float ceiling = nan;
  for (const ColumnHit& hit : hits_) {
    if (hit.height >= base - 0.001f && hit.height <= base + 2.0f && !(hit.height >= ceiling)) ceiling = hit.height;
  }
  if (!std::isnan(ceiling) && ceiling < floor + 1.6f) return nan;
  return floor;
}

bool standsInRock(const CellGrid& grid, const glm::vec3& feet) {
  return grid.insideRock(feet + glm::vec3(0.0f, 0.1f, 0.0f));
}

namespace {

// A free spot of whole metres: two open cells for the body and a floor.
float freeFloor(const CellGrid& grid, int cx, int cy, int cz) {
  const float x = static_cast<float>(cx) + 0.5f, y = static_cast<float>(cy), z = static_cast<float>(cz) + 0.5f;
  if (grid.isFilledAt(glm::vec3(x, y + 0.5f, z)) || grid.isFilledAt(glm::vec3(x, y + 1.5f, z))) {
    return std::numeric_limits<float>::quiet_NaN();
  }
  return grid.groundBelow(glm::vec3(x, y + 0.9f, z), 1.6f);
}

}  // namespace

std::optional<glm::vec3> recoverySpot(const CellGrid& grid, const glm::vec3& position) {
  const int ix = static_cast<int>(std::floor(position.x));
  // Adding 0.5 before the floor rounds to the nearest metre: -10.3 gives -10 and -10.6 gives -11.
  const int iy = static_cast<int>(std::floor(position.y + 0.5f));
  const int iz = static_cast<int>(std::floor(position.z));
  const float own = freeFloor(grid, ix, iy, iz);
  if (!std::isnan(own) && std::fabs(own - position.y) <= 0.6f) return std::nullopt;
  static constexpr int kHeights[] = {0, -1, 1, -2, 2, -3, 3};
  // Searches in square rings outwards, and in each ring at the animal's own height first, then
  // alternately below and above up to 3 m.
  for (int r = 0; r <= 10; ++r) {
    for (int dy : kHeights) {
      for (int dz = -r; dz <= r; ++dz) {
        for (int dx = -r; dx <= r; ++dx) {
          // Cells inside the ring were tried with a smaller r; at r 2 this leaves 16 of 25.
          if (std::max(std::abs(dx), std::abs(dz)) != r) continue;
          const int cx = ix + dx, cz = iz + dz;
          if (std::abs(cx) < 3 && std::abs(cz) < 3) continue;  // the shaft
          const float floor = freeFloor(grid, cx, iy + dy, cz);
          if (!std::isnan(floor)) return glm::vec3(static_cast<float>(cx) + 0.5f, floor, static_cast<float>(cz) + 0.5f);
        }
      }
    }
  }
  return glm::vec3(4.0f, town::layerFloorY(1), 3.0f);
}

}  // namespace game
