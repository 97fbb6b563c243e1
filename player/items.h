#pragma once
// Items and the pack: the names of the item kinds, which kinds count against
// a pack's capacity, how heavy a pack is and how the weight slows a player,
// and the one-line texts of a set of items. Pure functions over counts.
#include <glm/vec3.hpp>
#include <string>

#include "core/tuning.h"
#include "world/item_counts.h"

namespace game {

const char* itemName(int kind);
// The colour items of a kind are drawn in (HUD swatches, lumps, the crate);
// magenta for none or an unknown kind.
glm::vec3 itemColor(int kind);
// The tuning key of a kind's weight ("weight.coal"), "" for none or unknown.
const char* weightKey(int kind);
// Coal, iron, ancient glass, wood, hay and fleece: the kinds that fill a pack
// and the only ones the stock, the crate and projects take.
bool isStorableKind(int kind);
// The storable kind at a Storehouse heap index, clamped to 0..5.
int storableKind(int index);
int storableLoad(const ItemCounts& counts);
bool onlyStorableKinds(const ItemCounts& counts);
// pack.capacity rounded, at least 1.
int packCapacity(const tuning::Table& tuning);
float packWeight(const tuning::Table& tuning, const ItemCounts& counts);
float carrySpeedFactor(const tuning::Table& tuning, float weight, bool climbing);

// "iron 7 · coal 3 · wood 3": largest count first, kind order among equals.
std::string itemListText(const ItemCounts& counts);
// "3 coal, 1 ancient glass" in kind order; "nothing" when empty.
std::string countsText(const ItemCounts& counts);

bool hasAll(const ItemCounts& have, const ItemCounts& need);
// a -= b per kind, floored at 0.
void subtractCounts(ItemCounts& a, const ItemCounts& b);
const char* toolTierName(int tier);
// A first letter a..z made capital; everything else stays.
std::string capitalizeFirst(std::string text);

// The two ways a price is paid, all or nothing: false, and nothing taken,
// when the stock and the pack together hold less than the cost in any
// kind. The pack-first way takes what the pack has and the rest from the
// stock; the stock-first way the other way round (a null pack counts as
// empty). usedStock (when given) tells whether the stock paid anything.
bool payPackFirst(ItemCounts& stock, ItemCounts& pack, const ItemCounts& cost, bool* usedStock);
bool payStockFirst(ItemCounts& stock, ItemCounts* pack, const ItemCounts& cost, bool* usedStock);

}  // namespace game
