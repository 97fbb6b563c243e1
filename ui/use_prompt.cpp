// The use-key line (see use_prompt.h). The candidates whose places and
// queries live with the town, the lift, the benches and the animals join
// this list as those arrive.
#include "ui/use_prompt.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "game/use_targets.h"
#include "player/items.h"

namespace ui {
namespace {

constexpr float kReach = 2.5f;

const std::string& nameOf(const game::Game& g, int slot) {
  static const std::string none;
  return slot >= 0 && slot < game::kMaxPlayers ? g.players[static_cast<std::size_t>(slot)].name : none;
}

}  // namespace

int ropeInReach(const game::Game& g, const glm::vec3& p) {
  const auto& ropes = g.world.ropes;
  for (std::size_t i = 0; i < ropes.size(); ++i) {
    const game::Rope& r = ropes[i];
    // The rope hangs straight down from its top.
    const float y = std::clamp(p.y, r.top.y - r.length, r.top.y);
    if (glm::distance(p, glm::vec3(r.top.x, y, r.top.z)) < 1.1f) return static_cast<int>(i);
  }
  return -1;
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
      if (slot == local || !p.inUse || !p.down || p.carriedBy >= 0) continue;
      if (glm::distance(p.shownPosition, view.position) < kReach) {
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
  // 6. A laid plank.
  if (view.plank != 0) return "{E}: take up the plank";
  // 13. The Storehouse's yard: store what is brought, take from a spot.
  if (view.atTipSpot) {
    std::string take;
    if (view.storehouseSpot >= 0) {
      const int kind = game::storableKind(view.storehouseSpot);
      const int batch = std::max(1, static_cast<int>(tuning.get("storehouse.take", 5.0f) + 0.5f));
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
  // 16. The crate on the cage.
  if (view.inLiftCage && !g.lift.tipping()) {
    const game::ItemCounts& crate = g.world.town.crate;
    const std::string holds = crate.total() == 0 ? "" : " (holds " + game::countsText(crate) + ")";
    const int load = game::storableLoad(me.pack);
    const std::string take = load < g.packCapacity() ? "   {X}: take out" : "";
    if (load > 0) return "{E}: empty pack into the crate" + holds + (crate.total() > 0 ? take : "");
    if (crate.total() > 0) return "Lift crate" + holds + take;
  }
  // 18. The broken winch, near the shaft.
  {
    const glm::vec3& p = view.position;
    if (g.world.town.liftLevel < 1 && std::hypot(p.x, p.z) < 4.5f &&
        (std::fabs(p.y) < 3.0f || std::fabs(p.y - g.lift.cageY) < 3.0f)) {
      return "Winch broken: repair it behind the shaft";
    }
  }
  // 19. The lift.
  if (!view.liftPrompt.empty()) return view.liftPrompt;
  // 20. The project board.
  {
    const glm::vec3& p = view.position;
    if (std::fabs(p.y) < 3.0f && std::hypot(p.x + 3.0f, p.z + 9.0f) < 3.0f) return "{E}: open the project board";
  }
  (void)tuning;
  return {};
}

}  // namespace ui
