// App: the menus' hooks and the session binding (the command line's --solo,
// --host and --join go through the same hooks the pages call), the menus'
// frame step and keys.
#include <GLFW/glfw3.h>

#include <iostream>

#include "app/app.h"
#include "core/display_name.h"
#include "core/player_colors.h"
#include "platform/gfx/clipboard.h"
#include "platform/log.h"
#include "ui/lobby_rows.h"

void App::showFailure(const std::string& status, const std::string& logged) {
  menuState.setStatus(status);
  std::cerr << platform::printableText(logged.empty() ? status : logged) << "\n";
}

void App::setGameColour() {
  if (game) game->playerColour = static_cast<std::uint8_t>(settings.colorChoice - 1);
}

void App::setupMenus() {
  // 1. The application's session, which the menus host and join with.
  net::SessionConfig config;
  config.maxPeers = 6;
  config.joinCodeServer = runState.rendezvousAddress;
  config.relayOnly = options.forceRelay;
  session = std::make_unique<net::Session>(config);
  session->setHostToken(runState.hostToken);

  // 2-3. The application's own hooks.
  ui::GameMenuHooks hooks;
  hooks.playSolo = [this] {
    setGameColour();
    // The world loads on the game's pool while the window keeps drawing; the
    // frame step enters it once the local slot exists.
    std::string error;
    game->openLobby(nullptr, playerName());
    if (game->startWorld(runState.seed, runState.savePath, &error)) {
      menus.closeAll();
      runState.worldStartPending = true;
    } else {
      game->reset();
      showFailure(error, "could not start the world: " + error);
    }
  };
  hooks.resume = [this] {
    if (!options.noMouse) window.setMouseCaptured(true);
    played->view.forgetCursor();
  };
  hooks.leaveToMain = [this] { leaveWorld(); };
  hooks.quit = [this] { window.requestClose(); };
  hooks.settingsChanged = [this](const ui::GameSettings& edited) {
    if (audio) audio->setMasterVolume(options.mute ? 0.0f : edited.masterVolume * tuning->get("audio.master", 0.84f));
  };
  hooks.saveSettings = [this](const ui::GameSettings&) { writeSettings(); };
  // The game's extras on the kit's pages, then the updater's rows.
  hooks.pageExtras = [this](int pageId, ui::Page& page) { gamePageExtras(pageId, page); };
  // The updater's rows on the title page, after any other extras.
  hooks.pageExtras = [this, otherExtras = hooks.pageExtras](int pageId, ui::Page& page) {
    if (otherExtras) otherExtras(pageId, page);
    updaterPageExtras(pageId, page);
  };
  menus.setup("ORVANE", "PROTOTYPE", hooks);
  // The line under the page's title; the session binding puts its own first.
  menus.statusLine = [this]() -> std::optional<ui::StatusLine> {
    if (std::optional<ui::StatusLine> own = worldPagesStatusLine()) return own;
    const std::optional<update::MenuLine> line = menuStatusLine();
    if (!line) return std::nullopt;
    const update::LineColor c = update::lineColor(line->tone);
    return ui::StatusLine{line->text, {c.r, c.g, c.b}};
  };

  // 4. The game's own pages.
  addGamePages();

  // 5. The binding fills the host and join hooks.
  ui::SessionBindingDesc desc;
  desc.port = 27031;
  desc.useJoinCode = !runState.rendezvousAddress.empty();
  desc.statusSeconds = 6.0f;
  desc.onHostPlay = [this] {
    setGameColour();
    if (!ui::gameInLobby(*game)) game->openLobby(session.get(), playerName());
    std::string error;
    if (game->startWorld(runState.seed, runState.savePath, &error)) {
      runState.worldStartPending = true;
    } else {
      showFailure(ui::upperCase(error), "could not start the world: " + error);
      menus.openMain();
      menus.push(9004, -1);
    }
  };
  desc.onJoined = [this] {
    setGameColour();
    game->joinSession(session.get(), playerName());
    mode = 1;
    writeSettings();
  };
  desc.onStatus = [](const std::string& text, bool failure) {
    (failure ? std::cerr : std::cout) << platform::printableText(text) << "\n";
  };
  desc.onEnded = [this](net::Reason) {
    if (mode != 0) leaveWorld();
    // The reason stays on the title (the binding's own line lasts seconds)
    // until the player moves on from it.
    if (!sessionBinding.statusText.empty()) menuState.setStatus(sessionBinding.statusText);
  };
  sessionBinding.attach(menus, *session, desc);
  // The join-code rows follow the other extras (the game's, the updater's).
  menus.hooks.pageExtras = [this, otherExtras = menus.hooks.pageExtras](int pageId, ui::Page& page) {
    if (otherExtras) otherExtras(pageId, page);
    addJoinCodeRows(pageId, page);
  };

  // 6-7. Hosting also opens the game's lobby; leaving the host page ends it.
  auto bindingHostPressed = menus.hooks.hostPressed;
  menus.hooks.hostPressed = [this, bindingHostPressed] {
    bindingHostPressed();
    if (session->state() == net::SessionState::Hosting) {
      setGameColour();
      game->openLobby(session.get(), playerName());
    }
  };
  auto bindingHostBack = menus.hooks.hostBack;
  menus.hooks.hostBack = [this, bindingHostBack] {
    bindingHostBack();
    runState.worldStartPending = false;
    game->reset();
  };
}

