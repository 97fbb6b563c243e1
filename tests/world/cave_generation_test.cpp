// Whole caves: the same seed gives the same cave on every run and thread
// count, ore keeps to rock, and the golden hashes guard against any change
// of the generated cells (saves store only the differences from them).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "world/cave_conversion.h"
#include "world/cave_generation.h"
#include "world/cave_hooks.h"
#include "tests/support/same_bytes.h"
#include "world/cave_surface.h"

#include <glm/geometric.hpp>

namespace {

using game::Material;

constexpr std::uint64_t kSeed = 0x5eed0fca7e;

// FNV-1a over the cells, the ore grades and every field of the feature lists.
std::uint64_t caveHash(const game::CellGrid& grid) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  auto add = [&h](std::uint64_t byte) {
    h ^= byte;
    h *= 0x100000001b3ull;
  };
  for (const std::uint16_t c : grid.cells) {
    add(c & 0xFF);
    add(c >> 8);
  }
  for (const std::uint8_t g : grid.oreGrade) add(g);
  auto addFloat = [&add](float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    for (int b = 0; b < 4; ++b) add((bits >> (8 * b)) & 0xFF);
  };
  auto addVec = [&addFloat](const glm::vec3& v) {
    addFloat(v.x);
    addFloat(v.y);
    addFloat(v.z);
  };
  const game::FeatureLists& f = grid.featureLists;
  add(f.supports.size());
  for (const game::MineSupport& s : f.supports) {
    addVec(s.position);
    addVec(s.across);
    addFloat(s.width);
    addFloat(s.height);
    add(s.overShaft);
    add(s.style);
    addFloat(s.footLeft);
    addFloat(s.footRight);
  }
  add(f.rails.size());
  for (const game::RailPiece& r : f.rails) {
    addVec(r.a);
    addVec(r.b);
  }
  add(f.carts.size());
  for (const game::MineCart& c : f.carts) {
    addVec(c.position);
    addFloat(c.yaw);
    add(c.tipped);
  }
  return h;
}

std::uint8_t materialAt(const game::CellGrid& grid, const glm::vec3& p) {
  return game::cellMaterial(grid.cellAt(game::cellOfPosition(p)));
}
constexpr std::uint8_t code(Material m) { return static_cast<std::uint8_t>(m); }

// One cave for the suite, generated stage by stage so that the cells before
// the ore steps can be compared with the finished ones.
class CaveGenerationTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    grid_ = std::make_unique<game::CellGrid>();
    summary_ = std::make_unique<game::CaveSummary>();
    game::CaveWork work(kSeed);
    game::carveNaturalUpperCaves(work, *grid_, *summary_);
    game::layOutMine(work, *grid_, *summary_);
    game::carveDeepCaves(work);
    game::convertCells(work, *grid_);
    EXPECT_EQ(work.field, nullptr);  // released once converted
    afterConversion_ = std::make_unique<std::vector<std::uint16_t>>(grid_->cells);
    passages_ = work.passages;
    game::finishCells(work, *grid_);
    hash_ = caveHash(*grid_);
  }
  static void TearDownTestSuite() {
    grid_.reset();
    summary_.reset();
    afterConversion_.reset();
  }
  static std::unique_ptr<game::CellGrid> grid_;
  static std::unique_ptr<game::CaveSummary> summary_;
  static std::unique_ptr<std::vector<std::uint16_t>> afterConversion_;
  static std::uint64_t hash_;
  static inline std::vector<std::vector<glm::vec3>> passages_;
};
std::unique_ptr<game::CellGrid> CaveGenerationTest::grid_;
std::unique_ptr<game::CaveSummary> CaveGenerationTest::summary_;
std::unique_ptr<std::vector<std::uint16_t>> CaveGenerationTest::afterConversion_;
std::uint64_t CaveGenerationTest::hash_ = 0;

TEST_F(CaveGenerationTest, SameCaveForEveryThreadCountAndRun) {
  for (const unsigned threads : {1u, 3u, 16u}) {
    game::CellGrid grid;
    game::generateCave(grid, kSeed, threads);
    EXPECT_EQ(caveHash(grid), hash_) << threads << " threads";
  }
}

