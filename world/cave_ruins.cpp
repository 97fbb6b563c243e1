/*
 * Rewrites cells of the grid in place, with the fill in the high byte and the material in the low
 * byte. buildRuinWalls returns the wall positions that growRuinGlass needs, so it runs first, and
 * its stone leaves fewer fungal cells to turn to glass. Both advance the caller's random state, so
 * their loop orders are part of the result.
 */
#include "world/cave_ruins.h"

#include <algorithm>

#include "world/cave_conversion.h"
#include "world/cave_field.h"
#include "world/cave_ore.h"
#include "world/cave_random.h"
#include "world/fixed_math.h"
#include "world/noise.h"

namespace game {
namespace {

constexpr std::uint8_t kFungalRock = static_cast<std::uint8_t>(Material::FungalRock);
constexpr std::uint8_t kGlass = static_cast<std::uint8_t>(Material::AncientGlass);
constexpr std::uint8_t kAncientStone = static_cast<std::uint8_t>(Material::AncientStone);

// The block's cells in order: x fastest, then y, then z.
template <class Visit>
void forBlockCells(const glm::ivec3& block, Visit visit) {
  // glassInBlock draws during this walk, so another nesting would hand the same draws to different
  // cells.
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) {
        const glm::ivec3 c{2 * block.x + i, 2 * block.y + j, 2 * block.z + k};
        if (CellGrid::inside(c)) visit(c);
      }
}

}  // namespace

void setBlock(CellGrid& grid, const glm::ivec3& block, std::uint8_t material, std::uint8_t fill) {
  const std::uint16_t value =
      material == 0 ? 0 : static_cast<std::uint16_t>(fill * 256u + material);
  forBlockCells(block, [&](const glm::ivec3& c) { grid.cells[CellGrid::cellIndex(c)] = value; });
}

void glassInBlock(CellGrid& grid, const glm::ivec3& block, std::uint64_t& state, std::int32_t dy) {
  const float chance = dy < 0 ? 0.3f : 0.15f;
  forBlockCells(block, [&](const glm::ivec3& c) {
    std::uint16_t& cell = grid.cells[CellGrid::cellIndex(c)];
    // Leaving before the draw ties the number of draws to the fungal cells found; glass from an
    // earlier wall is not drawn for again.
    if (cellMaterial(cell) != kFungalRock) return;
    if (drawChance(state, chance)) cell = static_cast<std::uint16_t>((cell & 0xFF00u) | kGlass);
  });
}

void placeRubbleMounds(CellGrid& grid, const std::vector<Mound>& mounds, std::uint64_t worldSeed) {
  const std::uint64_t noiseSeed = worldSeed ^ kMoundNoiseKey;
  for (const Mound& mound : mounds) {
    const float x = mound.position.x, y = mound.position.y, z = mound.position.z;
    const float R = mound.radius, H = mound.height;
    // Cells are half a metre wide, so R + R is the radius in cells: R = 1.3 gives 3 + 2 = 5 cells
    // each way.
    const std::int32_t rc = static_cast<std::int32_t>(std::ceil(R + R)) + 2;
    const std::int32_t hc = static_cast<std::int32_t>(std::ceil(H + H)) + 2;
    const std::int32_t bx = floorToInt(x * 2.0f), by = floorToInt(y * 2.0f), bz = floorToInt(z * 2.0f);
    for (std::int32_t cy = by; cy <= by + hc; ++cy)
      for (std::int32_t cz = bz - rc; cz <= bz + rc; ++cz)
        for (std::int32_t cx = bx - rc; cx <= bx + rc; ++cx) {
          const glm::ivec3 c(cx, cy, cz);
          if (!CellGrid::inside(c)) continue;
          std::uint16_t& cell = grid.cells[CellGrid::cellIndex(c)];
          if (cellMaterial(cell) != 0) continue;  // rubble only fills open space
          const glm::vec3 p = cellCentre(cx, cy, cz);
          const float dx = p.x - x, dz = p.z - z;
          // v is how far the cone's surface, roughened by noise, lies above the cell centre.
          // Without the noise the surface is H high on the axis, H / 2 at half the radius and
          // below the base past R.
          const float v =
              ((valueNoise(p.x * 0.9f, p.y * 0.9f, p.z * 0.9f, noiseSeed) - 0.5f) * 0.25f +
               (1.0f - fixedSqrt(dx * dx + dz * dz) / R) * H) -
              (p.y - y);
          if (!(v > 0.0f)) continue;
          const float fill = fixedRound(std::min(1.0f, std::max(0.0f, v * 0.6f + 0.5f)) * 255.0f);
          const auto f = static_cast<std::uint32_t>(fill);
          // Below half full the cell keeps its fill but stays air, so a later overlapping mound
          // may overwrite it.
          cell = static_cast<std::uint16_t>(
              f * 256u + (f >= 128u ? static_cast<std::uint32_t>(materialForCellY(cy)) : 0u));
        }
  }
}

