// The menus' layout through a recording painter: panel, header, rows,
// groups and hit rectangles at known screen sizes.
#include <gtest/gtest.h>

#include "ui/game_menus.h"
#include "ui/painter.h"

namespace {

struct Call {
  enum Kind { Text, Back, Front } kind;
  std::string text;
  ui::Rect rect;  // x, y of a text; the whole rectangle of a fill
  float size = 0;
  ui::Rgb color;
};

// Widths as a renderer without a font measures them: half the size a byte.
struct RecordingPainter : ui::Painter {
  float textWidth(const std::string& t, float size) override { return static_cast<float>(t.size()) * size * 0.5f; }
  void drawText(const std::string& t, float x, float y, float size, ui::Rgb c) override {
    calls.push_back({Call::Text, t, {x, y, 0, 0}, size, c});
  }
  void fillRect(const ui::Rect& r, ui::Rgb c) override { calls.push_back({Call::Back, "", r, 0, c}); }
  void fillRectFront(const ui::Rect& r, ui::Rgb c) override { calls.push_back({Call::Front, "", r, 0, c}); }

  const Call* text(const std::string& t, int nth = 0) const {
    for (const Call& c : calls) {
      if (c.kind == Call::Text && c.text == t && nth-- == 0) return &c;
    }
    return nullptr;
  }
  std::vector<Call> calls;
};

void expectRect(const ui::Rect& r, float x, float y, float w, float h) {
  EXPECT_FLOAT_EQ(r.x, x);
  EXPECT_FLOAT_EQ(r.y, y);
  EXPECT_FLOAT_EQ(r.w, w);
  EXPECT_FLOAT_EQ(r.h, h);
}

void expectColor(ui::Rgb got, ui::Rgb want) {
  EXPECT_NEAR(got.r, want.r, 1e-6f);
  EXPECT_NEAR(got.g, want.g, 1e-6f);
  EXPECT_NEAR(got.b, want.b, 1e-6f);
}

struct DrawFixture : ::testing::Test {
  void page(std::function<void(ui::Page&)> build, bool wide = false) {
    ui::PageDef def;
    def.title = [] { return std::string("T"); };
    def.build = std::move(build);
    def.wide = wide;
    menus.addPage(1, def);
    menus.open(1, -1);
  }
  // The host page's first two rows: YOUR CODE, its value read from `value`
  // and kept in the panel, then PLAY.
  void hostCodePage(const std::string& value) {
    page([&value](ui::Page& p) {
      ui::Item* code = p.button(1, "YOUR CODE", {});
      code->valueFn = [&value](bool) { return value; };
      code->valueInPanel = true;
      p.button(2, "PLAY", {});
    });
  }
  void draw(float w = 1280, float h = 720) {
    painter.calls.clear();
    menus.draw(painter, w, h, ui::menuScale(h));
  }
  ui::GameMenus menus;
  RecordingPainter painter;
};

TEST(MenuScale, StepsOfHalfWithTheScreenHeight) {
  const std::pair<float, float> cases[] = {{720, 1}, {1080, 1.5f}, {1440, 2}, {2160, 2.5f}, {600, 1}, {480, 1}};
  for (const auto& [height, scale] : cases) EXPECT_FLOAT_EQ(ui::menuScale(height), scale) << height;
}

TEST_F(DrawFixture, ThreePlainRowsOn1280x720) {
  page([](ui::Page& p) {
    for (int id = 1; id <= 3; ++id) p.button(id, "ROW", {});
  });
  draw();
  ASSERT_GE(painter.calls.size(), 2u);
  expectRect(painter.calls[0].rect, 420, 235, 440, 250);
  expectColor(painter.calls[0].color, menus.style.panelColor);
  expectRect(painter.calls[1].rect, 420, 235, 440, 3);
  expectColor(painter.calls[1].color, menus.style.accentColor * 0.6f);
  // Rows 40 apart from the header down; hit rectangles 30 high from y - 8.
  ASSERT_EQ(menus.hitRects.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_FLOAT_EQ(menus.hitRects[static_cast<std::size_t>(k)].y, 235 + 84 + 40.0f * k - 8);
    EXPECT_FLOAT_EQ(menus.hitRects[static_cast<std::size_t>(k)].h, 30);
  }
}

TEST_F(DrawFixture, TheKitsMainPageOn1280x720) {
  menus.setup("ORVANE", "PROTOTYPE", {});
  menus.openMain();
  draw();
  expectRect(painter.calls[0].rect, 420, 151, 440, 418);
  const Call* title = painter.text("ORVANE");
  ASSERT_TRUE(title);
  EXPECT_FLOAT_EQ(title->rect.x, 450);
  EXPECT_FLOAT_EQ(title->rect.y, 175);
  EXPECT_FLOAT_EQ(title->size, 42);
  const Call* note = painter.text("PROTOTYPE");
  ASSERT_TRUE(note);
  EXPECT_FLOAT_EQ(note->rect.x, 420 + 440 - 30 - 9 * 7.0f);
  EXPECT_FLOAT_EQ(note->rect.y, 179);
  expectColor(note->color, menus.style.dimColor);

  const std::pair<const char*, float> rows[] = {{"PLAY SOLO", 235}, {"DISPLAY NAME", 311}, {"HOST GAME", 351},
                                                {"JOIN GAME", 391}, {"SETTINGS", 443},     {"QUIT", 483}};
  for (const auto& [label, y] : rows) {
    const Call* c = painter.text(label);
    ASSERT_TRUE(c) << label;
    EXPECT_FLOAT_EQ(c->rect.y, y) << label;
    const bool grouped = y > 300 && y < 400;
    EXPECT_FLOAT_EQ(c->rect.x, grouped ? 462 : 450) << label;
  }
  const Call* heading = painter.text("MULTIPLAYER");
  ASSERT_TRUE(heading);
  EXPECT_FLOAT_EQ(heading->rect.x, 440);
  EXPECT_FLOAT_EQ(heading->rect.y, 287.5f);
  EXPECT_FLOAT_EQ(heading->size, 10);
  expectColor(heading->color, menus.style.dimColor * 0.5f + menus.style.accentColor * 0.5f);
  std::vector<const Call*> back;
  for (const Call& c : painter.calls) {
    if (c.kind == Call::Back) back.push_back(&c);
  }
  ASSERT_EQ(back.size(), 4u);  // panel, bar, group background, stripe
  expectRect(back[2]->rect, 430, 274, 420, 148);
  expectColor(back[2]->color, menus.style.groupColor);
  expectRect(back[3]->rect, 430, 274, 2, 148);
  expectColor(back[3]->color, menus.style.accentColor * 0.45f);
  // PLAY SOLO is focused: the marker before it and the accent colour.
  expectColor(painter.text("PLAY SOLO")->color, menus.style.accentColor);
  const Call* marker = painter.text(">");
  ASSERT_TRUE(marker);
  EXPECT_FLOAT_EQ(marker->rect.x, 432);
  ASSERT_FALSE(menus.hitRects.empty());
  const ui::HitRect& solo = menus.hitRects.front();
  EXPECT_EQ(solo.itemId, ui::kPlaySoloRow);
  expectRect({solo.x, solo.y, solo.w, solo.h}, 450, 227, 380, 30);
}

TEST_F(DrawFixture, TheMainPageScalesWithTheScreen) {
  menus.setup("ORVANE", "PROTOTYPE", {});
  menus.openMain();
  const std::tuple<float, float, float> sizes[] = {{1920, 1080, 1.5f}, {2560, 1440, 2}, {3840, 2160, 2.5f}};
  for (const auto& [w, h, s] : sizes) {
    draw(w, h);
    const float panelH = (240 + 84 + 48 + 46) * s;
    expectRect(painter.calls[0].rect, (w - 440 * s) / 2, (h - panelH) / 2, 440 * s, panelH);
    EXPECT_FLOAT_EQ(painter.text("ORVANE")->size, 42 * s);
    EXPECT_FLOAT_EQ(painter.text("QUIT")->rect.y, (h - panelH) / 2 + (84 + 48 + 200) * s);
  }
}

TEST_F(DrawFixture, NothingOpenOrUnregisteredDrawsNothing) {
  draw();
  EXPECT_TRUE(painter.calls.empty());
  menus.open(77, -1);
  menus.hitRects.push_back({});
  draw();
  EXPECT_TRUE(painter.calls.empty());
  EXPECT_TRUE(menus.hitRects.empty());
}

TEST_F(DrawFixture, AnEmptyStatusTextStillTakesTheTallHeader) {
  page([](ui::Page& p) { p.button(1, "ROW", {}); });
  menus.statusLine = [] { return std::optional<ui::StatusLine>(ui::StatusLine{}); };
  draw();
  // One row: panel 40 + 116 + 46 high, the row at its top + 116.
  expectRect(painter.calls[0].rect, 420, (720 - 202) / 2.0f, 440, 202);
  EXPECT_FLOAT_EQ(painter.text("ROW")->rect.y, (720 - 202) / 2.0f + 116);
  for (const Call& c : painter.calls) EXPECT_FALSE(c.kind == Call::Text && c.text.empty());
  menus.statusLine = [] { return std::optional<ui::StatusLine>(ui::StatusLine{"HELLO", {0, 1, 0}}); };
  draw();
  const Call* status = painter.text("HELLO");
  ASSERT_TRUE(status);
  EXPECT_FLOAT_EQ(status->rect.y, (720 - 202) / 2.0f + 82);
  expectColor(status->color, {0, 1, 0});
}

TEST_F(DrawFixture, ManyRowsOnAShortScreenOverflowFromTheMargin) {
  page([](ui::Page& p) {
    for (int id = 1; id <= 30; ++id) p.button(id, "ROW", {});
  });
  draw(1280, 720);
  expectRect(painter.calls[0].rect, 420, 8, 440, 30 * 24 + 84 + 46);
}

TEST_F(DrawFixture, AWideTitleShrinksToFit) {
  ui::PageDef def;
  def.title = [] { return std::string(100, 'W'); };  // 1400 px wide at size 28
  menus.addPage(1, def);
  menus.open(1, -1);
  draw();
  const Call* title = painter.text(std::string(100, 'W'));
  ASSERT_TRUE(title);
  EXPECT_FLOAT_EQ(painter.textWidth(title->text, title->size), 440 - 60);
}

// Text that would leave the window is drawn smaller to fit, unchanged; text
// that only runs past the panel keeps its size.
TEST_F(DrawFixture, RowTextThatWouldLeaveTheWindowShrinksToFit) {
  const std::string longValue(200, 'V');  // 1400 px at size 14
  const std::string shortValue(60, 'v');  // 420 px: past the panel, inside 1280
  const std::string longLabel(300, 'L');
  page([&](ui::Page& p) {
    p.button(1, "CODE", {})->valueFn = [&](bool) { return longValue; };
    p.button(2, "OTHER", {})->valueFn = [&](bool) { return shortValue; };
    p.button(3, longLabel, {});
  });
  for (const float w : {1280.0f, 1000.0f}) {
    draw(w, 720);
    for (const std::string& text : {longValue, longLabel}) {
      const Call* c = painter.text(text);
      ASSERT_TRUE(c) << text.substr(0, 1);
      EXPECT_NEAR(c->rect.x + painter.textWidth(text, c->size), w - 30, 0.01f) << text.substr(0, 1) << " at " << w;
      EXPECT_LT(c->size, 14.0f);
    }
    const Call* fits = painter.text(shortValue);
    ASSERT_TRUE(fits);
    EXPECT_FLOAT_EQ(fits->size, w == 1280.0f ? 14.0f : (1000.0f - 30 - fits->rect.x) / 30.0f);
  }
}

// The status line stays inside the panel: a line that fits keeps its place
// and size; a longer one (why a connection ended) goes onto two lines under
// the title, drawn smaller only when two lines at its size are too wide; a
// single long word is drawn smaller on one line. The words are never changed.
TEST_F(DrawFixture, AStatusLineLongerThanThePanelWrapsInsideIt) {
  const std::string dropped = "DISCONNECTED: COULD NOT REACH THE HOST, DIRECTLY OR THROUGH THE RELAY";  // 476 px
  const std::string longer = dropped + " " + dropped;
  const std::string word(250, 'S');
  struct Case {
    std::string text;
    int lines;
    bool smaller;
  };
  const Case cases[] = {{"HELLO", 1, false}, {dropped, 2, false}, {longer, 2, true}, {word, 1, true}};
  page([](ui::Page& p) { p.button(1, "ROW", {}); });
  for (const float h : {720.0f, 1080.0f}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.text.substr(0, 20) + " at " + std::to_string(static_cast<int>(h)));
      menus.statusLine = [&c] { return std::optional<ui::StatusLine>(ui::StatusLine{c.text, {1, 0.5f, 0.4f}}); };
      draw(1280, h);
      const float s = ui::menuScale(h);
      const ui::Rect panel = painter.calls[0].rect;
      const Call* row = painter.text("ROW");
      ASSERT_TRUE(row);
      std::vector<const Call*> runs;
      for (const Call& call : painter.calls) {
        if (call.kind == Call::Text && call.text != "T" && call.text != "ROW" && call.text != ">") runs.push_back(&call);
      }
      ASSERT_EQ(runs.size(), static_cast<std::size_t>(c.lines));
      std::string joined;
      for (const Call* run : runs) {
        joined += (joined.empty() ? "" : " ") + run->text;
        EXPECT_FLOAT_EQ(run->rect.x, panel.x + 30 * s);
        EXPECT_LE(run->rect.x + painter.textWidth(run->text, run->size), panel.x + panel.w - 30 * s + 1e-3f);
        EXPECT_FLOAT_EQ(run->size, runs[0]->size);
        expectColor(run->color, {1, 0.5f, 0.4f});
      }
      EXPECT_EQ(joined, c.text);
      EXPECT_EQ(runs[0]->size < 14 * s, c.smaller);
      EXPECT_FLOAT_EQ(runs[0]->rect.y, panel.y + 82 * s);
      if (c.lines == 2) {
        EXPECT_FLOAT_EQ(runs[1]->rect.y, runs[0]->rect.y + 1.15f * runs[0]->size);
        EXPECT_LE(runs[1]->rect.y + runs[1]->size, row->rect.y) << "above the first row";
      }
    }
  }
}

