// The town's projects: their costs from the tuning file, which project may
// be chosen, what it still needs, and giving to it until it is finished.
//
// [SECTION] Costs
// [SECTION] Choosing a project
// [SECTION] Giving
#include <algorithm>
#include <cstring>

#include "player/items.h"
#include "town/costs.h"
#include "town/town.h"

namespace town {

// ---------------------------------------------------------------------------
// [SECTION] Costs
// ---------------------------------------------------------------------------

game::ItemCounts price(const tuning::Table& tuning, std::string_view prefix) {
  struct Word {
    const char* word;
    game::ItemKind kind;
  };
  static constexpr Word kWords[] = {
      {"coal", game::ItemKind::Coal}, {"iron", game::ItemKind::Iron}, {"glass", game::ItemKind::AncientGlass},
      {"wood", game::ItemKind::Wood}, {"hay", game::ItemKind::Hay},
  };
  game::ItemCounts cost;
  // The key is built on the stack: prompts ask for prices every frame.
  char key[64];
  for (const Word& w : kWords) {
    const std::size_t wordLength = std::strlen(w.word);
    // Prefix, dot and word must fit in key: "cost.pickaxe1" with "glass" takes 13 + 1 + 5 = 19
    // bytes. A longer prefix that doesn't fit skips the word, leaving that kind at zero instead of
    // writing past the array. No terminator is stored, so name carries the length.
    if (prefix.size() + 1 + wordLength > sizeof key) continue;
    std::memcpy(key, prefix.data(), prefix.size());
    key[prefix.size()] = '.';
    std::memcpy(key + prefix.size() + 1, w.word, wordLength);
    const std::string_view name(key, prefix.size() + 1 + wordLength);
    // A missing key leaves the kind out of the price, so a project with none of its keys costs
    // nothing and is finished by the first call to give, even an empty-handed one.
    if (!tuning.has(name)) continue;
    // A count never passes what a pack or the stock can hold, so paying it
    // can never wrap a count.
    const int n = std::clamp(tuning::roundTuning(tuning.get(name, 0.0f)), 0, static_cast<int>(game::kMaxItemCount));
    cost[w.kind] = static_cast<std::uint16_t>(n);
  }
  return cost;
}

game::ItemCounts buildingCost(const tuning::Table& tuning, std::uint8_t building) {
  char prefix[32] = "cost.";
  std::strncat(prefix, buildingKey(building), sizeof prefix - 6);
  return price(tuning, prefix);
}

game::ItemCounts liftCost(const tuning::Table& tuning, int liftLevel) {
  return price(tuning, liftLevel <= 0 ? "cost.lift1" : "cost.lift");
}

game::ItemCounts pickaxeCost(const tuning::Table& tuning, int tier) {
  static constexpr const char* kPrefixes[] = {"cost.pickaxe1", "cost.pickaxe2", "cost.pickaxe3"};
  // Tiers count from 1, so tier 1 reads kPrefixes[0]. Outside 1..3 the result is an empty price,
  // which a caller can't tell from a free one.
  if (tier < 1 || tier > kMaxPickaxeTier) return {};
  return price(tuning, kPrefixes[tier - 1]);
}

game::ItemCounts lensCost(const tuning::Table& tuning) { return price(tuning, "cost.lens"); }

namespace {

// Clamps while the value is still an int; narrowing first would turn -1 into 65535.
std::uint16_t heldCount(const tuning::Table& tuning, const char* key, float fallback) {
  return static_cast<std::uint16_t>(
      std::clamp(tuning::roundTuning(tuning.get(key, fallback)), 0, static_cast<int>(game::kMaxItemCount)));
}

}  // namespace

game::ItemCounts treatmentCost(const tuning::Table& tuning) {
  game::ItemCounts cost;
  cost[game::ItemKind::Coal] = heldCount(tuning, "infirmary.heal_coal", 2.0f);
  return cost;
}

game::ItemCounts revivePackCost(const tuning::Table& tuning) {
  game::ItemCounts cost;
  cost[game::ItemKind::Coal] = heldCount(tuning, "revive_pack.coal", 3.0f);
  cost[game::ItemKind::Iron] = heldCount(tuning, "revive_pack.iron", 1.0f);
  return cost;
}

// ---------------------------------------------------------------------------
// [SECTION] Choosing a project
// ---------------------------------------------------------------------------

bool Town::checkProject(int index, bool guardianDead, std::string* reason) const {
  auto refuse = [reason](const char* text) {
    if (reason) *reason = text;
    return false;
  };
  // The lift is -2, which validSite would turn away, so it is handled before the site list is
  // consulted.
  if (index == kLiftProject) {
    if (liftLevel >= kMaxLiftLevel) return refuse("the lift already reaches the second layer");
    // The repair from level 0 to 1 is exempt from the guardian rule; it binds from level 1 on.
    if (liftLevel >= 1 && !guardianDead) {
      return refuse("the lift can't go deeper while the guardian of the first layer lives");
    }
    return true;
  }
  if (!validSite(index)) return refuse("no such project");
  const Site& site = sites[static_cast<std::size_t>(index)];
  if (site.finished) return refuse("that one is finished");
  // This gate covers deliveries as well as choosing, since giveToProject runs the same check.
  if (site.building == static_cast<std::uint8_t>(Building::WhimHouse) && liftLevel <= 0) {
    return refuse("Repair the winch first");
  }
  return true;
}

game::ItemCounts Town::remainingCost(const tuning::Table& tuning, int index) const {
  game::ItemCounts need;
  if (index == kLiftProject) {
    need = liftCost(tuning, liftLevel);
    game::subtractCounts(need, liftDelivered);
  } else if (validSite(index)) {
    const Site& site = sites[static_cast<std::size_t>(index)];
    // The cost is read afresh from the tuning, so a changed price alters what a half-paid site
    // still needs.
    need = buildingCost(tuning, site.building);
    game::subtractCounts(need, site.delivered);
  }
  return need;
}

std::string Town::projectName(int index) const {
  if (index == kLiftProject) return liftLevel < 1 ? "Repair the winch" : "Lift to the second layer";
  if (validSite(index)) return buildingName(sites[static_cast<std::size_t>(index)].building);
  return "(none)";
}

// ---------------------------------------------------------------------------
// [SECTION] Giving
// ---------------------------------------------------------------------------

bool Town::giveToProject(const tuning::Table& tuning, bool guardianDead, const std::string& giver, std::string* text,
                         game::ItemCounts* pack, int index, bool fromStock) {
  auto answer = [text](std::string line, bool result) {
    if (text) *text = std::move(line);
    return result;
  };
  const int project = index == kNoProject ? currentProject : index;
  if (project == kNoProject) return answer("No project \xB7 {B}: mark out a building", false);
  std::string reason;
  // The current project is checked again too: it may be one that can't take deliveries now, such
  // as the lift at level 1 while the guardian lives.
  if (!checkProject(project, guardianDead, &reason)) return answer(game::capitalizeFirst(reason), false);

  game::ItemCounts need = remainingCost(tuning, project);
  game::ItemCounts given;
  for (int k = 0; k < game::kItemKindCount; ++k) {
    // The stock pays first and the pack covers the rest: with need 5, stock 3 and pack 4, the
    // stock gives 3, the pack gives 2 and keeps 2. Each part is bounded by what its source holds,
    // so no count drops below zero.
    const int fromStockPart = fromStock ? std::min(stock[k], need[k]) : 0;
    stock[k] = static_cast<std::uint16_t>(stock[k] - fromStockPart);
    int fromPack = 0;
    // Kinds that are not storable stay in the pack even when the price asks for them.
    if (pack && game::isStorableKind(k)) {
      fromPack = std::min<int>((*pack)[k], need[k] - fromStockPart);
      (*pack)[k] = static_cast<std::uint16_t>((*pack)[k] - fromPack);
    }
    given[k] = static_cast<std::uint16_t>(fromStockPart + fromPack);
  }
  // What was given never passes what was needed, so the delivered counts
  // stay within the cost.
  game::ItemCounts& delivered =
      project == kLiftProject ? liftDelivered : sites[static_cast<std::size_t>(project)].delivered;
  delivered.add(given);

  // Read before the level rises, because projectName depends on liftLevel and would name the next
  // step afterwards.
  const std::string name = projectName(project);
  const std::string label =
      project == kLiftProject && liftLevel <= 0 ? std::string("the winch's repair") : "the " + name;
  const std::string gave = given.empty() ? std::string() : giver + " gave " + game::countsText(given) + " to " + label;

  need = remainingCost(tuning, project);
  if (!need.empty()) {
    if (!given.empty()) return answer(gave, true);
    return answer(name + ": needs " + game::countsText(need), false);
  }

  // Nothing is needed any more, even if nothing was given just now, as when the tuning's price has
  // dropped to what was already delivered; gave is then empty.
  std::string finished;
  if (project == kLiftProject) {
    liftLevel = std::min(liftLevel + 1, kMaxLiftLevel);
    // Cleared so the winch's materials don't count towards the second layer's price.
    liftDelivered = {};
    finished = name == "Repair the winch" ? "The winch is repaired: the lift runs to station 1!" : name + " is finished!";
  } else {
    sites[static_cast<std::size_t>(project)].finished = true;
    finished = name + " is finished!";
  }
  // A site's finished flag is set by now, so the search can't return it again. Finishing a site
  // that isn't the current project leaves the current choice alone; the lift hands over to the
  // first unfinished site, or to none.
  if (currentProject == project || project == kLiftProject || currentProject == kNoProject) {
    currentProject = firstUnfinishedSite();
  }
  return answer(gave.empty() ? finished : gave + ". " + finished, true);
}

}  // namespace town
