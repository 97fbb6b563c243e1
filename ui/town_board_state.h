#pragma once
// What the town's boards keep for the world being played: the open board
// (the project board or the craft menu), the click that closed it, and
// what the console was last told of the town (the newest news line and
// each site's door), so only what changed is said.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/board.h"

namespace ui {

class TownBoardState {
public:
  Board& board() { return openBoard; }
  const Board& board() const { return openBoard; }
  // Closing the board holds its click: the game step takes no click as a
  // world click until the left button is up.
  void closeBoard() {
    openBoard.close();
    clickHeld = true;
  }
  bool clickHeldAfterBoard() const { return clickHeld; }
  void releaseHeldClick(bool leftDown) {
    if (clickHeld && !leftDown) clickHeld = false;
  }

  // The town's news lines that arrived since the last call, from the index
  // returned to the end (the end: none). The first call says nothing of
  // what was there already.
  std::size_t newsFrom(const std::vector<std::string>& notes);
  // Each site's door as the console last told it, one a site of the town:
  // true when the door at `site` turned open or closed since.
  void countSites(std::size_t sites) { doors.resize(sites, 0); }
  bool doorTurned(std::size_t site, bool open);

  bool newsPrimed() const { return primed; }
  const std::string& lastNews() const { return newest; }
  std::size_t doorsSeen() const { return doors.size(); }

private:
  Board openBoard;
  bool clickHeld = false;
  bool primed = false;
  std::string newest;
  std::vector<std::uint8_t> doors;
};

}  // namespace ui
