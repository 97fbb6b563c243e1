#include "platform/gfx/key_names.h"

#include <GLFW/glfw3.h>

#include <cstring>

namespace window {

std::string keyName(int key) {
  if (key < 'A' || key > 'Z') return "?";
  // GLFW's letter key codes are their ASCII capitals; with no window system
  // running the query answers nothing and the letter stands.
  const char* name = glfwGetKeyName(key, 0);
  if (name && std::strlen(name) == 1) {
    char c = name[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return std::string(1, c);
  }
  return std::string(1, static_cast<char>(key));
}

std::string expandKeyNames(const std::string& text, const std::function<std::string(int)>& name) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{' && i + 2 < text.size() && text[i + 1] >= 'A' && text[i + 1] <= 'Z' && text[i + 2] == '}') {
      out += name ? name(text[i + 1]) : keyName(text[i + 1]);
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace window
