#pragma once
// Things made in town: the recipe table the craft menu reads, with where
// each is made, what it costs and what it gives.
#include <cstdint>
#include <string>

#include "core/tuning.h"
#include "town/town.h"
#include "world/item_counts.h"

namespace town {

enum class Recipe : std::uint8_t {
  HayTorches = 0,
  PitchTorches = 1,
  Lamps = 2,
  Headlamps = 3,
  Lantern = 4,
  Lenses = 5,
  Support = 6,
  Plank = 7,
  Rope = 8,
  Poncho = 9,
};
inline constexpr int kRecipeCount = 10;
// Recipes 0..5 are the Lamp-maker's requests (47 carries the value).
inline constexpr int kLampMakerRecipes = 6;

// One row of the craft menu.
struct RecipeRow {
  Recipe recipe;
  const char* name;          // the menu's label
  std::uint8_t building;     // where it is made; kNoBuilding for by hand
  std::uint8_t action;       // the request that makes it
  const char* pricePrefix;   // a five-key price, or null for a one-kind price
  const char* priceKey;      // the one-kind price's key ...
  std::uint8_t priceKind;    // ... its item kind ...
  int priceDefault;          // ... and its count when the key is missing
  std::uint8_t productKind;  // the item made, 0 when it is no item
  const char* batchKey;      // pieces made at once, null for one
  int batchDefault;
};

// The row of a recipe, row 0 for a value outside the table.
const RecipeRow& recipeRow(int recipe);
// "Hay torches", "Pitch torches", "Lamps", "Headlamps", "Lantern", "Lenses";
// "?" outside 0..5.
const char* recipeName(int recipe);
// The Lamp-maker for recipes 1..5, kNoBuilding for hay torches (and for any
// other value).
std::uint8_t recipeBuilding(int recipe);
// The five-key price of recipes 0..5; nothing for other values.
game::ItemCounts recipeCost(const tuning::Table& tuning, int recipe);
// The price of any row: the five-key price, or the one-kind price rounded
// and at least 1 (at least 0 for none of them).
game::ItemCounts recipePrice(const tuning::Table& tuning, int recipe);
// Pieces one making gives, rounded and at least 1.
int recipeBatch(const tuning::Table& tuning, int recipe);
// The refusal of a making the pack and the stock cannot pay: the row's name,
// ": needs " and the price ("Support: needs 2 wood").
std::string recipeRefusal(int recipe, const game::ItemCounts& price);

}  // namespace town
