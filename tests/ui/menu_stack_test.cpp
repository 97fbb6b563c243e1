// The page stack, keys and mouse: a test page registry driven frame by frame
// with MenuInput records, the way the application drives it from the window.
#include <gtest/gtest.h>

#include "ui/game_menus.h"

namespace {

// Drives ui::GameMenus through whole frames and checks the top page, the focus and what the rows'
// actions recorded. StackFixture registers pages whose hooks write into its own members; a test
// opens a page, passes MenuInput records to update() and reads those members back. A key acts when
// it goes down and needs a frame without it before it can act again, which is why idle frames
// stand between presses. The mouse tests fill hitRects themselves after opening a page, since
// nothing is drawn here.
constexpr int kPageA = 1, kPageB = 2, kFields = 3, kEmpty = 4, kSlide = 5;

// The build functions and row actions capture this, so they are valid only while the fixture
// lives. gtest makes a new fixture for each TEST_F, so the recorded lists and the values behind
// the rows start fresh.
struct StackFixture : ::testing::Test {
  StackFixture() {
    ui::PageDef a;
    a.build = [this](ui::Page& p) {
      for (int id = 1; id <= 8; ++id) {
        // id is captured by value, as the loop variable is gone by the time the action runs.
        p.button(id, "ROW", [this, id] {
          activated.push_back(id);
          // Lets a test reach page B through Enter, from inside a row's own action. The -1 leaves
          // the first focus to the page.
          if (id == 7) menus.push(kPageB, -1);
        });
      }
      // Row 3 takes Left and Right itself, while row 4 has a side button instead, so the two ways
      // of handling Right can be told apart.
      p.find(3)->adjust = [this](int d) { adjusted.push_back(d); };
      ui::Item* withSide = p.find(4);
      withSide->sideText = "DEL";
      withSide->sideAction = [this] { sides.push_back(4); };
    };
    menus.addPage(kPageA, a);
    ui::PageDef b;
    b.build = [this](ui::Page& p) {
      p.text(20, "FIELD", &text, 16, {}, [this] { activated.push_back(20); });
      // BACK records Backspace too, so one delivered after its page has gone would leave a trace.
      p.button(21, "BACK", [this] { menus.back(); })->onBackspace = [this] { backspaces.push_back(21); };
      p.key(22, "KEY", &key, {}, {});
      p.swatches(23, "COLOUR", {{1, 0, 0}, {0, 1, 0}}, &swatch, {});
    };
    menus.addPage(kPageB, b);
    ui::PageDef fields;
    fields.build = [this](ui::Page& p) {
      p.text(30, "A", &text, 16, {}, {});
      p.text(31, "B", &text, 16, {}, {});
    };
    menus.addPage(kFields, fields);
    menus.addPage(kEmpty, ui::PageDef{});
    ui::PageDef slide;
    slide.build = [this](ui::Page& p) { p.slider(40, "VOLUME", &volume, 0, 1, 0.05f, 2, {}); };
    menus.addPage(kSlide, slide);
  }

  // One frame: the keys held now, then a release frame so the next press counts.
  void press(void (*set)(ui::MenuInput&)) {
    // The key is set in a copy, so input stays idle for the release frame.
    ui::MenuInput in = input;
    set(in);
    menus.update(in);
    menus.update(input);
  }
  void frame(const ui::MenuInput& in) { menus.update(in); }