// A world's load runs the generation as a task of the pool it generates on:
// with the pool's one worker busy with that task, the work it would have
// handed to a worker is done by the generation itself, and the cave is the
// same.
TEST_F(CaveGenerationTest, GenerationInsideTheOnlyWorkersTaskFinishesTheSame) {
  game::WorkerPool pool(2);
  ASSERT_EQ(pool.workerCount(), 1u);
  game::CellGrid grid;
  pool.submit([&] { game::generateCave(grid, kSeed, pool); }).get();
  EXPECT_EQ(caveHash(grid), hash_);
  EXPECT_EQ(grid.generated, grid.cells);
  EXPECT_EQ(grid.oreGrade.size(), grid.cells.size());
}

// Regression guard, the same for a GCC and a Clang build. These change only
// when the generator's rules change on purpose, and such a change makes every
// existing save's cell differences wrong.
TEST_F(CaveGenerationTest, GoldenHashes) {
  EXPECT_EQ(hash_, 0xd74b3831d86f1eb8ull) << std::hex << hash_;
  game::CellGrid zero;
  game::generateCave(zero, 0);  // seed 0 is a seed like any other
  const std::uint64_t zeroHash = caveHash(zero);
  EXPECT_EQ(zeroHash, 0x9a1a2790268aacc0ull) << std::hex << zeroHash;
  EXPECT_NE(zeroHash, hash_);
}

// After the conversion only three things change cells: ore and glass take
// the material of rock (never its fill), rubble fills open cells with the
// depth's rock, and the ruins are ancient stone.
TEST_F(CaveGenerationTest, CellWorkAfterTheConversionKeepsToItsRules) {
  const std::vector<std::uint16_t>& before = *afterConversion_;
  int counts[game::kMaterialCount] = {};
  int rubble = 0;
  for (std::uint32_t i = 0; i < game::kCellCount; ++i) {
    const std::uint16_t was = before[i], now = grid_->cells[i];
    if (was == now) continue;
    const std::uint8_t from = game::cellMaterial(was), to = game::cellMaterial(now);
    ++counts[to];
    if (to == code(Material::AncientStone)) {
      ASSERT_EQ(game::cellFill(now), 255) << "cell " << i;
      continue;
    }
    if (from == code(Material::Air)) {
      // Rubble: open space only, rock once over half full (which the
      // ore steps may then turn, like any rock).
      ASSERT_EQ(to != code(Material::Air), game::cellFill(now) >= 128) << "cell " << i;
      ++rubble;
      continue;
    }
    ASSERT_EQ(game::cellFill(was), game::cellFill(now)) << "cell " << i;
    if (to == code(Material::AncientGlass)) {
      ASSERT_EQ(from, code(Material::FungalRock)) << "cell " << i;
    } else if (to == code(Material::RustyRock)) {
      ASSERT_EQ(from, code(Material::Rock)) << "cell " << i;
    } else {
      ASSERT_TRUE(to == code(Material::Iron) || to == code(Material::Coal)) << "cell " << i;
      ASSERT_TRUE(from == code(Material::Rock) || from == code(Material::FungalRock)) << "cell " << i;
    }
  }
  EXPECT_GT(counts[code(Material::Iron)], 0);
  EXPECT_GT(counts[code(Material::Coal)], 0);
  EXPECT_GT(counts[code(Material::RustyRock)], 0);
  EXPECT_GT(counts[code(Material::AncientGlass)], 0);
  EXPECT_GT(counts[code(Material::AncientStone)], 0);
  EXPECT_GT(rubble, 0);
}

// The ruins: the hall's disc is block layer -67 under the hall's centre and
// the pillars stand on it.
TEST_F(CaveGenerationTest, TheDeepHallHasItsFloorAndPillars) {
  const std::uint16_t stone = game::makeCell(Material::AncientStone, 255);
  for (const int y : {-134, -133}) EXPECT_EQ(grid_->cellAt(60, y, -56), stone);
  EXPECT_NE(grid_->cellAt(60, -135, -56), stone);
  int pillarCells = 0;
  for (int y = -132; y < -118; ++y)
    for (int z = -90; z < -20; ++z)
      for (int x = 25; x < 95; ++x)
        if (grid_->cellAt(x, y, z) == stone) ++pillarCells;
  EXPECT_GE(pillarCells, 8 * 7 * 8);  // eight pillars of seven blocks at least
}

