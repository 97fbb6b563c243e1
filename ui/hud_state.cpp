// The HUD's chat line as it is typed.
#include "ui/hud_state.h"

namespace ui {

namespace {
constexpr std::size_t kChatLineBytes = 100;
}

void HudState::typeChat(unsigned int codePoint) {
  const bool printable = (codePoint >= 32 && codePoint <= 126) || (codePoint >= 160 && codePoint <= 255);
  if (!printable || chatText.size() + 2 > kChatLineBytes) return;
  if (codePoint < 128) {
    chatText.push_back(static_cast<char>(codePoint));
  } else {
    chatText.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    chatText.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

void HudState::eraseChatCharacter() {
  // UTF-8 continuation bytes first, then the character's lead byte.
  while (!chatText.empty() && (static_cast<unsigned char>(chatText.back()) & 0xC0) == 0x80) chatText.pop_back();
  if (!chatText.empty()) chatText.pop_back();
}

}  // namespace ui
