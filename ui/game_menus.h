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

// What the pages call. The application fills the first four; the session
// binding fills the host and join ones.
struct GameMenuHooks {
  std::function<void()> playSolo;
  std::function<void()> resume;
  std::function<void()> leaveToMain;
  std::function<void()> quit;
  std::function<void()> hostPressed;
  std::function<std::string()> hostCode;
  std::function<void()> hostPlay;
  std::function<void()> hostBack;
  std::function<void(const std::string&)> joinSubmit;
  std::function<void()> joinBack;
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
  void closeAll() { stack.clear(); }
  int topPage() const { return stack.empty() ? -1 : stack.back(); }

  GameSettings settings;
  GameMenuHooks hooks;
  bool devMode = false;
  bool atTitle = false;
  window::Window* window = nullptr;
  std::vector<int> stack;
};

}  // namespace ui
