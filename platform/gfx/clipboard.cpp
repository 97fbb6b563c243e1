/*
 * Moves text to and from GLFW's clipboard. Each function clears GLFW's stored error before its
 * call, so the code read afterwards belongs to that call alone.
 */
#include "platform/gfx/clipboard.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace platform {

bool setClipboardText(const std::string& text) {
  glfwGetError(nullptr);  // forget any earlier error
  glfwSetClipboardString(nullptr, text.c_str());
  return glfwGetError(nullptr) == GLFW_NO_ERROR;
}

std::string clipboardText() {
  glfwGetError(nullptr);
  const char* text = glfwGetClipboardString(nullptr);
  return glfwGetError(nullptr) == GLFW_NO_ERROR && text ? std::string(text) : std::string();
}

}  // namespace platform
