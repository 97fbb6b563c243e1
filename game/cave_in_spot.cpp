// The developer cave-in's place: a room round the player with its floor,
// its roof 2.5 to 4 m up, and a watching place 10 cells away along a clear
// line.
#include "game/cave_in_spot.h"

#include <array>
#include <cmath>

namespace game {
namespace {

// The first solid cell above c, 1 to `reach` cells up; 0 when none.
int roofGap(const CellGrid& grid, const glm::ivec3& c, int reach) {
  for (int i = 1; i <= reach; ++i) {
    if (grid.isSolid(c + glm::ivec3(0, i, 0))) return i;
  }
  return 0;
}

// Air on a floor with its roof `lo` to 8 cells up.
bool floorUnderRoof(const CellGrid& grid, const glm::ivec3& c, int lo) {
  if (grid.isSolid(c) || !grid.isSolid(c - glm::ivec3(0, 1, 0))) return false;
  const int gap = roofGap(grid, c, 8);
  return gap >= lo && gap <= 8;
}

bool roomAround(const CellGrid& grid, const glm::ivec3& c) {
  for (int dz = -4; dz <= 4; ++dz) {
    for (int dx = -4; dx <= 4; ++dx) {
      if (!floorUnderRoof(grid, c + glm::ivec3(dx, 0, dz), 5)) return false;
    }
  }
  return true;
}

// The standing cell 10 cells off along `dir`, with a clear line to the room.
bool watchingPlace(const CellGrid& grid, const glm::ivec3& c, const glm::ivec3& dir, glm::ivec3& stand) {
  const glm::ivec3 s = c + 10 * dir;
  if (!floorUnderRoof(grid, s, 4)) return false;
  for (int k = 5; k <= 9; ++k) {
    const glm::ivec3 q = c + k * dir;
    if (grid.isSolid(q) || grid.isSolid(q + glm::ivec3(0, 3, 0))) return false;
  }
  stand = s;
  return true;
}

}  // namespace

bool findCaveInSpot(const CellGrid& grid, const glm::vec3& player, CaveInSpot& out) {
  static constexpr std::array<glm::ivec3, 4> kDirections{glm::ivec3(1, 0, 0), glm::ivec3(-1, 0, 0), glm::ivec3(0, 0, 1),
                                                         glm::ivec3(0, 0, -1)};
  const glm::ivec3 p = cellOfPosition(player);
  float best = 1e9f;
  bool found = false;
  for (int z = p.z - 50; z <= p.z + 50; ++z) {
    for (int y = p.y - 16; y <= p.y + 16; ++y) {
      for (int x = p.x - 50; x <= p.x + 50; ++x) {
        const glm::ivec3 c(x, y, z);
        if (!CellGrid::inside(c) || !floorUnderRoof(grid, c, 5)) continue;
        const glm::vec3 d(c - p);
        const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (distance >= best || !roomAround(grid, c)) continue;
        for (const glm::ivec3& dir : kDirections) {
          glm::ivec3 stand;
          if (!watchingPlace(grid, c, dir, stand)) continue;
          best = distance;
          out.point = (glm::vec3(c) + glm::vec3(0.5f)) * 0.5f;
          out.stand = glm::vec3(stand.x * 0.5f + 0.25f, stand.y * 0.5f + 0.02f, stand.z * 0.5f + 0.25f);
          found = true;
          break;
        }
      }
    }
  }
  return found;
}

std::vector<CaveInStep> caveInStepsDue(double e0, double e) {
  static constexpr CaveInStep kSteps[] = {
      {2.0, 0.2f, false, 0},  {2.8, -1.0f, true, 1},  {5.0, 0.55f, false, 0}, {7.5, 0.9f, false, 0},
      {8.6, -1.0f, true, 2},  {11.0, 1.0f, false, 0}, {11.4, -1.0f, true, 3}, {13.2, -1.0f, true, 4},
      {14.6, -1.0f, true, 5}, {15.4, -1.0f, true, 6}, {17.5, -1.0f, true, 7}};
  std::vector<CaveInStep> due;
  for (const CaveInStep& step : kSteps) {
    if (e0 < step.t && step.t <= e) due.push_back(step);
  }
  return due;
}

}  // namespace game