// A value kept in the panel (the host page's YOUR CODE): where it fits its
// column it stands there; longer, it moves left up to the label; longer
// still, it takes two lines on the row's line; and only then is it drawn
// smaller. Nothing of it passes the panel's inner edge, and the row below
// stays clear.
TEST_F(DrawFixture, AValueKeptInThePanelMovesLeftThenWraps) {
  const std::string noCode = "NO JOIN CODE: THE JOIN-CODE SERVER DIDN'T ANSWER";  // 336 px
  struct Case {
    std::string value;
    int lines;
    bool movedLeft, smaller;
  };
  const Case cases[] = {
      {"ABCD-2345", 1, false, false},
      {"192.168.100.200:27031     COPY", 1, true, false},
      {noCode, 2, true, false},
      {noCode + " " + noCode, 2, true, true},
  };
  std::string value;
  hostCodePage(value);
  for (const float h : {720.0f, 1080.0f}) {
    const float s = ui::menuScale(h);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.value.substr(0, 12) + " at " + std::to_string(static_cast<int>(h)));
      value = c.value;
      draw(1280, h);
      const ui::Rect panel = painter.calls[0].rect;
      const Call* label = painter.text("YOUR CODE");
      const Call* next = painter.text("PLAY");
      ASSERT_TRUE(label && next);
      std::vector<const Call*> runs;
      for (const Call& call : painter.calls) {
        const bool own = call.text == "T" || call.text == ">" || call.text == "YOUR CODE" || call.text == "PLAY";
        if (call.kind == Call::Text && !own) runs.push_back(&call);
      }
      ASSERT_EQ(runs.size(), static_cast<std::size_t>(c.lines));
      std::string joined;
      const float x = c.movedLeft ? label->rect.x + painter.textWidth("YOUR CODE", 14 * s) + 18 * s : panel.x + 300 * s;
      for (const Call* run : runs) {
        joined += (joined.empty() ? "" : " ") + run->text;
        EXPECT_FLOAT_EQ(run->rect.x, x);
        EXPECT_LE(run->rect.x + painter.textWidth(run->text, run->size), panel.x + panel.w - 30 * s + 1e-3f);
        EXPECT_EQ(run->size < 14 * s, c.smaller);
      }
      EXPECT_EQ(joined, c.value);
      if (c.lines == 1) {
        EXPECT_FLOAT_EQ(runs[0]->rect.y, label->rect.y);
      } else {
        // Centred on the label's line, the second line clear of the next row.
        const float size = runs[0]->size;
        EXPECT_FLOAT_EQ(runs[1]->rect.y, runs[0]->rect.y + 1.15f * size);
        EXPECT_NEAR((runs[0]->rect.y + runs[1]->rect.y + size) / 2, label->rect.y + 7 * s, 1e-3f);
        EXPECT_LE(runs[1]->rect.y + size, next->rect.y);
      }
    }
  }
}