  ui::GameMenus menus;
  ui::MenuInput input;  // the idle state: nothing held, the cursor away
  std::vector<int> activated, adjusted, sides, backspaces;
  std::string text;
  int key = 65, swatch = 0;
  float volume = 0.5f;
};

void up(ui::MenuInput& i) { i.up = true; }
void down(ui::MenuInput& i) { i.down = true; }
void left(ui::MenuInput& i) { i.left = true; }
void right(ui::MenuInput& i) { i.right = true; }
void enter(ui::MenuInput& i) { i.enter = true; }

TEST_F(StackFixture, FocusWrapsAndAHeldKeyMovesOnce) {
  menus.open(kPageA, -1);
  EXPECT_EQ(menus.focusId, 1);
  press(up);
  EXPECT_EQ(menus.focusId, 8);
  press(down);
  EXPECT_EQ(menus.focusId, 1);
  ui::MenuInput held = input;
  held.down = true;
  for (int i = 0; i < 5; ++i) frame(held);
  EXPECT_EQ(menus.focusId, 2);
  // Up and Down in one frame cancel.
  frame(input);
  held.up = true;
  frame(held);
  EXPECT_EQ(menus.focusId, 2);
}

struct LetterCase {
  // A pointer to member lets one loop press a different key in each case, through in.*c.key.
  bool ui::MenuInput::*key;
  bool typing;
  int focusAfter;
  std::vector<int> adjusted;
  std::vector<int> activated;
};

TEST_F(StackFixture, LettersNavigateExceptInTextFields) {
  // From row 3, s and w act as Down and Up, a and d adjust by -1 and +1, and space activates. In
  // field 20 they belong to the text, so the focus stays and the field's action does not run.
  const LetterCase cases[] = {
      {&ui::MenuInput::s, false, 4, {}, {}},
      {&ui::MenuInput::w, false, 2, {}, {}},
      {&ui::MenuInput::a, false, 3, {-1}, {}},
      {&ui::MenuInput::d, false, 3, {+1}, {}},
      {&ui::MenuInput::space, false, 3, {}, {3}},
      {&ui::MenuInput::s, true, 20, {}, {}},
      {&ui::MenuInput::space, true, 20, {}, {}},
  };
  for (const auto& c : cases) {
    // All cases share one fixture, so what the last one recorded has to go first.
    adjusted.clear();
    activated.clear();
    if (c.typing) {
      menus.open(kPageB, 20);
    } else {
      menus.open(kPageA, 3);
    }
    ui::MenuInput in = input;
    in.*c.key = true;
    frame(in);
    frame(input);
    EXPECT_EQ(menus.focusId, c.focusAfter);
    EXPECT_EQ(adjusted, c.adjusted);
    EXPECT_EQ(activated, c.activated);
  }
}

TEST_F(StackFixture, DefaultFocusSkipsTextFields) {
  // Row 20 is a text field, so 21 gets the focus. A page of fields alone falls back to its first,
  // and an empty page has no focus, -1.
  menus.open(kPageB, -1);
  EXPECT_EQ(menus.focusId, 21);
  menus.open(kFields, -1);
  EXPECT_EQ(menus.focusId, 30);
  menus.open(kEmpty, -1);
  EXPECT_EQ(menus.focusId, -1);
}

TEST_F(StackFixture, GoingBackRestoresTheFocusBelow) {
  menus.open(kPageA, 7);
  press(enter);  // row 7 opens page B
  EXPECT_EQ(menus.topPage(), kPageB);
  // Page A's focus has to be kept while page B lies on top, or this would land on the default, row
  // 1.
  EXPECT_TRUE(menus.back());
  EXPECT_EQ(menus.topPage(), kPageA);
  EXPECT_EQ(menus.focusId, 7);
  EXPECT_FALSE(menus.back());  // a single page stays
  EXPECT_TRUE(menus.isOpen());
}

TEST_F(StackFixture, OnBackDecidesFirst) {
  bool handled = true;
  int asked = 0;
  ui::PageDef guarded;
  // True means the page dealt with it: it stays on top and back() still returns true. False lets
  // the page be popped.
  guarded.onBack = [&] { ++asked; return handled; };
  menus.addPage(9, guarded);
  menus.open(kPageA, -1);
  menus.push(9, -1);
  EXPECT_TRUE(menus.back());
  EXPECT_EQ(menus.topPage(), 9);
  handled = false;
  EXPECT_TRUE(menus.back());
  EXPECT_EQ(menus.topPage(), kPageA);
  EXPECT_EQ(asked, 2);
}

TEST_F(StackFixture, APageChangeDropsTheRestOfTheFrame) {
  menus.open(kPageA, -1);
  menus.push(kPageB, 21);
  // This rectangle names a row of page B. Left in place after the pop, it would offer a row that
  // page A does not have.
  menus.hitRects.push_back({0, 0, 10, 10, 21});
  ui::MenuInput in = input;
  in.enter = true;
  in.backspace = true;
  frame(in);
  EXPECT_EQ(menus.topPage(), kPageA);
  EXPECT_TRUE(backspaces.empty());  // not applied to the page below, nor to BACK
  EXPECT_TRUE(menus.hitRects.empty());
}

TEST_F(StackFixture, SideButtonTakesRightAndEnter) {
  menus.open(kPageA, 4);
  // Right moves the focus to the side button within row 4. Enter then runs sideAction in place of
  // the row's action, until Left moves it back.
  press(right);
  EXPECT_TRUE(menus.focusOnSide);
  press(enter);
  EXPECT_EQ(sides, std::vector<int>{4});
  EXPECT_TRUE(activated.empty());
  press(left);
  EXPECT_FALSE(menus.focusOnSide);
  press(enter);
  EXPECT_EQ(activated, std::vector<int>{4});
  // A row with its own adjust gets Right, not its side.
  menus.open(kPageA, 3);
  press(right);
  EXPECT_FALSE(menus.focusOnSide);
  EXPECT_EQ(adjusted, std::vector<int>{+1});
}

TEST_F(StackFixture, AFocusThatNamesNoRowFallsBackToTheFirst) {
  menus.open(kPageA, 55);
  frame(input);
  EXPECT_EQ(menus.focusId, 1);
}

TEST_F(StackFixture, ClicksFocusAndActOnTheRowsUnderTheCursor) {
  menus.open(kPageB, 21);
  // Each rectangle gives x, y, width, height and row id; the last one ends with the index of the
  // swatch it covers.
  menus.hitRects = {{0, 0, 100, 30, 20}, {0, 30, 100, 30, 21}, {100, 0, 20, 30, 23, false, 1}};
  ui::MenuInput in = input;
  in.cursorX = 50;
  in.cursorY = 10;
  frame(in);
  in.mouseLeft = true;
  frame(in);  // a text field: focused, not activated
  EXPECT_EQ(menus.focusId, 20);
  EXPECT_TRUE(activated.empty());
  in.mouseLeft = false;
  frame(in);
  in.enter = true;  // Enter runs what a click did not
  frame(in);
  in.enter = false;
  frame(in);
  EXPECT_EQ(activated, std::vector<int>{20});
  in.cursorX = 110;  // the second swatch
  frame(in);
  in.mouseLeft = true;
  frame(in);
  EXPECT_EQ(swatch, 1);
  EXPECT_EQ(menus.focusId, 23);
  EXPECT_EQ(menus.hoverId, 23);
  // Up clears the hover until the mouse moves again.
  in.mouseLeft = false;
  in.up = true;
  frame(in);
  EXPECT_EQ(menus.hoverId, -1);
  in.up = false;
  frame(in);
  EXPECT_EQ(menus.hoverId, -1);
  // One pixel is enough. The cursor lay over the swatch all along, so it is the movement that
  // brings the hover back.
  in.cursorX = 111;
  frame(in);
  EXPECT_EQ(menus.hoverId, 23);
}

TEST_F(StackFixture, OverlappingRowsGoToTheLaterRectangle) {
  menus.open(kPageA, -1);
  // Both rectangles cover the band from y = 20 to 30, and the cursor at 25 lies in it.
  menus.hitRects = {{0, 0, 100, 30, 5}, {0, 20, 100, 30, 6}};
  ui::MenuInput in = input;
  in.cursorX = 10;
  in.cursorY = 25;
  frame(in);
  in.mouseLeft = true;
  frame(in);
  EXPECT_EQ(menus.focusId, 6);
  EXPECT_EQ(activated, std::vector<int>{6});
  // Holding the button clicks once.
  frame(in);
  EXPECT_EQ(activated.size(), 1u);
}

TEST_F(StackFixture, ASliderFollowsTheDragBeyondItsTrack) {
  menus.open(kSlide, -1);
  ui::HitRect track{100, 0, 200, 20, 40};
  track.drag = true;
  menus.hitRects = {track};
  ui::MenuInput in = input;
  // (161 - 100) / 200 = 0.305, which is 6.1 steps of 0.05 and settles on the sixth.
  in.cursorX = 161;  // 30.5 % of the track: snapped to 0.3
  in.cursorY = 10;
  in.mouseLeft = true;
  frame(in);
  EXPECT_FLOAT_EQ(volume, 0.3f);
  EXPECT_EQ(menus.dragId, 40);
  // dragId keeps the slider bound to the cursor until the button is let go, wherever the cursor
  // is. (900 - 100) / 200 = 4 clamps to 1, and -50 gives -0.75, which clamps to 0.
  in.cursorX = 900;
  in.cursorY = 500;
  frame(in);
  EXPECT_FLOAT_EQ(volume, 1.0f);
  in.cursorX = -50;
  frame(in);
  EXPECT_FLOAT_EQ(volume, 0.0f);
  in.mouseLeft = false;
  frame(in);
  EXPECT_EQ(menus.dragId, -1);
  // The keys step it by its step.
  press(right);
  EXPECT_FLOAT_EQ(volume, 0.05f);
}

TEST_F(StackFixture, AKeyRowWaitsForTheNextPress) {
  constexpr int kPress = 1, kRelease = 0, kEscape = 256, kEnter = 257;
  menus.open(kPageB, 22);
  press(enter);  // starts the wait
  EXPECT_EQ(menus.captureId, 22);
  // True tells the caller that the key is used up. A release must not count as the answer, or the
  // row would take Enter at once.
  EXPECT_TRUE(menus.captureKey(kEnter, kRelease));  // the Enter that started it
  EXPECT_EQ(key, 65);
  EXPECT_TRUE(menus.captureKey(kEscape, kPress));
  EXPECT_EQ(key, 65);
  EXPECT_EQ(menus.captureId, -1);
  EXPECT_FALSE(menus.captureKey(kEscape, kPress));  // not waiting: the caller's Escape

  frame(input);  // the wait's end swallowed the held keys
  press(enter);
  EXPECT_TRUE(menus.captureKey('Q', kPress));
  EXPECT_EQ(key, 'Q');
  // Enter as the key: the held Enter does not start a new wait.
  frame(input);
  press(enter);
  EXPECT_TRUE(menus.captureKey(kEnter, kPress));
  EXPECT_EQ(key, kEnter);
  ui::MenuInput held = input;
  held.enter = true;
  frame(held);
  EXPECT_EQ(menus.captureId, -1);
}

TEST_F(StackFixture, AWaitEndsWhenTheFocusMovesAway) {
  menus.open(kPageB, 22);
  press(enter);
  // Moves the focus without any key. The next update has to notice it and end the wait, or a later
  // key would still go to row 22.
  menus.focusId = 21;
  frame(input);
  EXPECT_EQ(menus.captureId, -1);
}

TEST_F(StackFixture, CharactersReachOnlyAFocusedTextField) {
  menus.open(kPageB, 20);
  EXPECT_TRUE(menus.isTyping());
  menus.onChar('h');
  menus.onChar('i');
  EXPECT_EQ(text, "hi");
  // The page stays open and only the focus moves, to a button that takes no characters. After
  // clear() there is no page at all.
  menus.focusId = 21;
  EXPECT_FALSE(menus.isTyping());
  menus.onChar('x');
  EXPECT_EQ(text, "hi");
  menus.clear();
  menus.onChar('x');
  EXPECT_EQ(text, "hi");
}

TEST_F(StackFixture, SwallowedKeysActOnlyAfterARelease) {
  menus.open(kPageA, -1);
  // From here a key that shows as held counts as already used: Down does nothing until the idle
  // frame has released it.
  menus.swallowInput();
  ui::MenuInput held = input;
  held.down = true;
  frame(held);
  EXPECT_EQ(menus.focusId, 1);
  frame(input);
  frame(held);
  EXPECT_EQ(menus.focusId, 2);
}

TEST(MenuCursor, AHighDpiFramebufferDoublesTheCursor) {
  struct Case {
    int ww, wh, fw, fh;
    double x, y;
    float fx, fy;
  };
  // The cursor is scaled by framebuffer size over window size: 100.5 * 2560 / 1280 = 201. In the
  // last row the divisor is 1, so 3 * 800 and 4 * 600 both give 2400.
  const Case cases[] = {
      {1280, 720, 2560, 1440, 100.5, 40.0, 201.0f, 80.0f},
      {1280, 720, 1280, 720, 100.5, 40.0, 100.5f, 40.0f},
      {0, 0, 800, 600, 3.0, 4.0, 2400.0f, 2400.0f},  // a window without a size divides by 1
  };
  for (const auto& c : cases) {
    float x = 0, y = 0;
    ui::cursorToFramebuffer(c.x, c.y, c.ww, c.wh, c.fw, c.fh, x, y);
    EXPECT_FLOAT_EQ(x, c.fx);
    EXPECT_FLOAT_EQ(y, c.fy);
  }
}

}  // namespace
