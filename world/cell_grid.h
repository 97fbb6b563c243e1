#pragma once
// The cave under the town: one fixed box of half-metre cells.
//
// A cell is a u16: the low byte its Material, the high byte its fill level
// (the density of the smooth rock surface, 0..255). x and z run from -128 to
// 127, y from -320 to -1; y = 0 is the ground plane and the lift shaft's axis
// is x = z = 0. Outside the box everything below y = 0 reads as bedrock with
// fill 255 and everything above as air, so the box is walled and floored by
// rock and open above.
//
// Besides the live cells the grid keeps the cave as generated (the base of a
// save's cell differences), per-cell ore grades, the cells changed since they
// were last taken and the 32-cell chunks whose meshes are out of date.
//
// The grid is the largest thing in memory (about 100 MiB with its generated
// copy and grades): it is move-only, so it is never copied by accident.
#include <glm/vec3.hpp>
#include <algorithm>
#include <cstdint>
#include <set>
#include <string_view>
#include <vector>

#include "world/mine_features.h"

namespace render {
struct StaticVertex;
}

namespace game {

struct SurfaceTriangle;
class WorkerPool;

// [SECTION] Materials

enum class Material : std::uint8_t {
  Air = 0,
  Foundation = 1,
  Rock = 2,
  DeepRock = 3,
  Coal = 4,
  Iron = 5,
  FungalRock = 6,
  AncientGlass = 7,
  Bedrock = 8,
  AncientStone = 9,
  RustyRock = 10,
};

// Codes 0..10 are materials; anything else in a cell is damage.
inline constexpr int kMaterialCount = 11;

inline constexpr bool isKnownMaterial(std::uint8_t code) { return code < kMaterialCount; }
// Coal, iron and ancient glass: the only materials that carry an ore grade.
inline constexpr bool isOreMaterial(std::uint8_t code) { return code == 4 || code == 5 || code == 7; }

// "air", "rock", ... and "?" for a code outside the table.
std::string_view materialName(Material material);
// Linear RGB; magenta for air and any code outside 1..10.
glm::vec3 materialColor(Material material);

// [SECTION] Cells and units

inline constexpr int kGridSizeX = 256;
inline constexpr int kGridSizeY = 320;
inline constexpr int kGridSizeZ = 256;
inline constexpr int kGridMinX = -128;
inline constexpr int kGridMinY = -320;
inline constexpr int kGridMinZ = -128;
inline constexpr std::uint32_t kCellCount = 256u * 320u * 256u;  // 20,971,520

inline constexpr int kChunkSize = 32;
inline constexpr int kChunksX = 8, kChunksY = 10, kChunksZ = 8;
inline constexpr int kChunkCount = kChunksX * kChunksY * kChunksZ;  // 640

inline constexpr int kBlockSize = 8;
inline constexpr int kBlocksX = 32, kBlocksY = 40, kBlocksZ = 32;
inline constexpr int kBlockCount = kBlocksX * kBlocksY * kBlocksZ;  // 40,960

inline constexpr float kCellSize = 0.5f;  // metres
inline constexpr float kPlotSize = 6.0f;  // metres

inline constexpr std::uint16_t makeCell(Material material, std::uint8_t fill) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(material) | (fill << 8));
}
inline constexpr std::uint8_t cellMaterial(std::uint16_t cell) { return static_cast<std::uint8_t>(cell & 0xFF); }
inline constexpr std::uint8_t cellFill(std::uint16_t cell) { return static_cast<std::uint8_t>(cell >> 8); }

// What a cell outside the box reads as.
inline constexpr std::uint16_t kOutsideBelow = 0xFF08;  // bedrock, fill 255
inline constexpr std::uint16_t kOutsideAbove = 0x0000;  // air, fill 0

// The cell holding a position: floor(2 p) on each axis.
glm::ivec3 cellOfPosition(const glm::vec3& position);
// A cell's low corner in metres.
inline glm::vec3 cellToWorld(const glm::ivec3& cell) {
  return glm::vec3(cell) * kCellSize;
}

struct Plot {
  int x = 0;
  int z = 0;
  bool operator==(const Plot&) const = default;
};
Plot plotOfPosition(const glm::vec3& position);
inline glm::vec3 plotCenter(int px, int pz) {
  return glm::vec3((static_cast<float>(px) + 0.5f) * kPlotSize, 0.0f,
                   (static_cast<float>(pz) + 0.5f) * kPlotSize);
}
inline glm::vec3 plotCenter(const Plot& plot) { return plotCenter(plot.x, plot.z); }

struct RayHit {
  bool hit = false;
  glm::ivec3 cell{0};
  glm::ivec3 normal{0};  // the face the ray came in through
  float distance = 0.0f;  // metres
};

// [SECTION] The grid