// The host page with the join-code server gone: the status line on two
// lines over YOUR CODE on two lines. Every line of the status stays above
// every line of the value and of the row's label, whichever of them wraps.
TEST_F(DrawFixture, AWrappedStatusLineLeavesRoomForAWrappedFirstRow) {
  const std::string shortText = "HELLO";
  const std::string noCode = "NO JOIN CODE: THE JOIN-CODE SERVER DIDN'T ANSWER";  // 336 px: two lines in the row
  const std::string status = noCode + " AND THE HOST WAITS";                     // 469 px: two lines in the header
  struct Case {
    std::string status, value;
  };
  const Case cases[] = {{shortText, shortText}, {shortText, noCode}, {status, shortText}, {status, noCode}};
  const ui::Rgb kOwn{0.25f, 0.75f, 0.95f};  // the status line's colour, no row's
  std::string value;
  hostCodePage(value);
  for (const float h : {720.0f, 1080.0f}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.status.substr(0, 8) + " / " + c.value.substr(0, 8) + " at " + std::to_string(static_cast<int>(h)));
      value = c.value;
      menus.statusLine = [&c, kOwn] { return std::optional<ui::StatusLine>(ui::StatusLine{c.status, kOwn}); };
      draw(1280, h);
      const ui::Rect panel = painter.calls[0].rect;
      float statusBottom = 0, rowTop = 1e9f;
      for (const Call& call : painter.calls) {
        if (call.kind != Call::Text || call.text == "T" || call.text == "PLAY") continue;
        const bool inStatus = call.color.r == kOwn.r && call.color.g == kOwn.g && call.color.b == kOwn.b;
        if (inStatus) {
          statusBottom = std::max(statusBottom, call.rect.y + call.size);
        } else {
          rowTop = std::min(rowTop, call.rect.y);
        }
      }
      EXPECT_GT(statusBottom, 0.0f);
      EXPECT_LE(statusBottom, rowTop);
      const Call* next = painter.text("PLAY");
      ASSERT_TRUE(next);
      EXPECT_LE(next->rect.y + next->size, panel.y + panel.h) << "the panel holds every row";
    }
  }
}

