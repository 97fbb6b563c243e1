#include "world/cave_generation.h"

#include "world/cave_conversion.h"
#include "world/cave_ore.h"
#include "world/cave_random.h"
#include "world/cave_tunnels.h"

namespace game {
namespace {

constexpr std::uint8_t kFungalRock = static_cast<std::uint8_t>(Material::FungalRock);
constexpr std::uint8_t kCoal = static_cast<std::uint8_t>(Material::Coal);
constexpr std::uint8_t kIron = static_cast<std::uint8_t>(Material::Iron);
constexpr std::uint8_t kGlass = static_cast<std::uint8_t>(Material::AncientGlass);

// Stage 5's steps that belong to the ruins and the mine's furniture; they
// keep their places in the order so that the streams they draw from stay
// where the later steps expect them.
void placeRubbleMounds(CaveWork&, CellGrid&) {}
void buildDeepHallFloor(CaveWork&, CellGrid&) {}
void buildDeepHallPillars(CaveWork&, CellGrid&) {}
void buildRuinWalls(CaveWork&, CellGrid&) {}
void growRuinGlass(CaveWork&, CellGrid&) {}
void settleMineFeatures(CellGrid&) {}

void carveOreSeams(CaveWork& work, CellGrid& grid) {
  work.veinState = seedStream(work.seed ^ kVeinStreamKey);
  placeVeinSeams(work.veinState, work.allPoints, work.ironSeams, work.coalSeams);
  for (const CoalSeam& seam : work.coalSeams) carveCoalSeam(grid, seam);
  for (const IronSeam& seam : work.ironSeams) carveIronSeam(grid, seam);
  addRustyRock(grid, work.seed ^ kRustyRockKey);
  growVeins(grid, work.mainState, work.deepPoints, kGlass, kFungalRock, 40, 3, 7);
  growVeins(grid, work.mainState, work.deepPoints, kIron, kFungalRock, 20, 3, 7);
  growVeins(grid, work.mainState, work.deepPoints, kCoal, kFungalRock, 15, 3, 7);
}

}  // namespace

CaveWork::CaveWork(std::uint64_t worldSeed, WorkerPool& workers)
    : seed(worldSeed),
      pool(&workers),
      field(std::make_unique<CaveField>(workers)),
      mainState(seedStream(worldSeed)) {}

void carveNaturalUpperCaves(CaveWork& work, CellGrid& grid, CaveSummary& summary) {
  const RampEnds ends = carveShaftRoomsAndRamps(*work.field, work.mainState, summary.mainPath);
  summary.rampEnd = ends.rampEnd;
  summary.dropEnd = ends.dropEnd;
  work.allPoints = summary.mainPath;
  grid.featureLists = FeatureLists{};
  carveBranches(*work.field, work.mainState, summary.mainPath, work.allPoints);
}

// The mine's levels, stopes, supports, rails, carts, mounds and seams are
// not laid out yet: the stage only seeds its stream. The natural caves
// already have their final draws; the ore will move once the mine's points
// and seams and the ruin walls' draws of the main stream come in.
void layOutMine(CaveWork& work, CellGrid&, CaveSummary&) {
  work.mineState = seedStream(work.seed ^ kMineStreamKey);
}

void carveDeepCaves(CaveWork& work) {
  carveDeepLevel(*work.field, work.mainState, work.deepPoints);
}

void convertCells(CaveWork& work, CellGrid& grid) {
  convertField(*work.field, work.seed, grid, *work.pool);
  work.field.reset();
}

void finishCells(CaveWork& work, CellGrid& grid) {
  placeRubbleMounds(work, grid);
  buildDeepHallFloor(work, grid);
  buildDeepHallPillars(work, grid);
  buildRuinWalls(work, grid);
  carveOreSeams(work, grid);
  work.ruinState = seedStream(work.seed ^ kRuinStreamKey);
  growRuinGlass(work, grid);
  settleMineFeatures(grid);
  grid.gradeOre();
  grid.commitGeneration();
}

CaveSummary generateCave(CellGrid& grid, std::uint64_t seed, unsigned threads) {
  if (threads == 0) return generateCave(grid, seed, gamePool());
  WorkerPool pool(threads);
  return generateCave(grid, seed, pool);
}

CaveSummary generateCave(CellGrid& grid, std::uint64_t seed, WorkerPool& pool) {
  CaveSummary summary;
  CaveWork work(seed, pool);
  carveNaturalUpperCaves(work, grid, summary);
  layOutMine(work, grid, summary);
  carveDeepCaves(work);
  convertCells(work, grid);
  finishCells(work, grid);
  return summary;
}

}  // namespace game
