#include "world/cell_grid.h"
#include "world/cave_hooks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using game::CellGrid;
using game::Material;
using game::makeCell;

const std::uint16_t kRock = makeCell(Material::Rock, 255);

// One grid for the whole suite (it is 40 MiB); each test starts from air.
class CellGridTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { grid_ = new CellGrid(); }
  static void TearDownTestSuite() {
    delete grid_;
    grid_ = nullptr;
  }
  void SetUp() override {
    std::fill(grid_->cells.begin(), grid_->cells.end(), 0);
    grid_->generated.clear();
    grid_->oreGrade.clear();
    grid_->changedCells.clear();
    grid_->dirtyChunks.clear();
  }
  CellGrid& grid() { return *grid_; }
  // Fills a box of cells (inclusive corners) without recording changes.
  void fill(glm::ivec3 lo, glm::ivec3 hi, std::uint16_t value) {
    for (int y = lo.y; y <= hi.y; ++y)
      for (int z = lo.z; z <= hi.z; ++z)
        for (int x = lo.x; x <= hi.x; ++x) grid_->cells[CellGrid::cellIndex({x, y, z})] = value;
  }

private:
  static CellGrid* grid_;
};
CellGrid* CellGridTest::grid_ = nullptr;

TEST_F(CellGridTest, IndexRunsXThenZThenYFromTheBottom) {
  EXPECT_EQ(CellGrid::cellIndex({-128, -320, -128}), 0u);
  EXPECT_EQ(CellGrid::cellIndex({-127, -320, -128}), 1u);
  EXPECT_EQ(CellGrid::cellIndex({-128, -320, -127}), 256u);
  EXPECT_EQ(CellGrid::cellIndex({-128, -319, -128}), 65536u);
  EXPECT_EQ(CellGrid::cellIndex({127, -1, 127}), game::kCellCount - 1);
  EXPECT_EQ(CellGrid::cellOfIndex(CellGrid::cellIndex({5, -7, -9})), glm::ivec3(5, -7, -9));
  EXPECT_EQ(grid().cells.size(), 20971520u);
}

TEST_F(CellGridTest, OutsideIsBedrockBelowAndAirAbove) {
  struct Case {
    glm::ivec3 cell;
    std::uint16_t value;
    bool solid;
  };
  const Case cases[] = {
      {{0, -321, 0}, 0xFF08, true},
      {{200, -5, 0}, 0xFF08, true},
      {{0, -5, -129}, 0xFF08, true},
      {{0, 0, 0}, 0x0000, false},
      {{200, 5, 0}, 0x0000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cell.x << "," << c.cell.y << "," << c.cell.z);
    EXPECT_EQ(grid().cellAt(c.cell), c.value);
    EXPECT_EQ(grid().isSolid(c.cell), c.solid);
  }
  // A cell inside the box that holds fill but no material is not solid.
  grid().cells[CellGrid::cellIndex({0, -1, 0})] = makeCell(Material::Air, 200);
  EXPECT_FALSE(grid().isSolid({0, -1, 0}));
}

TEST_F(CellGridTest, SetCellRecordsOnlyRealChanges) {
  grid().setCell({3, -40, 3}, 0);
  EXPECT_TRUE(grid().changedCells.empty());
  EXPECT_TRUE(grid().dirtyChunks.empty());

  grid().setCell({3, -40, 3}, makeCell(Material::Air, 9));  // only the fill byte differs
  EXPECT_EQ(grid().changedCells.size(), 1u);
  grid().setCell({3, -40, 3}, kRock);
  grid().setCell({3, -40, 3}, kRock);
  grid().setCell({500, -40, 3}, kRock);  // outside: ignored
  grid().setCell({3, 4, 3}, kRock);      // above ground: ignored
  EXPECT_EQ(grid().changedCells.size(), 2u);
  const auto taken = grid().takeChangedCells();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[1], glm::ivec3(3, -40, 3));
  EXPECT_TRUE(grid().changedCells.empty());
}

