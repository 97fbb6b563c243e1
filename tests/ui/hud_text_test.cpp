// The HUD's texts and which timed lines it draws.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/hud_text.h"

namespace {

// Checks the HUD's wording and layout numbers by calling plain functions with fixed inputs, with
// no game or window behind them. Most cases sit on or just past a limit, where rounding, clamping
// or a change of wording shows. The later tests cover the help sheet's scaling, which timed lines
// are still shown, and the forms that write into a string or list the caller already has.
TEST(HudText, LocationAndExpedition) {
  const struct {
    float y;
    const char* line;
  } cases[] = {{0.0f, "The town"},          {-2.0f, "The town"},          {-2.5f, "Depth 2 m  (layer 0)"},
               {-8.0f, "Depth 8 m  (layer 0)"}, {-8.01f, "Depth 8 m  (layer 1)"}, {-72.0f, "Depth 72 m  (layer 1)"},
               {-72.01f, "Depth 72 m  (layer 2)"}};
  // Depth is -y cut to whole metres, so -2.5 reads 2 m. A limit belongs to the place above it: -2
  // is still the town, -8 still layer 0 and -72 still layer 1.
  for (const auto& c : cases) EXPECT_EQ(ui::locationLine(c.y), c.line) << c.y;
  // The number passed counts the expeditions so far, so the one underway is the next: 2 gives
  // Expedition 3.
  EXPECT_EQ(ui::expeditionLine(true, 2), "Expedition 3 underway");
  EXPECT_EQ(ui::expeditionLine(false, 2), "Expeditions so far: 2");
}

TEST(HudText, LampTimeAndPackLine) {
  // Seconds are cut, not rounded: 365.7 becomes 365, which is 6 minutes and 5 seconds. Below zero
  // the text stays at 0:00.
  EXPECT_EQ(ui::lampTimeText(365.7f), "6:05");
  EXPECT_EQ(ui::lampTimeText(59.9f), "0:59");
  EXPECT_EQ(ui::lampTimeText(-3.0f), "0:00");
  EXPECT_EQ(ui::packLine(12.7f, 1.0f, 10, 10), "Pack 12 kg   ore, wood, hay, fleece 10/10 (full)");
  EXPECT_EQ(ui::packLine(30.0f, 0.65f, 3, 10), "Pack 30 kg  (speed 65%)   ore, wood, hay, fleece 3/10");
  // A speed of 0.995 is close enough to full that the speed part is left out; 0.65 above shows it.
  EXPECT_EQ(ui::packLine(1.0f, 0.995f, 0, 10), "Pack 1 kg   ore, wood, hay, fleece 0/10");
}

TEST(HudText, PlayersList) {
  EXPECT_EQ(ui::playerListLabel("ANA", false, false, 87.9f, 0.0f), "ANA  87 hp");
  EXPECT_EQ(ui::playerListLabel("ANA", true, false, 0.0f, -30.5f), "ANA  (DOWN)  30 m");
  // Being carried replaces the DOWN wording.
  EXPECT_EQ(ui::playerListLabel("ANA", true, true, 0.0f, -1.0f), "ANA  (down, carried)");
}

TEST(HudText, DownedScreenAndBackToTown) {
  EXPECT_EQ(ui::downedTitle(false), "Down: wait for a teammate");
  EXPECT_EQ(ui::downedTitle(true), "Carried");
  // 180 seconds less the 115 gone leaves 65, shown as 1:05. With 200 gone the rest is held at 0:00
  // and does not turn negative.
  EXPECT_EQ(ui::downedLine(-20.0f, false, 180.0f, 115.0f), "Dead in 1:05 \xC2\xB7 Space: give up");
  EXPECT_EQ(ui::downedLine(-20.0f, false, 180.0f, 200.0f), "Dead in 0:00 \xC2\xB7 Space: give up");
  EXPECT_EQ(ui::downedLine(-20.0f, true, 180.0f, 10.0f), "Space: give up");
  EXPECT_EQ(ui::downedLine(0.0f, false, 180.0f, 10.0f), "Space: get up");
  // The countdown rounds up: with 0.2 seconds left it still says 1, so it starts at 10 and does
  // not show 0 before the end.
  EXPECT_EQ(ui::backToTownText(9.8f, 10.0f, 0.0f), "Back to town in 1 \xC2\xB7 move to cancel");
  EXPECT_EQ(ui::backToTownText(0.0f, 10.0f, -30.0f),
            "Back to town in 10 \xC2\xB7 pack left here \xC2\xB7 move to cancel");
}

TEST(HudText, MarkingRowsCheatsAndItems) {
  // Both flags are set here, and built wins over site marked.
  EXPECT_EQ(ui::markingRow(1, "Forge", "3 coal", true, true), "1  Forge  -  3 coal  (built)");
  EXPECT_EQ(ui::markingRow(3, "Infirmary", "2 wood", false, true), "3  Infirmary  -  2 wood  (site marked)");
  EXPECT_EQ(ui::markingRow(4, "Corral", "2 wood", false, false), "4  Corral  -  2 wood");
  EXPECT_EQ(ui::cheatLine(true, true), "CHEATS (F3): invincible, light");
  EXPECT_EQ(ui::cheatLine(false, true), "CHEATS (F3): light");
  EXPECT_EQ(ui::cheatLine(false, false), "");
  EXPECT_EQ(ui::itemCellLabel(6, "wood", 7), "6 wood 7");
  // Item 13 has no number before its name, unlike item 6 above.
  EXPECT_EQ(ui::itemCellLabel(13, "hay torch", 0), "hay torch 0");
  EXPECT_TRUE(ui::itemCellShown(9, 0, 1));
  // From kind 10 on, an empty cell is hidden unless it is the chosen one; kind 9 is shown even
  // when empty.
  EXPECT_FALSE(ui::itemCellShown(10, 0, 1));
  EXPECT_TRUE(ui::itemCellShown(10, 2, 1));
  EXPECT_TRUE(ui::itemCellShown(13, 0, 13));
  EXPECT_EQ(ui::helpSheet().size(), 23u);
  EXPECT_STREQ(ui::helpSheet()[22],
               "The expedition ends when nobody conscious is left below; packs of those left behind stay where they "
               "fell.");
}

TEST(HudText, TheHelpSheetFitsItsWindow) {
  struct Case {
    float w, h, widest;
  };
  // The sizes cover both outcomes. A widest line of 1600 cannot fit in 1280, so that sheet has to
  // shrink, while 3840 holds a line of 2000 at full size.
  const Case cases[] = {{1920, 1080, 1000}, {1280, 720, 1000}, {1280, 720, 1600}, {800, 600, 1600}, {3840, 2160, 2000}};
  for (const Case& c : cases) {
    const ui::HelpSheetLayout l = ui::helpSheetLayout(c.w, c.h, c.widest);
    // The scale of the whole sheet, taken from its text: 19 is the unscaled size, so 1 means not
    // shrunk.
    const float k = l.textSize / 19.0f;
    // The foot of the last line: 23 lines are 22 steps apart from first to last.
    const float lastLineFoot = l.firstLineY + 22 * l.lineStep + l.textSize;
    EXPECT_GE(l.panelX, 8.0f - 1e-3f) << c.w << "x" << c.h;
    EXPECT_LE(l.panelX + l.panelW, c.w - 8 + 1e-3f) << c.w << "x" << c.h;
    EXPECT_GE(l.panelY, 8.0f - 1e-3f) << c.w << "x" << c.h;
    EXPECT_LE(l.panelY + l.panelH, c.h - 8 + 1e-3f) << c.w << "x" << c.h;
    EXPECT_LE(lastLineFoot, l.panelY + l.panelH) << c.w << "x" << c.h;
    EXPECT_LE(l.textX + c.widest * k, l.panelX + l.panelW - 20 * k + 1e-3f) << "the widest line inside the panel";
    EXPECT_FLOAT_EQ(l.lineStep / l.textSize, 27.0f / 19.0f) << "scaled as a whole";
  }
  // A window that holds the sheet gets it at its own size and place.
  const ui::HelpSheetLayout full = ui::helpSheetLayout(1920, 1080, 1000);
  EXPECT_FLOAT_EQ(full.panelX, 960 - 560);
  EXPECT_FLOAT_EQ(full.panelY, 1080 * 0.17f - 16);
  EXPECT_FLOAT_EQ(full.panelW, 1120);
  // 23 lines of 27 make 621; the other 30 are margin, 16 of it above the first line.
  EXPECT_FLOAT_EQ(full.panelH, 651);
  EXPECT_FLOAT_EQ(full.textX, 960 - 540);
  EXPECT_FLOAT_EQ(full.firstLineY, 1080 * 0.17f);
  EXPECT_FLOAT_EQ(full.textSize, 19);
  // 720 rows hold 651 but not from 17% down: the sheet moves up, still whole.
  const ui::HelpSheetLayout hd = ui::helpSheetLayout(1280, 720, 1000);
  EXPECT_FLOAT_EQ(hd.textSize, 19);
  // From 17% down the panel would start at 106.4 and end at 757.4, past the 712 that the margin of
  // 8 allows. It starts at 61 instead, at full size.
  EXPECT_FLOAT_EQ(hd.panelY, 720 - 8 - 651);
}

TEST(HudText, LogLinesFadeAndStop) {
  // Oldest first, as the game keeps them; the clock is 100.
  const std::vector<double> times{80, 87.5, 88.5, 95, 96, 97, 98, 99, 99.5};
  const auto closed = ui::shownLogLines(times, 100.0, false);
  ASSERT_EQ(closed.size(), 6u);  // at most six with the chat closed
  // The newest line comes first, and the index refers to the list passed in, where the newest
  // stands last.
  EXPECT_EQ(closed.front().index, 8);
  const auto older = ui::shownLogLines({80, 87.5, 88.5}, 100.0, false);
  ASSERT_EQ(older.size(), 1u);  // 12.5 s old ends the list
  // Half the alpha at 11.5 seconds: a line fades during its last second, before it goes at 12.
  EXPECT_FLOAT_EQ(older[0].alpha, 0.5f);  // 11.5 s old
  const auto open = ui::shownLogLines(times, 100.0, true);
  EXPECT_EQ(open.size(), 9u);
  for (const auto& line : open) EXPECT_EQ(line.alpha, 1.0f);
  EXPECT_EQ(ui::shownLogLines(std::vector<double>(20, 99.0), 100.0, true).size(), 12u);
  // Six announcements within 8 s: the newest five.
  const auto news = ui::shownAnnouncements({95, 96, 97, 98, 99, 99.5}, 100.0);
  ASSERT_EQ(news.size(), 5u);
  // Newest first again, so the last one shown is index 1 and the oldest, index 0, is dropped.
  EXPECT_EQ(news.back().index, 1);
}

// The HUD writes its texts into last frame's strings: what stood there
// before, longer or shorter, must never show through.
TEST(HudText, WritingIntoLastFramesTextReplacesIt) {
  using Write = std::function<void(std::string&)>;
  const struct {
    const char* what;
    Write write;
    std::string want;
  } cases[] = {
      {"location", [](std::string& s) { ui::locationLine(-30.0f, s); }, ui::locationLine(-30.0f)},
      {"town", [](std::string& s) { ui::locationLine(0.0f, s); }, "The town"},
      {"expedition", [](std::string& s) { ui::expeditionLine(true, 4, s); }, ui::expeditionLine(true, 4)},
      {"pack", [](std::string& s) { ui::packLine(31.0f, 0.5f, 20, 20, s); }, ui::packLine(31.0f, 0.5f, 20, 20)},
      {"player", [](std::string& s) { ui::playerListLabel("ANA", false, false, 80.0f, -12.0f, s); },
       ui::playerListLabel("ANA", false, false, 80.0f, -12.0f)},
      {"item", [](std::string& s) { ui::itemCellLabel(3, "wood", 7, s); }, "3 wood 7"},
  };
  for (const auto& c : cases) {
    // Starts from an empty, a shorter and a much longer text, so both a leftover tail and an
    // append instead of a replacement would show.
    for (const std::string stale : {std::string(), std::string("x"), std::string(200, '#')}) {
      std::string text = stale;
      c.write(text);
      EXPECT_EQ(text, c.want) << c.what << " over " << stale.size() << " characters";
    }
  }
  // Nine old lines with index 7: any that survived the call would change the size or the index
  // checked below.
  std::vector<ui::ShownLine> shown(9, ui::ShownLine{7, 0.5f});
  ui::shownAnnouncements({1.0, 2.0}, 3.0, shown);
  ASSERT_EQ(shown.size(), 2u) << "last frame's lines are gone";
  EXPECT_EQ(shown[0].index, 1);
}

}  // namespace
