/*
 * Turns the state of the town and the player into the rows of the two boards, as plain data with
 * callbacks attached. Both builders read the state once, write the texts and the enabled flag from
 * it, and bind each action to the site, building or product number it is about. An action
 * therefore reflects the moment its rows were built, and the caller has to rebuild them after a
 * change. The one thing carried from one build to the next is the board's armed cancel, which a
 * row's callback sets and the next build reads.
 */
#include "ui/board_rows.h"

#include <cmath>

#include "core/tuning.h"
#include "player/items.h"
#include "town/costs.h"
#include "town/town.h"
#include "town/workshops.h"

namespace ui {
namespace {

bool storehouseBuilt(const town::Town& town) { return town.hasBuilt(static_cast<std::uint8_t>(town::Building::Storehouse)); }

}  // namespace

std::string stockLine(const town::Town& town) {
  if (!storehouseBuilt(town)) return "No stock yet: build a Storehouse to keep ore";
  return "Stock: " + game::countsText(town.stock);
}

// --- The project board -------------------------------------------------------------

std::vector<BoardRow> projectBoardRows(const town::Town& town, const tuning::Table& tuning, bool guardianFallen,
                                       Board& board, const ProjectBoardActions& actions) {
  std::vector<BoardRow> rows;
  const int project = town.currentProject;

  BoardRow give;
  if (project == town::kNoProject) {
    // With no project the row stays as a hint, disabled and without an action; projectName and
    // remainingCost are asked only when there is a project.
    give.label = "Give ore to the project";
    give.detail = "no project yet: mark out a building below";
    give.enabled = false;
  } else {
    give.label = "Give to: " + town.projectName(project);
    give.detail = "it still needs " + game::countsText(town.remainingCost(tuning, project)) +
                  ": taken from the stock, then from your pack";
    give.activate = actions.give;
  }
  rows.push_back(std::move(give));

  for (int k = 0; k < town::kBuildingCount; ++k) {
    const auto kind = static_cast<std::uint8_t>(k);
    const std::string name = town::buildingName(kind);
    const std::string blurb = buildingBlurb(k);
    // Stays -1 when this kind has no site. The scan does not stop at a match, so of two sites of
    // one kind the later decides the row.
    int site = -1;
    for (std::size_t i = 0; i < town.sites.size(); ++i) {
      if (town.sites[i].building == kind) site = static_cast<int>(i);
    }
    BoardRow row;
    if (site >= 0 && town.sites[static_cast<std::size_t>(site)].finished) {
      row.label = name + " (built)";
      row.detail = blurb;
      row.enabled = false;
    } else if (site >= 0) {
      const town::Site& s = town.sites[static_cast<std::size_t>(site)];
      row.label = name + " site";
      row.current = site == project;
      row.detail = std::string(row.current ? "the project now, " : "work on it: ") + "needs " +
                   game::countsText(town.remainingCost(tuning, site)) + ": " + blurb;
      // The current project's row has nothing to choose but stays enabled, so the keys can still
      // reach its cancel button if it has one.
      if (!row.current) row.activate = [choose = actions.choose, site] { choose(site); };
      if (k == static_cast<int>(town::Building::WhimHouse)) {
        // Until the lift level is above 0 this site cannot be chosen: the detail and the action
        // set just above are both replaced.
        if (town.liftLevel <= 0) {
          row.detail = "repair the winch first: " + blurb;
          row.activate = nullptr;
        }
      } else if (k != static_cast<int>(town::Building::Storehouse)) {
        const bool delivered = s.delivered.total() > 0;
        const bool armed = board.cancelArmed() == site;
        row.alternateLabel = armed ? "PRESS AGAIN TO CANCEL" : "CANCEL SITE";
        if (armed) {
          row.detail = "Cancel it? It gives back " + game::countsText(s.delivered) +
                       (storehouseBuilt(town) ? " to the stock" : " on the plot") + ": press CANCEL again ({X})";
        }
        // Holds delivered and armed as they were at this build. With ore delivered, the first
        // press finds armed false and only arms the board; the rebuilt row has armed true, so its
        // press disarms and cancels. With nothing delivered the first press cancels. The board is
        // captured by reference and must outlive the rows.
        row.alternate = [&board, cancel = actions.cancel, site, delivered, armed] {
          if (!delivered || armed) {
            board.setCancelArmed(-1);
            cancel(site);
          } else {
            board.setCancelArmed(site);
          }
        };
      }
    } else if (k != static_cast<int>(town::Building::Storehouse) && k != static_cast<int>(town::Building::WhimHouse)) {
      row.label = std::string(k == static_cast<int>(town::Building::Infirmary) ? "Mark out an " : "Mark out a ") + name;
      row.detail = "costs " + game::countsText(town::buildingCost(tuning, kind)) + ": " + blurb;
      row.activate = [markOut = actions.markOut, k] { markOut(k); };
    } else {
      // These two kinds have no row until they have a site, as they cannot be marked out from this
      // board.
      continue;
    }
    rows.push_back(std::move(row));
  }

  BoardRow lift;
  const int level = town.liftLevel;
  lift.label = level <= 0 ? "Repair the winch" : "Lift to the second layer";
  const std::string cost = game::countsText(town::liftCost(tuning, level));
  std::string reason;
  // The order of the cases matters: a finished lift and a lift already chosen are settled before
  // checkProject is asked, and its reason is shown only when it refuses.
  if (level >= town::kMaxLiftLevel) {
    lift.label += " (built)";
    lift.detail = "the lift reaches the second layer";
    lift.enabled = false;
  } else if (project == town::kLiftProject) {
    lift.current = true;
    lift.enabled = false;
    lift.detail = "the project now, needs " + game::countsText(town.remainingCost(tuning, town::kLiftProject));
  } else if (town.checkProject(town::kLiftProject, guardianFallen, &reason)) {
    lift.detail = "costs " + cost +
                  (level <= 0 ? ": the old lift runs again, down to station 1 and back with your ore"
                              : ": opens the way to the second layer");
    lift.activate = [choose = actions.choose] { choose(town::kLiftProject); };
  } else {
    lift.detail = "costs " + cost + ": " + reason;
    lift.enabled = false;
  }
  rows.push_back(std::move(lift));

  BoardRow close;
  close.label = "Close";
  close.activate = actions.close;
  rows.push_back(std::move(close));
  return rows;
}

// --- The craft menu ----------------------------------------------------------------

game::ItemCounts craftHave(const CraftView& view) {
  game::ItemCounts have = view.pack;
  if (!view.inMine) {
    // The sum is held to what 16 bits can store: 65000 in the pack and 1000 in stock give 65535,
    // where a plain cast of 66000 would wrap to 464. Kind 0 keeps the pack's count.
    for (int k = 1; k < game::kItemKindCount; ++k) have[k] = static_cast<std::uint16_t>(std::min(0xFFFF, have[k] + view.stock[k]));
  }
  return have;
}

std::vector<BoardRow> craftRows(const tuning::Table& tuning, const CraftView& view, const CraftActions& actions) {
  std::vector<BoardRow> rows;
  auto cell = [&](int icon, std::string label, int batch, const game::ItemCounts& cost, bool useStock,
                  std::function<void()> activate) {
    BoardRow row;
    row.icon = icon;
    row.label = std::move(label);
    row.batch = batch;
    row.cost = cost;
    // One kind that falls short disables the cell. With 2 in the pack, 3 in stock and a cost of 4,
    // the cell is enabled if the stock counts (5) and disabled if it does not (2).
    for (int k = 0; k < game::kItemKindCount; ++k) {
      const int have = view.pack[k] + (useStock ? view.stock[k] : 0);
      if (have < cost[k]) row.enabled = false;
    }
    row.activate = std::move(activate);
    rows.push_back(std::move(row));
  };
  auto product = [&](int p) { return [make = actions.lampProduct, p] { make(p); }; };
  // A recipe's cell has the recipe's number for its icon, and the host's
  // own batch and price, so it shows what a making gives and charges.
  auto recipe = [&](int number, std::string label, bool useStock, std::function<void()> activate) {
    cell(number, std::move(label), town::recipeBatch(tuning, number), town::recipePrice(tuning, number), useStock,
         std::move(activate));
  };
  recipe(0, "Hay torch", !view.inMine, product(0));
  if (view.atLampMaker) {
    recipe(1, "Pitch torch", true, product(1));
    // Lamps are offered at tier 0 and headlamps at tier 1, so from tier 2 on neither cell appears.
    if (view.lampTier == 0) recipe(2, "Lamps", true, product(2));
    if (view.lampTier == 1) recipe(3, "Headlamps", true, product(3));
    recipe(4, view.packAnimalNear ? "Lantern" : "Lantern (bring a pack animal)", true, product(4));
    if (!view.lenses) recipe(5, "Lenses", true, product(5));
  }
  if (view.atCarpenter) {
    recipe(6, "Support", true, actions.support);
    recipe(7, "Plank", true, actions.plank);
  }
  if (view.atCorral) {
    recipe(8, "Rope", true, actions.rope);
    recipe(9, "Poncho", true, actions.poncho);
  }
  return rows;
}

}  // namespace ui