class CellGrid {
public:
  CellGrid();
  CellGrid(CellGrid&&) noexcept = default;
  CellGrid& operator=(CellGrid&&) noexcept = default;
  CellGrid(const CellGrid&) = delete;
  CellGrid& operator=(const CellGrid&) = delete;

  // The live world, always kCellCount entries, indexed by cellIndex. Write it
  // through setCell, or call markChanged after a direct write: the save lists
  // only the cells marked since the generated copy was taken.
  std::vector<std::uint16_t> cells;
  // The cave as generated from its seed; empty until generation commits.
  std::vector<std::uint16_t> generated;
  // Per cell 1 (edge), 2 (flank) or 3 (core) for generated ore, 0 elsewhere;
  // empty until graded.
  std::vector<std::uint8_t> oreGrade;
  FeatureLists featureLists;
  // Every effective setCell appends here, in order; takeChangedCells empties it.
  std::vector<glm::ivec3> changedCells;
  // Chunk keys whose meshes are out of date.
  std::set<int> dirtyChunks;

  static constexpr bool inside(const glm::ivec3& c) {
    return c.x >= -128 && c.x <= 127 && c.y >= -320 && c.y <= -1 && c.z >= -128 && c.z <= 127;
  }
  // Only for cells inside the box: x fastest, then z, then y (bottom layer first).
  static constexpr std::uint32_t cellIndex(const glm::ivec3& c) {
    return (static_cast<std::uint32_t>(c.y + 320) * 256u + static_cast<std::uint32_t>(c.z + 128)) * 256u +
           static_cast<std::uint32_t>(c.x + 128);
  }
  static constexpr glm::ivec3 cellOfIndex(std::uint32_t index) {
    return glm::ivec3(static_cast<int>(index % 256u) - 128, static_cast<int>(index / 65536u) - 320,
                      static_cast<int>((index / 256u) % 256u) - 128);
  }

  std::uint16_t cellAt(const glm::ivec3& c) const {
    if (inside(c)) return cells[cellIndex(c)];
    return c.y < 0 ? kOutsideBelow : kOutsideAbove;
  }
  std::uint16_t cellAt(int x, int y, int z) const { return cellAt(glm::ivec3(x, y, z)); }
  bool isSolid(const glm::ivec3& c) const {
    if (inside(c)) return (cells[cellIndex(c)] & 0xFF) != 0;
    return c.y < 0;
  }

  // Writes a cell; a change (of either byte) is recorded in changedCells and
  // dirties every chunk the cell's 3x3x3 neighbourhood touches. Cells outside
  // the box and values whose material is not in the table are ignored.
  void setCell(const glm::ivec3& c, std::uint16_t value);

  void markAllChunksDirty();
  // Cave generation's last step: the live cells become the generated copy.
  void commitGeneration();
  void commitGeneration(WorkerPool& pool);
  // The live cells go back to the generated copy (which must be there) and
  // every chunk is dirtied.
  void restoreGenerated();

  // [SECTION] Cells that may differ from the generated copy
  //
  // A worked world differs from its cave in a few thousand cells, so rather
  // than compare 20 million cells at every save the grid marks each run of
  // kChangeRunCells cells it writes, and a summary bit over every 64 runs.
  // A mark means "may differ": a cell dug and filled back stays marked, and
  // the save compares the marked runs cell by cell.
  static constexpr std::uint32_t kChangeRunCells = 16;
  void markChanged(std::uint32_t index);
  // Whether any cell of indices [begin, end) is marked: without a mark, a
  // cell is as generated.
  bool anyMarked(std::uint32_t begin, std::uint32_t end) const;
  // Calls visit(begin, end) for every marked run of cell indices, in
  // ascending order.
  template <typename Visit>
  void forEachMarkedRun(Visit&& visit) const;
  // Grades every ore cell by how deep inside its vein it lies; the pool's
  // threads give the same grades as one.
  void gradeOre();
  void gradeOre(WorkerPool& pool);
  // Pebbles per dug ore cell: its grade, or 2 when ungraded or no longer the
  // generated material; 0 for anything that is not ore.
  std::uint8_t oreYield(const glm::ivec3& c) const;
  // The same for the cell at index i inside the box, whose material m the
  // caller has read and found to be an ore: no bounds or material to test.
  std::uint8_t oreYieldOfOre(std::uint32_t i, std::uint8_t m) const {
    if (generated.size() != cells.size() || oreGrade.size() != cells.size()) return 2;
    if (cellMaterial(generated[i]) != m) return 2;
    return oreGrade[i] == 0 ? 2 : oreGrade[i];
  }

  // Dirty chunk coordinates in ascending key order; the set is left empty.
  std::vector<glm::ivec3> takeDirtyChunks();
  // Changed cells in the order they changed; the list is left empty.
  std::vector<glm::ivec3> takeChangedCells();