void buildDeepHallFloor(CellGrid& grid) {
  // Offset (12, 3) is 12.37 from the centre and gets stone; (12, 4) is 12.65 away and does not.
  for (int dz = -16; dz <= 16; ++dz)
    for (int dx = -16; dx <= 16; ++dx)
      if (fixedSqrt(static_cast<float>(dx * dx + dz * dz)) <= 12.5f)
        setBlock(grid, {dx + 30, -67, dz - 28}, kAncientStone, 255);
}

void buildDeepHallPillars(CellGrid& grid) {
  for (int l = 0; l < 8; ++l) {
    // The shift of 0.39 keeps the pillars off the axes; the first gets x = 0.925 * 10.5 + 30 =
    // 39.7, block 39.
    const float angle = (static_cast<float>(l) * kFullTurn) * 0.125f + 0.39f;
    const std::int32_t bx = floorToInt(fixedCos(angle) * 10.5f + 30.0f);
    const std::int32_t bz = floorToInt(fixedSin(angle) * 10.5f - 28.0f);
    for (int m = 0; m <= 6; ++m) setBlock(grid, {bx, -66 + m, bz}, kAncientStone, 255);
  }
}

// Each attempt takes four draws: point, direction, length and courses. An empty point list takes
// none and returns no walls.
std::vector<glm::ivec3> buildRuinWalls(CellGrid& grid, std::uint64_t& state,
                                       const std::vector<glm::vec3>& deepPoints) {
  std::vector<glm::ivec3> walls;
  for (int attempt = 0; attempt < 6 && !deepPoints.empty(); ++attempt) {
    const std::uint64_t k = static_cast<std::uint64_t>(drawInt(state)) % deepPoints.size();
    glm::ivec3 b = blockOfPosition(deepPoints[static_cast<std::size_t>(k)]);
    // Settle onto the floor, at most six blocks down.
    for (int step = 0; step < 6; ++step) {
      // This is the lower cell of the block beneath: b.y = -60 gives floor(-121.5) = -122. If six
      // steps meet no rock, the wall stands where the descent ended.
      const glm::ivec3 below(floorToInt((static_cast<float>(b.x) + 0.5f) * 2.0f),
                             floorToInt((static_cast<float>(b.y) - 0.75f) * 2.0f),
                             floorToInt((static_cast<float>(b.z) + 0.5f) * 2.0f));
      if (cellMaterial(grid.cellAt(below)) != 0) break;
      b.y -= 1;
    }
    const bool alongZ = drawChance(state, 0.5f);
    const std::int32_t m = static_cast<std::int32_t>(drawInt(state) & 3u);
    // m of 0, 1, 2, 3 gives 1, 2, 2, 3, so a wall spans 3, 5, 5 or 7 blocks.
    const std::int32_t half = (m + 3) / 2;
    const std::int32_t courses = static_cast<std::int32_t>(drawInt(state) % 3u) + 2;
    walls.push_back(alongZ ? glm::ivec3(b.x, b.y, b.z + 2) : glm::ivec3(b.x + 2, b.y, b.z));
    for (std::int32_t c = -half; c <= half; ++c)
      for (std::int32_t j = 0; j < courses; ++j) {
        // With 3 courses and half = 2, the top course (j = 2) misses c = -2 and c = 1.
        if (j == courses - 1 && (c + j) % 3 == 0) continue;  // gaps in the top course
        if (alongZ)
          setBlock(grid, {b.x + c, b.y + j, b.z + 2}, kAncientStone, 255);
        else
          setBlock(grid, {b.x + 2, b.y + j, b.z + c}, kAncientStone, 255);
      }
  }
  return walls;
}

void growRuinGlass(CellGrid& grid, std::uint64_t& state, const std::vector<glm::ivec3>& walls) {
  for (const glm::ivec3& w : walls)
    for (int dy = -2; dy <= 1; ++dy)
      for (int dz = -4; dz <= 4; ++dz)
        for (int dx = -4; dx <= 4; ++dx)
          if (dx * dx + dz * dz <= 16) glassInBlock(grid, {w.x + dx, w.y + dy, w.z + dz}, state, dy);
}

}  // namespace game
