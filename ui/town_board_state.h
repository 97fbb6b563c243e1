#pragma once
// What the town's boards keep for the world being played: the open board
// (the project board or the craft menu), the click that closed it, and
// what the console was last told of the town (the newest news line and
// each site's door), so only what changed is said.
#include <cstdint>
#include <string>
#include <vector>

#include "ui/board.h"

namespace ui {

struct TownBoardState {
  Board board;
  // Set when a board closes; the game step clears it once the left button
  // is up, and takes no click as a world click while it is set.
  bool clickHeldAfterBoard = false;
  bool newsPrimed = false;
  std::string lastNews;
  std::vector<std::uint8_t> doorsSeen;
};

}  // namespace ui
