#include "world/cave_generation.h"

#include <atomic>
#include <chrono>

#include "world/cave_conversion.h"
#include "world/cave_mine.h"
#include "world/cave_ore.h"
#include "world/cave_ruins.h"
#include "world/cave_settle.h"
#include "world/cave_random.h"
#include "world/cave_tunnels.h"

namespace game {
namespace {

constexpr std::uint8_t kFungalRock = static_cast<std::uint8_t>(Material::FungalRock);
constexpr std::uint8_t kCoal = static_cast<std::uint8_t>(Material::Coal);
constexpr std::uint8_t kIron = static_cast<std::uint8_t>(Material::Iron);
constexpr std::uint8_t kGlass = static_cast<std::uint8_t>(Material::AncientGlass);

void carveOreSeams(CaveWork& work, CellGrid& grid) {
  work.veinState = seedStream(work.seed ^ kVeinStreamKey);
  placeVeinSeams(work.veinState, work.allPoints, work.ironSeams, work.coalSeams);
  carveCoalSeams(grid, work.coalSeams, work.pool);
  carveIronSeams(grid, work.ironSeams, work.pool);
  addRustyRock(grid, work.seed ^ kRustyRockKey, work.pool);
  growVeins(grid, work.mainState, work.deepPoints, kGlass, kFungalRock, 40, 3, 7);
  growVeins(grid, work.mainState, work.deepPoints, kIron, kFungalRock, 20, 3, 7);
  growVeins(grid, work.mainState, work.deepPoints, kCoal, kFungalRock, 15, 3, 7);
}

}  // namespace

CaveWork::CaveWork(std::uint64_t worldSeed, WorkerPool& workers)
    : seed(worldSeed),
      pool(&workers),
      field(std::make_unique<CaveField>(CaveField::deferred())),
      mainState(seedStream(worldSeed)) {}

void FreshCopies::fill() {
  std::call_once(once, [this] {
    generated.assign(kCellCount, 0);
    grades.assign(kCellCount, 0);
  });
}

void carveNaturalUpperCaves(CaveWork& work, CellGrid& grid, CaveSummary& summary) {
  const RampEnds ends = carveShaftRoomsAndRamps(*work.field, work.mainState, summary.mainPath);
  summary.rampEnd = ends.rampEnd;
  summary.dropEnd = ends.dropEnd;
  work.allPoints = summary.mainPath;
  grid.featureLists = FeatureLists{};
  carveBranches(*work.field, work.mainState, summary.mainPath, work.allPoints);
}

void layOutMine(CaveWork& work, CellGrid& grid, CaveSummary& summary) {
  work.mineState = seedStream(work.seed ^ kMineStreamKey);
  MineContext ctx{*work.field, work.mineState, grid.featureLists, work.allPoints, {}};
  MineLayout layout = layOutMineLevels(ctx, summary.mainPath, work.ironSeams, work.coalSeams);
  work.passages = std::move(layout.passages);
  summary.levelsBuilt += layout.levelsBuilt;
  work.mounds = std::move(ctx.mounds);
}

void carveDeepCaves(CaveWork& work) {
  carveDeepLevel(*work.field, work.mainState, work.deepPoints);
}

void convertCells(CaveWork& work, CellGrid& grid) {
  // A previous world's copy would make every new cell look dug to the
  // surface queries that settle the mine's features.
  std::vector<std::uint16_t>().swap(grid.generated);
  std::vector<std::uint8_t>().swap(grid.oreGrade);
  // The generated copy and the grades are 60 MiB of fresh memory, whose first
  // touch on one thread takes longer than the conversion does on the others:
  // a worker takes it while the field is drawn and converted, and the cell
  // work waits for it only where it hands them to the grid.
  if (!work.fresh) {
    work.fresh = std::make_shared<FreshCopies>();
    work.pool->submit([fresh = work.fresh] { fresh->fill(); });
  }
  work.field->drawDeferred(*work.pool);
  convertField(*work.field, work.seed, grid, *work.pool);
  // Giving back the field's pages is slow too, and nothing waits for it: a
  // worker does it while the cell work goes on (with no worker, the caller).
  work.pool->submit([field = std::move(work.field)]() mutable { field.reset(); });
}

void finishCells(CaveWork& work, CellGrid& grid) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point last = Clock::now();
  auto step = [&](const char* name) {
    if (!work.stepTimes) return;
    const Clock::time_point now = Clock::now();
    work.stepTimes->emplace_back(name, std::chrono::duration<double>(now - last).count());
    last = now;
  };
  placeRubbleMounds(grid, work.mounds, work.seed);
  work.mounds = {};
  buildDeepHallFloor(grid);
  buildDeepHallPillars(grid);
  work.ruinWalls = buildRuinWalls(grid, work.mainState, work.deepPoints);
  step("mounds_ruins");
  carveOreSeams(work, grid);
  step("seams_rust_veins");
  work.ruinState = seedStream(work.seed ^ kRuinStreamKey);
  growRuinGlass(grid, work.ruinState, work.ruinWalls);
  step("glass");
  settleFeatures(grid, *work.pool);
  step("settle");
  if (work.fresh) {
    // Done by the worker by now, or done here if no worker was free to.
    work.fresh->fill();
    work.generatedCopy = std::move(work.fresh->generated);
    work.grades = std::move(work.fresh->grades);
    work.fresh.reset();
  }
  grid.oreGrade.swap(work.grades);
  grid.gradeOre(*work.pool);
  step("grade");
  grid.generated.swap(work.generatedCopy);
  grid.commitGeneration(*work.pool);
  step("commit");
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

namespace {
std::atomic<CaveBuilder> gCaveBuilder{nullptr};
}  // namespace

void setCaveBuilder(CaveBuilder builder) { gCaveBuilder = builder; }

void buildCave(CellGrid& grid, std::uint64_t seed) {
  if (const CaveBuilder builder = gCaveBuilder.load()) {
    builder(grid, seed);
  } else {
    generateCave(grid, seed);
  }
}

}  // namespace game
