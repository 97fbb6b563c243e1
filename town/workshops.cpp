// Things made in town: the recipe table, and the Forge's and the Lamp-maker's
// rules that change the town record (pickaxes, lenses).
#include <algorithm>

#include "player/items.h"
#include "town/costs.h"
#include "town/workshops.h"

namespace town {
namespace {

using game::ItemKind;
// The enum value as a plain byte, the form in which the rows store a building and hasBuilt takes
// one.
constexpr std::uint8_t kLampMaker = static_cast<std::uint8_t>(Building::LampMaker);

constexpr std::uint8_t kind(ItemKind k) { return static_cast<std::uint8_t>(k); }

// Requests 47 (recipes 0..5), 38, 44, 32 and 33; the numbers after a key
// are what the game uses when the tuning file lacks it.
constexpr RecipeRow kRecipes[kRecipeCount] = {
    {Recipe::HayTorches, "Hay torches", kNoBuilding, 47, "hay_torch", nullptr, 0, 0, kind(ItemKind::HayTorch),
     "hay_torch.batch", 2},
    {Recipe::PitchTorches, "Pitch torches", kLampMaker, 47, "torch", nullptr, 0, 0, kind(ItemKind::PitchTorch),
     "torch.batch", 3},
    {Recipe::Lamps, "Lamps", kLampMaker, 47, "cost.lamps", nullptr, 0, 0, 0, nullptr, 1},
    {Recipe::Headlamps, "Headlamps", kLampMaker, 47, "cost.headlamps", nullptr, 0, 0, 0, nullptr, 1},
    {Recipe::Lantern, "Lantern", kLampMaker, 47, "cost.lantern", nullptr, 0, 0, 0, nullptr, 1},
    {Recipe::Lenses, "Lenses", kLampMaker, 47, "cost.lens", nullptr, 0, 0, 0, nullptr, 1},
    {Recipe::Support, "Support", static_cast<std::uint8_t>(Building::CarpentersShed), 38, nullptr, "support.wood",
     kind(ItemKind::Wood), 2, kind(ItemKind::Support), nullptr, 1},
    {Recipe::Plank, "Planks", static_cast<std::uint8_t>(Building::CarpentersShed), 44, nullptr, "plank.wood",
     kind(ItemKind::Wood), 1, kind(ItemKind::Plank), "plank.made", 2},
    {Recipe::Rope, "Rope", static_cast<std::uint8_t>(Building::Corral), 32, nullptr, "corral.rope_fleece",
     kind(ItemKind::Fleece), 2, kind(ItemKind::Rope), nullptr, 1},
    {Recipe::Poncho, "Poncho", static_cast<std::uint8_t>(Building::Corral), 33, nullptr, "corral.poncho_fleece",
     kind(ItemKind::Fleece), 5, kind(ItemKind::Poncho), nullptr, 1},
};

}  // namespace

// Indexing works because the rows stand in the order of the Recipe values. A new recipe needs its
// row at the same position.
const RecipeRow& recipeRow(int recipe) { return kRecipes[recipe >= 0 && recipe < kRecipeCount ? recipe : 0]; }

// Stops at the Lamp-maker's six recipes although the table goes on: 6 gives "?" here, while
// recipeRow(6).name is "Support".
const char* recipeName(int recipe) {
  return recipe >= 0 && recipe < kLampMakerRecipes ? kRecipes[recipe].name : "?";
}

// Works from the number alone and does not read the row, so the building column of rows 1..5 has
// to agree with it.
std::uint8_t recipeBuilding(int recipe) {
  return recipe >= 1 && recipe < kLampMakerRecipes ? kLampMaker : kNoBuilding;
}

// Passes the prefix on without a null check, which holds because rows 0..5 each have one. A row
// with a one-kind price must stay out of this range.
game::ItemCounts recipeCost(const tuning::Table& tuning, int recipe) {
  if (recipe < 0 || recipe >= kLampMakerRecipes) return {};
  return price(tuning, kRecipes[recipe].pricePrefix);
}

game::ItemCounts recipePrice(const tuning::Table& tuning, int recipe) {
  if (recipe < 0 || recipe >= kRecipeCount) return {};
  const RecipeRow& row = kRecipes[recipe];
  if (row.pricePrefix) return price(tuning, row.pricePrefix);
  game::ItemCounts cost;
  // With "support.wood" missing, the default 2 gives 2 wood; a tuned 0 or a negative value is
  // lifted to 1, so the item is not free.
  const int n = std::max(tuning::roundTuning(tuning.get(row.priceKey, static_cast<float>(row.priceDefault))), 1);
  // The cap comes before the cast, so a huge tuned value becomes kMaxItemCount rather than
  // wrapping round in 16 bits.
  cost[row.priceKind] = static_cast<std::uint16_t>(std::min(n, static_cast<int>(game::kMaxItemCount)));
  return cost;
}

// A row without a batch key gives one piece. Planks give 2 when "plank.made" is missing, and a
// tuned 0 still gives 1.
int recipeBatch(const tuning::Table& tuning, int recipe) {
  if (recipe < 0 || recipe >= kRecipeCount) return 1;
  const RecipeRow& row = kRecipes[recipe];
  if (!row.batchKey) return 1;
  const int n = std::max(tuning::roundTuning(tuning.get(row.batchKey, static_cast<float>(row.batchDefault))), 1);
  return std::min(n, static_cast<int>(game::kMaxItemCount));
}

std::string recipeRefusal(int recipe, const game::ItemCounts& price) {
  return std::string(recipeRow(recipe).name) + ": needs " + game::countsText(price);
}

// Raises the crew's pickaxe tier by one step. The checks run from building to tier to payment, and
// the tier changes after the payment succeeds, so a refusal leaves it as it was.
bool Town::forgePickaxes(const tuning::Table& tuning, const std::string& smith, std::string* text,
                         game::ItemCounts* pack) {
  auto answer = [text](std::string line, bool result) {
    if (text) *text = std::move(line);
    return result;
  };
  if (!hasBuilt(static_cast<std::uint8_t>(Building::Forge))) return answer("build the Forge first", false);
  if (pickaxeTier >= kMaxPickaxeTier) return answer("Best pickaxes made", false);
  // A negative tier counts as 0, so the first forging leads to tier 1.
  const int next = std::max(pickaxeTier, 0) + 1;
  const game::ItemCounts cost = pickaxeCost(tuning, next);
  if (!game::payStockFirst(stock, pack, cost, nullptr)) {
    return answer(game::capitalizeFirst(game::toolTierName(next)) + ": needs " + game::countsText(cost), false);
  }
  pickaxeTier = next;
  return answer(smith + " forged " + game::toolTierName(next), true);
}

// A single purchase for the whole crew, kept as a flag. It draws on the pack before the stock, the
// reverse of the Forge.
bool Town::makeLenses(const tuning::Table& tuning, const std::string& maker, game::ItemCounts* pack,
                      std::string* text) {
  auto answer = [text](std::string line, bool result) {
    if (text) *text = std::move(line);
    return result;
  };
  if (!hasBuilt(kLampMaker)) return answer("build the Lamp-maker first", false);
  if (lenses) return answer("the crew's lamps already have their lenses", false);
  const game::ItemCounts cost = lensCost(tuning);
  // A named variable rather than a temporary: with two lvalues the conditional below refers to the
  // caller's own pack, where a temporary would make it a copy and the payment would miss the pack.
  game::ItemCounts none;
  if (!game::payPackFirst(stock, pack ? *pack : none, cost, nullptr)) {
    return answer("Lenses: needs " + game::countsText(cost), false);
  }
  lenses = true;
  return answer(maker + " ground lenses: lamps reach further", true);
}

}  // namespace town
