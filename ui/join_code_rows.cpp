/*
 * Offers the host line for copying on two menu pages: the host page's existing row has its value
 * extended and its activation replaced, while the pause page gains a row of its own when the line
 * is not empty.
 */
#include "ui/join_code_rows.h"

#include "ui/game_menus.h"

namespace ui {

void addHostLineRows(int pageId, Page& page, const HostLineRowState& state) {
  const std::string suffix = state.copied ? "     COPIED" : "     COPY";
  const std::string line = state.hostLine;
  // Captured by value, so the row's action does not depend on `state` outliving this call.
  auto copy = [line, copy = state.copy] {
    if (!line.empty() && copy) copy();
  };
  if (pageId == kHostPage) {
    Item* row = page.find(kYourCodeRow);
    if (row == nullptr) return;
    // The old function is copied into the capture before being replaced, so the row's own text
    // still comes first.
    row->valueFn = [previous = row->valueFn, line, suffix](bool focused) {
      std::string text = previous ? previous(focused) : std::string();
      if (!line.empty()) text += suffix;
      return text;
    };
    row->activate = copy;
  } else if (pageId == kPausePage && !line.empty() && page.find(kResumeRow) != nullptr) {
    page.setInsertBefore(kResumeRow);
    Item* row = page.button(kJoinCodeRow, state.hosting ? "JOIN CODE" : "JOINED", copy);
    row->valueFn = [line, suffix](bool) { return line + suffix; };
    // An address with its COPY is longer than the value column.
    row->valueInPanel = true;
  }
}

}  // namespace ui
