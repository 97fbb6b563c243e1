// The game's extras on the kit's pages as a player meets them: the developer
// page's rows, and select-all, copy and paste in the text fields by the
// letter a key types.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/app.h"
#include "core/tuning.h"
#include "platform/log.h"
#include "ui/world_pages.h"
#include "world/world_list.h"
#include "support/capture.h"
#include "support/child_process.h"

namespace {

tuning::Table& table() {
  static tuning::Table t;
  return t;
}

struct GamePages : ::testing::Test {
  App app;
  void SetUp() override {
    app.tuning = &table();
    ui::GameMenuHooks hooks;
    hooks.pageExtras = [this](int id, ui::Page& page) { app.gamePageExtras(id, page); };
    app.menus.setup("ORVANE", "PROTOTYPE", hooks);
    app.menus.devEnabled = true;
    app.options.savePathGiven = true;  // no world pages in the way
  }
  void hostAWorld() {
    app.game = std::make_unique<game::Game>(table());
    app.game->log = [](const std::string&) {};
    app.game->isHost = true;
    app.game->applyWorldLoad("HOST", game::Game::WorldLoad{});
    app.mode = 2;
  }
  void openDevPage(int focus = -1) {
    app.menus.openPause();
    app.menus.push(ui::kDevPage, focus);
  }
  // A row of a fresh build of the top page; the page is kept, since the
  // state behind a row's hooks lives with it.
  ui::Item& row(int id) {
    page = app.menus.buildPage();
    ui::Item* found = page.find(id);
    EXPECT_NE(found, nullptr) << id;
    static ui::Item none;
    return found ? *found : none;
  }
  ui::Page page;
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    const ui::Page page = app.menus.buildPage();
    for (const ui::Item& item : page.items) {
      const std::string group = item.group >= 0 ? page.groups[static_cast<std::size_t>(item.group)] + " / " : "";
      out.push_back(std::to_string(item.id) + " " + group + item.label);
    }
    return out;
  }
  void ctrl(int key) { app.onKey(key, 0, GLFW_PRESS, GLFW_MOD_CONTROL); }
};

TEST_F(GamePages, TheDeveloperPageListsItsRowsBeforeBack) {
  app.sounds.townBeds().resize(2);
  app.sounds.townBeds()[0].name = "WIND";
  app.sounds.townBeds()[1].name = "BELLS";
  hostAWorld();
  openDevPage();
  EXPECT_EQ(rows(), (std::vector<std::string>{
                        "200 TOWN AMBIENCE / IN TURN", "201 TOWN AMBIENCE / WIND", "202 TOWN AMBIENCE / BELLS",
                        "100 TOWN AMBIENCE LEVEL", "101 CAVE AMBIENCE LEVEL", "102 DAY LENGTH (MIN, 0 = STOPPED)",
                        "103 PEBBLE SIZE (x)", "105 CAMERA KICK (x)", "109 HIT EFFECTS / HIT FLASH",
                        "110 HIT EFFECTS / HIT SPARKS", "111 HIT EFFECTS / HIT DUST", "112 HIT EFFECTS / HIT CHIPS",
                        "113 SHOW COLLISION BOXES", "106 ENABLE CHEATS (F3)", "104 PICKAXE", "9109 BACK"}));

  // Without beds there is no ambience group; a client has no PICKAXE, and
  // neither has the page outside a game.
  app.sounds.townBeds().clear();
  app.game->isHost = false;
  std::vector<std::string> client = rows();
  EXPECT_EQ(client.front(), "100 TOWN AMBIENCE LEVEL");
  EXPECT_EQ(client[client.size() - 2], "106 ENABLE CHEATS (F3)");
  app.game.reset();
  EXPECT_EQ(rows().size(), client.size());
}

TEST_F(GamePages, TheTownBedFollowsTheFocusAndSaysWhichPlays) {
  app.sounds.townBeds().resize(3);
  for (int i = 0; i < 3; ++i) app.sounds.townBeds()[static_cast<std::size_t>(i)].name = "BED " + std::to_string(i);
  openDevPage(202);  // the second bed
  (void)app.menus.buildPage();
  ASSERT_EQ(app.sounds.townBedChoice(), 1);
  EXPECT_EQ(row(202).valueFn(true), "PLAYING");
  EXPECT_EQ(row(200).valueFn(false), "");
  app.menus.focusId = 200;  // IN TURN
  (void)app.menus.buildPage();
  EXPECT_EQ(app.sounds.townBedChoice(), -1);
  EXPECT_EQ(row(200).valueFn(true), "PLAYING");
  // Focus off the beds leaves the choice alone; Enter on a row chooses it.
  app.menus.focusId = 100;
  row(203).activate();
  (void)app.menus.buildPage();
  EXPECT_EQ(app.sounds.townBedChoice(), 2);
}

