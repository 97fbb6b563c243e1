// The kit's own pages: what each row does through the hooks, Escape, the
// settings' flow from an edit to one save, and the game's rows added after.
#include <gtest/gtest.h>

#include "ui/game_menus.h"

namespace {

// Drives the menus the way a player would, by pressing rows, typing and Escape, and checks the
// page stack, the settings and the hooks that ran. The fixture's hooks do no real work: they log a
// word in calls or count in changed and saved. A test that needs other hooks sets them before
// start(), which hands them to setup and opens the main page. The helpers build the page afresh on
// each use, so they act on the rows as the menus stand at that moment.
struct PagesFixture : ::testing::Test {
  PagesFixture() {
    hooks.playSolo = [this] { calls.push_back("solo"); };
    hooks.quit = [this] { calls.push_back("quit"); };
    hooks.resume = [this] { calls.push_back("resume"); };
    hooks.leaveToMain = [this] { calls.push_back("leave"); };
    hooks.settingsChanged = [this](const ui::GameSettings&) { ++changed; };
    hooks.saveSettings = [this](const ui::GameSettings&) { ++saved; };
    hooks.joinSubmit = [this](const std::string& t) { calls.push_back("join " + t); };
    hooks.hostCode = [] { return std::string(); };
    hooks.devOpened = [this] { calls.push_back("dev"); };
  }
  void start() {
    menus.setup("ORVANE", "PROTOTYPE", hooks);
    menus.openMain();
  }
  std::vector<int> rowIds() const {
    std::vector<int> ids;
    for (const auto& it : menus.buildPage().items) ids.push_back(it.id);
    return ids;
  }
  // Presses the row with this id on the page now open. The assertion ends only this helper, so
  // after a missing row the test itself runs on.
  void activate(int id) {
    ui::Page page = menus.buildPage();
    ui::Item* row = page.find(id);
    ASSERT_TRUE(row) << id;
    menus.activate(*row);
  }
  // Takes code points, not bytes: 0xE9 is one é. They go to whichever field has the focus, so a
  // test sets or checks focusId first.
  void type(std::initializer_list<std::uint32_t> chars) {
    for (std::uint32_t c : chars) menus.onChar(c);
  }
  // Needs the focus on a row of the open page that has an onBackspace, since neither is checked
  // here.
  void backspace() {
    ui::Page page = menus.buildPage();
    page.find(menus.focusId)->onBackspace();
  }
  ui::GameMenuHooks hooks;
  ui::GameMenus menus;
  std::vector<std::string> calls;
  int changed = 0, saved = 0;
};

TEST_F(PagesFixture, RegisteredInOrderWithTheirLooks) {
  start();
  std::vector<int> ids;
  // The pages are walked in the order they were registered, not by id, which is why 9003 comes
  // last.
  for (const auto& [id, def] : menus.pages) ids.push_back(id);
  EXPECT_EQ(ids, (std::vector<int>{9000, 9001, 9002, 9004, 9005, 9006, 9003}));
  for (const auto& [id, def] : menus.pages) {
    // A page may leave titleScreen unset; the test before the call keeps an empty function from
    // being called and counts it as false.
    EXPECT_EQ(def.titleScreen && def.titleScreen(), id == 9000) << id;
    EXPECT_EQ(def.wide, id == 9002 || id == 9003 || id == 9005 || id == 9006) << id;
    EXPECT_EQ(def.alignRight, id == 9006) << id;
  }
  EXPECT_EQ(menus.currentPage()->note, "PROTOTYPE");
  EXPECT_EQ(menus.currentPage()->title(), "ORVANE");
  EXPECT_EQ(rowIds(), (std::vector<int>{9100, 9114, 9101, 9102, 9103, 9104}));
  EXPECT_EQ(menus.focusId, 9100);
}

TEST_F(PagesFixture, ThePausePageOffersDevOnlyWhenEnabled) {
  start();
  menus.openPause();
  EXPECT_FALSE(menus.atTitle);
  EXPECT_EQ(rowIds(), (std::vector<int>{9105, 9103, 9106, 9104}));
  // The flag is read when the page is built: the open pause page gains row 9118 without being
  // opened again.
  menus.devEnabled = true;
  EXPECT_EQ(rowIds(), (std::vector<int>{9105, 9103, 9118, 9106, 9104}));
  activate(9118);
  EXPECT_EQ(menus.topPage(), 9006);
  EXPECT_EQ(calls, std::vector<std::string>{"dev"});
}

TEST_F(PagesFixture, EscapeOpensBacksAndResumes) {
  start();
  menus.onEscape();  // the main page alone: nothing
  EXPECT_EQ(menus.topPage(), 9000);
  // Empties the stack, because Escape opens the pause page only when nothing is open.
  menus.clear();
  menus.onEscape();  // nothing open: the pause page
  EXPECT_EQ(menus.topPage(), 9001);
  activate(9103);
  EXPECT_EQ(menus.topPage(), 9002);
  // Marks an edit as waiting. Without it, leaving the settings would have nothing to save and
  // saved would stay 0.
  menus.settingsChanged();
  menus.onEscape();  // leaves settings, committing them
  EXPECT_EQ(menus.topPage(), 9001);
  EXPECT_EQ(saved, 1);
  menus.onEscape();  // the pause page alone: resume
  EXPECT_FALSE(menus.isOpen());
  EXPECT_EQ(calls, std::vector<std::string>{"resume"});
}

TEST_F(PagesFixture, TheDisplayNameFollowsTheNameRule) {
  start();
  // Typed characters go to the row with the focus, here the name field.
  menus.focusId = 9114;
  type({'a', 'b', ' ', ' ', '!', 215, 0xE9});
  EXPECT_EQ(menus.settings.name, "AB \xC3\x89");  // é upper-cased to É; one blank; ! and × refused
  // Of seven characters typed, four were taken: A, B, one blank and É. A refused character does
  // not report a change.
  EXPECT_EQ(changed, 4);
  // É is two bytes in UTF-8, and one backspace has to take both, or half a character would stay
  // behind.
  backspace();
  EXPECT_EQ(menus.settings.name, "AB ");
  // Two continuation bytes without a lead byte: one backspace clears them both instead of stopping
  // at the broken text.
  menus.settings.name = "\x80\x80";
  backspace();
  EXPECT_EQ(menus.settings.name, "");
  // Starts the count again to show that a backspace in an empty name reports no change.
  changed = 0;
  backspace();
  EXPECT_EQ(changed, 0);
  // Enter moves on to HOST GAME.
  activate(9114);
  EXPECT_EQ(menus.focusId, 9101);
}

TEST_F(PagesFixture, TheJoinFieldTakesAddressCharacters) {
  start();
  activate(9102);
  ASSERT_EQ(menus.topPage(), 9005);
  EXPECT_EQ(menus.focusId, 9112);
  activate(9113);  // JOIN with an empty field: nothing
  EXPECT_TRUE(calls.empty());
  type({'h', 'o', 's', 't', '/', ' ', ':', '2', '7', '[', ']', '-', '.'});
  // Of 13 characters typed, the slash and the blank are refused and the other 11 kept, letters in
  // upper case.
  EXPECT_EQ(menus.settings.lastJoin, "HOST:27[]-.");
  EXPECT_EQ(changed, 0);  // the join field never marks the settings changed
  // One short of the limit of 64: B still fits and C is dropped.
  menus.settings.lastJoin = std::string(63, 'A');
  type({'B', 'C'});
  EXPECT_EQ(menus.settings.lastJoin.size(), 64u);
  EXPECT_EQ(menus.settings.lastJoin.back(), 'B');
  activate(9112);  // Enter in the field joins
  EXPECT_EQ(calls.back(), "join " + menus.settings.lastJoin);
}

TEST_F(PagesFixture, HostAndJoinOpenTheirPagesOnlyWithTheirHooks) {
  // Without these two hooks the rows still call hostPressed and joinPressed, but the main page
  // stays open.
  hooks.hostCode = nullptr;
  hooks.joinSubmit = nullptr;
  int pressed = 0;
  hooks.hostPressed = [&] { ++pressed; };
  hooks.joinPressed = [&] { ++pressed; };
  start();
  menus.settingsChanged();
  activate(9101);
  activate(9102);
  EXPECT_EQ(menus.topPage(), 9000);
  EXPECT_EQ(pressed, 2);
  EXPECT_EQ(saved, 1);  // HOST GAME committed; JOIN GAME found nothing new
}

TEST_F(PagesFixture, AHookThatChangesThePageKeepsTheHostPageShut) {
  // The fixture's hostCode is set, so HOST GAME would normally open page 9004. Since the hook has
  // moved to another page by then, 9004 must not be stacked on top: only the main page and 9002
  // remain.
  hooks.hostPressed = [this] { menus.push(9002, -1); };
  start();
  activate(9101);
  EXPECT_EQ(menus.topPage(), 9002);
  EXPECT_EQ(menus.stack.size(), 2u);
}

TEST_F(PagesFixture, TheHostPageShowsTheCode) {
  std::string code;
  // Captures code by reference, so the assignment further down changes what the open page shows
  // without a new press.
  hooks.hostCode = [&] { return code; };
  start();
  activate(9101);
  ASSERT_EQ(menus.topPage(), 9004);
  const auto value = [&] { return menus.buildPage().find(9110)->valueFn(false); };
  EXPECT_EQ(value(), "GETTING A CODE...");
  code = "K7Q";
  EXPECT_EQ(value(), "K7Q");
}

TEST_F(PagesFixture, TwoVolumeChangesOneSave) {
  start();
  activate(9103);
  activate(9107);
  ASSERT_EQ(menus.topPage(), 9003);
  // The page is kept in a local because volume points into its rows and is used for several calls.
  ui::Page page = menus.buildPage();
  ui::Item* volume = page.find(9108);
  menus.adjust(*volume, -1);
  menus.adjust(*volume, -1);
  EXPECT_FLOAT_EQ(menus.settings.masterVolume, 0.9f);
  // Formats the value it is given, 0.85, and not the current volume, which is 0.9 by now.
  EXPECT_EQ(volume->formatValue(0.85f), "85%");
  EXPECT_EQ(changed, 2);
  menus.commitSettings();
  // The first commit clears the waiting edit, so this one saves nothing, and two changes cost one
  // save.
  menus.commitSettings();
  EXPECT_EQ(saved, 1);
}

TEST_F(PagesFixture, TheDisplayRowsWithoutAWindow) {
  start();
  activate(9103);
  // Written straight into the settings, so it is not counted: the one change expected below comes
  // from the row's press alone.
  menus.settings.fullscreen = true;
  activate(9116);
  EXPECT_FALSE(menus.settings.fullscreen);  // no window: kept as edited
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(menus.buildPage().find(9117)->valueFn(false), "1 OF 1");
}

TEST_F(PagesFixture, MainMenuAndQuitCommitFirst) {
  start();
  menus.openPause();
  menus.settingsChanged();
  activate(9106);
  EXPECT_EQ(menus.topPage(), 9000);
  EXPECT_TRUE(menus.atTitle);
  EXPECT_EQ(calls, std::vector<std::string>{"leave"});
  EXPECT_EQ(saved, 1);
  // The commit on the way to the main page used up the first edit; a new one is needed for
  // quitting to save again.
  menus.settingsChanged();
  activate(9104);
  EXPECT_EQ(calls.back(), "quit");
  EXPECT_EQ(saved, 2);
}

TEST_F(PagesFixture, TheGamesRowsFollowOrStandBeforeBack) {
  // Gives each page its own extra id from the last digit of the page's id: 9000 gets 100, 9006
  // gets 106 and 9003 gets 103.
  hooks.pageExtras = [](int pageId, ui::Page& page) { page.button(100 + pageId % 10, "EXTRA", {}); };
  start();
  EXPECT_EQ(rowIds().back(), 100);
  menus.push(9006, -1);
  // On this page the game's row goes in before 9109, while on 9003 below it follows 9109, which is
  // dimmed there.
  EXPECT_EQ(rowIds(), (std::vector<int>{106, 9109}));
  menus.push(9003, -1);
  EXPECT_EQ(rowIds(), (std::vector<int>{9108, 9109, 103}));
  EXPECT_TRUE(menus.buildPage().find(9109)->dimmed);
}

TEST(DevArgument, LooksPastTheProgramName) {
  const char* none[] = {"--dev"};
  // The search must step over the null entry to reach the match behind it. The first entry is
  // skipped as the program's name, and only the whole word counts, so --devel is no match.
  const char* some[] = {"orvane", "--solo", nullptr, "--dev"};
  const char* other[] = {"orvane", "--devel"};
  EXPECT_FALSE(ui::hasDevArg(1, none));
  EXPECT_TRUE(ui::hasDevArg(4, some));
  EXPECT_FALSE(ui::hasDevArg(2, other));
}

}  // namespace

namespace {

TEST_F(PagesFixture, PastedTextGoesThroughTheFieldsOwnRules) {
  start();
  menus.focusId = 9114;
  // The bytes are decoded before the field sees them. The limit counts characters: the 16 kept
  // here take 18 bytes, as É and Ô need two each.
  menus.typeText("j\xC3\xA9r\xC3\xB4me  the miner of the deep \xE2\x82\xAC");
  EXPECT_EQ(menus.settings.name, "J\xC3\x89R\xC3\x94ME THE MINER");  // 16 characters, one blank each
  activate(9102);
  // The same é that the name accepts is refused here along with the slash and the blank, and the x
  // after them still gets in.
  menus.typeText("host.example:27031/ \xC3\xA9x");
  EXPECT_EQ(menus.settings.lastJoin, "HOST.EXAMPLE:27031X");
  menus.settings.lastJoin.clear();
  menus.typeText(std::string(70, 'a') + "\xC3");  // a cut-off character is dropped
  EXPECT_EQ(menus.settings.lastJoin, std::string(64, 'A'));
}

}  // namespace
