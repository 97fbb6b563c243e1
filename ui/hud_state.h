#pragma once
// What the HUD holds for the world being played: the chat line being typed,
// the help, the selected item, the use prompt, and the HUD's drawing with
// the texts of every frame, kept so the next frame writes into the same
// room and allocates nothing for them.
#include <string>

#include "ui/hud_drawing.h"

namespace ui {

struct HudState {
  bool chatOpen = false;
  std::string chatLine;
  bool helpShown = false;
  int selectedItem = 1;
  std::string prompt;
  HudDrawing drawing;  // the HUD's drawing, its size and its texts
};

}  // namespace ui
