#pragma once
// Key names for on-screen prompts: the letter a key types on the player's
// keyboard layout, so "{E}" shows the key that sits where E is on a US
// layout. Stands in for the platform's key-name query through GLFW.
#include <functional>
#include <string>

namespace window {

// The printable name of the key at a letter's place (the letter's ASCII code
// A..Z), upper-cased, when the platform gives exactly one character; else
// the letter itself ("?" for a code outside A..Z).
std::string keyName(int letterKey);
// Every "{" + capital letter + "}" replaced by that key's name; every other
// byte, and a "{" not so followed, copied unchanged. `name` is keyName
// unless a caller (a test) gives its own.
std::string expandKeyNames(const std::string& text, const std::function<std::string(int)>& name = {});

}  // namespace window