TEST_F(CellGridTest, SetCellRefusesMaterialsOutsideTheTable) {
  for (int code : {11, 12, 0x7F, 0xFF}) {
    grid().setCell({1, -2, 3}, static_cast<std::uint16_t>(code | 0x8000));
    EXPECT_EQ(grid().cellAt({1, -2, 3}), 0) << code;
  }
  EXPECT_TRUE(grid().changedCells.empty());
  EXPECT_TRUE(grid().dirtyChunks.empty());
  grid().setCell({1, -2, 3}, makeCell(Material::RustyRock, 1));
  EXPECT_EQ(grid().cellAt({1, -2, 3}), makeCell(Material::RustyRock, 1));
}

TEST_F(CellGridTest, SetCellDirtiesNeighbourChunksAcrossFaces) {
  grid().setCell({-96, -288, -96}, kRock);  // low corner of chunk (1, 1, 1)
  std::set<int> expected;
  for (int cy = 0; cy <= 1; ++cy)
    for (int cz = 0; cz <= 1; ++cz)
      for (int cx = 0; cx <= 1; ++cx) expected.insert(CellGrid::chunkIndex(cx, cy, cz));
  EXPECT_EQ(grid().dirtyChunks, expected);

  grid().dirtyChunks.clear();
  grid().setCell({-96 + 16, -288 + 16, -96 + 16}, kRock);  // middle of chunk (1, 1, 1)
  EXPECT_EQ(grid().dirtyChunks, std::set<int>{CellGrid::chunkIndex(1, 1, 1)});

  grid().dirtyChunks.clear();
  grid().setCell({-128, -320, -128}, kRock);  // the box's corner: no chunks beyond it
  EXPECT_EQ(grid().dirtyChunks, std::set<int>{0});
}

TEST_F(CellGridTest, TakeDirtyChunksInKeyOrderThenEmpty) {
  grid().markAllChunksDirty();
  const auto chunks = grid().takeDirtyChunks();
  ASSERT_EQ(chunks.size(), 640u);
  EXPECT_EQ(chunks[0], glm::ivec3(0, 0, 0));
  EXPECT_EQ(chunks[1], glm::ivec3(1, 0, 0));
  EXPECT_EQ(chunks[8], glm::ivec3(0, 0, 1));
  EXPECT_EQ(chunks[64], glm::ivec3(0, 1, 0));
  EXPECT_EQ(chunks[639], glm::ivec3(7, 9, 7));
  EXPECT_TRUE(grid().takeDirtyChunks().empty());
}

TEST_F(CellGridTest, CommitGenerationKeepsTheGeneratedCopy) {
  grid().setCell({0, -10, 0}, kRock);
  grid().commitGeneration();
  EXPECT_TRUE(grid().hasGeneratedCopy());
  EXPECT_EQ(grid().generated[CellGrid::cellIndex({0, -10, 0})], kRock);
  EXPECT_TRUE(grid().changedCells.empty());
  EXPECT_EQ(grid().dirtyChunks.size(), 640u);
}

// The extraction skips the generated copy where nothing is marked, so a
// mark must answer for the whole run of cells it stands for and for no
// cell outside it, across the ends of the marks' words too.
TEST_F(CellGridTest, AnyMarkedAnswersForTheRunsAChangeMarks) {
  grid().commitGeneration();  // no marks
  EXPECT_FALSE(grid().anyMarked(0, game::kCellCount));
  // Cell 1000 of layer 40's rows is in run 62 of word 0 of its layer's runs;
  // cell 1024 starts run 64, the first of the next word.
  const std::uint32_t layer = CellGrid::cellIndex({-128, -280, -128});
  for (const std::uint32_t cell : {layer + 1000u, layer + 1024u}) {
    grid().commitGeneration();
    grid().setCell(CellGrid::cellOfIndex(cell), kRock);
    const std::uint32_t run = cell / CellGrid::kChangeRunCells * CellGrid::kChangeRunCells;
    const struct {
      std::uint32_t begin, end;
      bool marked;
    } cases[] = {
        {cell, cell + 1, true},
        {run, run + 1, true},                      // the run's first cell
        {run + 15, run + 16, true},                // its last
        {run - 16, run, false},                    // the run before
        {run + 16, run + 40, false},               // the runs after
        {run - 5000, run + 1, true},               // from words before
        {run + 15, run + 70000, true},             // into words after
        {0, run, false},
        {run + 16, game::kCellCount, false},
        {cell, cell, false},                       // empty
        {cell + 1, cell, false},                   // reversed
    };
    for (const auto& c : cases)
      EXPECT_EQ(grid().anyMarked(c.begin, c.end), c.marked) << cell << ": " << c.begin << " .. " << c.end;
  }
  grid().commitGeneration();
}