// A text field's entry stays inside the panel: a short one at the row's
// size, a long one (a world name of wide letters) drawn smaller so that it
// ends at the panel's inner edge; focused, it is sized with its caret, so
// the caret's blink does not change it.
TEST_F(DrawFixture, ATextFieldsEntryStaysInsideThePanel) {
  struct Case {
    std::size_t length;
    bool focused, wide;
  };
  const Case cases[] = {{8, false, false}, {40, false, false}, {8, true, false},
                        {40, true, false}, {40, false, true}, {40, true, true}};
  for (const float h : {720.0f, 1080.0f}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.length) + (c.focused ? " focused" : "") + (c.wide ? " wide" : "") + " at " +
                   std::to_string(static_cast<int>(h)));
      std::string entry(c.length, 'W');
      page([&](ui::Page& p) {
        p.text(1, "NAME", &entry, 60, {}, {});
        p.button(2, "CREATE", {});
      }, c.wide);
      menus.open(1, c.focused ? 1 : 2);
      draw(1280, h);
      const float s = ui::menuScale(h);
      const ui::Rect panel = painter.calls[0].rect;
      const Call* shown = painter.text(entry);
      if (!shown) shown = painter.text(entry + "_");
      ASSERT_TRUE(shown);
      const float inner = panel.x + panel.w - 30 * s;
      EXPECT_LE(shown->rect.x + painter.textWidth(shown->text, shown->size), inner + 1e-3f);
      const float wanted = painter.textWidth(c.focused ? entry + "_" : entry, 14 * s);
      if (shown->rect.x + wanted <= inner) {
        EXPECT_FLOAT_EQ(shown->size, 14 * s);
      } else {
        EXPECT_NEAR(shown->rect.x + painter.textWidth(c.focused ? entry + "_" : entry, shown->size), inner, 1e-3f);
      }
    }
  }
}

