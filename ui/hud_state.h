#pragma once
// What the HUD holds for the world being played: the chat line being typed,
// the help, the selected item, the use prompt, and the HUD's drawing with
// the texts of every frame, kept so the next frame writes into the same
// room and allocates nothing for them.
#include <string>
#include <utility>

#include "ui/hud_drawing.h"

namespace ui {

class HudState {
public:
  // The chat line: opened with Enter, typed, then sent or dropped.
  bool chatOpen() const { return chatIsOpen; }
  const std::string& chatLine() const { return chatText; }
  void openChat() { chatIsOpen = true; }
  // A typed character: printable ASCII and Latin-1, kept as UTF-8 while the
  // line stays within 100 bytes; anything else is not typed.
  void typeChat(unsigned int codePoint);
  // Backspace takes off one whole character.
  void eraseChatCharacter();
  // The line is closed and emptied (sent or dropped by the caller first).
  void closeChat() {
    chatText.clear();
    chatIsOpen = false;
  }

  bool helpShown() const { return help; }
  void toggleHelp() { help = !help; }

  // The pack slot the item keys act on, 1 to 13.
  int selectedItem() const { return item; }
  void selectItem(int slot) { item = slot; }
  // Q and Tab: the next slot, round from the last to the first.
  void selectNextItem() { item = item % 13 + 1; }

  // What the use key would do here, as the HUD shows it.
  const std::string& prompt() const { return promptText; }
  void setPrompt(std::string text) { promptText = std::move(text); }

  // The HUD's drawing, its size and its texts.
  HudDrawing& drawing() { return hudDrawing; }
  const HudDrawing& drawing() const { return hudDrawing; }

private:
  bool chatIsOpen = false;
  std::string chatText;
  bool help = false;
  int item = 1;
  std::string promptText;
  HudDrawing hudDrawing;
};

}  // namespace ui
