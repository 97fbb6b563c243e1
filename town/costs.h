#pragma once
// What the town's projects and workshops cost, read from the tuning file.
// A price is the set of keys made of a prefix, a dot and one of "coal",
// "iron", "glass", "wood", "hay" that the file holds ("cost.forge.iron"),
// each rounded and at least 0. There are no built-in prices: a key the file
// lacks costs nothing and is not reported missing.
#include <string_view>

#include "core/tuning.h"
#include "world/item_counts.h"

namespace town {

game::ItemCounts price(const tuning::Table& tuning, std::string_view prefix);
// "cost." and the building's key word.
game::ItemCounts buildingCost(const tuning::Table& tuning, std::uint8_t building);
// The winch's repair ("cost.lift1") at lift level 0, the second layer
// ("cost.lift") from level 1 on.
game::ItemCounts liftCost(const tuning::Table& tuning, int liftLevel);
// "cost.pickaxe1" .. "cost.pickaxe3"; nothing for another tier.
game::ItemCounts pickaxeCost(const tuning::Table& tuning, int tier);
game::ItemCounts lensCost(const tuning::Table& tuning);
// The Infirmary's prices, each count rounded and held to 0 .. the most a
// count can be: a treatment ("infirmary.heal_coal", 2 coal when the file
// lacks it) and a revive pack ("revive_pack.coal" 3, "revive_pack.iron" 1).
game::ItemCounts treatmentCost(const tuning::Table& tuning);
game::ItemCounts revivePackCost(const tuning::Table& tuning);

}  // namespace town
