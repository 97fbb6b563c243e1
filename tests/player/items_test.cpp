// Items and the pack: capacity, weights, the carry slow-down and the texts
// of a set of items.
#include <gtest/gtest.h>

#include "core/tuning.h"
#include "player/items.h"
#include "player/player.h"
#include "world/cell_grid.h"

#include <algorithm>
#include <glm/common.hpp>

namespace {

// Pins down the item rules with small literal inputs: a table parsed from a few tuning lines, and
// item counts given as pairs of kind and number. Both go straight into the functions under test,
// so most expectations can be worked out by hand from the numbers in the call. Tuning keys a test
// doesn't set keep their defaults, which several expected values rely on, such as the capacity of
// 30. No state passes between the tests, so their order doesn't matter.
tuning::Table tableWith(const std::string& text) {
  tuning::Table t;
  t.parse(text, nullptr);
  return t;
}

game::ItemCounts counts(std::initializer_list<std::pair<int, int>> entries) {
  game::ItemCounts c;
  // The kind is used directly as the index, and a kind listed twice keeps its last number rather
  // than the sum.
  for (auto [kind, n] : entries) c[kind] = static_cast<std::uint16_t>(n);
  return c;
}

TEST(PackCapacity, RoundsAndNeverFallsBelowOne) {
  // A half rounds up, so 2.5 gives 3, where rounding to even would give 2. Zero and negative
  // settings are raised to 1.
  const std::vector<std::pair<std::string, int>> cases = {
      {"", 30}, {"pack.capacity = 0\n", 1}, {"pack.capacity = 1\n", 1}, {"pack.capacity = -4\n", 1},
      {"pack.capacity = 2.4\n", 2}, {"pack.capacity = 2.5\n", 3},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(game::packCapacity(tableWith(text)), expected) << text;
  }
}

TEST(PackLoad, OnlyStorableKindsFillAPack) {
  const tuning::Table t;
  // 40 ropes and 30 coal: full at 30; 29 coal and 12 planks: not full.
  EXPECT_EQ(game::storableLoad(counts({{4, 40}, {1, 30}})), 30);
  EXPECT_LT(game::storableLoad(counts({{1, 29}, {12, 12}})), game::packCapacity(t));
  EXPECT_TRUE(game::onlyStorableKinds(counts({{1, 2}, {10, 1}})));
  EXPECT_FALSE(game::onlyStorableKinds(counts({{1, 2}, {4, 1}})));
  EXPECT_FALSE(game::onlyStorableKinds(counts({{0, 1}})));
  EXPECT_EQ(game::storableKind(-3), 1);
  EXPECT_EQ(game::storableKind(9), 10);
}

TEST(PackWeight, WeighsEveryKindButNone) {
  const tuning::Table t = tableWith("weight.iron = 2.5\n");
  EXPECT_EQ(game::packWeight(t, {}), 0.0f);
  EXPECT_EQ(game::packWeight(t, counts({{0, 9}})), 0.0f);
  // Two iron at the overridden 2.5 make 5, and three of kind 12 at the default weight add 3.
  EXPECT_FLOAT_EQ(game::packWeight(t, counts({{2, 2}, {12, 3}})), 8.0f);
}

TEST(CarrySpeed, SlowsWithWeightDownToItsFloor) {
  const tuning::Table t;
  EXPECT_EQ(game::carrySpeedFactor(t, 10.0f, false), 1.0f);
  // Halfway between the free weight of 10 and the limit of 60: (35 - 10) / 50 = 0.5, and 1 - 0.65
  // * 0.5 = 0.675.
  EXPECT_FLOAT_EQ(game::carrySpeedFactor(t, 35.0f, false), 0.675f);
  EXPECT_FLOAT_EQ(game::carrySpeedFactor(t, 60.0f, false), 0.35f);
  // The 0.85 is applied after the floor, so the final factor can drop below 0.35.
  EXPECT_FLOAT_EQ(game::carrySpeedFactor(t, 500.0f, true), 0.35f * 0.85f);
  // A limit at or below the free weight divides by 1.
  const tuning::Table flat = tableWith("carry.limit = 5\ncarry.free_weight = 10\n");
  EXPECT_FLOAT_EQ(game::carrySpeedFactor(flat, 10.5f, false), 1.0f - 0.65f * 0.5f);
}

TEST(ItemTexts, NamesListsAndCounts) {
  EXPECT_EQ(std::string(game::itemName(3)), "ancient glass");
  EXPECT_EQ(std::string(game::itemName(14)), "-");
  EXPECT_EQ(std::string(game::itemName(-1)), "-");
  EXPECT_EQ(std::string(game::weightKey(7)), "weight.torch");
  EXPECT_EQ(std::string(game::weightKey(0)), "");
  // Largest count first, with equal counts in kind order. The space after \xB7 also ends the
  // escape, which would otherwise take in the c of "coal" as a hex digit.
  EXPECT_EQ(game::itemListText(counts({{1, 3}, {2, 7}, {6, 3}})), "iron 7 \xB7 coal 3 \xB7 wood 3");
  EXPECT_EQ(game::itemListText(counts({{9, 1}})), "hay 1");
  EXPECT_EQ(game::itemListText({}), "");
  // Unlike the list above, this text follows kind order whatever the counts.
  EXPECT_EQ(game::countsText(counts({{3, 1}, {1, 4}})), "4 coal, 1 ancient glass");
  EXPECT_EQ(game::countsText({}), "nothing");
  EXPECT_EQ(std::string(game::toolTierName(0)), "knives");
  EXPECT_EQ(std::string(game::toolTierName(7)), "tempered steel pickaxes");
}

TEST(ItemCountsMaths, SubtractFloorsAndHasAllComparesEveryKind) {
  game::ItemCounts a = counts({{1, 3}, {2, 1}});
  // Taking 5 from 3 must stop at 0; stored in 16 unsigned bits, -2 would wrap to 65534.
  game::subtractCounts(a, counts({{1, 5}, {2, 1}}));
  EXPECT_EQ(a, game::ItemCounts{});
  EXPECT_TRUE(game::hasAll(counts({{1, 3}, {4, 1}}), counts({{1, 3}})));
  EXPECT_FALSE(game::hasAll(counts({{1, 3}}), counts({{1, 3}, {4, 1}})));
}

TEST(PlayerSlots, SpawnPointsAndSnapshotLimit) {
  EXPECT_EQ(game::spawnPoint(0), glm::vec3(-3.0f, 0.05f, 7.5f));
  EXPECT_EQ(game::spawnPoint(5), glm::vec3(3.0f, 0.05f, 7.5f));
  game::Player p;
  // Times 0 to 20 are one more than the limit, so the oldest is dropped and 1 moves to the front.
  for (int i = 0; i < 21; ++i) p.addSnapshot({static_cast<double>(i), {}, 0, 0});
  EXPECT_EQ(p.snapshots.size(), 20u);
  EXPECT_EQ(p.snapshots.front().time, 1.0);
}

TEST(ItemColor, OreTakesItsMaterialAndUnknownKindsAreMagenta) {
  const glm::vec3 coal = game::materialColor(game::Material::Coal) + glm::vec3(0.03f);
  EXPECT_EQ(game::itemColor(1), coal);
  EXPECT_EQ(game::itemColor(2), game::materialColor(game::Material::Iron));
  const glm::vec3 glass = game::itemColor(3);
  EXPECT_LE(std::max({glass.x, glass.y, glass.z}), 1.0f);
  EXPECT_EQ(glass, glm::min(game::materialColor(game::Material::AncientGlass), glm::vec3(1.0f)));
  EXPECT_EQ(game::itemColor(12), glm::vec3(0.62f, 0.48f, 0.3f));
  EXPECT_EQ(game::itemColor(13), glm::vec3(0.92f, 0.72f, 0.32f));
  // Covers both sides of the known kinds: 0, the first number after 13, and values far outside.
  for (int kind : {0, 14, 255, -1}) EXPECT_EQ(game::itemColor(kind), glm::vec3(1.0f, 0.0f, 1.0f)) << kind;
}

}  // namespace