TEST_F(CaveGenerationTest, TheSkeletonIsThere) {
  const game::CellGrid& g = *grid_;
  EXPECT_EQ(materialAt(g, {0.2f, -1.0f, 0.2f}), code(Material::Air));     // entry shaft
  EXPECT_EQ(materialAt(g, {0.2f, -12.5f, 0.2f}), code(Material::Air));   // first room
  EXPECT_EQ(materialAt(g, {0.2f, -85.0f, 0.2f}), code(Material::Air));   // deep room
  EXPECT_EQ(materialAt(g, {30.0f, -60.0f, -28.0f}), code(Material::Air));  // deep hall
  EXPECT_EQ(materialAt(g, {0.2f, -30.0f, 0.2f}), code(Material::Rock));  // beside the shaft
  EXPECT_EQ(materialAt(g, {63.9f, -100.0f, 0.0f}), code(Material::Bedrock));  // border
  EXPECT_EQ(g.cellAt(-128, -1, 5), game::makeCell(Material::Foundation, 255));
  EXPECT_EQ(g.cellAt(3, -320, 3), game::makeCell(Material::Bedrock, 255));

  EXPECT_EQ(summary_->mainPath.size(), 78u);
  EXPECT_EQ(summary_->rampEnd.y, -30.0f);
  EXPECT_EQ(summary_->dropEnd.y, -44.0f);
  EXPECT_EQ(summary_->levelsBuilt, 3);

  EXPECT_TRUE(g.generated == g.cells);
  ASSERT_EQ(g.oreGrade.size(), g.cells.size());
  for (std::uint32_t i = 0; i < game::kCellCount; ++i) {
    if (g.oreGrade[i] != 0) {
      ASSERT_TRUE(game::isOreMaterial(game::cellMaterial(g.cells[i])));
    }
  }
}

TEST_F(CaveGenerationTest, GeneratingOverAWorldReplacesIt) {
  game::CellGrid grid;
  game::generateCave(grid, 12345);
  grid.setCell({0, -30, 0}, game::makeCell(Material::Air, 0));
  grid.featureLists.supports.push_back({});
  grid.featureLists.carts.push_back({});
  grid.takeDirtyChunks();

  game::generateCave(grid, kSeed);

  EXPECT_EQ(caveHash(grid), hash_);
  EXPECT_TRUE(grid.changedCells.empty());
  EXPECT_EQ(grid.takeDirtyChunks().size(), 640u);
  EXPECT_TRUE(grid.generated == grid.cells);
}

// The chunk mesher extracts chunks on the pool's threads while collision
// extracts on the main thread: every chunk must come out the same, byte for
// byte, however the extractions interleave. A few dug cells bring in the
// jittered, flat-shaded path.
TEST_F(CaveGenerationTest, ConcurrentChunkExtractionEqualsSerial) {
  game::CellGrid& g = *grid_;
  const glm::ivec3 dug[] = {{0, -30, 3}, {10, -60, -10}, {31, -64, 31}, {32, -64, 32}};
  std::uint16_t saved[4];
  for (int i = 0; i < 4; ++i) {
    saved[i] = g.cells[game::CellGrid::cellIndex(dug[i])];
    g.cells[game::CellGrid::cellIndex(dug[i])] = 0;
  }
  struct Chunk {
    std::vector<render::StaticVertex> mesh;
    std::vector<game::SurfaceTriangle> triangles;
  };
  auto extract = [&g](std::size_t key, Chunk& out) {
    const int cx = static_cast<int>(key % 8), cz = static_cast<int>((key / 8) % 8),
              cy = static_cast<int>(key / 64);
    const glm::ivec3 lo(32 * (cx - 4), 32 * (cy - 10), 32 * (cz - 4));
    g.buildTriangles(lo, lo + glm::ivec3(32), &out.mesh, nullptr);
    g.buildTriangles(lo, lo + glm::ivec3(32), nullptr, &out.triangles);
  };
  std::vector<Chunk> serial(game::kChunkCount), parallel(game::kChunkCount);
  for (std::size_t key = 0; key < serial.size(); ++key) extract(key, serial[key]);
  game::WorkerPool pool(8);
  pool.parallelFor(parallel.size(), [&](std::size_t key) { extract(key, parallel[key]); });
  std::size_t vertices = 0;
  for (std::size_t key = 0; key < serial.size(); ++key) {
    const Chunk &a = serial[key], &b = parallel[key];
    ASSERT_EQ(a.mesh.size(), b.mesh.size()) << key;
    ASSERT_EQ(a.triangles.size(), b.triangles.size()) << key;
    ASSERT_EQ(a.mesh.size(), a.triangles.size() * 3) << key;
    EXPECT_TRUE(test_support::sameBytes(a.mesh, b.mesh)) << key;
    EXPECT_TRUE(test_support::sameBytes(a.triangles, b.triangles)) << key;
    vertices += a.mesh.size();
  }
  EXPECT_GT(vertices, 100000u);
  for (int i = 0; i < 4; ++i) g.cells[game::CellGrid::cellIndex(dug[i])] = saved[i];
}

