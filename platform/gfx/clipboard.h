#pragma once
// Stands in for the Win32 clipboard: text goes through GLFW's clipboard,
// which needs GLFW to be running (the window exists). Leaves out: UTF-16.
#include <string>

namespace platform {

bool setClipboardText(const std::string& text);
// The clipboard's text; empty when it holds none or GLFW is not running.
std::string clipboardText();

}  // namespace platform