TEST_F(CellGridTest, BlockAndChunkKeys) {
  EXPECT_EQ(CellGrid::blockKey({-128, -320, -128}), 0);
  EXPECT_EQ(CellGrid::blockKey({127, -1, 127}), 40959);
  EXPECT_EQ(CellGrid::blockKey({-120, -320, -128}), 1);
  EXPECT_EQ(CellGrid::blockKey({-128, -320, -120}), 32);
  EXPECT_EQ(CellGrid::blockKey({-128, -312, -128}), 1024);
  EXPECT_EQ(CellGrid::blockKey({128, -5, 0}), -1);
  EXPECT_EQ(CellGrid::blockKey({0, 0, 0}), -1);
  EXPECT_EQ(CellGrid::blockKey({0, -400, 0}), -1);
  EXPECT_EQ(CellGrid::chunkIndex(7, 9, 7), 639);
}

TEST(CellUnits, PositionsCellsAndPlots) {
  EXPECT_EQ(game::cellOfPosition({0.25f, -0.25f, 1.0f}), glm::ivec3(0, -1, 2));
  EXPECT_EQ(game::cellOfPosition({-0.01f, 0.0f, 0.49f}), glm::ivec3(-1, 0, 0));
  EXPECT_EQ(game::cellToWorld({-3, 4, 1}), glm::vec3(-1.5f, 2.0f, 0.5f));
  EXPECT_EQ(game::plotOfPosition({-0.1f, 5.0f, 12.5f}), (game::Plot{-1, 2}));
  EXPECT_EQ(game::plotCenter(-1, 2), glm::vec3(-3.0f, 0.0f, 15.0f));
  // Numbers no cell can hold still give a cell far outside the box.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const glm::ivec3 far = game::cellOfPosition({1e30f, -1e30f, nan});
  EXPECT_FALSE(CellGrid::inside(far));
}

TEST(CellMaterials, NamesAndColours) {
  EXPECT_EQ(game::materialName(Material::Air), "air");
  EXPECT_EQ(game::materialName(Material::AncientGlass), "ancient glass");
  EXPECT_EQ(game::materialName(Material::RustyRock), "rusty rock");
  EXPECT_EQ(game::materialName(static_cast<Material>(11)), "?");
  EXPECT_EQ(game::materialColor(Material::Iron), glm::vec3(0.85f, 0.38f, 0.12f));
  EXPECT_EQ(game::materialColor(Material::Air), glm::vec3(1.0f, 0.0f, 1.0f));
  EXPECT_EQ(game::materialColor(static_cast<Material>(200)), glm::vec3(1.0f, 0.0f, 1.0f));
}

TEST_F(CellGridTest, PositionQueriesUseTheOutsideRule) {
  grid().cells[CellGrid::cellIndex({0, -1, 0})] = kRock;
  EXPECT_TRUE(grid().isFilledAt({0.25f, -0.25f, 0.25f}));
  EXPECT_FALSE(grid().isAirAt({0.25f, -0.25f, 0.25f}));
  EXPECT_TRUE(grid().isAirAt({0.25f, 0.25f, 0.25f}));
  EXPECT_TRUE(grid().isFilledAt({100.0f, -3.0f, 0.0f}));  // beside the box, below ground
  EXPECT_TRUE(grid().anySolidNear({0.25f, 0.25f, 0.25f}));
  EXPECT_FALSE(grid().anySolidNear({3.25f, 0.25f, 3.25f}));
  EXPECT_TRUE(grid().anySolidNear({3.25f, -159.8f, 3.25f}));  // the floor below the box
}

