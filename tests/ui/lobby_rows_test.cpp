// The host page's lobby group: its heading and rows, their values and
// colours, and what PLAY says, built on the menus' own host page.
#include <gtest/gtest.h>

#include "ui/game_menus.h"
#include "ui/lobby_rows.h"

namespace {

// Builds the host page with the lobby rows added through the pageExtras hook, so the tests can
// check the rows' ids, texts, group and colours. The hook holds the lobby by reference and reads
// it whenever a page is built, so the list must outlive any later buildPage on those menus. The
// colour test and the pause page check call the lobby functions directly instead.
ui::Page hostPage(ui::GameMenus& menus, const std::vector<game::LobbyEntry>& lobby) {
  ui::GameMenuHooks hooks;
  hooks.pageExtras = [&lobby](int id, ui::Page& page) { ui::addLobbyRows(id, page, lobby); };
  menus.setup("ORVANE", "PROTOTYPE", hooks);
  menus.openMain();
  menus.push(ui::kHostPage, -1);
  return menus.buildPage();
}

TEST(LobbyRows, TheGroupListsEveryPlayerAfterYourCode) {
  ui::GameMenus menus;
  // Slot 4 follows slot 1 here, yet the ids run on as 450, 451, 452: they count places in the
  // list, not slots.
  const std::vector<game::LobbyEntry> lobby = {{0, "ROSA", 255}, {1, "ANA", 255}, {4, "TITO", 7}};
  const ui::Page page = hostPage(menus, lobby);
  std::vector<int> ids;
  for (const ui::Item& item : page.items) ids.push_back(item.id);
  ASSERT_GE(ids.size(), 5u);
  EXPECT_EQ(ids[0], ui::kYourCodeRow);
  EXPECT_EQ((std::vector<int>{ids[1], ids[2], ids[3]}), (std::vector<int>{450, 451, 452}));
  EXPECT_EQ(ids[4], ui::kPlayRow);
  const ui::Item* host = page.find(450);
  ASSERT_NE(host, nullptr);
  // The group is an index, with -1 for none; it is checked first because -1 cast to an unsigned
  // type would index far out of range.
  ASSERT_GE(host->group, 0);
  EXPECT_EQ(page.groups[static_cast<std::size_t>(host->group)], "IN THE LOBBY (3)");
  EXPECT_EQ(page.find(452)->group, host->group);
  EXPECT_EQ(page.find(ui::kPlayRow)->group, -1) << "the group ends after the last player";

  struct Row {
    int id;
    const char* name;
    const char* value;
  };
  for (const Row& r : {Row{450, "ROSA", "HOST"}, Row{451, "ANA", "WAITING"}, Row{452, "TITO", "WAITING"}}) {
    const ui::Item* item = page.find(r.id);
    EXPECT_EQ(item->label, r.name);
    EXPECT_EQ(item->valueFn(false), r.value);
    EXPECT_TRUE(item->hasLabelColor);
    EXPECT_FALSE(item->activate) << "no action";
  }
  EXPECT_EQ(page.find(ui::kPlayRow)->label, "PLAY (3 PLAYERS)");
}

TEST(LobbyRows, ColoursAreThePlayersBrightened) {
  struct Case {
    game::LobbyEntry entry;
    ui::Rgb color;
  };
  // The expected values are each channel times 1.35 plus 0.1, capped at 1: 0.25 gives 0.4375, 0.45
  // gives 0.7075, and 0.75 gives 1.1125, cut to 1.
  const Case cases[] = {
      // Slot 1's own colour (0.25, 0.45, 0.75): the blue capped at 1.
      {{1, "A", 255}, {0.4375f, 0.7075f, 1.0f}},
      // A slot past the six: grey 0.7 -> 1.045, capped.
      {{7, "B", 255}, {1.0f, 1.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    const ui::Rgb got = ui::lobbyRowColor(c.entry);
    EXPECT_FLOAT_EQ(got.r, c.color.r);
    EXPECT_FLOAT_EQ(got.g, c.color.g);
    EXPECT_FLOAT_EQ(got.b, c.color.b);
  }
  // A chosen colour is the palette's, whatever the slot.
  const ui::Rgb chosen = ui::lobbyRowColor({3, "C", 1});
  // Colour 1 chosen in slot 3 must equal what slot 1 gets with 255, the value that leaves the
  // colour to the slot.
  const ui::Rgb slotOne = ui::lobbyRowColor({1, "A", 255});
  EXPECT_TRUE(chosen == slotOne);
}

TEST(LobbyRows, OneOrNoPlayerAndOtherPages) {
  ui::GameMenus menus;
  const std::vector<game::LobbyEntry> one = {{0, "ROSA", 255}};
  const ui::Page alone = hostPage(menus, one);
  ASSERT_NE(alone.find(ui::kPlayRow), nullptr);
  EXPECT_EQ(alone.find(ui::kPlayRow)->label, "PLAY");
  ASSERT_NE(alone.find(450), nullptr);
  EXPECT_EQ(alone.groups.back(), "IN THE LOBBY (1)");

  const std::vector<game::LobbyEntry> none;
  ui::GameMenus other;
  const ui::Page empty = hostPage(other, none);
  EXPECT_EQ(empty.find(450), nullptr);
  EXPECT_TRUE(empty.groups.empty());

  // Made by hand with the row the lobby group follows on the host page, so the page id is what
  // keeps the group out.
  ui::Page pause;
  pause.button(ui::kYourCodeRow, "YOUR CODE", {});
  ui::addLobbyRows(ui::kPausePage, pause, one);
  EXPECT_EQ(pause.items.size(), 1u) << "only the host page gets the lobby";
}

}  // namespace
