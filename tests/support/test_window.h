#pragma once
// The one window a gpu test program opens (X servers under test do not
// always let GLFW start again in the same process after it was shut down),
// and the wait for its framebuffer to take a size.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "platform/gfx/window.h"

namespace test_support {

inline window::Window& sharedWindow(const char* title) {
  static window::Window* w = [title] {
    auto* created = new window::Window();
    window::WindowConfig c;
    c.title = title;
    c.width = 320;
    c.height = 240;
    c.takeFocus = false;
    c.fullscreen = false;
    created->create(c);
    return created;
  }();
  return *w;
}

inline void waitForFramebuffer(window::Window& window, int width, int height) {
  for (int i = 0; i < 50; ++i) {
    glfwPollEvents();
    int w = 0, h = 0;
    window.framebufferSize(w, h);
    if (w == width && h == height) break;
  }
  window.takeResized();
}

}  // namespace test_support