// A row's label never runs into its value: a long world name in the world
// list's narrower label column is drawn smaller and ends a marker's width
// before the value; a short label, or a label without a value, keeps its
// size.
TEST_F(DrawFixture, ALongLabelEndsBeforeItsValue) {
  struct Case {
    std::string label;
    bool value, shrinks;
  };
  const Case cases[] = {{"WORLD", true, false},
                        {std::string(30, 'W'), true, true},
                        {std::string(30, 'W'), false, false}};
  for (const float h : {720.0f, 1080.0f}) {
    const float s = ui::menuScale(h);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.label.substr(0, 6) + (c.value ? " with a value" : "") + " at " +
                   std::to_string(static_cast<int>(h)));
      page([&](ui::Page& p) {
        ui::Item* row = p.button(1, c.label, {});
        if (c.value) row->valueFn = [](bool) { return std::string("EXPEDITION 3   2026-12-27"); };
        row->valueX = 230;
        row->sideText = "DELETE";
        p.button(2, "BACK", {});
      }, true);
      menus.open(1, 2);
      draw(1280, h);
      const Call* label = painter.text(c.label);
      ASSERT_TRUE(label);
      EXPECT_EQ(label->size < 14 * s, c.shrinks);
      if (!c.value) continue;
      const Call* value = painter.text("EXPEDITION 3   2026-12-27");
      ASSERT_TRUE(value);
      EXPECT_LE(label->rect.x + painter.textWidth(c.label, label->size), value->rect.x - 18 * s + 1e-3f);
      EXPECT_NEAR(label->rect.y + label->size / 2, value->rect.y + 7 * s, 1e-3f) << "on the row's line";
    }
  }
}

