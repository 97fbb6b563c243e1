// Menu rows and pages: the builders' hooks against the state behind their
// pointers, and where rows go on a page.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ui/menu_item.h"

namespace {

// Builds rows with the ui::Page builders, calls their hooks directly and checks the plain
// variables whose addresses the builders were given. A row keeps the pointer, so the tests also
// write the variable from outside and expect the next hook call to see it. Counter supplies the
// change callback. Its hook captures this, so a Counter has to stay alive and in place for as long
// as the hook may be called. A returned row pointer is used only until the next row is added.
struct Counter {
  int calls = 0;
  std::function<void()> hook() {
    return [this] { ++calls; };
  }
};

TEST(MenuChoice, WrapsBothWaysAndNotifiesEveryStep) {
  ui::Page page;
  int value = -1;
  Counter changes;
  ui::Item* row = page.choice(1, "MODE", {"A", "B", "C"}, &value, changes.hook());
  EXPECT_EQ(row->valueFn(false), "C");  // -1 wrapped into three
  value = 0;
  // 0 - 1 wraps to 2, the last of three options; the step right then goes to 3 and wraps to 0.
  row->adjust(-1);
  EXPECT_EQ(value, 2);
  row->adjust(+1);
  EXPECT_EQ(value, 0);
  row->adjust(0);  // no direction: nothing, not even a call
  EXPECT_EQ(changes.calls, 2);
  // A page that replaces adjust keeps Enter on the builder's own.
  row->adjust = [](int) {};
  row->activate();
  EXPECT_EQ(value, 1);
  EXPECT_EQ(changes.calls, 3);
}

TEST(MenuChoice, OneOptionStillNotifiesAndNoneDoesNothing) {
  ui::Page page;
  int one = 0, none = 3;
  Counter changes;
  ui::Item* single = page.choice(1, "X", {"ONLY"}, &one, changes.hook());
  // With one option each step lands on 0 again, yet all three calls count: a choice row notifies
  // for the step, not for a changed value.
  single->adjust(-1);
  single->adjust(+1);
  single->activate();
  EXPECT_EQ(one, 0);
  EXPECT_EQ(changes.calls, 3);
  // The stored 3 has to survive: with no options there is nothing to wrap into, so the row neither
  // writes nor notifies.
  ui::Item* empty = page.choice(2, "Y", {}, &none, changes.hook());
  EXPECT_EQ(empty->valueFn(true), "");
  empty->adjust(1);
  empty->activate();
  EXPECT_EQ(none, 3);
  EXPECT_EQ(changes.calls, 3);
}

TEST(MenuToggle, RightAndLeftSetEnterFlips) {
  ui::Page page;
  bool on = true;
  Counter changes;
  ui::Item* row = page.toggle(1, "T", &on, changes.hook());
  EXPECT_EQ(row->valueFn(false), "ON");
  // The direction names the value here: Right asks for true, which it already is, so nothing is
  // notified.
  row->adjust(+1);
  EXPECT_EQ(changes.calls, 0);
  row->adjust(-1);
  EXPECT_FALSE(on);
  EXPECT_EQ(changes.calls, 1);
  row->activate();
  row->activate();
  EXPECT_FALSE(on);
  EXPECT_EQ(changes.calls, 3);
  ui::Item* display = page.fullscreen(2, &on, {});
  EXPECT_EQ(display->label, "DISPLAY");
  EXPECT_EQ(display->valueFn(false), "WINDOWED");
  on = true;
  EXPECT_EQ(display->valueFn(false), "FULLSCREEN");
}

TEST(MenuScreen, ClampsTheStoredMonitorAndNotifiesOnlyOnChange) {
  ui::Page page;
  int monitor = 0, monitors = 1;
  Counter changes;
  // The row asks for the number of monitors each time, so changing the local variable later is
  // enough to change its range.
  ui::Item* row = page.screen(1, &monitor, changes.hook(), [&] { return monitors; });
  EXPECT_EQ(row->valueFn(false), "1 OF 1");
  row->adjust(+1);
  EXPECT_EQ(monitor, 0);
  EXPECT_EQ(changes.calls, 0);
  monitors = 2;
  // Index 3 is past two monitors and reads as index 1, shown as 2 OF 2. One step right wraps to 0,
  // a real change, so the hook runs.
  monitor = 3;
  EXPECT_EQ(row->valueFn(false), "2 OF 2");
  row->adjust(+1);
  EXPECT_EQ(monitor, 0);
  EXPECT_EQ(changes.calls, 1);
  monitors = 0;  // a platform that reports none still has one
  EXPECT_EQ(row->valueFn(false), "1 OF 1");
}

// One setValue call: the value begins at start, is given set and should end as stored. The cases
// fill the fields by position, so their order matters.
struct SliderCase {
  float min, max, step;
  int decimals;
  float start, set, stored;
  bool notified;
};

TEST(MenuSlider, SnapsRoundsAndClamps) {
  // Steps count from min: 0.13 lies 0.6 of a step above 0.1 and goes up to 0.15, while 0.12 lies
  // 0.4 above and falls back to 0.10.
  const SliderCase cases[] = {
      {0.1f, 2.0f, 0.05f, 2, 1.0f, 0.13f, 0.15f, true},   // nearest step from min
      {0.1f, 2.0f, 0.05f, 2, 1.0f, 0.12f, 0.10f, true},
      {0.1f, 2.0f, 0.05f, 2, 1.0f, 5.0f, 2.0f, true},     // clamped to the top
      {0.1f, 2.0f, 0.05f, 2, 0.1f, 0.05f, 0.1f, false},   // Left at the bottom: same value, no call
      {0.0f, 1.0f, 0.0f, 1, 0.0f, 0.46f, 0.5f, true},     // no step: only rounding
      {1.0f, 0.0f, 0.0f, 1, 0.5f, 2.0f, 1.0f, true},      // a reversed range clamps the same
      {0.0f, 1.0f, 0.0f, 9, 0.0f, 0.1234567891f, 0.123457f, true},  // at most six decimals
  };
  for (const auto& c : cases) {
    ui::Page page;
    float value = c.start;
    Counter changes;
    ui::Item* row = page.slider(1, "S", &value, c.min, c.max, c.step, c.decimals, changes.hook());
    row->setValue(c.set);
    EXPECT_NEAR(value, c.stored, 1e-6f) << c.set;
    // Only whether the hook ran is compared, not how often.
    EXPECT_EQ(changes.calls > 0, c.notified) << c.set;
  }
}

TEST(MenuSlider, ValueTextUsesItsDecimalsAndANaNIsAChange) {
  ui::Page page;
  float value = std::numeric_limits<float>::quiet_NaN();
  Counter changes;
  ui::Item* row = page.slider(1, "S", &value, 0, 1, 0, 9, changes.hook());
  EXPECT_EQ(row->formatValue(0.5f), "0.500000000");
  EXPECT_EQ(row->kind, ui::kSliderRow);
  // NaN is unequal even to itself, so putting one over another passes for a change.
  row->setValue(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(changes.calls, 1);
  ui::Item* sensitivity = page.mouseSensitivity(2, &value, 0.1f, 2.0f, {});
  EXPECT_EQ(sensitivity->label, "MOUSE SENSITIVITY");
  EXPECT_FLOAT_EQ(sensitivity->step, 0.05f);
  EXPECT_EQ(sensitivity->formatValue(1.0f), "1.00");
}

TEST(MenuTextField, TakesLatin1WithinItsLimitAndFilter) {
  ui::Page page;
  std::string text;
  ui::Item* row = page.text(1, "NAME", &text, 16, [](std::uint32_t c) { return c != 'x'; }, {});
  // 31 and 127 are control characters, 256 and 0x20AC lie past Latin-1's last code, 255, and x
  // fails the row's own filter.
  for (std::uint32_t c : {0xE9u, 31u, 256u, 0x20ACu, 127u, std::uint32_t{'x'}, std::uint32_t{'a'}}) row->onChar(c);
  EXPECT_EQ(text, "\xC3\xA9" "a");  // é in UTF-8, then a; the rest refused
  // One Backspace takes a whole character: two presses empty a text of three bytes.
  row->onBackspace();
  row->onBackspace();
  EXPECT_EQ(text, "");
  row->onBackspace();  // empty: nothing
  EXPECT_EQ(text, "");

  // The limit counts characters. With B the text has 16 of them in 17 bytes, so a limit on bytes
  // would have refused B.
  text = std::string(14, 'A') + "\xC3\xA9";  // 15 characters in 16 bytes
  row->onChar('B');
  EXPECT_EQ(ui::utf8Chars(text), 16u);
  row->onChar('C');  // the 17th is dropped
  EXPECT_EQ(ui::utf8Chars(text), 16u);
  EXPECT_EQ(text.back(), 'B');
}

TEST(MenuTextField, CaretFollowsTheFocus) {
  ui::Page page;
  std::string text = "AB";
  ui::Item* row = page.text(1, "NAME", &text, 16, {}, {});
  EXPECT_EQ(row->valueFn(false), "AB");
  const std::string focused = row->valueFn(true);
  // Both texts pass, so the result does not depend on whether the caret shows at this call.
  EXPECT_TRUE(focused == "AB" || focused == "AB_") << focused;
}

TEST(MenuKeyRow, WaitingTextAndKeyName) {
  ui::Page page;
  int key = 69;
  Counter changes;
  ui::Item* plain = page.key(1, "USE", &key, {}, changes.hook());
  EXPECT_EQ(plain->valueFn(false), "69");
  ui::Item* named = page.key(2, "USE", &key, [](int k) { return std::string(1, static_cast<char>(k)); }, {});
  EXPECT_EQ(named->valueFn(false), "E");
  page.find(1)->onKey(70);  // adding a row may move the others
  EXPECT_EQ(key, 70);
  EXPECT_EQ(changes.calls, 1);

  ui::Page waiting;
  // captureId names the waiting row, and the prompt replaces the key even though the row is asked
  // as unfocused.
  waiting.captureId = 1;
  ui::Item* row = waiting.key(1, "USE", &key, {}, {});
  const std::string text = row->valueFn(false);
  EXPECT_TRUE(text == "PRESS A KEY..." || text == "PRESS A KEY   (ESC: CANCEL)") << text;
}

TEST(MenuSwatches, PickAndStepWrap) {
  ui::Page page;
  int value = 0;
  Counter changes;
  ui::Item* row = page.swatches(1, "COLOUR", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, &value, changes.hook(), {"A"});
  row->pickSwatch(0);  // already chosen
  row->pickSwatch(3);  // past the end
  row->pickSwatch(-1);
  EXPECT_EQ(changes.calls, 0);
  row->pickSwatch(2);
  EXPECT_EQ(value, 2);
  row->activate();
  EXPECT_EQ(value, 0);
  value = 7;
  EXPECT_EQ(row->selectedSwatch(), 1);
  EXPECT_EQ(changes.calls, 2);
}

TEST(MenuPage, InsertionPointsKeepOrder) {
  ui::Page page;
  for (int id = 1; id <= 5; ++id) page.button(id, "R", {});
  // Row 3 is at index 2. Each new row goes in at insertAt and moves it on by one, so 10 and 11
  // keep their order.
  page.setInsertBefore(3);
  page.button(10, "N", {});
  page.button(11, "N", {});
  std::vector<int> ids;
  for (const auto& it : page.items) ids.push_back(it.id);
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 10, 11, 3, 4, 5}));
  EXPECT_EQ(page.insertAt, 4);
  // Removing a row ahead of the insertion point shifts the rest down, so insertAt must follow to
  // stay in front of row 3.
  EXPECT_TRUE(page.remove(1));
  EXPECT_EQ(page.insertAt, 3);
  EXPECT_FALSE(page.remove(99));
  page.setInsertAfter(99);
  EXPECT_EQ(page.insertAt, -1);
  page.button(12, "END", {});
  EXPECT_EQ(page.items.back().id, 12);
}

