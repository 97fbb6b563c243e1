#pragma once
// The one GLFW window of the program and the main loop. The window has no
// graphics context of its own: the renderer makes a Vulkan surface on it.
#include <functional>
#include <string>

struct GLFWwindow;
struct GLFWmonitor;

namespace window {

struct WindowConfig {
  std::string title = "Umberlith";
  int width = 1280;
  int height = 720;
  bool fullscreen = false;
  int monitor = -1;
  bool resizable = true;
  bool centre = true;
  bool maximised = false;
  bool stickyKeys = false;
  bool startHidden = true;
  bool takeFocus = true;
};

// Where a window of the asked-for size goes on a monitor: the work area
// (the monitor without its panels and task bars) at x, y, w by h. A window
// that does not fit is made smaller, keeping its shape; it is centred in
// the area. An empty area (unknown) leaves the size alone and says nothing
// of the place (x, y of 0 and placed false).
struct WindowPlace {
  int x = 0, y = 0, width = 0, height = 0;
  bool placed = false;
};
WindowPlace fitInWorkArea(int width, int height, int areaX, int areaY, int areaWidth, int areaHeight);

struct Frame {
  double beforePoll = 0;
  double now = 0;
  double dt = 0;
  float clampedDt = 0;
  bool minimised = false;
};

struct LoopConfig {
  float maxFrameTime = 0.1f;
  std::function<bool()> keepTicking;
  double backgroundRate = 60.0;
};

class Window {
public:
  Window() = default;
  ~Window() { destroy(); }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  void create(const WindowConfig& config);
  void destroy();
  void run(const std::function<void(const Frame&)>& onFrame, const LoopConfig& config);
  void requestClose();
  void setFullscreen(bool on, int monitorIndex);
  void setMouseCaptured(bool captured);
  bool isMinimized() const;
  bool takeResized();
  int monitorCount() const;
  GLFWmonitor* monitorByIndex(int index) const;
  void cursorPos(double& x, double& y) const;
  void framebufferSize(int& w, int& h) const;
  void windowSize(int& w, int& h) const;
  bool isKeyDown(int key) const;
  bool isMouseDown(int button) const;
  void setTitle(const std::string& title);
  bool shouldClose() const;
  void show();
  bool isHidden() const { return hidden; }
  bool isFullscreen() const { return fullscreen; }
  bool isMouseCaptured() const { return mouseCaptured; }
  // Whether the window has the keyboard (and, captured, the cursor).
  bool isFocused() const;
  GLFWwindow* glfw() const { return handle; }

  std::function<void(int, int, int, int)> onKey;
  std::function<void(unsigned int)> onChar;
  std::function<void(bool)> onFocus;
  std::function<void(bool)> onIconify;

private:
  GLFWwindow* handle = nullptr;
  bool resized = false;
  bool fullscreen = false;
  bool mouseCaptured = false;
  bool hidden = false;
  int windowedWidth = 1280;
  int windowedHeight = 720;
  bool glfwStarted = false;
};

}  // namespace window
