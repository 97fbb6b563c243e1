#pragma once
// The rows of the town's two boards, built from the game's state each time
// they are asked for: the project board's give row, one row for each
// building kind, the lift's row and "Close"; and the craft menu's cells,
// by hand anywhere and at the benches of the Lamp-maker, the Carpenter's
// shed and the Corral. Each row's action is the request it sends.
#include <functional>
#include <string>
#include <vector>

#include "ui/board.h"
#include "world/item_counts.h"

namespace tuning {
class Table;
}
namespace town {
struct Town;
}

namespace ui {

// What the project board's rows do.
struct ProjectBoardActions {
  std::function<void()> give;                  // give ore to the chosen project
  std::function<void(int project)> choose;     // a site index or the lift's project
  std::function<void(int site)> cancel;        // cancel a site
  std::function<void(int building)> markOut;   // close the board and start marking out
  std::function<void()> close;
};

// The project board's rows. The cancel button arms on the board first when
// the site has been given something, and cancels on the second press.
std::vector<BoardRow> projectBoardRows(const town::Town& town, const tuning::Table& tuning, bool guardianFallen,
                                       Board& board, const ProjectBoardActions& actions);
// "Stock: ..." once a Storehouse stands, else that there is no stock yet.
std::string stockLine(const town::Town& town);

// Where the player stands and what they hold, for the craft cells.
struct CraftView {
  game::ItemCounts pack{};
  game::ItemCounts stock{};
  bool inMine = false;       // below y -2: the stock is out of reach
  bool atLampMaker = false;  // at a finished building's bench
  bool atCarpenter = false;
  bool atCorral = false;
  int lampTier = 0;
  bool lenses = false;       // the lamp lenses are made
  bool packAnimalNear = false;
};

struct CraftActions {
  std::function<void(int product)> lampProduct;  // hay torches .. lenses, 0..5
  std::function<void()> support, plank, rope, poncho;
};

std::vector<BoardRow> craftRows(const tuning::Table& tuning, const CraftView& view, const CraftActions& actions);
// What the craft page's cost lines count as the player's: the pack, and
// the stock unless the player is in the mine.
game::ItemCounts craftHave(const CraftView& view);

}  // namespace ui
