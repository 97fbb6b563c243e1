// Cave shifts: the same world, seed and expedition give the same changes;
// spots and destinations are never protected; bedrock, foundation and
// ancient stone are left alone; a vein moves at most 325 cells; and a cave
// with no room for a change stops at the try budget and says so.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "world/cave_conversion.h"
#include "world/cave_shift.h"

namespace {

using game::Material;

// Rock by depth with rows of small pockets (4 m x 1 m x 1 m, rock on four
// sides) over the shifting band, a slab of coal in it and a column of
// ancient stone through one pocket row.
std::unique_ptr<game::WorldState> pocketWorld(bool withPockets) {
  auto world = std::make_unique<game::WorldState>();
  world->seed = 0xfeedbeef;
  world->expedition = 3;
  game::CellGrid& g = world->grid;
  for (std::uint32_t i = 0; i < game::kCellCount; ++i) {
    const glm::ivec3 c = game::CellGrid::cellOfIndex(i);
    g.cells[i] = game::makeCell(game::materialForCellY(c.y), 255);
  }
  if (withPockets) {
    for (int y = -200; y < -40; ++y)
      for (int z = -110; z < 110; ++z)
        for (int x = -110; x < 110; ++x) {
          const bool pocket = ((x % 10 + 10) % 10) < 8 && ((z % 4 + 4) % 4) < 2 && ((y % 4 + 4) % 4) < 2;
          if (pocket) g.cells[game::CellGrid::cellIndex({x, y, z})] = 0;
        }
    for (int y = -100; y < -96; ++y)
      for (int z = 60; z < 100; ++z)
        for (int x = -100; x < -60; ++x)
          g.cells[game::CellGrid::cellIndex({x, y, z})] = game::makeCell(Material::Coal, 255);
    for (int y = -200; y < -40; ++y)
      g.cells[game::CellGrid::cellIndex({-70, y, -70})] = game::makeCell(Material::AncientStone, 255);
  }
  g.commitGeneration();
  g.takeDirtyChunks();
  return world;
}

TEST(CaveShift, SameWorldSeedAndExpeditionGiveTheSameShift) {
  auto a = pocketWorld(true), b = pocketWorld(true);
  const game::CaveShift first = game::shiftCave(*a);
  const game::CaveShift second = game::shiftCave(*b);
  ASSERT_GE(first.texts.size(), 3u);
  EXPECT_EQ(first.texts, second.texts);
  EXPECT_EQ(first.changedCells, second.changedCells);
  EXPECT_EQ(a->notes, first.texts);
  EXPECT_FALSE(first.gaveUp);
  EXPECT_LE(first.tries, game::kShiftTryBudget);
  // Every change went through setCell: recorded and remeshed.
  EXPECT_EQ(a->grid.changedCells.size(), first.changedCells.size());
  EXPECT_FALSE(a->grid.takeDirtyChunks().empty());

  auto c = pocketWorld(true);
  c->expedition = 4;
  EXPECT_NE(game::shiftCave(*c).changedCells, first.changedCells);
}

// Each line names a spot, a source or a destination: an even cell, so its
// metres read back as the cell.
std::vector<glm::ivec3> reportedCells(const std::vector<std::string>& texts) {
  std::vector<glm::ivec3> cells;
  for (const std::string& t : texts) {
    std::size_t at = 0;
    while ((at = t.find(" at (", at)) != std::string::npos) {
      int x, y, z;
      EXPECT_EQ(std::sscanf(t.c_str() + at, " at (%d, %d, %d)", &x, &y, &z), 3) << t;
      cells.emplace_back(2 * x, 2 * y, 2 * z);
      ++at;
    }
  }
  return cells;
}

TEST(CaveShift, NeverInAProtectedPlaceAndLeavesTheHardRocksAlone) {
  auto world = pocketWorld(true);
  // Explored: every block on the +x side; a support and a plank on the other.
  for (int key = 0; key < game::kBlockCount; ++key)
    if (key % game::kBlocksX >= 16) world->explored[static_cast<std::size_t>(key)] = 1;
  world->supports.push_back({1, {-30.0f, -40.0f, -30.0f}});
  world->planks.push_back({2, {-35.0f, -60.0f, 30.0f}, 0});
  const std::vector<std::uint16_t> before = world->grid.cells;

  const game::CaveShift shift = game::shiftCave(*world);
  ASSERT_FALSE(shift.texts.empty());
  for (const glm::ivec3& c : reportedCells(shift.texts))
    EXPECT_FALSE(game::isShiftProtected(*world, c)) << c.x << " " << c.y << " " << c.z;
  for (const glm::ivec3& c : shift.changedCells) {
    const std::uint8_t was = game::cellMaterial(before[game::CellGrid::cellIndex(c)]);
    EXPECT_NE(was, static_cast<std::uint8_t>(Material::Bedrock));
    EXPECT_NE(was, static_cast<std::uint8_t>(Material::AncientStone));
    EXPECT_NE(was, static_cast<std::uint8_t>(Material::Foundation));
  }
}

TEST(CaveShift, AVeinMovesAtMost325Cells) {
  // Shift expeditions until one moves the coal slab's vein.
  for (std::uint32_t expedition = 1; expedition < 40; ++expedition) {
    auto world = pocketWorld(true);
    world->expedition = expedition;
    const std::vector<std::uint16_t> before = world->grid.cells;
    const game::CaveShift shift = game::shiftCave(*world);
    bool coalMoved = false;
    for (const std::string& t : shift.texts) coalMoved = coalMoved || t.rfind("a vein of coal has moved, ", 0) == 0;
    if (!coalMoved) continue;
    int removed = 0, grown = 0;
    for (std::uint32_t i = 0; i < game::kCellCount; ++i) {
      const std::uint8_t was = game::cellMaterial(before[i]), now = game::cellMaterial(world->grid.cells[i]);
      if (was == 4 && now != 4) ++removed;
      if (was != 4 && now == 4) ++grown;
    }
    EXPECT_LE(removed, 325);
    EXPECT_GE(removed + grown, 320);  // regrown cells inside the old vein cancel out
    EXPECT_GT(grown, 0);
    return;
  }
  FAIL() << "no shift moved the coal";
}

TEST(CaveShift, ACaveWithNoRoomStopsAtTheBudgetAndSaysSo) {
  auto world = pocketWorld(false);
  std::vector<std::string> lines;
  const game::CaveShift shift = game::shiftCave(*world, [&](const std::string& l) { lines.push_back(l); });
  EXPECT_TRUE(shift.gaveUp);
  EXPECT_EQ(shift.tries, game::kShiftTryBudget);
  EXPECT_TRUE(shift.texts.empty());
  EXPECT_TRUE(shift.changedCells.empty());
  EXPECT_TRUE(world->notes.empty());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "cave shift: gave up after 60000 tries; 0 changes made");
}

