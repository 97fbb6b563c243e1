// The recipe table and the workshop rules that change the town record.
#include <gtest/gtest.h>

#include "town/costs.h"
#include "town/workshops.h"

namespace {

using game::ItemCounts;
using game::ItemKind;
using town::Building;
using town::Recipe;

// The function returns a value, so it can't use ASSERT_TRUE, which needs a void function. A bad
// text is recorded as a failure, and the test goes on with the table as it is.
tuning::Table prices(const std::string& text) {
  tuning::Table t;
  EXPECT_TRUE(t.parse(text, nullptr));
  return t;
}

// The site is finished by setting its flag, with no deliveries. Index 0 is right because a new
// Town starts with no sites.
town::Town townWith(Building b) {
  town::Town t;
  t.addSite(static_cast<std::uint8_t>(b), 3, 3, 0);
  t.sites[0].finished = true;
  return t;
}

TEST(Recipes, TheCraftMenusTable) {
  // The odd values probe the limits: support.wood and plank.made at 0 must still come out as 1,
  // and a torch.batch of 3.6 must become 4.
  const tuning::Table tuning =
      prices("hay_torch.hay = 2\ntorch.coal = 1\ntorch.wood = 1\ncost.lamps.iron = 6\ncost.headlamps.glass = 3\n"
             "cost.lantern.iron = 2\ncost.lens.glass = 4\nsupport.wood = 0\nplank.made = 0\ntorch.batch = 3.6\n");
  struct Row {
    int recipe;
    const char* name;
    std::uint8_t building;
    ItemCounts cost;
  };
  auto one = [](ItemKind k, int n) {
    ItemCounts c;
    c[k] = static_cast<std::uint16_t>(n);
    return c;
  };
  ItemCounts torch = one(ItemKind::Coal, 1);
  torch[ItemKind::Wood] = 1;
  // Recipe 6 has a price and a row of its own further down, yet these three lookups answer for 0
  // to 5 and give the blank result on either side.
  const Row rows[] = {
      {0, "Hay torches", town::kNoBuilding, one(ItemKind::Hay, 2)},
      {1, "Pitch torches", 1, torch},
      {2, "Lamps", 1, one(ItemKind::Iron, 6)},
      {3, "Headlamps", 1, one(ItemKind::AncientGlass, 3)},
      {4, "Lantern", 1, one(ItemKind::Iron, 2)},
      {5, "Lenses", 1, one(ItemKind::AncientGlass, 4)},
      {6, "?", town::kNoBuilding, {}},
      {-1, "?", town::kNoBuilding, {}},
  };
  for (const Row& r : rows) {
    EXPECT_STREQ(town::recipeName(r.recipe), r.name) << r.recipe;
    EXPECT_EQ(town::recipeBuilding(r.recipe), r.building) << r.recipe;
    EXPECT_EQ(town::recipeCost(tuning, r.recipe), r.cost) << r.recipe;
  }
  // The Carpenter's and the Corral's one-kind prices, never below 1; the
  // batches with their defaults.
  EXPECT_EQ(town::recipePrice(tuning, 6), one(ItemKind::Wood, 1));
  EXPECT_EQ(town::recipePrice(tuning, 7), one(ItemKind::Wood, 1));
  // The text above sets no fleece price, so the 5 is the built-in default.
  EXPECT_EQ(town::recipePrice(tuning, 9), one(ItemKind::Fleece, 5));
  EXPECT_EQ(town::recipeBatch(tuning, 0), 2);
  EXPECT_EQ(town::recipeBatch(tuning, 1), 4);
  EXPECT_EQ(town::recipeBatch(tuning, 7), 1) << "plank.made 0 still gives one plank";
  EXPECT_EQ(town::recipeBatch(tuning, 2), 1);
  EXPECT_EQ(town::recipeRow(7).productKind, static_cast<std::uint8_t>(ItemKind::Plank));
  EXPECT_EQ(town::recipeRow(6).action, 38);
}

TEST(Recipes, ForgingPickaxesTierByTier) {
  const tuning::Table tuning = prices("cost.pickaxe1.iron = 4\ncost.pickaxe2.iron = 10\ncost.pickaxe2.coal = 2\n");
  std::string text;
  ItemCounts pack;
  town::Town none;
  EXPECT_FALSE(none.forgePickaxes(tuning, "Ann", &text, &pack));
  EXPECT_EQ(text, "build the Forge first");

  town::Town t = townWith(Building::Forge);
  // Three iron in stock and five in the pack meet a price of 4: the stock gives all 3, the pack
  // gives 1 and keeps 4.
  t.stock[ItemKind::Iron] = 3;
  pack[ItemKind::Iron] = 5;
  ASSERT_TRUE(t.forgePickaxes(tuning, "Ann", &text, &pack));
  EXPECT_EQ(text, "Ann forged old iron pickaxes");
  EXPECT_EQ(t.pickaxeTier, 1);
  EXPECT_EQ(t.stock[ItemKind::Iron], 0) << "the stock pays first";
  EXPECT_EQ(pack[ItemKind::Iron], 4);

  // The next tier asks for 10 iron and 2 coal against 4 iron and no coal. The message lists the
  // full price, not what is short.
  EXPECT_FALSE(t.forgePickaxes(tuning, "Ann", &text, &pack));
  EXPECT_EQ(text, "Steel pickaxes: needs 2 coal, 10 iron");
  EXPECT_EQ(pack[ItemKind::Iron], 4) << "a refusal takes nothing";
  t.pickaxeTier = 3;
  EXPECT_FALSE(t.forgePickaxes(tuning, "Ann", &text, &pack));
  EXPECT_EQ(text, "Best pickaxes made");
}

TEST(Recipes, GrindingLenses) {
  const tuning::Table tuning = prices("cost.lens.glass = 4\n");
  std::string text;
  ItemCounts pack;
  pack[ItemKind::AncientGlass] = 1;
  town::Town none;
  EXPECT_FALSE(none.makeLenses(tuning, "Bo", &pack, &text));
  EXPECT_EQ(text, "build the Lamp-maker first");
  town::Town t = townWith(Building::LampMaker);
  EXPECT_FALSE(t.makeLenses(tuning, "Bo", &pack, &text));
  EXPECT_EQ(text, "Lenses: needs 4 ancient glass");
  // Here the order is the reverse of forging: the pack gives its 1 glass and the stock the other 3
  // of the 4, leaving 2.
  t.stock[ItemKind::AncientGlass] = 5;
  ASSERT_TRUE(t.makeLenses(tuning, "Bo", &pack, &text));
  EXPECT_EQ(text, "Bo ground lenses: lamps reach further");
  EXPECT_EQ(pack[ItemKind::AncientGlass], 0) << "the pack pays first";
  EXPECT_EQ(t.stock[ItemKind::AncientGlass], 2);
  // Only 2 glass remain, too few for the price of 4, so this text also shows that owned lenses are
  // checked before the cost.
  EXPECT_FALSE(t.makeLenses(tuning, "Bo", &pack, &text));
  EXPECT_EQ(text, "the crew's lamps already have their lenses");
}

}  // namespace
