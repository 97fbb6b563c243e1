#pragma once
// What the HUD holds for the world being played: the chat line being typed,
// the help, the selected item, the use prompt, and the
// texts of every frame, kept so the next frame writes into the same room
// and allocates nothing for them.
#include <array>
#include <string>
#include <vector>

#include "player/player.h"
#include "ui/hud_text.h"

namespace ui {

struct HudTexts {
  std::string where, second, network, pack, prefix;
  std::vector<double> times;
  std::vector<ShownLine> shown;
  std::array<std::string, 14> items;  // by item kind
  std::array<std::string, game::kMaxPlayers> players;
};

struct HudState {
  bool chatOpen = false;
  std::string chatLine;
  bool helpShown = false;
  int selectedItem = 1;
  std::string prompt;
  float hudWidth = 1, hudHeight = 1;
  HudTexts hudTexts;
};

}  // namespace ui
