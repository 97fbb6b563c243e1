// The menus' run state: the held Backspace's repeats, the select-all mark
// following the focus, the rows waiting for a world, and the copied notices.
#include "ui/menu_state.h"

#include <gtest/gtest.h>

namespace {

using Clock = ui::MenuState::Clock;
using std::chrono::milliseconds;

// Exercises ui::MenuState alone, with no page or window. Time is passed in as offsets from one t0,
// so the limits are checked to the millisecond without waiting. The order of calls within a test
// matters, since the answers depend on what was noted or asked before.
TEST(MenuState, HeldBackspaceRepeatsAfter450MsThenEvery45) {
  ui::MenuState m;
  const Clock::time_point t0 = Clock::now();
  struct Step {
    bool held;
    int atMs;
    bool due;
  };
  // The repeat at 450 sets the next one for 495, so 480 is too early. After the release, the hold
  // first seen at 600 is due at 600 + 450 = 1050.
  const Step steps[] = {
      {true, 0, false},    // the press erases by itself
      {true, 449, false},  {true, 450, true}, {true, 480, false}, {true, 495, true},
      {false, 500, false},  // let go: the next hold starts over
      {true, 600, false},  {true, 1049, false}, {true, 1050, true},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(m.backspaceRepeatDue(s.held, t0 + milliseconds(s.atMs)), s.due) << "at " << s.atMs << " ms";
  }
}

TEST(MenuState, TheSelectAllMarkHoldsOnlyOnItsFieldAndPage) {
  ui::MenuState m;
  std::string name = "DEEP";
  m.addSelectable(8, &name);
  EXPECT_EQ(m.selectableText(8), &name);
  EXPECT_EQ(m.selectableText(9), nullptr);
  m.selectAll(3, 8);
  // Field, page and focus all have to match; another page or another focus alone is enough to lose
  // the mark.
  EXPECT_TRUE(m.selectionHolds(8, 3, 8));
  EXPECT_FALSE(m.selectionHolds(8, 2, 8));
  EXPECT_FALSE(m.selectionHolds(8, 3, 9));
  m.dropMovedSelection(3, 8);
  EXPECT_EQ(m.selectedField(), 8);
  m.dropMovedSelection(3, 9);
  EXPECT_EQ(m.selectedField(), -1);
}

TEST(MenuState, AWaitingRowRunsOnceAndTheCopiedNoticesLastTwoSeconds) {
  ui::MenuState m;
  int ran = 0;
  m.setAfterWorld([&] { ++ran; });
  // Taking the function empties the slot before it runs, so a second take finds nothing.
  if (auto next = m.takeAfterWorld()) next();
  EXPECT_FALSE(m.hasAfterWorld());
  EXPECT_FALSE(m.takeAfterWorld());
  EXPECT_EQ(ran, 1);

  const Clock::time_point t0 = Clock::now();
  EXPECT_FALSE(m.codeCopiedRecently(t0));
  EXPECT_FALSE(m.urlCopiedRecently(t0));
  m.noteCodeCopied(t0);
  m.noteUrlCopied(t0);
  EXPECT_TRUE(m.codeCopiedRecently(t0 + milliseconds(1999)));
  EXPECT_FALSE(m.codeCopiedRecently(t0 + milliseconds(2000)));
  EXPECT_TRUE(m.urlCopiedRecently(t0 + milliseconds(1999)));
  EXPECT_FALSE(m.urlCopiedRecently(t0 + milliseconds(2000)));
}

TEST(MenuState, TheStatusLineIsLoggedOnceEachTimeItChanges) {
  ui::MenuState m;
  EXPECT_FALSE(m.logsAsNew(""));
  EXPECT_TRUE(m.logsAsNew("COULD NOT CONNECT"));
  EXPECT_FALSE(m.logsAsNew("COULD NOT CONNECT"));
  // An empty line is not logged but still replaces the remembered one, so the same text counts as
  // new after it.
  EXPECT_FALSE(m.logsAsNew(""));
  EXPECT_TRUE(m.logsAsNew("COULD NOT CONNECT"));
}

}  // namespace