TEST_F(CellGridTest, FloorBelowClimbsOutOfRockThenLooksDown) {
  // A floor at cell y = -20 under an open room.
  fill({-2, -40, -2}, {2, -20, 2}, kRock);
  EXPECT_EQ(game::cellFloorBelow(grid(), {0.25f, -5.0f, 0.25f}), glm::vec3(0.25f, -9.5f, 0.25f));
  // From inside the floor it climbs out first.
  EXPECT_EQ(game::cellFloorBelow(grid(), {0.25f, -12.0f, 0.25f}), glm::vec3(0.25f, -9.5f, 0.25f));
  // Eight rock cells above the point: the climb gives up 4 m above its cell's bottom.
  fill({-2, -60, -2}, {2, -41, 2}, kRock);
  EXPECT_EQ(game::cellFloorBelow(grid(), {0.25f, -25.0f, 0.25f}).y, -25.0f + 4.0f);
  // Nothing solid within 80 cells: 40 m below the climb's top.
  EXPECT_EQ(game::cellFloorBelow(grid(), {40.25f, -5.0f, 0.25f}).y, -5.0f - 40.0f);
}

TEST_F(CellGridTest, RaycastHitsAndMisses) {
  grid().cells[CellGrid::cellIndex({0, -1, 0})] = kRock;
  grid().cells[CellGrid::cellIndex({0, -10, 0})] = kRock;

  const game::RayHit down = grid().raycast({0.25f, 2.0f, 0.25f}, {0.0f, -1.0f, 0.0f}, 10.0f);
  EXPECT_TRUE(down.hit);
  EXPECT_EQ(down.cell, glm::ivec3(0, -1, 0));
  EXPECT_EQ(down.normal, glm::ivec3(0, 1, 0));
  EXPECT_FLOAT_EQ(down.distance, 2.0f);

  const game::RayHit inside = grid().raycast({0.25f, -4.75f, 0.25f}, {1.0f, 0.0f, 0.0f}, 10.0f);
  EXPECT_TRUE(inside.hit);
  EXPECT_EQ(inside.cell, glm::ivec3(0, -10, 0));
  EXPECT_EQ(inside.normal, glm::ivec3(0));
  EXPECT_EQ(inside.distance, 0.0f);

  // Short of the rock, and a zero distance from the middle of an air cell.
  EXPECT_FALSE(grid().raycast({0.25f, 2.0f, 0.25f}, {0.0f, -1.0f, 0.0f}, 1.9f).hit);
  EXPECT_FALSE(grid().raycast({0.1f, 0.6f, 0.1f}, {0.0f, -1.0f, 0.0f}, 0.0f).hit);
  // Sideways into the wall of the box (bedrock beyond x = 127).
  const game::RayHit wall = grid().raycast({60.25f, -20.25f, 0.25f}, {1.0f, 0.0f, 0.0f}, 10.0f);
  EXPECT_TRUE(wall.hit);
  EXPECT_EQ(wall.cell, glm::ivec3(128, -41, 0));
  EXPECT_EQ(wall.normal, glm::ivec3(-1, 0, 0));
}

TEST_F(CellGridTest, RaycastOnAnExactDiagonalStepsYFirst) {
  // From the middle of a cell at 45 degrees, the x and y faces are met at once.
  grid().cells[CellGrid::cellIndex({1, -3, 0})] = kRock;  // reached by stepping y first
  grid().cells[CellGrid::cellIndex({2, -2, 0})] = kRock;  // reached by stepping x first
  const game::RayHit h = grid().raycast({0.25f, -0.75f, 0.25f}, {1.0f, -1.0f, 0.0f}, 5.0f);
  ASSERT_TRUE(h.hit);
  EXPECT_EQ(h.cell, glm::ivec3(1, -3, 0));
  EXPECT_EQ(h.normal, glm::ivec3(-1, 0, 0));
}

