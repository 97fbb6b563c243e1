// The boards' machinery: the keys in list and grid mode, the press edge of
// the mouse and the buttons before the rows, the scale, the layout of the
// project board and the craft grid with their hit rectangles, the cost
// lines, and the icons' dimming.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/board.h"

namespace {

using namespace ui::board_keys;

// Records what a painter draws; every character is 0.5 of the size wide.
struct Recorder : ui::BoardCanvas {
  struct Text {
    float x, y;
    std::string text;
    glm::vec4 colour;
    float size;
  };
  struct Rect {
    float x, y, w, h;
    glm::vec4 colour;
  };
  std::vector<Text> texts;
  std::vector<Rect> rects;
  float textWidth(const std::string& t, float size) override { return 0.5f * size * static_cast<float>(t.size()); }
  void text(float x, float y, const std::string& t, const glm::vec4& colour, float size) override {
    texts.push_back({x, y, t, colour, size});
  }
  void rect(float x, float y, float w, float h, const glm::vec4& colour) override { rects.push_back({x, y, w, h, colour}); }
  const Text* find(const std::string& t) const {
    for (const Text& x : texts) {
      if (x.text == t) return &x;
    }
    return nullptr;
  }
};

// A board over rows that log what they did.
struct Fixture {
  ui::Board board;
  std::vector<ui::BoardRow> list;
  std::vector<std::string> log;
  int closes = 0;
  Fixture() {
    board.rows = [this] { return list; };
    board.requestClose = [this] {
      ++closes;
      board.close();
    };
  }
  ui::BoardRow row(const std::string& name, bool enabled = true) {
    ui::BoardRow r;
    r.label = name;
    r.enabled = enabled;
    r.activate = [this, name] { log.push_back(name); };
    return r;
  }
  void drawList() {
    Recorder r;
    board.drawProjectBoard(r, 1920, 1080, -1, -1, {});
  }
};

TEST(Board, ListKeysSkipDisabledRowsAndWrap) {
  Fixture f;
  f.list = {f.row("give", false), f.row("forge"), f.row("lift", false), f.row("close")};
  f.board.open();
  f.drawList();  // the painter repairs the selection to the first enabled row
  EXPECT_EQ(f.board.selection(), 1);
  f.board.key(kS);
  EXPECT_EQ(f.board.selection(), 3);
  f.board.key(kDown);
  EXPECT_EQ(f.board.selection(), 1) << "wraps past the end to the first enabled row";
  f.board.key(kW);
  EXPECT_EQ(f.board.selection(), 3);
  f.board.key(kEnter);
  f.board.key(kKeypadEnter);
  f.board.key(kE);
  EXPECT_EQ(f.log, (std::vector<std::string>{"close", "close", "close"}));
  f.board.key(kTab);
  EXPECT_EQ(f.closes, 1);
  EXPECT_FALSE(f.board.isOpen());
}

TEST(Board, SecondCancelPressCancelsAndOtherKeysDisarm) {
  Fixture f;
  ui::BoardRow site = f.row("site");
  site.alternate = [&f] {
    if (f.board.cancelArmed() == 4) {
      f.log.push_back("cancelled");
      f.board.setCancelArmed(-1);
    } else {
      f.board.setCancelArmed(4);
    }
  };
  site.alternateLabel = "CANCEL SITE";
  f.list = {site, f.row("close")};
  struct Case {
    std::vector<int> keys;
    bool cancelled;
  };
  const Case cases[] = {
      {{kX, kX}, true}, {{kX, kDelete}, true}, {{kX, kW, kX}, false}, {{kX, kS, kX}, false},
      {{kX, kEnter, kX}, false}, {{kX, 'Q', kX}, false},
  };
  for (const Case& c : cases) {
    f.log.clear();
    f.board.open();
    for (int k : c.keys) {
      f.board.key(k);
      if (k == kS || k == kW) f.board.key(k == kS ? kW : kS);  // back to the site row
    }
    const bool cancelled = std::find(f.log.begin(), f.log.end(), "cancelled") != f.log.end();
    EXPECT_EQ(cancelled, c.cancelled) << c.keys[1];
    f.board.close();
  }
}

TEST(Board, MouseNeedsAFreshPressAndButtonsComeFirst) {
  Fixture f;
  ui::BoardRow site = f.row("site");
  site.alternate = [&f] { f.log.push_back("button"); };
  site.alternateLabel = "CANCEL SITE";
  f.list = {f.row("give", false), site, f.row("close")};
  f.board.open();
  f.drawList();
  const ui::BoardHit siteRow = f.board.rowHits()[1];
  const float px = siteRow.x + 5, py = siteRow.y + 5;
  f.board.mouse(px, py, true);  // held while the board opened
  EXPECT_TRUE(f.log.empty());
  f.board.mouse(px, py, false);
  f.board.mouse(px, py, true);
  EXPECT_EQ(f.log, std::vector<std::string>{"site"});
  // A hovered disabled row does not take the selection.
  const ui::BoardHit give = f.board.rowHits()[0];
  f.board.mouse(give.x + 1, give.y + 1, true);
  EXPECT_EQ(f.board.selection(), 1);
  // The button: selects its row and runs the alternate on a press, not the row.
  ASSERT_EQ(f.board.buttonHits().size(), 1u);
  const ui::BoardHit button = f.board.buttonHits()[0];
  EXPECT_EQ(button.row, 1);
  f.log.clear();
  f.board.mouse(button.x + button.w, button.y + button.h, false);  // the far corner is inside
  f.board.mouse(button.x + button.w, button.y + button.h, true);
  EXPECT_EQ(f.log, std::vector<std::string>{"button"});
}

TEST(Board, ScaleFollowsTheHeightWithinLimits) {
  struct Case {
    float height, scale;
  };
  for (const Case& c : {Case{720, 0.75f}, Case{1080, 1.0f}, Case{1440, 1440.0f / 1080.0f}, Case{2160, 2.0f},
                        Case{4320, 2.0f}}) {
    EXPECT_FLOAT_EQ(ui::boardScale(c.height), c.scale) << c.height;
  }
}

TEST(Board, ProjectBoardLayoutAndNews) {
  Fixture f;
  f.list = {f.row("give"), f.row("close")};
  f.list[0].current = true;
  f.list[0].detail = "the project now";
  std::vector<std::string> news;
  for (int i = 0; i < 40; ++i) news.push_back("news " + std::to_string(i));
  f.board.open();
  Recorder r;
  f.board.drawProjectBoard(r, 1920, 1080, -1, -1, {"Stock: nothing", "Tools: knives", &news});
  // The panel is centred: 1000 x 820 at (460, 130).
  ASSERT_GE(r.rects.size(), 3u);
  EXPECT_FLOAT_EQ(r.rects[1].x, 460);
  EXPECT_FLOAT_EQ(r.rects[1].y, 130);
  const ui::BoardHit first = f.board.rowHits()[0];
  EXPECT_FLOAT_EQ(first.x, 460 + 40 - 12);
  EXPECT_FLOAT_EQ(first.y, 130 + 225 - 6);
  EXPECT_FLOAT_EQ(first.h, 54);
  EXPECT_FLOAT_EQ(f.board.rowHits()[1].h, 32) << "the last row is shorter";
  const Recorder::Text* now = r.find("NOW");
  ASSERT_NE(now, nullptr);
  EXPECT_FLOAT_EQ(now->x, 1460 - 40 - 9 * 3);
  EXPECT_EQ(r.find("give")->colour, glm::vec4(0.42f, 0.06f, 0.02f, 1));
  // News newest first, from 6 below the last row, while above the bottom less 60.
  const Recorder::Text* newest = r.find("news 39");
  ASSERT_NE(newest, nullptr);
  EXPECT_FLOAT_EQ(newest->y, 130 + 225 + 58 + 36 + 6);
  int shown = 0;
  for (const auto& t : r.texts) {
    if (t.text.rfind("news ", 0) == 0) {
      ++shown;
      EXPECT_LT(t.y, 130 + 820 - 60);
    }
  }
  EXPECT_EQ(shown, 22);  // 455, 475, ... 875 < 890
  EXPECT_NE(r.find("news 18"), nullptr);
  EXPECT_EQ(r.find("news 17"), nullptr);
  // At 720 rows the scale is 0.75 and the corner is rounded to a whole pixel.
  Recorder small;
  f.board.drawProjectBoard(small, 1279, 720, -1, -1, {});
  EXPECT_FLOAT_EQ(small.rects[1].x, 265);  // (1279 - 750) / 2 = 264.5
  EXPECT_FLOAT_EQ(small.rects[1].y, 53);  // (720 - 615) / 2 = 52.5, away from zero
}

// A row's detail line stays on the paper at every board size: a short one at
// its size, a long one drawn smaller to end at the paper's inner edge.
TEST(Board, ADetailTooLongForThePaperIsDrawnSmaller) {
  Fixture f;
  f.list = {f.row("short"), f.row("long"), f.row("close")};
  f.list[0].detail = "a pen for alpacas";
  f.list[1].detail = std::string(160, 'w');
  f.board.open();
  for (const auto& [width, height] : {std::pair{1920.0f, 1080.0f}, std::pair{1280.0f, 720.0f}}) {
    Recorder r;
    f.board.drawProjectBoard(r, width, height, -1, -1, {});
    const float s = r.rects[1].w / 1000.0f;
    const float paperRight = r.rects[1].x + r.rects[1].w - 40.0f * s;
    const Recorder::Text* shortLine = r.find(f.list[0].detail);
    const Recorder::Text* longLine = r.find(f.list[1].detail);
    ASSERT_NE(shortLine, nullptr);
    ASSERT_NE(longLine, nullptr);
    EXPECT_FLOAT_EQ(shortLine->size, 17.0f * s) << width;
    EXPECT_LT(longLine->size, 17.0f * s) << width;
    EXPECT_NEAR(longLine->x + r.textWidth(longLine->text, longLine->size), paperRight, 0.01f) << width;
  }
}

TEST(Board, CraftGridKeysClampAndIToggles) {
  Fixture f;
  for (int i = 0; i < 5; ++i) f.list.push_back(f.row("cell" + std::to_string(i), i != 2));
  f.board.openCraft();
  EXPECT_TRUE(f.board.craftMode());
  f.board.key(kD);
  f.board.key(kRight);
  EXPECT_EQ(f.board.selection(), 2) << "disabled cells can be selected";
  f.board.key(kEnter);
  EXPECT_TRUE(f.log.empty()) << "making a disabled cell does nothing";
  f.board.key(kW);
  EXPECT_EQ(f.board.selection(), 0) << "up from the first grid row is clamped";
  f.board.key(kS);
  EXPECT_EQ(f.board.selection(), 4);
  f.board.key(kS);
  EXPECT_EQ(f.board.selection(), 4) << "the last cell";
  f.board.key(kA);
  f.board.key(kSpace);
  EXPECT_EQ(f.log, std::vector<std::string>{"cell3"});
  f.board.key(kI);
  EXPECT_EQ(f.closes, 1);
  EXPECT_FALSE(f.board.craftMode());
}

TEST(Board, CraftPageCellsCostLinesAndBatch) {
  Fixture f;
  ui::BoardRow torch = f.row("Hay torch");
  torch.icon = 0;
  torch.batch = 2;
  torch.cost[game::ItemKind::Wood] = 1;
  torch.cost[game::ItemKind::Hay] = 2;
  f.list = {torch};
  f.board.openCraft();
  game::ItemCounts have{};
  have[game::ItemKind::Wood] = 3;
  have[game::ItemKind::Hay] = 1;
  Recorder r;
  f.board.drawCraftPage(r, 1920, 1080, -1, -1, have);
  // One cell: the panel is one cell wide, 170 + 60, and 200 + 70 + 44 high.
  EXPECT_FLOAT_EQ(r.rects[1].w, 230);
  EXPECT_FLOAT_EQ(r.rects[1].h, 314);
  ASSERT_EQ(f.board.rowHits().size(), 1u);
  EXPECT_FLOAT_EQ(f.board.rowHits()[0].x, r.rects[1].x + 30);
  ASSERT_NE(r.find("x2"), nullptr);
  ASSERT_NE(r.find("1 wood"), nullptr);
  ASSERT_NE(r.find("2 hay"), nullptr);
  EXPECT_EQ(r.find("2 hay")->colour, glm::vec4(0.42f, 0.06f, 0.02f, 1)) << "short of hay";
  EXPECT_EQ(r.find("1 wood")->colour, glm::vec4(0.10f, 0.07f, 0.04f, 1));
  EXPECT_FLOAT_EQ(r.find("2 hay")->y, r.find("1 wood")->y + 22);

  f.list[0].batch = 1;
  for (int i = 0; i < 4; ++i) f.list.push_back(f.row("more"));
  f.board.key(kD);
  f.board.key(kD);
  f.board.key(kD);
  f.board.key(kS);  // selection 4 + 3 would be 7; clamped to the last cell
  EXPECT_EQ(f.board.selection(), 4);
  Recorder grid;
  f.board.drawCraftPage(grid, 1920, 1080, -1, -1, have);
  EXPECT_EQ(grid.find("x1"), nullptr) << "a batch of one shows no count";
  ASSERT_EQ(f.board.rowHits().size(), 5u);
  EXPECT_FLOAT_EQ(f.board.rowHits()[4].y, f.board.rowHits()[0].y + 214) << "the fifth cell starts the second grid row";
  EXPECT_FLOAT_EQ(grid.rects[1].w, 4 * 170 + 60 + 3 * 14);
}

TEST(Board, IconsDimTowardsThePanel) {
  Recorder lit, dim;
  ui::drawCraftIcon(lit, 6, 10, 20, 100, false);
  ui::drawCraftIcon(dim, 6, 10, 20, 100, true);
  ASSERT_EQ(lit.rects.size(), 5u);
  EXPECT_FLOAT_EQ(lit.rects[0].x, 10 + 22);
  EXPECT_FLOAT_EQ(lit.rects[0].h, 72);
  EXPECT_FLOAT_EQ(dim.rects[0].colour.r, 0.4f * 0.45f + 0.36f);
  EXPECT_FLOAT_EQ(dim.rects[0].colour.b, 0.4f * 0.12f + 0.216f);
  for (int icon = 0; icon < 10; ++icon) {
    Recorder r;
    ui::drawCraftIcon(r, icon, 0, 0, 96, false);
    EXPECT_FALSE(r.rects.empty()) << icon;
  }
  Recorder none;
  ui::drawCraftIcon(none, 10, 0, 0, 96, false);
  EXPECT_TRUE(none.rects.empty());
}

}  // namespace