TEST_F(GamePages, ThePickaxeStepsWithoutWrapping) {
  hostAWorld();
  openDevPage();
  const ui::Item& pickaxe = row(104);
  EXPECT_FALSE(pickaxe.activate);
  EXPECT_EQ(pickaxe.valueFn(false), "   KNIFE  >");
  pickaxe.adjust(-1);  // already at the knife
  EXPECT_EQ(app.game->world.town.pickaxeTier, 0);
  const struct {
    int direction;
    int tier;
    const char* shown;
  } steps[] = {{+1, 1, "<  OLD IRON  >"}, {+1, 2, "<  STEEL  >"},       {+1, 3, "<  TEMPERED STEEL"},
               {+1, 3, "<  TEMPERED STEEL"}, {-1, 2, "<  STEEL  >"}};
  for (const auto& step : steps) {
    row(104).adjust(step.direction);
    EXPECT_EQ(app.game->world.town.pickaxeTier, step.tier);
    EXPECT_EQ(row(104).valueFn(true), step.shown);
  }
  // A tier changed elsewhere is what the next build shows.
  app.game->world.town.pickaxeTier = 0;
  EXPECT_EQ(row(104).valueFn(true), "   KNIFE  >");
}

TEST_F(GamePages, TheDayLengthComesFromTheGameAndOnlyTheClockKeeperSetsIt) {
  hostAWorld();
  app.game->dayMinutes = 24;
  openDevPage();
  EXPECT_FLOAT_EQ(row(102).getValue(), 24.0f);
  row(102).setValue(12.4f);
  EXPECT_FLOAT_EQ(app.game->dayMinutes, 12.0f);
  row(102).setValue(0);
  EXPECT_FLOAT_EQ(app.game->dayMinutes, 0.0f);

  // A client of a host keeps the host's clock.
  net::Session session(net::SessionConfig{});
  app.game->isHost = false;
  app.game->session = &session;
  app.game->dayMinutes = 30;
  row(102).setValue(5);
  EXPECT_FLOAT_EQ(app.game->dayMinutes, 30.0f);
  app.game->session = nullptr;
}

TEST_F(GamePages, TheTogglesAndSlidersChangeWhatTheGameReads) {
  openDevPage();
  row(109).activate();
  row(112).activate();
  row(113).activate();
  row(103).setValue(2.0f);
  row(105).setValue(0.0f);
  EXPECT_FALSE(app.played->shows.dig().flashOn);
  EXPECT_TRUE(app.played->shows.dig().sparksOn);
  EXPECT_TRUE(app.played->shows.dig().dustOn);
  EXPECT_FALSE(app.played->shows.dig().chipsOn);
  EXPECT_TRUE(app.options.showColliders);
  EXPECT_FLOAT_EQ(app.runState.pebbleSize, 2.0f);
  EXPECT_FLOAT_EQ(app.runState.kickScale, 0.0f);
  row(100).setValue(0.55f);
  EXPECT_FLOAT_EQ(*app.sounds.townLevelSetting(), 0.55f);
}

TEST_F(GamePages, CtrlWithTheLetterAMarksTheFieldAndAPasteReplacesIt) {
  app.menus.openMain();
  app.menus.push(ui::kJoinPage, ui::kCodeOrAddressRow);
  app.menus.settings.lastJoin = "OLD.HOST";
  ctrl(GLFW_KEY_Q);  // no letter of the three
  EXPECT_EQ(app.menuState.selectedField(), -1);
  ctrl(GLFW_KEY_A);
  EXPECT_EQ(app.menuState.selectedField(), ui::kCodeOrAddressRow);
  EXPECT_EQ(app.menuState.selectedFieldPage(), ui::kJoinPage);
  // A paste that keeps nothing leaves the text and the mark.
  app.pasteText("!!! ");
  EXPECT_EQ(app.menus.settings.lastJoin, "OLD.HOST");
  EXPECT_EQ(app.menuState.selectedField(), ui::kCodeOrAddressRow);
  // The address's own filter: capitals, and the characters an address holds.
  app.pasteText("new-host.example:27031 / x");
  EXPECT_EQ(app.menus.settings.lastJoin, "NEW-HOST.EXAMPLE:27031X");
  EXPECT_EQ(app.menuState.selectedField(), -1);
  // Without the mark a paste adds; Enter or an arrow drops the mark.
  app.pasteText("9");
  EXPECT_EQ(app.menus.settings.lastJoin, "NEW-HOST.EXAMPLE:27031X9");
  ctrl(GLFW_KEY_A);
  app.onKey(GLFW_KEY_LEFT, 0, GLFW_PRESS, 0);
  EXPECT_EQ(app.menuState.selectedField(), -1);
}

