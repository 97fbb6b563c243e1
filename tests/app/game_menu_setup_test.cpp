// The game's pages as the start-up sets them up: the display-name page and
// its CONTINUE, the controls page's CROUCH and a toggled crouch, and a solo
// or lobby start that fails, as the menus then show it.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "app/app.h"
#include "ui/lobby_rows.h"
#include "ui/painter.h"
#include "support/child_process.h"
#include "tests/player/block_world.h"
#include "tests/support/windowless_app.h"
#include "world/world_save.h"

namespace {

using test_support::defaultTuning;

// The texts of a menu draw, in order; every byte half the size wide.
struct TextPainter : ui::Painter {
  std::vector<std::string> texts;
  float textWidth(const std::string& t, float size) override { return 0.5f * size * static_cast<float>(t.size()); }
  void drawText(const std::string& t, float, float, float, ui::Rgb) override { texts.push_back(t); }
  void fillRect(const ui::Rect&, ui::Rgb) override {}
  void fillRectFront(const ui::Rect&, ui::Rgb) override {}
  // The drawn runs that, joined by blanks in drawing order, make `text`.
  bool shows(const std::string& text) const {
    std::string joined;
    for (const std::string& t : texts) {
      const std::string next = joined.empty() ? t : joined + " " + t;
      if (text.rfind(next, 0) == 0) joined = next;
      if (joined == text) return true;
    }
    return false;
  }
};

struct MenuSetup : ::testing::Test {
  App app;
  int settingsChanges = 0;
  ui::Page page;
  void SetUp() override {
    app.tuning = &defaultTuning();
    app.game = std::make_unique<game::Game>(defaultTuning());
    app.game->log = [](const std::string&) {};
    app.options.savePathGiven = true;  // no world pages in the way
    app.setupMenus();
    auto changed = app.menus.hooks.settingsChanged;
    app.menus.hooks.settingsChanged = [this, changed](const ui::GameSettings& s) {
      ++settingsChanges;
      if (changed) changed(s);
    };
  }
  // The rows of a fresh build of the top page, "id label".
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    for (const ui::Item& item : app.menus.buildPage().items) out.push_back(std::to_string(item.id) + " " + item.label);
    return out;
  }
  ui::Item& row(int id) {
    page = app.menus.buildPage();
    ui::Item* found = page.find(id);
    EXPECT_NE(found, nullptr) << id;
    static ui::Item none;
    return found ? *found : none;
  }
  bool drawnOnThePage(const std::string& text) {
    TextPainter painter;
    app.menus.draw(painter, 1280, 720, 1);
    return painter.shows(text);
  }
  std::string status() {
    const std::optional<ui::StatusLine> line = app.menus.statusLine ? app.menus.statusLine() : std::nullopt;
    return line ? line->text : std::string();
  }
  // A save whose header says it comes from a newer game: the start refuses
  // it before any world is made.
  std::string newerSave(const test_support::TempFolder& folder) {
    const std::string path = (folder.path() / "NEWER.sav").string();
    std::ofstream out(path, std::ios::binary);
    out.write(game::kSaveMagic, 4);
    const unsigned char rest[16] = {99, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // version 99, seed, expedition
    out.write(reinterpret_cast<const char*>(rest), sizeof rest);
    return path;
  }
};

TEST_F(MenuSetup, TheNamePageContinuesAsMinerUntilANameIsTypedAndRunsItsContinuationOnce) {
  int continued = 0;
  app.menus.settings.name.clear();
  app.menus.openMain();
  app.menuState.setAfterName([&] { ++continued; });
  app.menus.push(1, 2);
  EXPECT_EQ(rows(), (std::vector<std::string>{"2 DISPLAY NAME", "6 COLOUR", "3 CONTINUE AS MINER", "9109 BACK"}));
  EXPECT_EQ(status(), "THE OTHER PLAYERS WILL SEE YOUR NAME: TYPE ONE");

  // Backspace on the empty name changes nothing and tells no one.
  row(2).onBackspace();
  EXPECT_EQ(settingsChanges, 0);
  // The label follows the name as it is typed, and each kept character is a change.
  app.menus.typeText("ana");
  EXPECT_EQ(app.menus.settings.name, "ANA");
  EXPECT_EQ(settingsChanges, 3);
  EXPECT_EQ(row(3).label, "CONTINUE");
  row(2).onBackspace();
  EXPECT_EQ(app.menus.settings.name, "AN");
  EXPECT_EQ(settingsChanges, 4);

  row(3).activate();
  EXPECT_EQ(continued, 1);
  EXPECT_EQ(app.menus.topPage(), ui::kMainPage);
  EXPECT_FALSE(app.menuState.takeAfterName()) << "used up";
  // Opened again without a new continuation, CONTINUE only closes the page.
  app.menus.push(1, 2);
  row(3).activate();
  EXPECT_EQ(continued, 1);
  EXPECT_EQ(app.menus.topPage(), ui::kMainPage);

  // Enter in the name field is CONTINUE; BACK leaves the continuation set.
  app.menuState.setAfterName([&] { ++continued; });
  app.menus.push(1, 2);
  row(ui::kBackRow).activate();
  EXPECT_EQ(app.menus.topPage(), ui::kMainPage);
  EXPECT_EQ(continued, 1);
  app.menus.push(1, 2);
  row(2).activate();
  EXPECT_EQ(continued, 2);
  EXPECT_EQ(app.menus.topPage(), ui::kMainPage);
}

// Ctrl+A on the name field: a refused character keeps the name and the mark;
// Backspace then empties the name, and that is a change of the settings.
TEST_F(MenuSetup, AfterSelectAllTheNameFieldIsReplacedOrEmptiedWhole) {
  app.menus.settings.name = "ANA";
  app.menus.openMain();
  app.menus.push(1, 2);
  app.menuState.selectAll(1, 2);
  app.menus.onChar('!');
  EXPECT_EQ(app.menus.settings.name, "ANA");
  EXPECT_EQ(app.menuState.selectedField(), 2) << "the mark stays";
  EXPECT_EQ(settingsChanges, 0);
  row(2).onBackspace();
  EXPECT_EQ(app.menus.settings.name, "");
  EXPECT_EQ(app.menuState.selectedField(), -1);
  EXPECT_EQ(settingsChanges, 1);
  // Marked again, a kept character replaces the whole name.
  app.menus.settings.name = "ANA";
  app.menuState.selectAll(1, 2);
  app.menus.onChar('b');
  EXPECT_EQ(app.menus.settings.name, "B");
  EXPECT_EQ(app.menuState.selectedField(), -1);
}

// The output's level follows MASTER VOLUME times the tuning's "audio.master",
// and stays at 0 while the game runs with --mute.
TEST_F(MenuSetup, MasterVolumeSetsTheOutputUnlessMuted) {
  app.audio = std::make_unique<audio::Engine>();
  const struct {
    bool mute;
    float volume, heard;
  } cases[] = {{false, 1.0f, 0.84f}, {false, 0.5f, 0.42f}, {true, 1.0f, 0.0f}, {true, 0.5f, 0.0f}};
  for (const auto& c : cases) {
    app.options.mute = c.mute;
    app.menus.settings.masterVolume = c.volume;
    app.menus.settingsChanged();
    // The engine keeps the square of the level it is given.
    EXPECT_NEAR(app.audio->masterVolume(), c.heard * c.heard, 1e-5f) << c.mute << " " << c.volume;
  }
}

// The world behind an open menu is dimmed; the title menus are not, and with
// no page open nothing at all is drawn.
TEST_F(MenuSetup, OnlyAnOpenMenuInAWorldDimsTheView) {
  app.renderer.swapchain.width = 1280;
  app.renderer.swapchain.height = 720;
  const struct {
    int mode;
    bool open;
    std::size_t vertices;
  } cases[] = {{2, false, 0}, {0, true, 0}, {2, true, 6}};
  for (const auto& c : cases) {
    app.mode = c.mode;
    app.menus.clear();
    if (c.open) app.menus.open(777, -1);  // no such page: only the dimming is left
    app.menus.hitRects.push_back({});
    std::vector<render::UiVertex> list;
    app.drawMenus(list);
    ASSERT_EQ(list.size(), c.vertices) << c.mode << c.open;
    if (c.vertices == 0) continue;
    EXPECT_EQ(list[0].color, glm::vec4(0, 0, 0, 0.45f));
    EXPECT_FLOAT_EQ(list[2].position.x, 1280);
    EXPECT_FLOAT_EQ(list[2].position.y, 720);
    EXPECT_TRUE(app.menus.hitRects.empty());
  }
}

// HOST GAME opens the game's lobby with the player's name and colour once
// the session hosts; BACK on the host page closes it and forgets the lobby.
TEST_F(MenuSetup, HostingOpensTheLobbyAndBackEndsIt) {
  app.sessionBinding.desc.port = 0;  // any free port
  app.menus.settings.name.clear();
  app.settings.colorChoice = 3;
  app.menus.openMain();
  app.menus.hooks.hostPressed();
  ASSERT_EQ(app.session->state(), net::SessionState::Hosting) << app.sessionBinding.statusText;
  EXPECT_TRUE(app.game->isHost);
  EXPECT_TRUE(app.game->inLobby);
  EXPECT_EQ(app.game->lobby, (std::vector<game::LobbyEntry>{{0, "MINER", 2}}));
  app.runState.worldStartPending = true;
  app.menus.hooks.hostBack();
  EXPECT_EQ(app.session->state(), net::SessionState::Closed);
  EXPECT_FALSE(app.runState.worldStartPending);
  EXPECT_FALSE(app.game->inLobby);
  EXPECT_TRUE(app.game->lobby.empty());
}

TEST_F(MenuSetup, SwitchingCrouchEndsAToggledCrouchForGood) {
  // A toggled crouch, made the way the movement makes one.
  testworld::BlockWorld floor;
  floor.add({-10, -1, -10}, {10, 0, 10});
  std::vector<game::Rope> ropes;
  std::vector<game::ColliderBox> boxes;
  std::vector<game::ColliderCapsule> capsules;
  game::Player me;
  game::MoveContext c;
  c.world = &floor;
  c.tuning = &defaultTuning();
  c.ropes = &ropes;
  c.boxes = &boxes;
  c.capsules = &capsules;
  c.me = &me;
  c.dt = 1.0f / 60.0f;
  c.keysReadable = true;
  auto step = [&](bool ctrl) {
    c.crouchToggleSetting = app.settings.crouchToggle;
    c.keys.crouch = ctrl;
    app.played->view.move(c);
  };

  app.settings.crouchToggle = true;
  app.menus.openMain();
  app.menus.push(5, -1);
  EXPECT_EQ(rows(), (std::vector<std::string>{"9115 MOUSE SENSITIVITY", "13 CROUCH", "9109 BACK"}));
  EXPECT_EQ(row(13).valueFn(false), "TOGGLE");
  step(true);
  step(false);
  ASSERT_TRUE(app.played->view.crouching()) << "pressed once with TOGGLE: crouched";

  const struct {
    int direction;
    bool toggle;
    const char* shown;
  } switches[] = {{-1, false, "HOLD"}, {+1, true, "TOGGLE"}};
  for (const auto& s : switches) {
    row(13).adjust(s.direction);
    EXPECT_EQ(app.settings.crouchToggle, s.toggle) << s.shown;
    EXPECT_EQ(row(13).valueFn(false), s.shown);
    EXPECT_FALSE(app.played->view.crouching()) << s.shown;
    // Ctrl not held: the crouch that was toggled does not come back.
    for (int i = 0; i < 3; ++i) step(false);
    EXPECT_FALSE(app.played->view.crouching()) << s.shown;
  }
  // With TOGGLE again, a fresh press crouches.
  step(true);
  EXPECT_TRUE(app.played->view.crouching());
}

TEST_F(MenuSetup, AFailedSoloStartKeepsTheMainPageWithTheGamesOwnWords) {
  test_support::TempFolder folder("solo_start");
  app.runState.savePath = newerSave(folder);
  app.menus.openMain();
  row(ui::kPlaySoloRow).activate();
  EXPECT_EQ(app.menus.topPage(), ui::kMainPage);
  EXPECT_FALSE(app.runState.worldStartPending);
  EXPECT_EQ(status(), "that world is from a newer version of the game");
  EXPECT_TRUE(drawnOnThePage("that world is from a newer version of the game"));
  EXPECT_EQ(app.mode, 0);
}

TEST_F(MenuSetup, AFailedLobbyStartShowsTheHostPageOverTheMainPageInCapitals) {
  test_support::TempFolder folder("lobby_start");
  app.runState.savePath = newerSave(folder);
  app.menus.openMain();
  ASSERT_TRUE(app.sessionBinding.desc.onHostPlay);
  app.menus.closeAll();  // PLAY on the host page closes the menus first
  app.sessionBinding.desc.onHostPlay();
  EXPECT_EQ(app.menus.topPage(), ui::kHostPage);
  app.menus.pop();
  EXPECT_EQ(app.menus.topPage(), ui::kMainPage) << "the host page lies over the main page";
  EXPECT_FALSE(app.runState.worldStartPending);
  EXPECT_EQ(status(), "THAT WORLD IS FROM A NEWER VERSION OF THE GAME");
  EXPECT_TRUE(drawnOnThePage("THAT WORLD IS FROM A NEWER VERSION OF THE GAME"));
}

// The host page lists the lobby while the game gathers one: as its host, or
// as a client that has the host's list but no slot of its own yet.
TEST_F(MenuSetup, TheHostPageListsTheLobbyWhileTheGameGathersOne) {
  const struct {
    const char* who;
    bool isHost, inLobby;
    int localSlot;
    bool listed;
  } cases[] = {
      {"the host of an open lobby", true, true, 0, true},
      {"a host whose lobby has closed", true, false, 0, false},
      {"a client waiting for its slot", false, false, -1, true},
      {"a client that has its slot", false, false, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.who);
    app.game->isHost = c.isHost;
    app.game->inLobby = c.inLobby;
    app.game->localSlot = c.localSlot;
    app.game->lobby = {{0, "ROSA", 255}, {1, "ANA", 255}};
    app.menus.openMain();
    app.menus.push(ui::kHostPage, -1);
    const ui::Page page = app.menus.buildPage();
    EXPECT_EQ(page.find(ui::kLobbyRowBase) != nullptr, c.listed);
    ASSERT_NE(page.find(ui::kPlayRow), nullptr);
    EXPECT_EQ(page.find(ui::kPlayRow)->label, c.listed ? "PLAY (2 PLAYERS)" : "PLAY");
  }
}

TEST_F(MenuSetup, AReasonOnTheTitleGoesOnceThePlayerHasMovedOnFromIt) {
  // The reason a connection ended, as the frame step leaves it on the title.
  const std::string reason = "DISCONNECTED: HOST CLOSED THE GAME";
  const struct {
    const char* how;
    std::function<void()> moveOn;
    bool kept;
  } cases[] = {
      {"to another title page", [&] { app.menus.push(ui::kJoinPage, -1); }, true},
      {"into a host's lobby, then out of it with Escape",
       [&] {
         net::SessionEvent connected;
         connected.kind = net::SessionEventKind::Connected;
         app.sessionBinding.onEvent(connected);  // closes the menus, as joining does
         ASSERT_EQ(app.mode, 1);
         app.updateMenus();
         app.leaveWorld();
       },
       false},
      {"to the pause page and back to the title",
       [&] {
         app.menus.openPause();
         app.updateMenus();
         app.menus.openMain();
       },
       false},
  };
  for (const auto& c : cases) {
    app.menus.openMain();
    app.menuState.setStatus(reason);
    app.updateMenus();
    ASSERT_EQ(status(), reason) << c.how << ": the title shows it";
    c.moveOn();
    app.updateMenus();
    EXPECT_EQ(app.menus.atTitle && app.menus.isOpen(), true) << c.how;
    EXPECT_EQ(status() == reason, c.kept) << c.how << ": " << status();
    app.menuState.clearStatus();
  }
}

}  // namespace
