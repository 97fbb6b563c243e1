#pragma once
// The menus. Until the widget kit is built this keeps the settings the menus
// own, the start-up hooks and the page stack's ids, and draws nothing.
#include <functional>
#include <string>
#include <vector>

namespace window { class Window; }

namespace ui {

struct GameSettings {
  float masterVolume = 1.0f;
  float mouseSensitivity = 1.0f;
  float mouseSensitivityMin = 0.1f;
  float mouseSensitivityMax = 2.0f;
  bool fullscreen = true;
  int monitor = 0;
  std::string name;
  std::string lastJoin;
};

struct GameMenuHooks {
  std::function<void()> soloPlay;
  std::function<void()> host;
  std::function<void()> hostPlay;
  std::function<void(const std::string&)> joinSubmit;
};

struct SessionBinding {
  int port = 7777;
  bool flag = true;
  std::function<void()> hooks[3];
  float seconds = 6.0f;
};

bool hasDevArg(int argc, const char* const* argv);

class GameMenus {
public:
  void setup(const GameMenuHooks& h) { hooks = h; }
  bool isOpen() const { return !stack.empty(); }
  bool isTyping() const { return false; }
  void openMain();
  void openPause();
  void push(int pageId, int focusItem);
  int topPage() const { return stack.empty() ? -1 : stack.back(); }

  GameSettings settings;
  GameMenuHooks hooks;
  bool devMode = false;
  bool atTitle = false;
  window::Window* window = nullptr;
  std::vector<int> stack;
};

}  // namespace ui