TEST_F(GamePages, TheJoinAddressTakesAPasteWhereverTheFocusIsOnItsPage) {
  app.menus.openMain();
  app.menus.push(ui::kJoinPage, ui::kJoinRow);
  app.menus.settings.lastJoin = "";
  app.pasteText("127.0.0.1");
  EXPECT_EQ(app.menus.settings.lastJoin, "127.0.0.1");
  EXPECT_EQ(app.menus.focusId, ui::kJoinRow);
  // Elsewhere a paste goes only to a focused field.
  app.menus.settings.name = "ANA";
  app.menus.openMain();
  app.menus.focusId = ui::kPlaySoloRow;
  app.pasteText("BOB");
  EXPECT_EQ(app.menus.settings.name, "ANA");
}

TEST_F(GamePages, F3OpensTheCheatsOnlyWithTheDeveloperPageAndCheatsOnAndClosesThem) {
  app.addGamePages();
  hostAWorld();
  const struct {
    bool dev, cheats, opens;
  } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
  for (const auto& c : cases) {
    app.menus.closeAll();
    app.menus.devEnabled = c.dev;
    app.settings.cheats = c.cheats;
    app.onKey(GLFW_KEY_F3, 0, GLFW_PRESS, 0);
    EXPECT_EQ(app.menus.topPage(), c.opens ? 50 : -1) << c.dev << c.cheats;
  }
  // F3 on the cheats page closes it, back to the world.
  app.menus.closeAll();
  app.menus.devEnabled = app.settings.cheats = true;
  app.onKey(GLFW_KEY_F3, 0, GLFW_PRESS, 0);
  ASSERT_EQ(app.menus.topPage(), 50);
  app.onKey(GLFW_KEY_F3, 0, GLFW_PRESS, 0);
  EXPECT_FALSE(app.menus.isOpen());
  // Escape on the cheats page resumes the game as well, rather than going
  // back to another page.
  app.onKey(GLFW_KEY_F3, 0, GLFW_PRESS, 0);
  ASSERT_EQ(app.menus.topPage(), 50);
  app.onKey(GLFW_KEY_ESCAPE, 0, GLFW_PRESS, 0);
  EXPECT_FALSE(app.menus.isOpen());
}

// A save whose file name holds control bytes (a bell, a line break, a
// terminal's escape, the byte that starts a key cap) is listed, offered for
// deletion and logged with them written out, and DELETE still removes that
// very file.
TEST_F(GamePages, ASavesNameIsShownAndLoggedWithItsControlBytesWrittenOut) {
  namespace fs = std::filesystem;
  app.addGamePages();
  const std::string pid = std::to_string(::getpid());
  const std::string raw = "\x01" "BELL\x07 TWO\nLINES \x1b[2J" + pid;
  const std::string shown = "\\x01BELL\\x07 TWO\\nLINES \\x1B[2J" + pid;
  const fs::path saves = game::savesFolder();
  fs::create_directories(saves);
  const fs::path file = saves / (raw + ".sav");
  std::ofstream(file) << "not a save";
  game::WorldListEntry entry;
  entry.path = file.string();
  entry.name = entry.stem = raw;
  entry.date = "2026-12-18";

  app.menus.openMain();
  app.menuState.setWorlds({entry});
  app.menus.push(2, ui::kFirstWorldRow);
  EXPECT_EQ(row(ui::kFirstWorldRow).label, shown);
  row(ui::kFirstWorldRow).sideAction();
  ASSERT_EQ(app.menus.topPage(), 4);
  EXPECT_EQ(app.menuState.markedWorld().name, raw) << "the entry itself keeps its bytes";
  EXPECT_EQ(row(11).label, "DELETE " + shown);
  ASSERT_TRUE(app.worldPagesStatusLine().has_value());
  EXPECT_EQ(app.worldPagesStatusLine()->text, shown + " (2026-12-18) WILL BE GONE FOR GOOD");

  std::string out;
  {
    test_support::CaptureStream capture(std::cout);
    row(11).activate();
    out = capture.text();
  }
  EXPECT_FALSE(fs::exists(file)) << "the file of that very name is removed";
  EXPECT_EQ(out, "deleted the world " + shown + " (" + platform::printableText(file.string()) + ")\n");

  // A marked world outside the saves folder is refused, its path logged
  // the same way.
  test_support::TempFolder elsewhere("control_bytes");
  entry.path = (elsewhere.path() / (raw + ".sav")).string();
  app.menuState.markWorld(entry);
  app.menus.push(4, 10);
  {
    test_support::CaptureStream capture(std::cout);
    app.deleteMarkedWorld();
    out = capture.text();
  }
  EXPECT_EQ(out, "not deleting " + platform::printableText(entry.path) + ": it is not in the saves folder\n");
  std::error_code ec;
  fs::remove(saves, ec);  // when nothing else is in it
}

