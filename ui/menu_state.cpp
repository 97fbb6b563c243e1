// The menus' run state: the log of the status line, the rows waiting for a
// world or a name, select-all, the held Backspace and the copied notices.
#include "ui/menu_state.h"

namespace ui {

namespace {
constexpr auto kFirstRepeat = std::chrono::milliseconds(450);
constexpr auto kRepeat = std::chrono::milliseconds(45);
constexpr auto kCopiedShown = std::chrono::seconds(2);
}  // namespace

bool MenuState::logsAsNew(const std::string& text) {
  // An empty text is remembered too, so a failure that returns after the line was cleared counts
  // as new: "x", "x", "", "x" gives true, false, false, true.
  const bool fresh = text != lastLoggedMenuLine && !text.empty();
  lastLoggedMenuLine = text;
  return fresh;
}

std::function<void()> MenuState::takeAfterWorld() {
  std::function<void()> next = std::move(afterWorld);
  // A moved-from std::function has no specified content, so it is emptied explicitly;
  // hasAfterWorld relies on that.
  afterWorld = nullptr;
  return next;
}

std::function<void()> MenuState::takeAfterName() {
  std::function<void()> next = std::move(afterName);
  afterName = nullptr;
  return next;
}

const std::string* MenuState::selectableText(int itemId) const {
  const auto field = selectableTexts.find(itemId);
  return field == selectableTexts.end() ? nullptr : field->second;
}

void MenuState::dropMovedSelection(int topPage, int focusId) {
  if (selectAllItem >= 0 && (topPage != selectAllPage || focusId != selectAllItem)) selectAllItem = -1;
}

bool MenuState::backspaceRepeatDue(bool held, Clock::time_point now) {
  if (!held) {
    // Letting go resets the state, so the next press waits the full first delay again.
    backspaceHeld = false;
    return false;
  }
  if (!backspaceHeld) {
    backspaceHeld = true;
    backspaceRepeatAt = now + kFirstRepeat;
    return false;
  }
  if (now < backspaceRepeatAt) return false;
  // Counted from now, not from the missed due time, so a slow frame yields one erase and no burst:
  // due at 450 ms but polled at 460, the next comes at 505.
  backspaceRepeatAt = now + kRepeat;
  return true;
}

void MenuState::forgetMarkedWorld() {
  marked = game::WorldListEntry{};
  marked.fileTime = 0;
}

bool MenuState::codeCopiedRecently(Clock::time_point now) const {
  // The flag is needed because the time alone cannot tell "never copied" from a copy at the
  // clock's zero.
  return codeCopied && now - codeCopiedAt < kCopiedShown;
}

bool MenuState::urlCopiedRecently(Clock::time_point now) const {
  return urlCopied && now - urlCopiedAt < kCopiedShown;
}

}  // namespace ui
