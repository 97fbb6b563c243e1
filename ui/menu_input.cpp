// Sampling one frame's menu input from the window.
#include <GLFW/glfw3.h>

#include "platform/gfx/window.h"
#include "ui/game_menus.h"

namespace ui {

MenuInput readMenuInput(const window::Window& window) {
  MenuInput in;
  in.up = window.isKeyDown(GLFW_KEY_UP);
  in.down = window.isKeyDown(GLFW_KEY_DOWN);
  in.left = window.isKeyDown(GLFW_KEY_LEFT);
  in.right = window.isKeyDown(GLFW_KEY_RIGHT);
  // Both Enter keys share one flag, so pressing the second while the first is held leaves it
  // unchanged.
  in.enter = window.isKeyDown(GLFW_KEY_ENTER) || window.isKeyDown(GLFW_KEY_KP_ENTER);
  in.w = window.isKeyDown(GLFW_KEY_W);
  in.a = window.isKeyDown(GLFW_KEY_A);
  in.s = window.isKeyDown(GLFW_KEY_S);
  in.d = window.isKeyDown(GLFW_KEY_D);
  in.space = window.isKeyDown(GLFW_KEY_SPACE);
  in.backspace = window.isKeyDown(GLFW_KEY_BACKSPACE);
  in.mouseLeft = window.isMouseDown(GLFW_MOUSE_BUTTON_LEFT);
  double x = 0, y = 0;
  window.cursorPos(x, y);
  int ww = 0, wh = 0, fw = 0, fh = 0;
  window.windowSize(ww, wh);
  window.framebufferSize(fw, fh);
  // GLFW gives the cursor in window coordinates, whose scale can differ from the framebuffer's
  // pixels on a scaled display, so both sizes are read in the same call as the position they
  // convert.
  cursorToFramebuffer(x, y, ww, wh, fw, fh, in.cursorX, in.cursorY);
  return in;
}

}  // namespace ui