TEST(MenuPage, GroupsAndDuplicateIds) {
  ui::Page page;
  page.button(1, "A", {});
  page.heading("FIRST");
  page.button(2, "B", {});
  page.button(3, "C", {});
  page.endGroup();
  page.heading("SECOND");
  page.button(4, "D", {});
  page.endGroup();
  page.button(4, "DUP", {});
  EXPECT_EQ(page.find(2)->group, 0);
  EXPECT_EQ(page.find(1)->group, -1);
  // Slipped in between two rows of group 0: joins it.
  page.setInsertBefore(3);
  EXPECT_EQ(page.button(5, "E", {})->group, 0);
  // Between rows of different groups, with no current group: none.
  page.setInsertBefore(4);
  EXPECT_EQ(page.button(6, "F", {})->group, -1);
  // find takes the first of a shared id; setInsertAfter the last.
  EXPECT_EQ(page.find(4)->label, "D");
  // The second row 4 is the last on the page, so the point after it equals the size; after the
  // first it would be one less.
  page.setInsertAfter(4);
  EXPECT_EQ(page.insertAt, static_cast<int>(page.items.size()));
}

TEST(MenuPage, AnyMarkedStopsAtTheFirst) {
  ui::Page page;
  int asked = 0;
  page.button(1, "A", {})->isMarked = [&] { ++asked; return false; };
  page.button(2, "B", {})->isMarked = [&] { ++asked; return true; };
  page.button(3, "C", {})->isMarked = [&] { ++asked; return true; };
  EXPECT_TRUE(page.anyMarked());
  EXPECT_EQ(asked, 2);
}

TEST(MenuHelpers, WrapAndFormat) {
  EXPECT_EQ(ui::wrapIndex(-1, 3), 2);
  // In C++ -4 % 3 is -1, so a plain remainder would not do as an index.
  EXPECT_EQ(ui::wrapIndex(-4, 3), 2);
  EXPECT_EQ(ui::wrapIndex(5, 3), 2);
  // 0.125 is exact in binary, a tie between 0.12 and 0.13, and goes to the even digit.
  EXPECT_EQ(ui::formatNumber(0.125f, 2), "0.12");
  EXPECT_EQ(ui::formatNumber(3.0f, 0), "3");
  std::string s = "\x80\x80";  // only continuation bytes
  // There is no lead byte to stop at, so the erase has to end at the start of the string.
  ui::eraseLastChar(s);
  EXPECT_EQ(s, "");
}

}  // namespace
