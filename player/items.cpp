/*
 * Tables and small functions over item counts answer what a pack holds, how far its weight slows
 * its bearer, how a set of items reads as text and whether a price can be paid. packWeight sums
 * the tuned weights, and carrySpeedFactor turns that sum into a factor for walking or climbing.
 * Payments first check the whole cost against both stores, then draw on one and leave the
 * remainder to the other. No state is kept here between calls.
 */
#include "player/items.h"

#include <algorithm>
#include <vector>

#include <glm/common.hpp>

#include "world/cell_grid.h"

namespace game {
namespace {

// A kind's number is its row, so a new kind goes in at its own index. If kItemKindCount grew
// without a new row, the last row would hold null pointers.
struct KindInfo {
  const char* name;
  const char* weightKey;
};

// Indexed by ItemKind.
constexpr KindInfo kKinds[kItemKindCount] = {
    {"-", ""},
    {"coal", "weight.coal"},
    {"iron", "weight.iron"},
    {"ancient glass", "weight.glass"},
    {"rope", "weight.rope"},
    {"support", "weight.support"},
    {"wood", "weight.wood"},
    {"pitch torch", "weight.torch"},
    {"revive pack", "weight.revive_pack"},
    {"hay", "weight.hay"},
    {"fleece", "weight.fleece"},
    {"poncho", "weight.poncho"},
    {"plank", "weight.plank"},
    {"hay torch", "weight.hay_torch"},
};

// The position here is the index storableKind takes: index 3 is kind 6, wood.
constexpr int kStorable[6] = {1, 2, 3, 6, 9, 10};

bool validKind(int kind) { return kind >= 0 && kind < kItemKindCount; }

}  // namespace

const char* itemName(int kind) { return validKind(kind) ? kKinds[kind].name : "-"; }

const char* weightKey(int kind) { return validKind(kind) ? kKinds[kind].weightKey : ""; }

bool isStorableKind(int kind) { return std::find(std::begin(kStorable), std::end(kStorable), kind) != std::end(kStorable); }

int storableKind(int index) { return kStorable[std::clamp(index, 0, 5)]; }

int storableLoad(const ItemCounts& counts) {
  int load = 0;
  for (int kind : kStorable) load += counts[kind];
  return load;
}

// Kind 0 is checked too, so a count under it fails the set; an empty set passes.
bool onlyStorableKinds(const ItemCounts& counts) {
  for (int kind = 0; kind < kItemKindCount; ++kind) {
    if (counts[kind] != 0 && !isStorableKind(kind)) return false;
  }
  return true;
}

int packCapacity(const tuning::Table& tuning) {
  const int capacity = tuning::roundTuning(tuning.get("pack.capacity", 30.0f));
  return capacity < 2 ? 1 : capacity;
}

float packWeight(const tuning::Table& tuning, const ItemCounts& counts) {
  float weight = 0.0f;
  for (int kind = 1; kind < kItemKindCount; ++kind) {
    if (counts[kind] != 0) weight += static_cast<float>(counts[kind]) * tuning.get(kKinds[kind].weightKey, 1.0f);
  }
  return weight;
}

// With the default tuning a weight of 35 lies halfway from 10 to 60, so t is 0.5: walking gives 1
// - 0.65 * 0.5 = 0.675, and climbing multiplies that by 0.925 to about 0.624.
float carrySpeedFactor(const tuning::Table& tuning, float weight, bool climbing) {
  const float freeWeight = tuning.get("carry.free_weight", 10.0f);
  const float limit = tuning.get("carry.limit", 60.0f);
  const float floor = climbing ? tuning.get("carry.climb_floor", 0.35f) : tuning.get("carry.walk_floor", 0.35f);
  if (weight <= freeWeight) return 1.0f;
  // The divisor is held to at least 1, so a limit tuned at or below the free weight cannot divide
  // by zero or turn the slope round.
  const float t = std::clamp((weight - freeWeight) / std::max(1.0f, limit - freeWeight), 0.0f, 1.0f);
  float f = 1.0f - (1.0f - floor) * t;
  if (climbing) f *= 1.0f - 0.15f * t;
  return std::max(f, floor * 0.85f);
}

std::string itemListText(const ItemCounts& counts) {
  std::vector<std::pair<int, int>> entries;  // count, kind
  for (int kind = 0; kind < kItemKindCount; ++kind) {
    if (counts[kind] != 0) entries.emplace_back(counts[kind], kind);
  }
  // Entries were gathered in kind order, and only a stable sort is sure to keep that order among
  // equal counts.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::string text;
  for (const auto& [count, kind] : entries) {
    // The middle dot as one Latin-1 byte, not the two of UTF-8. The space after it also ends the
    // hex escape.
    if (!text.empty()) text += " \xB7 ";
    text += itemName(kind);
    text += ' ';
    text += std::to_string(count);
  }
  return text;
}

std::string countsText(const ItemCounts& counts) {
  std::string text;
  for (int kind = 1; kind < kItemKindCount; ++kind) {
    if (counts[kind] == 0) continue;
    if (!text.empty()) text += ", ";
    text += std::to_string(counts[kind]);
    text += ' ';
    text += itemName(kind);
  }
  return text.empty() ? "nothing" : text;
}

bool hasAll(const ItemCounts& have, const ItemCounts& need) {
  for (int kind = 0; kind < kItemKindCount; ++kind) {
    if (have[kind] < need[kind]) return false;
  }
  return true;
}

void subtractCounts(ItemCounts& a, const ItemCounts& b) {
  // The comparison comes first because the counts are unsigned: 3 less 5 would be stored as 65534
  // instead of 0.
  for (int kind = 0; kind < kItemKindCount; ++kind) a[kind] = a[kind] > b[kind] ? a[kind] - b[kind] : 0;
}

std::string capitalizeFirst(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

namespace {

bool canPay(const ItemCounts& stock, const ItemCounts* pack, const ItemCounts& cost) {
  for (int kind = 0; kind < kItemKindCount; ++kind) {
    // Added as int, so two large 16-bit counts cannot wrap round and make a payable cost look too
    // high.
    const int have = static_cast<int>(stock[kind]) + (pack ? static_cast<int>((*pack)[kind]) : 0);
    if (have < cost[kind]) return false;
  }
  return true;
}

// Takes the cost from `first` as far as it goes and the rest from `second`.
void payInOrder(ItemCounts& first, ItemCounts* second, const ItemCounts& cost) {
  // Call only after canPay has passed for the same stores. With a cost of 5, 3 in first and 4 in
  // second, first ends at 0 and second at 2; unchecked, the second subtraction could wrap below
  // zero. With a null second, canPay has already made sure that first covers it all.
  for (int kind = 0; kind < kItemKindCount; ++kind) {
    const std::uint16_t fromFirst = std::min(first[kind], cost[kind]);
    first[kind] = static_cast<std::uint16_t>(first[kind] - fromFirst);
    if (second) (*second)[kind] = static_cast<std::uint16_t>((*second)[kind] - (cost[kind] - fromFirst));
  }
}

}  // namespace

bool payPackFirst(ItemCounts& stock, ItemCounts& pack, const ItemCounts& cost, bool* usedStock) {
  if (!canPay(stock, &pack, cost)) return false;
  // Kept to compare afterwards, since the payment changes the stock in place. When the cost cannot
  // be met, usedStock is left as the caller had it.
  const ItemCounts before = stock;
  payInOrder(pack, &stock, cost);
  if (usedStock) *usedStock = stock != before;
  return true;
}

bool payStockFirst(ItemCounts& stock, ItemCounts* pack, const ItemCounts& cost, bool* usedStock) {
  if (!canPay(stock, pack, cost)) return false;
  const ItemCounts before = stock;
  payInOrder(stock, pack, cost);
  if (usedStock) *usedStock = stock != before;
  return true;
}

const char* toolTierName(int tier) {
  // Every tier outside 0 to 2, a negative one included, gets the last name.
  switch (tier) {
    case 0: return "knives";
    case 1: return "old iron pickaxes";
    case 2: return "steel pickaxes";
    default: return "tempered steel pickaxes";
  }
}

glm::vec3 itemColor(int kind) {
  switch (kind) {
    case 1: return materialColor(Material::Coal) + glm::vec3(0.03f);
    case 2: return materialColor(Material::Iron);
    case 3: return glm::min(materialColor(Material::AncientGlass), glm::vec3(1.0f));
    case 4: return {0.55f, 0.45f, 0.28f};
    case 5: return {0.45f, 0.32f, 0.18f};
    case 6: return {0.5f, 0.36f, 0.22f};
    case 7: return {1.0f, 0.62f, 0.25f};
    case 8: return {0.85f, 0.18f, 0.15f};
    case 9: return {0.78f, 0.7f, 0.38f};
    case 10: return {0.86f, 0.8f, 0.7f};
    case 11: return {0.62f, 0.22f, 0.2f};
    case 12: return {0.62f, 0.48f, 0.3f};
    case 13: return {0.92f, 0.72f, 0.32f};
    default: return {1.0f, 0.0f, 1.0f};
  }
}

}  // namespace game
