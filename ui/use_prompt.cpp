// The use-key line (see use_prompt.h): the candidates in their fixed order.
#include "ui/use_prompt.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "game/use_targets.h"
#include "player/items.h"
#include "player/local_movement.h"
#include "town/costs.h"
#include "town/town.h"
#include "town/workshops.h"
#include "ui/reach_tests.h"

namespace ui {
namespace {

const std::string& nameOf(const game::Game& g, int slot) {
  static const std::string none;
  return slot >= 0 && slot < game::kMaxPlayers ? g.players[static_cast<std::size_t>(slot)].name : none;
}

// The counts a line offers are the host's own prices and batches, so the
// line says what a making really costs and gives.
std::string countOf(const game::ItemCounts& counts, game::ItemKind kind) { return std::to_string(counts[kind]); }

std::string woodFor(const tuning::Table& tuning, town::Recipe recipe) {
  return countOf(town::recipePrice(tuning, static_cast<int>(recipe)), game::ItemKind::Wood);
}

// Blank, middle dot, blank.
constexpr const char* kSeparator = " \xB7 ";

// A line's offers stand three blanks apart; these are the ones that do not
// name E.
std::string withoutUseOffers(const std::string& line) {
  std::string kept;
  std::size_t start = 0;
  while (start <= line.size()) {
    std::size_t end = line.find("   ", start);
    if (end == std::string::npos) end = line.size();
    const std::string offer = line.substr(start, end - start);
    if (!offer.empty() && offer.find("{E}") == std::string::npos) kept += (kept.empty() ? "" : "   ") + offer;
    start = end + 3;
  }
  return kept;
}

}  // namespace

game::ItemCounts giveableCounts(const game::ItemCounts& pack, const game::ItemCounts& needed) {
  game::ItemCounts give{};
  for (game::ItemKind kind : {game::ItemKind::Coal, game::ItemKind::Iron, game::ItemKind::AncientGlass,
                              game::ItemKind::Wood, game::ItemKind::Hay, game::ItemKind::Fleece}) {
    give[kind] = std::min(pack[kind], needed[kind]);
  }
  return give;
}

int ropeInReach(const game::Game& g, const glm::vec3& p) {
  // The same test as the use key's grab, so the line offers only a rope E takes.
  return game::nearestRope(p, game::ropeEntries(g.world.ropes), 1.1f);
}

std::string usePrompt(const game::Game& g, const tuning::Table& tuning, const PromptView& view) {
  if (g.localSlot < 0 || g.localSlot >= game::kMaxPlayers) return {};
  const int local = g.localSlot;
  const game::Player& me = g.players[static_cast<std::size_t>(local)];
  const bool revivePacks = me.pack[8] > 0;

  // 1-2. Carried, or carrying.
  if (me.carriedBy >= 0 && !me.down) return nameOf(g, me.carriedBy) + " is carrying you   {E}: get down";
  if (me.carrying >= 0) {
    const std::string suffix = revivePacks ? "   {H}: revive them (revive pack)" : "";
    if (view.heldRope >= 0) return "{E}: let go of the rope" + suffix;
    if (ropeInReach(g, view.position) >= 0) return "{E}: climb the rope with " + nameOf(g, me.carrying) + suffix;
    return "{E}: put " + nameOf(g, me.carrying) + " down" + suffix;
  }
  // 3. A downed teammate, a lift in progress.
  if (me.carriedBy < 0) {
    for (int slot = 0; slot < game::kMaxPlayers; ++slot) {
      const game::Player& p = g.players[static_cast<std::size_t>(slot)];
      if (slot == local || !p.inUse || p.carriedBy >= 0) continue;
      if (downedWithinReach(p, view.position)) {
        return "{E}: carry " + p.name + (revivePacks ? "   {H}: revive" : "");
      }
    }
    if (me.liftTarget >= 0) return "Lifting " + nameOf(g, me.liftTarget) + ": keep holding E";
    for (int slot = 0; slot < game::kMaxPlayers; ++slot) {
      const game::Player& p = g.players[static_cast<std::size_t>(slot)];
      if (slot != local && p.inUse && p.liftTarget == local) return p.name + " is lifting you: step away to stop";
    }
  }
  // 4. Piles: the first within reach decides.
  const glm::vec3 reachPoint = view.position + glm::vec3(0, 0.5f, 0);
  for (const game::Pile& pile : g.world.piles) {
    if (glm::distance(pile.position, reachPoint) >= 2.6f) continue;
    if (pile.leftPack && !pile.label.empty()) return "{E}: take " + pile.label + "'s pack";
    if (game::storableLoad(me.pack) >= g.packCapacity()) return game::pilePrompt(g, pile);
    int best = 1;
    for (int kind = 1; kind < game::kItemKindCount; ++kind) {
      if (pile.contents[kind] > pile.contents[best]) best = kind;
    }
    return std::string("{E}: pick up ") + game::itemName(best);
  }
  // 5. A rope.
  if (view.heldRope < 0 && ropeInReach(g, view.position) >= 0) return "{E}: climb the rope";
  // 6-8. What E does by hand: nothing of it while down (E does nothing then).
  // The animal in front and the Corral give a use line now, an information
  // line only when nothing else claims the prompt.
  std::string secondary;
  if (!me.down) {
    if (view.plank != 0) return "{E}: take up the plank";
    const auto isUse = [](const std::string& line) { return line.rfind("{E}:", 0) == 0; };
    if (isUse(view.animalLine)) return view.animalLine;
    secondary = view.animalLine;
    if (isUse(view.corralLine)) return view.corralLine;
    if (secondary.empty()) secondary = view.corralLine;
  }
  const town::Town& town = g.world.town;
  const glm::vec3& p = view.position;
  // 9-12. The benches of finished buildings.
  if (nearBenchOf(town, p, static_cast<int>(town::Building::Forge)) && town.pickaxeTier + 1 < 4) {
    const int next = town.pickaxeTier + 1;
    return std::string("{E}: forge ") + game::toolTierName(next) + " (" +
           game::countsText(town::pickaxeCost(tuning, next)) + ")";
  }
  if (nearInfirmaryShelf(town, p)) {
    const game::ItemCounts cost = town::revivePackCost(tuning);
    return "{E}: revive pack (" + countOf(cost, game::ItemKind::Coal) + " coal, " + countOf(cost, game::ItemKind::Iron) +
           " iron)";
  }
  if (nearBenchOf(town, p, static_cast<int>(town::Building::LampMaker))) return "{E}: Lamp-maker's bench";
  if (nearBenchOf(town, p, static_cast<int>(town::Building::CarpentersShed))) {
    return "{X}: support (" + woodFor(tuning, town::Recipe::Support) + " wood)   {Z}: " +
           std::to_string(town::recipeBatch(tuning, static_cast<int>(town::Recipe::Plank))) + " planks (" +
           woodFor(tuning, town::Recipe::Plank) + " wood)";
  }
  // 13. The Storehouse's yard: store what is brought, take from a spot.
  if (view.atTipSpot) {
    std::string take;
    if (view.storehouseSpot >= 0) {
      const int kind = game::storableKind(view.storehouseSpot);
      const int batch = g.storehouseTake();
      const int have = g.world.town.stock[kind];
      const int k = std::min({batch, have, g.packCapacity() - game::storableLoad(me.pack)});
      if (k < 1) {
        take = have > 0 ? "Pack full" : std::string("Stock: no ") + game::itemName(kind);
      } else {
        take = "{X}: take " + std::to_string(k) + " " + game::itemName(kind) + " (hold: fill the pack)";
      }
    }
    const std::string store = view.brought.total() >= 1 ? "{E}: store " + game::countsText(view.brought) : "";
    const std::string line = store + (!store.empty() && !take.empty() ? "   " : "") + take;
    if (!line.empty()) return line;
  }
  // 14. The Infirmary's cot, for the hurt.
  if (nearBenchOf(town, p, static_cast<int>(town::Building::Infirmary)) &&
      me.health < tuning.get("player.health", 100.0f) - 0.5f) {
    return "{E}: get treated (" + countOf(town::treatmentCost(tuning), game::ItemKind::Coal) + " coal)";
  }
  // 15. Doors.
  if (view.heldRope < 0) {
    if (const int door = doorInReach(town, p); door >= 0) {
      return g.doorOpen(door) ? "{E}: close the door" : "{E}: open the door";
    }
  }
  // 16. The crate on the cage.
  if (view.inLiftCage && !g.lift.tipping()) {
    const game::ItemCounts& crate = g.world.town.crate;
    const std::string holds = crate.total() == 0 ? "" : " (holds " + game::countsText(crate) + ")";
    const int load = game::storableLoad(me.pack);
    const std::string take = load < g.packCapacity() ? "   {X}: take out" : "";
    std::string line;
    if (load > 0) {
      line = "{E}: empty pack into the crate" + holds + (crate.total() > 0 ? take : "");
    } else if (crate.total() > 0) {
      line = "Lift crate" + holds + take;
    }
    // The lift's own line stays beside the crate's, but E does one thing:
    // when the crate takes it, the lift keeps only what is no use of E (its
    // state, R's offer).
    const std::string lift = load > 0 ? withoutUseOffers(view.liftPrompt) : view.liftPrompt;
    if (!line.empty()) return lift.empty() ? line : line + "     " + lift;
  }
  // 17. Facing the winch: what the lift's project still needs.
  const ReachView reach{view.position, view.eye, view.look};
  if (lookingAtWinch(reach) && town.checkProject(town::kLiftProject, g.world.guardianDead, nullptr)) {
    const game::ItemCounts needed = town.remainingCost(tuning, town::kLiftProject);
    const game::ItemCounts give = giveableCounts(me.pack, needed);
    const std::string title = town.liftLevel < 1 ? "Broken winch" : "Winch: the lift's next section";
    if (give.total() > 0) return title + kSeparator + "{E}: give " + game::countsText(give);
    if (town.liftLevel <= 0) return title + kSeparator + "needs " + game::countsText(needed);
  }
  // 18. The broken winch, near the shaft.
  {
    if (g.world.town.liftLevel < 1 && std::hypot(p.x, p.z) < 4.5f &&
        (std::fabs(p.y) < 3.0f || std::fabs(p.y - g.lift.cageY) < 3.0f)) {
      return "Winch broken: repair it behind the shaft";
    }
  }
  // 19. The lift.
  if (!view.liftPrompt.empty()) return view.liftPrompt;
  // 20. The project board.
  if (nearProjectBoard(p)) return "{E}: open the project board";
  // 21. A building site under the crosshair.
  if (const int index = siteUnderCrosshair(town, reach); index >= 0) {
    const town::Site& site = town.sites[static_cast<std::size_t>(index)];
    const std::string name = town::buildingName(site.building);
    const bool fixed = site.building == static_cast<std::uint8_t>(town::Building::Storehouse) ||
                       site.building == static_cast<std::uint8_t>(town::Building::WhimHouse);
    if (!view.marking) {
      if (site.building == static_cast<std::uint8_t>(town::Building::WhimHouse) && town.liftLevel < 1) {
        return name + " site" + kSeparator + "repair the winch first";
      }
      const game::ItemCounts needed = town.remainingCost(tuning, index);
      const game::ItemCounts give = giveableCounts(me.pack, needed);
      return name + " site" + kSeparator +
             (give.total() == 0 ? "needs " + game::countsText(needed) : "{E}: give " + game::countsText(give));
    }
    if (!fixed) {
      const bool armed = view.cancelSite == index && view.cancelPlotX == site.plotX &&
                         view.cancelPlotZ == site.plotZ && g.clock < view.cancelTime + 4.0;
      if (armed) return "{X} again: cancel (" + game::countsText(site.delivered) + " back)";
      return name + " site" + kSeparator + "{X}: cancel";
    }
  }
  // 22. The animal's or the Corral's information line.
  if (!secondary.empty()) return secondary;
  // 23. A standing teammate in front, to lift.
  if (me.carriedBy < 0 && me.carrying < 0 && me.liftTarget < 0 && game::validSlot(view.playerInFront)) {
    return "Hold {E}: lift " + nameOf(g, view.playerInFront);
  }
  // 24. Leading animals.
  if (view.led > 0) return "Leading " + std::to_string(view.led) + " \xB7 {L}: let go";
  (void)tuning;
  return {};
}

}  // namespace ui
