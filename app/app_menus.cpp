// App: the menus' hooks and the session binding. Until the menu pages are
// built nothing draws them, but the command line's --solo, --host and --join
// go through the same hooks the pages will call.
#include <iostream>

#include "app/app.h"

void App::setGameColour() {
  if (game) game->playerColour = static_cast<std::uint8_t>(settings.colorChoice - 1);
}

void App::setupMenus() {
  // 1. The application's session, which the menus host and join with.
  net::SessionConfig config;
  config.maxPeers = 6;
  config.joinCodeServer = rendezvousAddress;
  config.relayOnly = options.forceRelay;
  session = std::make_unique<net::Session>(config);
  session->setHostToken(hostToken);

  // 2-3. The application's own hooks.
  ui::GameMenuHooks hooks;
  hooks.playSolo = [this] {
    setGameColour();
    std::string error;
    if (game->start(nullptr, playerName(), seed, savePath, &error)) {
      menus.closeAll();
      applyStartOptions();
    } else {
      statusText = error;
    }
  };
  hooks.resume = [this] {
    if (!options.noMouse) window.setMouseCaptured(true);
    cursorValid = false;
  };
  hooks.leaveToMain = [this] { leaveWorld(); };
  hooks.quit = [this] { window.requestClose(); };
  menus.setup(hooks);

  // 5. The binding fills the host and join hooks.
  ui::SessionBindingDesc desc;
  desc.port = 27031;
  desc.useJoinCode = !rendezvousAddress.empty();
  desc.statusSeconds = 6.0f;
  desc.onHostPlay = [this] {
    setGameColour();
    const bool inLobby = game->isHost ? game->inLobby : (!game->lobby.empty() && game->localSlot < 0);
    if (!inLobby) game->openLobby(session.get(), playerName());
    std::string error;
    if (game->startWorld(seed, savePath, &error)) {
      worldStartPending = true;
    } else {
      statusText = ui::upperCase(error);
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
  desc.onEnded = [this](net::Reason) {
    if (mode != 0) leaveWorld();
  };
  sessionBinding.attach(menus, *session, desc);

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
    worldStartPending = false;
    game->reset();
  };
}
