#include "platform/gfx/window.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <stdexcept>

namespace window {
namespace {

Window* self(GLFWwindow* w) { return static_cast<Window*>(glfwGetWindowUserPointer(w)); }

}  // namespace

void Window::create(const WindowConfig& config) {
  if (!glfwInit()) throw std::runtime_error("glfwInit failed");
  glfwStarted = true;
  if (!glfwVulkanSupported()) {
    glfwTerminate();
    glfwStarted = false;
    throw std::runtime_error("GLFW reports no Vulkan support");
  }
  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
  glfwWindowHint(GLFW_RESIZABLE, config.resizable ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_VISIBLE, config.startHidden ? GLFW_FALSE : GLFW_TRUE);
  glfwWindowHint(GLFW_FOCUSED, config.takeFocus ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_FOCUS_ON_SHOW, config.takeFocus ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_MAXIMIZED, config.maximised ? GLFW_TRUE : GLFW_FALSE);
  windowedWidth = config.width;
  windowedHeight = config.height;

  GLFWmonitor* monitor = monitorByIndex(config.monitor);
  const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
  if (config.fullscreen && mode) {
    glfwWindowHint(GLFW_RED_BITS, mode->redBits);
    glfwWindowHint(GLFW_GREEN_BITS, mode->greenBits);
    glfwWindowHint(GLFW_BLUE_BITS, mode->blueBits);
    glfwWindowHint(GLFW_REFRESH_RATE, mode->refreshRate);
    handle = glfwCreateWindow(mode->width, mode->height, config.title.c_str(), monitor, nullptr);
    fullscreen = handle != nullptr;
  } else {
    handle = glfwCreateWindow(config.width, config.height, config.title.c_str(), nullptr, nullptr);
    if (handle && config.centre && !config.maximised && mode) {
      int mx = 0, my = 0;
      glfwGetMonitorPos(monitor, &mx, &my);
      glfwSetWindowPos(handle, mx + (mode->width - config.width) / 2, my + (mode->height - config.height) / 2);
    }
    fullscreen = false;
  }
  if (!handle) {
    glfwTerminate();
    glfwStarted = false;
    throw std::runtime_error("failed to create window");
  }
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

void Window::run(const std::function<void(const Frame&)>& onFrame, const LoopConfig& config) {
  double last = glfwGetTime();
  while (!glfwWindowShouldClose(handle)) {
    Frame frame;
    frame.beforePoll = glfwGetTime();
    glfwPollEvents();
    frame.minimised = isMinimized();
    if (frame.minimised) {
      if (config.keepTicking && config.keepTicking()) {
        glfwWaitEventsTimeout(1.0 / config.backgroundRate);
      } else {
        glfwWaitEvents();
        last = glfwGetTime();
        continue;
      }
    }
    frame.now = glfwGetTime();
    frame.dt = frame.now - last;
    frame.clampedDt = static_cast<float>(frame.dt < config.maxFrameTime ? frame.dt : config.maxFrameTime);
    onFrame(frame);
    if (hidden) show();
    last = frame.now;
  }
}

void Window::requestClose() {
  if (handle) glfwSetWindowShouldClose(handle, GLFW_TRUE);
}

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
  int mx = 0, my = 0;
  if (monitor) glfwGetMonitorPos(monitor, &mx, &my);
  int x, y;
  if (mode) {
    x = mx + (mode->width - windowedWidth) / 2;
    y = my + (mode->height - windowedHeight) / 2;
  } else {
    x = mx + 100;
    y = my + 100;
  }
  glfwSetWindowMonitor(handle, nullptr, x, y, windowedWidth, windowedHeight, GLFW_DONT_CARE);
  resized = true;
  fullscreen = false;
}

void Window::setMouseCaptured(bool captured) {
  mouseCaptured = captured;
  if (!handle) return;
  glfwSetInputMode(handle, GLFW_CURSOR, captured ? GLFW_CURSOR_DISABLED : GLFW_CURSOR_NORMAL);
  if (glfwRawMouseMotionSupported()) {
    glfwSetInputMode(handle, GLFW_RAW_MOUSE_MOTION, captured ? GLFW_TRUE : GLFW_FALSE);
  }
}

bool Window::isMinimized() const {
  if (!handle) return false;
  int w = 0, h = 0;
  glfwGetFramebufferSize(handle, &w, &h);
  return w == 0 || h == 0 || glfwGetWindowAttrib(handle, GLFW_ICONIFIED) == GLFW_TRUE;
}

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

bool Window::shouldClose() const { return !handle || glfwWindowShouldClose(handle); }

void Window::show() {
  if (handle && hidden) {
    hidden = false;
    glfwShowWindow(handle);
  }
}

}  // namespace window
