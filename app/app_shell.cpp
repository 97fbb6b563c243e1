// App: the shell's own per-frame hooks that later parts of the game fill in:
// the session pump, the game step, input, the updater's menu flow and the
// frame-time logs.
#include "app/app.h"

#include <GLFW/glfw3.h>

#include <iostream>

#include "platform/gfx/key_names.h"
#include "platform/program_folder.h"

void App::pumpSession() {
  if (!session) return;
  std::vector<net::SessionEvent> events;
  session->poll(events);
  for (const net::SessionEvent& e : events) {
    if (e.kind == net::SessionEventKind::JoinCode) std::cout << "join code: " << e.text << "\n";
    if (e.kind == net::SessionEventKind::JoinCodeServerLost) {
      std::cout << "join-code server lost: " << net::reasonText(e.reason) << "\n";
    }
    sessionBinding.onEvent(e);
    // The binding may have just made the game a client of this session.
    if (game && game->session == session.get()) game->queueSessionEvent(e);
  }
}

void App::gameStep(float dt) {
  liftHoldTick(dt);
  // The frame's notices: blows that landed and the lift's bells sound.
  blowSounds();
  liftBellSounds();
}

void App::onKey(int key, int scancode, int action, int mods) {
  (void)scancode; (void)mods;
  if (action == GLFW_PRESS && key == GLFW_KEY_F11 && menus.captureId < 0) {
    toggleFullscreen();
    return;
  }
  if (menus.isOpen()) {
    onMenuKey(key, action);
    return;
  }
  if (mode == 1 && action == GLFW_PRESS && key == GLFW_KEY_ESCAPE) {
    leaveWorld();
    return;
  }
  // With no page open, Escape in a world frees the cursor and opens the
  // pause page; F12 saves the next frame.
  if (mode == 2 && action == GLFW_PRESS && key == GLFW_KEY_ESCAPE && !chatOpen) {
    window.setMouseCaptured(false);
    menus.onEscape();
    menus.swallowInput();
    return;
  }
  if (mode == 2 && action == GLFW_PRESS && key == GLFW_KEY_F12) {
    requestScreenshot();
    return;
  }
  if (mode == 2 && action == GLFW_PRESS && !chatOpen && window.isMouseCaptured()) {
    if (key == GLFW_KEY_E && useLift()) return;
    if (key == GLFW_KEY_R && startLiftDown()) return;
  }
}

void App::onChar(unsigned int codePoint) {
  if (menus.isOpen()) menus.onChar(codePoint);
}

std::string App::expandKeyNames(const std::string& text) const { return window::expandKeyNames(text); }

void App::perfTick(double, double, double, double, double) {}
void App::slowFrameReport() {}
void App::perfSummary(double) {}