TEST(CaveShift, TextsAndDraws) {
  EXPECT_EQ(game::locationText({40, -60, 10}), "layer 1 at (20, -30, 5)");
  EXPECT_EQ(game::locationText({50, -58, 0}), "layer 1 at (25, -29, 0)");
  EXPECT_EQ(game::locationText({-3, -200, 7}), "layer 2 at (-2, -100, 3)");
  EXPECT_EQ(game::locationText({0, -10, 0}), "layer 0 at (0, -5, 0)");
  struct Depth {
    int metres;
    Material rock;
  };
  for (const Depth d : {Depth{-81, Material::FungalRock}, Depth{-80, Material::DeepRock},
                        Depth{-73, Material::DeepRock}, Depth{-72, Material::Rock}, Depth{-5, Material::Rock}})
    EXPECT_EQ(game::shiftRockForDepth(d.metres), d.rock) << d.metres;
  std::uint64_t state = 99;
  for (int i = 0; i < 2000; ++i) {
    const glm::ivec3 c = game::randomShiftCell(state);
    ASSERT_TRUE(c.x % 2 == 0 && c.y % 2 == 0 && c.z % 2 == 0);
    ASSERT_TRUE(c.x >= -112 && c.x <= 110 && c.z >= -112 && c.z <= 110 && c.y >= -298 && c.y <= -20);
  }
}

}  // namespace