  // A march through the cells from origin along direction up to maxDistance
  // metres. A solid start cell is a hit at distance 0. A zero or non-finite
  // direction, a non-finite origin or a non-finite or huge distance is no hit.
  RayHit raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance) const;

  bool isAirAt(const glm::vec3& position) const { return !isSolid(cellOfPosition(position)); }
  bool isFilledAt(const glm::vec3& position) const { return isSolid(cellOfPosition(position)); }
  // Any of the 27 cells around the position's cell is solid.
  bool anySolidNear(const glm::vec3& position) const;

  // The 8x8x8 block of a cell (explored flags, cave shifts), -1 outside.
  static int blockKey(const glm::ivec3& c);
  static constexpr int chunkIndex(int cx, int cy, int cz) { return cx + cz * 8 + cy * 64; }
  // The chunk holding a cell inside the box.
  static constexpr glm::ivec3 chunkOfCell(const glm::ivec3& c) {
    return glm::ivec3((c.x + 128) / 32, (c.y + 320) / 32, (c.z + 128) / 32);
  }

  // generated and oreGrade each hold one entry per cell.
  bool hasGeneratedCopy() const { return generated.size() == cells.size() && !cells.empty(); }

private:
  void clearChangeMarks();
  // One bit per run of cells, and one bit per word of those.
  std::vector<std::uint64_t> changedRuns_;
  std::vector<std::uint64_t> changedRunWords_;

public:

  // [SECTION] The cave surface (world/cave_surface.cpp)
  //
  // The rock is drawn and collided as the smooth surface where the cell
  // density crosses one half, ancient stone as flat-faced cubes. These only
  // read the grid and keep their working arrays local, so any number of
  // threads may call them at once while nothing writes the grid.

  // The surface of cells [lo, hi) on each axis: appends drawable vertices
  // (three per triangle) to meshOut and collision triangles to trianglesOut;
  // either may be null, neither is cleared. With openOut, also the open
  // cells (under half full, or ancient stone) of the cells it read, lo - 1
  // .. hi on each axis, as bits: rows along x by z, then by y, each of
  // (hi.x - lo.x + 65) / 64 words, bit i of a row for cell lo.x - 1 + i;
  // cells outside the grid are never open. Emptied when the range is refused.
  // With indicesOut beside meshOut, meshOut gets each vertex once, however
  // many triangles share it (in the order of first use), and indicesOut an
  // index into meshOut per corner: the same triangles, in the same order,
  // with the same vertices bit for bit.
  void buildTriangles(const glm::ivec3& lo, const glm::ivec3& hi,
                      std::vector<render::StaticVertex>* meshOut,
                      std::vector<SurfaceTriangle>* trianglesOut,
                      std::vector<std::uint64_t>* openOut = nullptr,
                      std::vector<std::uint32_t>* indicesOut = nullptr) const;
  // The collision triangles that can reach into the box [min, max] (metres).
  void trianglesInBox(const glm::vec3& min, const glm::vec3& max,
                      std::vector<SurfaceTriangle>& out) const;
  // The highest surface under p within depth metres (a surface 0.001 m above
  // p counts), NaN when there is none.
  float groundBelow(const glm::vec3& p, float depth) const;
  // The lowest surface above p within height metres, NaN when there is none.
  float ceilingAbove(const glm::vec3& p, float height) const;
  // The first hit of the segment from-to on the surface; normalOut (may be
  // null) faces the segment's start.
  bool segmentHit(const glm::vec3& from, const glm::vec3& to, glm::vec3& hitOut,
                  glm::vec3* normalOut) const;
  // Whether p lies in rock: in a solid cell and on the rock side of the
  // surface found along its column.
  bool insideRock(const glm::vec3& p) const;
};

template <typename Visit>
void CellGrid::forEachMarkedRun(Visit&& visit) const {
  const std::size_t n = cells.size();
  for (std::size_t top = 0; top < changedRunWords_.size(); ++top) {
    for (std::uint64_t words = changedRunWords_[top]; words != 0; words &= words - 1) {
      const std::size_t word = top * 64 + static_cast<std::size_t>(__builtin_ctzll(words));
      for (std::uint64_t runs = changedRuns_[word]; runs != 0; runs &= runs - 1) {
        const std::size_t run = word * 64 + static_cast<std::size_t>(__builtin_ctzll(runs));
        const std::size_t begin = run * kChangeRunCells;
        if (begin >= n) return;
        visit(static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(std::min<std::size_t>(n, begin + kChangeRunCells)));
      }
    }
  }
}

// The floor under a point by whole cells: from the point's cell it climbs at
// most 8 cells out of rock, then looks at most 80 cells down for the first
// solid cell and gives the top face of it (x and z kept). The game's
// position tests stand on this.
glm::vec3 cellFloorBelow(const CellGrid& grid, const glm::vec3& point);

// The rays of the game are reach-sized; anything past this is a caller's
// mistake (or a hostile number) and is treated as no hit.
inline constexpr float kMaxRayDistance = 4096.0f;

}  // namespace game
