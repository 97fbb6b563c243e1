// The rules the menu pages share: the COLOUR row, the chosen world, the
// display name handed to the game.
#include <gtest/gtest.h>

#include "app/app.h"

namespace {

struct AppFixture : ::testing::Test {
  App app;
};

TEST_F(AppFixture, TheColourRowOffersAutomaticThenThePalette) {
  ui::Page page;
  // The name row has to be on the page, with its valueX set, before colorChoice runs, since the
  // colour row takes its column from it.
  page.text(ui::kDisplayNameRow, "DISPLAY NAME", &app.menus.settings.name, 16, {}, {})->valueX = 200;
  app.colorChoice(page);
  const ui::Item* row = page.find(6);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->label, "COLOUR");
  EXPECT_EQ(row->kind, ui::kSwatchRow);
  // The automatic choice comes first, then ten palette colours, so choices run from 0 to 10.
  ASSERT_EQ(row->swatchColors.size(), 11u);
  EXPECT_EQ(row->swatchColors[0], (ui::Rgb{0.3f, 0.3f, 0.3f}));
  EXPECT_EQ(row->swatchColors[10], (ui::Rgb{0.16f, 0.16f, 0.18f}));
  EXPECT_EQ(row->swatchLabels, std::vector<std::string>{"A"});
  EXPECT_FLOAT_EQ(row->valueX, 200);
  // Swatch i is colour choice i; the game's colour byte is the choice - 1.
  page.find(6)->pickSwatch(10);
  EXPECT_EQ(app.settings.colorChoice, 10);
  EXPECT_EQ(static_cast<std::uint8_t>(app.settings.colorChoice - 1), 9);
  page.find(6)->pickSwatch(0);
  // Choice 0 gives -1, which becomes 255 in an unsigned byte: the automatic colour.
  EXPECT_EQ(static_cast<std::uint8_t>(app.settings.colorChoice - 1), 255);
  page.find(6)->adjust(-1);  // wraps to the last
  EXPECT_EQ(app.settings.colorChoice, 10);
}

TEST_F(AppFixture, TheColourRowTakesTheNamePagesColumn) {
  ui::Page page;
  // Here the name row is a button with id 2 instead of a text field, and the column must be found
  // all the same.
  page.button(2, "DISPLAY NAME", {})->valueX = 260;
  app.colorChoice(page);
  EXPECT_FLOAT_EQ(page.find(6)->valueX, 260);
}

TEST_F(AppFixture, AChosenWorldClosesItsPageAndRunsTheContinuationOnce) {
  app.menus.setup("ORVANE", "PROTOTYPE", {});
  app.menus.openMain();
  // The settings page only serves as the page to be closed. It lies over the main page, so finding
  // main on top shows that one page went.
  app.menus.push(ui::kSettingsPage, -1);
  app.useChosenWorld("/tmp/orvane_saves/deep.sav", "DEEP");
  EXPECT_EQ(app.runState.savePath, "/tmp/orvane_saves/deep.sav");
  EXPECT_EQ(app.settings.lastSave, "DEEP");
  EXPECT_EQ(app.menus.topPage(), ui::kMainPage);

  int ran = 0;
  // The continuation is dropped once it has run, so choosing a world later cannot set it off
  // again.
  app.menuState.setAfterWorld([&] { ++ran; });
  app.menus.push(ui::kSettingsPage, -1);
  app.useChosenWorld("/tmp/orvane_saves/high.sav", "HIGH");
  EXPECT_EQ(ran, 1);
  EXPECT_FALSE(app.menuState.hasAfterWorld());
}

TEST_F(AppFixture, TheGameGetsMinerForAnEmptyName) {
  EXPECT_EQ(app.playerName(), "MINER");
  app.menus.settings.name = "ANA";
  EXPECT_EQ(app.playerName(), "ANA");
  std::string name;
  // A typed character is stored as a UTF-8 capital: U+00E9 becomes U+00C9, the two bytes C3 89.
  EXPECT_TRUE(App::typeNameChar(name, 0xE9));
  EXPECT_EQ(name, "\xC3\x89");
}

}  // namespace