// Of 450 saved worlds the list shows the 400 newest, rows 500 to 899 in the
// list's order, then NEW WORLD and BACK.
TEST_F(GamePages, TheWorldListShowsAtMostFourHundredWorlds) {
  app.addGamePages();
  std::vector<game::WorldListEntry> worlds(450);
  for (std::size_t i = 0; i < worlds.size(); ++i) {
    worlds[i].name = worlds[i].stem = "W" + std::to_string(i);
    worlds[i].readable = true;
    worlds[i].version = 14;
  }
  app.menuState.setWorlds(worlds);
  app.menus.openMain();
  app.menus.push(2, ui::kFirstWorldRow);
  const ui::Page list = app.menus.buildPage();
  ASSERT_EQ(list.items.size(), 402u);
  EXPECT_EQ(list.items[0].id, 500);
  EXPECT_EQ(list.items[0].label, "W0");
  EXPECT_EQ(list.items[399].id, 899);
  EXPECT_EQ(list.items[399].label, "W399");
  EXPECT_EQ(list.items[400].id, 7);
  EXPECT_EQ(list.items[401].id, ui::kBackRow);
}

TEST_F(GamePages, LeavingSavesTheHostedWorldAndSaysWhenItCouldNot) {
  test_support::TempFolder folder("leave_world");
  std::ofstream(folder.path() / "a file") << "not a folder";
  const struct {
    std::string path;
    bool saves;
  } cases[] = {{(folder.path() / "WORLD.sav").string(), true},
               {(folder.path() / "BELL\x07 TWO\nLINES.sav").string(), true},
               {(folder.path() / "a file" / "WORLD.sav").string(), false},
               {(folder.path() / "a file" / "BELL\x07.sav").string(), false}};
  for (const auto& c : cases) {
    hostAWorld();
    app.game->savePath = c.path;
    app.menuState.clearStatus();
    std::string out;
    {
      test_support::CaptureStream capture(std::cout);
      app.leaveWorld();
      out = capture.text();
    }
    EXPECT_EQ(app.mode, 0);
    EXPECT_TRUE(app.menus.atTitle);
    EXPECT_EQ(out.find('\x07'), std::string::npos) << out;
    if (c.saves) {
      // The path as the log shows it: a control byte written out.
      EXPECT_NE(out.find("saved " + platform::printableText(c.path) + "\n"), std::string::npos) << out;
      EXPECT_TRUE(std::filesystem::exists(c.path));
      EXPECT_EQ(app.menuState.status(), "");
    } else {
      EXPECT_NE(out.find("save failed: "), std::string::npos) << out;
      EXPECT_EQ(app.menuState.status().rfind("COULD NOT SAVE THE WORLD: ", 0), 0u) << app.menuState.status();
      EXPECT_EQ(app.menuState.status().find('\x07'), std::string::npos) << app.menuState.status();
    }
  }
  // A world that has no file is left without a line.
  hostAWorld();
  app.game->savePath.clear();
  test_support::CaptureStream capture(std::cout);
  app.leaveWorld();
  EXPECT_EQ(capture.text().find("save"), std::string::npos);
}

}  // namespace
