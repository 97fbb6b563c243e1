// The kit's own pages (main, pause, settings, audio, host, join, developer),
// the operations the application calls to open and close them, and the
// settings' flow from an edit to the saveSettings hook.
#include <cmath>

#include "core/display_name.h"
#include "platform/gfx/window.h"
#include "ui/game_menus.h"

namespace ui {
namespace {

constexpr unsigned kNameLimit = 16;
constexpr std::size_t kJoinLimit = 64;
constexpr float kNameValueX = 200;

// The join field's characters: letters in capitals, digits and what an
// address with a port needs.
bool joinFilter(std::uint32_t& c) {
  // The character is changed in place, so the caller stores the capital: 'a' (97) becomes 'A'
  // (65). Callers must use c after this call, not a copy taken before it.
  if (c >= 'a' && c <= 'z') c -= 32;
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':' || c == '[' ||
         c == ']';
}

}  // namespace

// ---------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------

void GameMenus::registerBuiltInPage(int id, PageDef def, std::function<void(Page&)> build, int anchorId) {
  // Rows the game adds without choosing a place follow the kit's rows, or
  // stand before the anchor row when the page has one.
  def.build = [this, id, build = std::move(build), anchorId](Page& page) {
    // The kit's rows must exist before the insertion point is set, since the anchor is one of
    // them. The extras hook runs last and on every build, so the game's rows follow its current
    // state.
    build(page);
    if (anchorId >= 0) {
      page.setInsertBefore(anchorId);
    } else {
      page.insertAt = -1;
    }
    if (hooks.pageExtras) hooks.pageExtras(id, page);
  };
  addPage(id, std::move(def));
}

// The page callbacks capture this and read hooks when they run, so the GameMenus object must stay
// at the same address after setup.
void GameMenus::setup(std::string titleText, std::string subtitleText, GameMenuHooks h) {
  title = std::move(titleText);
  subtitle = std::move(subtitleText);
  hooks = std::move(h);
  auto fixedTitle = [](const char* t) { return [t] { return std::string(t); }; };
  // Wraps a step to run on leaving a page. Returning false tells back() that the page has not
  // dealt with the press itself, so the page is still popped afterwards.
  auto backThen = [](std::function<void()> first) {
    return [first = std::move(first)] {
      first();
      return false;
    };
  };

  PageDef main;
  main.title = [this] { return title; };
  main.titleScreen = [] { return true; };
  main.note = subtitle;
  registerBuiltInPage(kMainPage, std::move(main), [this](Page& p) { buildMainPage(p); }, -1);

  PageDef pause;
  pause.title = [this] { return pauseTitle; };
  registerBuiltInPage(kPausePage, std::move(pause), [this](Page& p) { buildPausePage(p); }, -1);

  PageDef settingsPage;
  settingsPage.title = fixedTitle("SETTINGS");
  settingsPage.wide = true;
  settingsPage.onBack = backThen([this] { commitSettings(); });
  registerBuiltInPage(kSettingsPage, std::move(settingsPage), [this](Page& p) { buildSettingsPage(p); }, -1);

  PageDef host;
  host.title = fixedTitle("HOST GAME");
  host.onBack = backThen([this] {
    if (hooks.hostBack) hooks.hostBack();
  });
  registerBuiltInPage(kHostPage, std::move(host), [this](Page& p) { buildHostPage(p); }, -1);

  PageDef join;
  join.title = fixedTitle("JOIN GAME");
  join.wide = true;
  join.onBack = backThen([this] {
    if (hooks.joinBack) hooks.joinBack();
  });
  registerBuiltInPage(kJoinPage, std::move(join), [this](Page& p) { buildJoinPage(p); }, -1);

  PageDef dev;
  dev.title = fixedTitle("DEV");
  dev.wide = true;
  dev.alignRight = true;
  dev.onBack = backThen([this] {
    if (hooks.devBack) hooks.devBack();
  });
  // The one page here with an anchor: rows added by the game are placed before BACK, which stays
  // at the bottom.
  registerBuiltInPage(kDevPage, std::move(dev), [this](Page& p) { addBackRow(p); }, kBackRow);

  PageDef audio;
  audio.title = fixedTitle("AUDIO");
  audio.wide = true;
  registerBuiltInPage(kAudioPage, std::move(audio), [this](Page& p) { buildAudioPage(p); }, -1);
}

// ---------------------------------------------------------------------------
// The pages
// ---------------------------------------------------------------------------

void GameMenus::addBackRow(Page& page) {
  page.button(kBackRow, "BACK", [this] { back(); })->dimmed = true;
}

void GameMenus::buildMainPage(Page& page) {
  page.button(kPlaySoloRow, "PLAY SOLO", [this] {
    if (hooks.playSolo) hooks.playSolo();
  });
  page.heading("MULTIPLAYER");
  // The callback moves the focus on to HOST GAME, so finishing the name leads straight to the next
  // step.
  Item* name = page.text(kDisplayNameRow, "DISPLAY NAME", &settings.name, kNameLimit, {}, [this] {
    focusId = kHostGameRow;
    focusOnSide = false;
  });
  name->valueX = kNameValueX;
  // The display-name rule upper-cases, filters and limits the name.
  name->onChar = [this](std::uint32_t c) {
    // Only an accepted character counts as a change; a rejected one neither marks the settings for
    // saving nor calls the hook.
    if (app::typeNameChar(settings.name, c)) settingsChanged();
  };
  name->onBackspace = [this] {
    if (settings.name.empty()) return;
    eraseLastChar(settings.name);
    settingsChanged();
  };
  page.button(kHostGameRow, "HOST GAME", [this] {
    // Saved first, so a name just typed has reached saveSettings before the host hook runs.
    commitSettings();
    if (hooks.hostPressed) hooks.hostPressed();
    // The page opens only if the hook left the main page on top. If hostPressed has already opened
    // another page or closed the menus, pushing here would cover that.
    if (hooks.hostCode && topPage() == kMainPage) push(kHostPage, -1);
  });
  page.button(kJoinGameRow, "JOIN GAME", [this] {
    commitSettings();
    if (hooks.joinPressed) hooks.joinPressed();
    // The field is named as the focus because push with -1 passes over text rows and would start
    // on JOIN.
    if (hooks.joinSubmit && topPage() == kMainPage) push(kJoinPage, kCodeOrAddressRow);
  });
  page.endGroup();
  page.button(kSettingsRow, "SETTINGS", [this] { push(kSettingsPage, -1); });
  page.button(kQuitRow, "QUIT", [this] {
    commitSettings();
    if (hooks.quit) hooks.quit();
  });
}

void GameMenus::buildPausePage(Page& page) {
  page.button(kResumeRow, "RESUME", [this] { resume(); });
  page.button(kSettingsRow, "SETTINGS", [this] { push(kSettingsPage, -1); });
  if (devEnabled) {
    page.button(kDevRow, "DEV", [this] {
      // Runs before push, which builds the page to find its first focus, so whatever the hook
      // prepares is there for that build.
      if (hooks.devOpened) hooks.devOpened();
      push(kDevPage, -1);
    });
  }
  page.button(kMainMenuRow, "MAIN MENU", [this] {
    commitSettings();
    if (hooks.leaveToMain) hooks.leaveToMain();
    openMain();
  });
  page.button(kQuitRow, "QUIT", [this] {
    commitSettings();
    if (hooks.quit) hooks.quit();
  });
}

void GameMenus::buildSettingsPage(Page& page) {
  page.button(kAudioRow, "AUDIO", [this] { push(kAudioPage, -1); });
  page.mouseSensitivity(kMouseSensitivityRow, &settings.mouseSensitivity, sensitivityMin, sensitivityMax,
                        [this] { settingsChanged(); });
  page.fullscreen(kDisplayRow, &settings.fullscreen, [this] { applyDisplay(); });
  // Without a window the row is told there is one monitor.
  page.screen(kScreenRow, &settings.monitor, [this] { applyDisplay(); },
              [this] { return window ? window->monitorCount() : 1; });
  addBackRow(page);
}

void GameMenus::buildAudioPage(Page& page) {
  Item* volume = page.slider(kMasterVolumeRow, "MASTER VOLUME", &settings.masterVolume, 0.0f, 1.0f, 0.05f, 2,
                             [this] { settingsChanged(); });
  // Rounded rather than cut off: 0.35 as a float is slightly below 0.35, so times 100 it would
  // truncate to 34% instead of 35%.
  volume->formatValue = [](float v) {
    return std::to_string(static_cast<long long>(std::round(static_cast<double>(v) * 100.0))) + "%";
  };
  addBackRow(page);
}

void GameMenus::buildHostPage(Page& page) {
  Item* code = page.button(kYourCodeRow, "YOUR CODE", {});
  // Asks the hook whenever the value is wanted, so the code replaces the waiting text as soon as
  // the hook returns one.
  code->valueFn = [this](bool) {
    const std::string text = hooks.hostCode ? hooks.hostCode() : std::string();
    return text.empty() ? std::string("GETTING A CODE...") : text;
  };
  // Why there is no code, or an address with its COPY, is longer than the
  // narrow page's value column.
  code->valueInPanel = true;
  page.button(kPlayRow, "PLAY", [this] {
    if (hooks.hostPlay) hooks.hostPlay();
  });
  addBackRow(page);
}

void GameMenus::joinAction() {
  // Shared by the field and the JOIN button; an empty field submits nothing.
  if (hooks.joinSubmit && !settings.lastJoin.empty()) hooks.joinSubmit(settings.lastJoin);
}

void GameMenus::buildJoinPage(Page& page) {
  Item* field = page.text(kCodeOrAddressRow, "CODE OR ADDRESS", &settings.lastJoin, kJoinLimit, {},
                          [this] { joinAction(); });
  // Typed straight into the setting; the join field never marks the
  // settings as changed.
  field->onChar = [this](std::uint32_t c) {
    // The filter runs first and leaves only ASCII, so the cast to char below loses nothing. A full
    // field of 64 characters ignores further typing.
    if (!joinFilter(c) || settings.lastJoin.size() >= kJoinLimit) return;
    settings.lastJoin.push_back(static_cast<char>(c));
  };
  page.button(kJoinRow, "JOIN", [this] { joinAction(); });
  addBackRow(page);
}

// ---------------------------------------------------------------------------
// Opening, closing and the settings' flow
// ---------------------------------------------------------------------------

void GameMenus::openMain() {
  // Pending edits are saved before the stack is replaced. The swallow comes last, so the key or
  // click that led here, if still held, does not press a row of the new page.
  commitSettings();
  atTitle = true;
  open(kMainPage, -1);
  swallowInput();
}

void GameMenus::openPause() {
  commitSettings();
  atTitle = false;
  open(kPausePage, -1);
  swallowInput();
}

void GameMenus::onEscape() {
  if (stack.empty()) {
    openPause();
    return;
  }
  // back() returns false on a bottom page. On the pause page Escape then resumes the game; on the
  // main page it does nothing.
  if (!back() && topPage() == kPausePage) resume();
}

void GameMenus::resume() {
  // The menus are closed and the settings saved before the hook runs, so it sees the state of play
  // and may open a page of its own without losing it.
  closeAll();
  if (hooks.resume) hooks.resume();
}

void GameMenus::closeAll() {
  commitSettings();
  clear();
}

void GameMenus::commitSettings() {
  // Callers may commit as often as they like, since without a change nothing is written. The flag
  // is cleared before the hook, so an edit made inside the hook is kept for the next commit.
  if (!settingsDirty) return;
  settingsDirty = false;
  if (hooks.saveSettings) hooks.saveSettings(settings);
}

void GameMenus::settingsChanged() {
  // Each edit is announced at once, while saving waits for commitSettings; dragging a slider thus
  // does not save at every step.
  settingsDirty = true;
  if (hooks.settingsChanged) hooks.settingsChanged(settings);
}

void GameMenus::applyDisplay() {
  if (window) {
    window->setFullscreen(settings.fullscreen, settings.monitor);
    // Reads back what the window really did, so a refused switch to fullscreen is neither shown
    // nor saved as if it had worked.
    settings.fullscreen = window->isFullscreen();
  }
  settingsChanged();
}

}  // namespace ui