// The mine keeps off the lift: the deeper levels follow seams at least 10 m
// from its axis, and everything the mine placed below -16 m stays outside
// the 7 m column of its area rule.
TEST_F(CaveGenerationTest, TheMineKeepsOffTheLiftShaft) {
  ASSERT_EQ(passages_.size(), 4u);
  for (std::size_t l = 1; l < passages_.size(); ++l) {
    ASSERT_FALSE(passages_[l].empty());
    for (const glm::vec3& p : passages_[l]) EXPECT_GE(std::sqrt(p.x * p.x + p.z * p.z), 10.0f) << l;
  }
  const game::FeatureLists& f = grid_->featureLists;
  auto offAxis = [](const glm::vec3& p) { return p.y > -16.0f || std::sqrt(p.x * p.x + p.z * p.z) >= 6.5f; };
  for (const game::MineSupport& s : f.supports) EXPECT_TRUE(offAxis(s.position));
  for (const game::MineCart& c : f.carts) EXPECT_TRUE(offAxis(c.position));
  for (const game::RailPiece& r : f.rails) EXPECT_TRUE(offAxis(r.a) && offAxis(r.b));

  // Clearing the shaft takes only the column's rock, and a second time nothing.
  game::CellGrid copy;
  copy.cells = grid_->cells;
  copy.generated = grid_->generated;
  EXPECT_TRUE(game::clearShaft(copy));
  EXPECT_FALSE(game::clearShaft(copy));
}

// The mine's furniture stands on the walking surface: a frame's feet, a
// cart and both ends of every piece of track are on the ground found below
// them, never floating more than a cell above it.
TEST_F(CaveGenerationTest, TheMinesFurnitureStandsOnTheSurface) {
  const game::CellGrid& g = *grid_;
  const game::FeatureLists& f = g.featureLists;
  ASSERT_FALSE(f.supports.empty());
  ASSERT_FALSE(f.rails.empty());
  ASSERT_FALSE(f.carts.empty());
  auto heightAbove = [&g](const glm::vec3& p) {
    return p.y - g.groundBelow({p.x, p.y + 0.25f, p.z}, 2.0f);
  };
  int shaftFrames = 0;
  for (const game::MineSupport& s : f.supports) {
    if (s.overShaft) {
      ++shaftFrames;
      continue;
    }
    const glm::vec3 a = s.across * s.width;
    const glm::vec3 left = s.position - a, right = s.position + a;
    EXPECT_LE(std::abs(heightAbove({left.x, s.position.y + s.footLeft + 0.04f, left.z})), 0.5f);
    EXPECT_LE(std::abs(heightAbove({right.x, s.position.y + s.footRight + 0.04f, right.z})), 0.5f);
    EXPECT_GE(s.height, 1.6f);
  }
  EXPECT_GT(shaftFrames, 0);
  for (const game::RailPiece& r : f.rails) {
    EXPECT_LE(std::abs(heightAbove(r.a)), 0.5f);
    EXPECT_LE(std::abs(heightAbove(r.b)), 0.5f);
    EXPECT_LE(std::hypot(r.b.x - r.a.x, r.b.z - r.a.z), 1.501f);
  }
  for (const game::MineCart& c : f.carts) EXPECT_LE(std::abs(heightAbove(c.position)), 0.5f);
}

}  // namespace
