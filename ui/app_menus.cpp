// App: the menus' hooks. Until the menu pages are built the hooks start a
// solo or hosted world directly.
#include <iostream>

#include "app/app.h"

void App::setupMenus() {
  ui::GameMenuHooks hooks;
  auto startHosted = [this](std::uint16_t port) {
    std::string error;
    if (game->hostWorld(playerName(), port, seed, savePath, &error)) {
      worldStartPending = true;
    } else {
      statusText = error;
      menus.openMain();
    }
  };
  hooks.soloPlay = [this] {
    std::string error;
    if (game->start(nullptr, playerName(), seed, savePath, &error)) {
      worldStartPending = true;
    } else {
      statusText = error;
      menus.openMain();
    }
  };
  hooks.host = [] {};
  hooks.hostPlay = [startHosted] { startHosted(27031); };
  hooks.joinSubmit = [this](const std::string& target) {
    std::cout << "joining " << target << " is not available in this build\n";
    statusText = "connection failed";
  };
  menus.setup(hooks);
}