TEST_F(DrawFixture, ASideButtonWithTheFocus) {
  page([](ui::Page& p) {
    ui::Item* row = p.button(1, "WORLD", {});
    row->sideText = "DELETE";
    row->sideAction = [] {};
  });
  menus.focusOnSide = true;
  draw();
  expectColor(painter.text("WORLD")->color, menus.style.textColor);
  const Call* side = painter.text("DELETE");
  ASSERT_TRUE(side);
  expectColor(side->color, menus.style.accentColor);
  const float right = 420 + 440 - 30 - 6 * 7.0f;
  EXPECT_FLOAT_EQ(side->rect.x, right);
  EXPECT_FLOAT_EQ(painter.text(">")->rect.x, right - 18);
  ASSERT_EQ(menus.hitRects.size(), 2u);
  EXPECT_TRUE(menus.hitRects[0].side);
  EXPECT_FLOAT_EQ(menus.hitRects[1].w, right - 18 - 6 - 450);
}

TEST_F(DrawFixture, SlidersAndSwatches) {
  float same = 3, over = 7;
  int chosen = 1;
  page([&](ui::Page& p) {
    p.slider(1, "FLAT", &same, 2, 2, 0, 1, {});
    p.slider(2, "OVER", &over, 0, 1, 0, 1, {});
    p.swatches(3, "COLOUR", {{1, 1, 1}, {0.05f, 0.05f, 0.4f}}, &chosen, {}, {"W", "B"});
  });
  draw();
  std::vector<const Call*> fills;
  for (const Call& c : painter.calls) {
    if (c.kind == Call::Front) fills.push_back(&c);
  }
  ASSERT_EQ(fills.size(), 5u);  // two slider fills, a swatch, the ring, the chosen swatch
  EXPECT_FLOAT_EQ(fills[0]->rect.w, 0);    // min equal to max: empty
  EXPECT_FLOAT_EQ(fills[1]->rect.w, 190);  // past the range: the whole track
  expectColor(painter.text("W")->color, {0.05f, 0.05f, 0.05f});
  expectColor(painter.text("B")->color, {0.95f, 0.95f, 0.95f});
  // The ring stands round the chosen (second) swatch.
  EXPECT_FLOAT_EQ(fills[3]->rect.x, 420 + 300 + 18 - 2);
  EXPECT_FLOAT_EQ(fills[3]->rect.w, 14 + 4);
  int swatchRects = 0, dragRects = 0;
  for (const ui::HitRect& r : menus.hitRects) {
    swatchRects += r.swatch >= 0;
    dragRects += r.drag;
  }
  EXPECT_EQ(swatchRects, 2);
  EXPECT_EQ(dragRects, 2);
}

TEST_F(DrawFixture, SideBySideButtonsShareOneRow) {
  page([](ui::Page& p) {
    p.rowButton(1, "A", {});
    p.rowButton(2, "B", {});
    p.rowButton(3, "C", {});
    p.button(4, "NEXT", {});
  });
  draw();
  EXPECT_FLOAT_EQ(painter.text("B")->rect.x, 450 + 170);
  EXPECT_FLOAT_EQ(painter.text("C")->rect.x, 450 + 340);
  EXPECT_FLOAT_EQ(painter.text("C")->rect.y, painter.text("A")->rect.y);
  EXPECT_FLOAT_EQ(painter.text("NEXT")->rect.y, painter.text("A")->rect.y + 40);
  EXPECT_FLOAT_EQ(menus.hitRects[1].w, 150);
  // Two rows in all: 80 + 84 + 46.
  EXPECT_FLOAT_EQ(painter.calls[0].rect.h, 210);
}

TEST(MenuColours, LightenBrightensAndClamps) {
  expectColor(ui::lighten({0.4f, 0.8f, 0.0f}), {0.62f, 1.0f, 0.12f});
}

}  // namespace
