/*
 * Sets the clipboard through the platform call and reads it back through GLFW, byte for byte:
 * ASCII, UTF-8 characters of two and three bytes, and an empty text, which must not come back as
 * null.
 */
#include <gtest/gtest.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "platform/gfx/window.h"
#include "platform/gfx/clipboard.h"

namespace {

TEST(Clipboard, TextArrivesUnchanged) {
  window::Window w;
  window::WindowConfig c;
  c.width = 64;
  c.height = 64;
  c.takeFocus = false;
  w.create(c);
  for (const std::string& text : {std::string("12.5, -40.0, 3.25"), std::string("caf\xC3\xA9 \xE6\xBC\xA2"), std::string()}) {
    ASSERT_TRUE(platform::setClipboardText(text));
    const char* back = glfwGetClipboardString(w.glfw());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::string(back), text);
  }
}

}  // namespace
