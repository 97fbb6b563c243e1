// What the console was last told of the town: the newest news line and
// each site's door.
#include "ui/town_board_state.h"

namespace ui {

std::size_t TownBoardState::newsFrom(const std::vector<std::string>& notes) {
  std::size_t from = notes.size();
  if (!notes.empty() && (!primed || notes.back() != newest)) {
    if (primed) {
      // After the last line told; all of them when it is gone from the list.
      from = 0;
      for (std::size_t i = notes.size(); i-- > 0;) {
        if (notes[i] == newest) {
          from = i + 1;
          break;
        }
      }
    }
    newest = notes.back();
  }
  primed = true;
  return from;
}

bool TownBoardState::doorTurned(std::size_t site, bool open) {
  const std::uint8_t now = open ? 1 : 0;
  if (site >= doors.size() || doors[site] == now) return false;
  doors[site] = now;
  return true;
}

}  // namespace ui
