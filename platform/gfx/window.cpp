/*
 * Wraps GLFW's start, its one window and the main loop. create starts GLFW, places the window and
 * routes events through the user pointer to the Window object, where they set the resized flag or
 * go on to the caller's handlers. run polls those events, hands the caller a timed frame and shows
 * a hidden window after its first frame. destroy undoes create in reverse order, guided by handle
 * and glfwStarted. Apart from run, the methods that use the handle check it first, so they may be
 * called before create or after destroy.
 */
#include "platform/gfx/window.h"

#include <algorithm>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <stdexcept>

namespace window {
namespace {

// Callbacks get only GLFW's handle, so the object comes back through the user pointer, which
// create sets before it installs them. The pointer holds because a Window can't be copied or
// moved.
Window* self(GLFWwindow* w) { return static_cast<Window*>(glfwGetWindowUserPointer(w)); }

// The monitor's work area, or its whole mode where the system gives none.
WindowPlace placeOnMonitor(GLFWmonitor* monitor, const GLFWvidmode* mode, int width, int height) {
  // The zeros matter: with no monitor nothing below fills them in, and fitInWorkArea takes the
  // empty area as unknown.
  int ax = 0, ay = 0, aw = 0, ah = 0;
  if (monitor) glfwGetMonitorWorkarea(monitor, &ax, &ay, &aw, &ah);
  if ((aw <= 0 || ah <= 0) && mode && monitor) {
    glfwGetMonitorPos(monitor, &ax, &ay);
    aw = mode->width;
    ah = mode->height;
  }
  return fitInWorkArea(width, height, ax, ay, aw, ah);
}

}  // namespace

void Window::create(const WindowConfig& config) {
  if (!glfwInit()) throw std::runtime_error("glfwInit failed");
  // From here on GLFW has to be ended. The failures below do it themselves and clear the flag, so
  // destroy won't end it a second time.
  glfwStarted = true;
  if (!glfwVulkanSupported()) {
    glfwTerminate();
    glfwStarted = false;
    throw std::runtime_error("GLFW reports no Vulkan support");
  }
  // Hints stay in force from one window to the next, so they are reset before this window's own
  // are set.
  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
  glfwWindowHint(GLFW_RESIZABLE, config.resizable ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_VISIBLE, config.startHidden ? GLFW_FALSE : GLFW_TRUE);
  glfwWindowHint(GLFW_FOCUSED, config.takeFocus ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_FOCUS_ON_SHOW, config.takeFocus ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_MAXIMIZED, config.maximised ? GLFW_TRUE : GLFW_FALSE);
  // Kept even when the window opens full screen, so setFullscreen has a size to go back to.
  windowedWidth = config.width;
  windowedHeight = config.height;

  GLFWmonitor* monitor = monitorByIndex(config.monitor);
  const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
  if (config.fullscreen && mode) {
    // With the desktop's own size, colour bits and refresh rate, GLFW has no need to switch the
    // monitor's mode.
    glfwWindowHint(GLFW_RED_BITS, mode->redBits);
    glfwWindowHint(GLFW_GREEN_BITS, mode->greenBits);
    glfwWindowHint(GLFW_BLUE_BITS, mode->blueBits);
    glfwWindowHint(GLFW_REFRESH_RATE, mode->refreshRate);
    handle = glfwCreateWindow(mode->width, mode->height, config.title.c_str(), monitor, nullptr);
    fullscreen = handle != nullptr;
  } else {
    // A window larger than the screen it opens on is made to fit it.
    const WindowPlace place = placeOnMonitor(monitor, mode, config.width, config.height);
    windowedWidth = place.width;
    windowedHeight = place.height;
    handle = glfwCreateWindow(place.width, place.height, config.title.c_str(), nullptr, nullptr);
    // Without placed, x and y are only zeros, so the system's own choice of position stands.
    if (handle && config.centre && !config.maximised && place.placed) glfwSetWindowPos(handle, place.x, place.y);
    fullscreen = false;
  }
  if (!handle) {
    glfwTerminate();
    glfwStarted = false;
    throw std::runtime_error("failed to create window");
  }
  // Read back from GLFW rather than taken from the config, because GLFW ignores the visibility
  // hint for a full-screen window.
  hidden = glfwGetWindowAttrib(handle, GLFW_VISIBLE) == GLFW_FALSE;

  glfwSetWindowUserPointer(handle, this);
  glfwSetFramebufferSizeCallback(handle, [](GLFWwindow* w, int, int) { self(w)->resized = true; });
  glfwSetKeyCallback(handle, [](GLFWwindow* w, int key, int scancode, int action, int mods) {
    if (self(w)->onKey) self(w)->onKey(key, scancode, action, mods);
  });
  glfwSetCharCallback(handle, [](GLFWwindow* w, unsigned int code) {
    if (self(w)->onChar) self(w)->onChar(code);
  });
  glfwSetWindowFocusCallback(handle, [](GLFWwindow* w, int focused) {
    if (self(w)->onFocus) self(w)->onFocus(focused == GLFW_TRUE);
  });
  glfwSetWindowIconifyCallback(handle, [](GLFWwindow* w, int iconified) {
    if (self(w)->onIconify) self(w)->onIconify(iconified == GLFW_TRUE);
  });
  if (config.stickyKeys) glfwSetInputMode(handle, GLFW_STICKY_KEYS, GLFW_TRUE);
}

// Example: 1600 by 1200 in an area of 1280 by 600 at (0, 40) has scales 0.8 and 0.5. The smaller
// gives 800 by 600, placed at x = 0 + 480 / 2 = 240 and y = 40.
WindowPlace fitInWorkArea(int width, int height, int areaX, int areaY, int areaWidth, int areaHeight) {
  WindowPlace place;
  place.width = width > 0 ? width : 1;
  place.height = height > 0 ? height : 1;
  if (areaWidth <= 0 || areaHeight <= 0) return place;
  if (place.width > areaWidth || place.height > areaHeight) {
    // The smaller of the two scales, in whole pixels, so both sides fit.
    const double scale = std::min(static_cast<double>(areaWidth) / place.width,
                                  static_cast<double>(areaHeight) / place.height);
    // The cast drops the fraction, so a very thin window could reach 0; the clamp keeps each side
    // at 1 or more.
    place.width = std::clamp(static_cast<int>(place.width * scale), 1, areaWidth);
    place.height = std::clamp(static_cast<int>(place.height * scale), 1, areaHeight);
  }
  place.x = areaX + (areaWidth - place.width) / 2;
  place.y = areaY + (areaHeight - place.height) / 2;
  place.placed = true;
  return place;
}

void Window::destroy() {
  if (handle) {
    glfwDestroyWindow(handle);
    handle = nullptr;
    hidden = false;
  }
  if (glfwStarted) {
    glfwTerminate();
    glfwStarted = false;
  }
}

// Needs a created window, since the handle goes to GLFW unchecked. A close request made inside
// onFrame takes effect when the loop condition is next tested, after that frame is finished.
void Window::run(const std::function<void(const Frame&)>& onFrame, const LoopConfig& config) {
  double last = glfwGetTime();
  while (!glfwWindowShouldClose(handle)) {
    Frame frame;
    frame.beforePoll = glfwGetTime();
    glfwPollEvents();
    frame.minimised = isMinimized();
    if (frame.minimised) {
      if (config.keepTicking && config.keepTicking()) {
        // Sleeps until an event or one background tick, about 16.7 ms at a rate of 60, so a
        // minimised program ticks on without spinning.
        glfwWaitEventsTimeout(1.0 / config.backgroundRate);
      } else {
        glfwWaitEvents();
        // Restarting the clock keeps the time spent asleep out of the next frame's dt.
        last = glfwGetTime();
        continue;
      }
    }
    frame.now = glfwGetTime();
    frame.dt = frame.now - last;
    // After a stall of 0.5 s with a limit of 0.1, clampedDt is 0.1 while dt still holds the full
    // 0.5.
    frame.clampedDt = static_cast<float>(frame.dt < config.maxFrameTime ? frame.dt : config.maxFrameTime);
    onFrame(frame);
    // Comes after onFrame so that the window first appears once the caller has had a frame to draw
    // in it.
    if (hidden) show();
    last = frame.now;
  }
}

void Window::requestClose() {
  if (handle) glfwSetWindowShouldClose(handle, GLFW_TRUE);
}

// Asking for full screen falls through to the windowed path when no video mode is known. The
// windowed size is the stored one fitted to the chosen monitor, and the fitted size is stored in
// turn.
void Window::setFullscreen(bool on, int monitorIndex) {
  if (!handle) return;
  GLFWmonitor* monitor = monitorByIndex(monitorIndex);
  const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
  if (on && mode) {
    glfwSetWindowMonitor(handle, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
    fullscreen = true;
    resized = true;
    return;
  }
  const WindowPlace place = placeOnMonitor(monitor, mode, windowedWidth, windowedHeight);
  windowedWidth = place.width;
  windowedHeight = place.height;
  int x = place.x, y = place.y;
  if (!place.placed) {
    x = 100;
    y = 100;
  }
  glfwSetWindowMonitor(handle, nullptr, x, y, windowedWidth, windowedHeight, GLFW_DONT_CARE);
  resized = true;
  fullscreen = false;
}

bool Window::isFocused() const { return handle && glfwGetWindowAttrib(handle, GLFW_FOCUSED) == GLFW_TRUE; }

void Window::setMouseCaptured(bool captured) {
  mouseCaptured = captured;
  if (!handle) return;
  glfwSetInputMode(handle, GLFW_CURSOR, captured ? GLFW_CURSOR_DISABLED : GLFW_CURSOR_NORMAL);
  if (glfwRawMouseMotionSupported()) {
    glfwSetInputMode(handle, GLFW_RAW_MOUSE_MOTION, captured ? GLFW_TRUE : GLFW_FALSE);
  }
}

// A framebuffer with a side of 0 counts as minimised even if the window isn't iconified, since
// there is nothing to draw into.
bool Window::isMinimized() const {
  if (!handle) return false;
  int w = 0, h = 0;
  glfwGetFramebufferSize(handle, &w, &h);
  return w == 0 || h == 0 || glfwGetWindowAttrib(handle, GLFW_ICONIFIED) == GLFW_TRUE;
}

// Reading clears the flag, so one resize is reported to one caller; a second reader would miss it.
bool Window::takeResized() {
  const bool r = resized;
  resized = false;
  return r;
}

int Window::monitorCount() const {
  int count = 0;
  glfwGetMonitors(&count);
  return count < 1 ? 1 : count;
}

// An index out of range, such as the config's default of -1, means the primary monitor. The result
// is null when no monitor is connected.
GLFWmonitor* Window::monitorByIndex(int index) const {
  int count = 0;
  GLFWmonitor** monitors = glfwGetMonitors(&count);
  if (monitors && index >= 0 && index < count) return monitors[index];
  return glfwGetPrimaryMonitor();
}

void Window::cursorPos(double& x, double& y) const {
  x = y = 0;
  if (handle) glfwGetCursorPos(handle, &x, &y);
}

void Window::framebufferSize(int& w, int& h) const {
  w = h = 0;
  if (handle) glfwGetFramebufferSize(handle, &w, &h);
}

void Window::windowSize(int& w, int& h) const {
  w = h = 0;
  if (handle) glfwGetWindowSize(handle, &w, &h);
}

bool Window::isKeyDown(int key) const { return handle && glfwGetKey(handle, key) == GLFW_PRESS; }

bool Window::isMouseDown(int button) const {
  return handle && glfwGetMouseButton(handle, button) == GLFW_PRESS;
}

void Window::setTitle(const std::string& title) {
  if (handle) glfwSetWindowTitle(handle, title.c_str());
}

// A missing window counts as closed, so a caller's own loop ends.
bool Window::shouldClose() const { return !handle || glfwWindowShouldClose(handle); }

void Window::show() {
  if (handle && hidden) {
    hidden = false;
    glfwShowWindow(handle);
  }
}

}  // namespace window