TEST_F(CellGridTest, RaycastAlwaysEnds) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    glm::vec3 origin, direction;
    float distance;
  };
  // Straight up from above ground runs through air for as long as it is let.
  const Case cases[] = {
      {"infinite distance up", {0, 1, 0}, {0, 1, 0}, inf},
      {"huge distance up", {0, 1, 0}, {0, 1, 0}, 1e30f},
      {"nan distance", {0, 1, 0}, {0, 1, 0}, nan},
      {"zero direction", {0, 1, 0}, {0, 0, 0}, 10.0f},
      {"zero direction in rock", {0, -200, 0}, {0, 0, 0}, 10.0f},
      {"nan direction", {0, 1, 0}, {nan, 1, 0}, 10.0f},
      {"nan origin", {nan, 1, 0}, {0, -1, 0}, 10.0f},
      {"huge origin", {1e20f, 1, 0}, {0, -1, 0}, 10.0f},
      {"negative distance", {0, 1, 0}, {0, -1, 0}, -1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(grid().raycast(c.origin, c.direction, c.distance).hit);
  }
  // A long but sane ray up still runs its course and misses.
  EXPECT_FALSE(grid().raycast({0, 1, 0}, {0.3f, 1, 0.2f}, 4000.0f).hit);
}

TEST_F(CellGridTest, OreGradesFollowTheVeinAndYield) {
  // A 7-cell cube of iron: its heart is core, its corners edge.
  fill({-3, -53, -3}, {3, -47, 3}, makeCell(Material::Iron, 255));
  grid().cells[CellGrid::cellIndex({20, -20, 20})] = kRock;
  grid().gradeOre();
  grid().commitGeneration();
  EXPECT_EQ(grid().oreYield({0, -50, 0}), 3);
  EXPECT_EQ(grid().oreYield({-3, -53, -3}), 1);
  EXPECT_EQ(grid().oreYield({20, -20, 20}), 0);   // rock
  EXPECT_EQ(grid().oreYield({500, -20, 20}), 0);  // outside
  std::size_t edge = 0, core = 0;
  for (std::uint8_t g : grid().oreGrade) {
    edge += g == 1;
    core += g == 3;
  }
  EXPECT_EQ(edge, 343u * 35 / 100);
  EXPECT_EQ(core, 343u * 20 / 100);

  // Iron where the generated cave had rock yields the flank count.
  grid().cells[CellGrid::cellIndex({20, -20, 20})] = makeCell(Material::Iron, 255);
  EXPECT_EQ(grid().oreYield({20, -20, 20}), 2);
  // Without grades every ore cell yields the flank count.
  grid().oreGrade.clear();
  EXPECT_EQ(grid().oreYield({0, -50, 0}), 2);
}

TEST_F(CellGridTest, ClearShaftEmptiesOnlyTheLiftColumn) {
  EXPECT_FALSE(game::clearShaft(grid()));  // nothing to clear: nothing recorded
  EXPECT_TRUE(grid().changedCells.empty());
  EXPECT_TRUE(grid().dirtyChunks.empty());

  fill({-6, -180, -6}, {5, -25, 5}, kRock);
  grid().cells[CellGrid::cellIndex({0, -100, 0})] = makeCell(Material::Air, 90);  // open but with fill
  EXPECT_TRUE(game::clearShaft(grid()));
  EXPECT_EQ(grid().changedCells.size(), 8u * 8u * 148u - 1u);
  EXPECT_FALSE(grid().dirtyChunks.empty());
  struct Case {
    glm::ivec3 cell;
    std::uint16_t value;
  };
  const Case cases[] = {
      {{-4, -29, -4}, 0},      {{3, -176, 3}, 0},        {{0, -100, 0}, makeCell(Material::Air, 90)},
      {{0, -28, 0}, kRock},    {{0, -177, 0}, kRock},    {{-5, -100, 0}, kRock},
      {{4, -100, 0}, kRock},   {{0, -100, -5}, kRock},   {{0, -100, 4}, kRock},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cell.x << "," << c.cell.y << "," << c.cell.z);
    EXPECT_EQ(grid().cellAt(c.cell), c.value);
  }
  grid().changedCells.clear();
  EXPECT_FALSE(game::clearShaft(grid()));  // a second time finds it clear
  EXPECT_TRUE(grid().changedCells.empty());
}

}  // namespace
