#pragma once
// The join-code rows the game adds to the built-in pages: the host page's
// YOUR CODE shows "     COPY" (or "     COPIED" for two seconds after a copy)
// behind the code and copies the host line when clicked; the pause page gets
// a JOIN CODE row (JOINED on a client) that does the same. Called from the
// page-extras hook on every build, so what it shows follows the moment.
#include <functional>
#include <string>

#include "ui/menu_item.h"

namespace ui {

inline constexpr int kJoinCodeRow = 5;  // the pause page's host-line row

struct HostLineRowState {
  std::string hostLine;  // see hostLineText (session_binding.h); empty: nothing to show
  bool hosting = false;  // the menus' session is hosting
  bool copied = false;   // the host line went to the clipboard within the last two seconds
  // Puts the host line on the clipboard and records the time when that works.
  std::function<void()> copy;
};

// Pages other than the host and the pause page are left alone.
void addHostLineRows(int pageId, Page& page, const HostLineRowState& state);

}  // namespace ui
