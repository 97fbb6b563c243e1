#pragma once
// A world's cave from its 64-bit seed: natural caves, the old mine, ruins,
// ore seams and veins. Saves keep only the cells that differ from this
// output and clients receive the host's world instead of generating it, so a
// seed must give the same cells, ore grades and feature lists on every run,
// machine and thread count.
//
// The stages run in a fixed order because each draws from a random stream
// whose state depends on everything drawn from it before:
//   1 natural upper caves (main stream)      -> distance field
//   2 the old mine (mine stream)             -> distance field
//   3 the deep level (main stream)           -> distance field
//   4 cell conversion on the worker pool     -> every cell
//   5 direct cell work: mounds, the deep hall's floor and pillars, ruin
//     walls, ore seams (vein stream), rusty rock, veins (main stream),
//     ancient glass (ruin stream), settling the mine's features, ore grades,
//     commit.
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "core/worker_pool.h"
#include "world/cave_field.h"
#include "world/cave_mine.h"
#include "world/cave_seams.h"
#include "world/cell_grid.h"

namespace game {

// What generation tells its caller besides the cells; both callers drop it.
struct CaveSummary {
  std::vector<glm::vec3> mainPath;  // the points of the two ramps
  glm::vec3 rampEnd{0.0f};          // the first ramp's last point
  glm::vec3 dropEnd{0.0f};          // rampEnd lowered by 14 m
  std::int32_t levelsBuilt = 0;     // deeper mine levels that followed an iron seam
};

// The world start measures this call and logs "cave generated in N ms".
// Replaces everything in the grid with the cave of the seed: cells, feature
// lists, ore grades, the generated copy; no changed cells, every chunk dirty.
// threads 0 runs on the game's worker pool; another count on a pool of its
// own of that many threads (at most 16). Any count gives the same cave.
// Throws std::bad_alloc when the working memory (about 160 MiB besides the
// grid) cannot be had.
CaveSummary generateCave(CellGrid& grid, std::uint64_t seed, unsigned threads = 0);
CaveSummary generateCave(CellGrid& grid, std::uint64_t seed, WorkerPool& pool);

// The cave a world start or a save read builds for a seed: generateCave,
// unless a harness that tests something else (the message fuzzer, which
// must get through a thousand world messages a second) has put a cheap
// stand-in in its place. setCaveBuilder(nullptr) puts generateCave back.
using CaveBuilder = void (*)(CellGrid& grid, std::uint64_t seed);
void setCaveBuilder(CaveBuilder builder);
void buildCave(CellGrid& grid, std::uint64_t seed);

// [SECTION] The stages, in the driver's order (for tests and the benchmark)

// The grid's generated copy and ore grades as fresh memory, filled once by
// whichever thread gets to it first: a worker during the conversion, or
// the generation itself when it needs them and no worker has started. The
// worker's task shares them, so it may run late without harm.
struct FreshCopies {
  void fill();
  std::once_flag once;
  std::vector<std::uint16_t> generated;
  std::vector<std::uint8_t> grades;
};

// The working state of one generation; the field is released as soon as the
// conversion has read it.
struct CaveWork {
  explicit CaveWork(std::uint64_t worldSeed, WorkerPool& workers = gamePool());

  std::uint64_t seed = 0;
  WorkerPool* pool = nullptr;  // the parallel steps' threads
  std::unique_ptr<CaveField> field;
  std::uint64_t mainState = 0;
  std::uint64_t mineState = 0;
  std::uint64_t veinState = 0;
  std::uint64_t ruinState = 0;
  std::vector<glm::vec3> allPoints;
  std::vector<glm::vec3> deepPoints;
  std::vector<std::vector<glm::vec3>> passages;  // one per mine level
  std::vector<IronSeam> ironSeams;
  std::vector<CoalSeam> coalSeams;
  std::vector<Mound> mounds;           // from the mine, until the cell pass
  std::vector<glm::ivec3> ruinWalls;   // block of each ruin wall, for the glass
  // Made on a worker during the conversion (see FreshCopies), handed to the
  // grid when it grades and commits.
  std::vector<std::uint16_t> generatedCopy;
  std::vector<std::uint8_t> grades;
  std::shared_ptr<FreshCopies> fresh;
  // When set, stage 5 appends each step's name and seconds (the benchmark).
  std::vector<std::pair<const char*, double>>* stepTimes = nullptr;
};

// Stage 1: shaft, rooms and ramps; the feature lists emptied; branches and
// the west tunnel.
void carveNaturalUpperCaves(CaveWork& work, CellGrid& grid, CaveSummary& summary);
// Stage 2: the old mine on the mine stream.
void layOutMine(CaveWork& work, CellGrid& grid, CaveSummary& summary);
// Stage 3: deep hall, spokes and sump.
void carveDeepCaves(CaveWork& work);
// Stage 4: every cell from the field, which is then released.
void convertCells(CaveWork& work, CellGrid& grid);
// Stage 5: direct cell work up to and including the commit.
void finishCells(CaveWork& work, CellGrid& grid);

}  // namespace game