// ---------------------------------------------------------------------------
// The menus each frame, and their keys
// ---------------------------------------------------------------------------

void App::updateMenus() {
  // The line under the title goes to the log as it changes, so a run
  // without a screen shows what a player would have read: once as the frame
  // finds it, once after the update flow has acted on it.
  logMenuStatus();
  updateFlow();
  logMenuStatus();
  // The menus take no input while the download the flow started runs,
  // installs or restarts; they are still drawn with its progress.
  if (menus.isOpen() && !updateBusy()) {
    const ui::MenuInput input = ui::readMenuInput(window);
    menus.update(input);
    // Backspace held in a text field repeats after 450 ms, every 45 ms; the
    // first erase is the update's own press.
    const auto now = std::chrono::steady_clock::now();
    const bool held = input.backspace && menus.captureId < 0 && menus.isTyping();
    if (menuState.backspaceRepeatDue(held, now)) {
      ui::Page page = menus.buildPage();
      if (ui::Item* row = page.find(menus.focusId); row && row->onBackspace) row->onBackspace();
    }
    menuState.dropMovedSelection(menus.topPage(), menus.focusId);
  }
  // A status belongs to the title screen it was put on: it goes once the
  // player has moved on from it, to the pause page or out of the menus (a
  // world, a host's lobby), so an old reason never greets a later return.
  if (!menus.atTitle || !menus.isOpen()) menuState.clearStatus();
}

// Keys while a menu page is open: select-all, copy and paste in text fields,
// a key row's capture, and Escape. True when the key was the menus'.
static bool ctrlHeld(const window::Window& w) {
  return w.isKeyDown(GLFW_KEY_LEFT_CONTROL) || w.isKeyDown(GLFW_KEY_RIGHT_CONTROL);
}

void App::pasteIntoField() {
  const std::string clip = platform::clipboardText();
  if (!clip.empty()) pasteText(clip);
}

void App::pasteText(const std::string& text) {
  // Character by character through the field's own filter; a select-all
  // mark on the field makes the first kept character replace its text. The
  // join page's address takes a paste wherever the focus is on its page.
  const int focus = menus.focusId;
  if (!menus.isTyping() && menus.topPage() == ui::kJoinPage) menus.focusId = ui::kCodeOrAddressRow;
  menus.typeText(text);
  menus.focusId = focus;
}

void App::onMenuKey(int key, int action, int mods) {
  const bool press = action == GLFW_PRESS;
  if (press && key == GLFW_KEY_F3 && menus.topPage() == 50) {
    menus.resume();
    return;
  }
  // Select-all, copy and paste go by the letter the key types on the
  // player's layout, not by where it sits.
  const bool ctrl = (mods & GLFW_MOD_CONTROL) != 0 || ctrlHeld(window);
  if (ctrl && press && menus.isTyping()) {
    if (keyIsLetter(key, 'a')) {
      menuState.selectAll(menus.topPage(), menus.focusId);
      return;
    }
    if (keyIsLetter(key, 'c')) {
      // Every text field of the pages is selectable, so its text is known.
      const std::string* text = menuState.selectableText(menus.focusId);
      if (text && selectionHolds(menus.focusId) && !text->empty()) platform::setClipboardText(*text);
      return;
    }
  }
  if (ctrl && press && keyIsLetter(key, 'v') && (menus.isTyping() || menus.topPage() == ui::kJoinPage)) {
    pasteIntoField();
    return;
  }
  if (press && (key == GLFW_KEY_ESCAPE || key == GLFW_KEY_ENTER || key == GLFW_KEY_KP_ENTER || key == GLFW_KEY_LEFT ||
                key == GLFW_KEY_RIGHT || key == GLFW_KEY_HOME || key == GLFW_KEY_END)) {
    menuState.clearSelection();
  }
  if (!menus.captureKey(key, action) && key == GLFW_KEY_ESCAPE && press) menus.onEscape();
}

// ---------------------------------------------------------------------------
// The letter a key types on this keyboard's layout
// ---------------------------------------------------------------------------

bool App::keyIsLetter(int key, char letter) const {
  const char* name = window.glfw() ? glfwGetKeyName(key, 0) : nullptr;
  if (name && name[0] && !name[1]) {
    char c = name[0];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return c == letter;
  }
  return letter == key + 32;
}
