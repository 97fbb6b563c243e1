#pragma once
// What the shell's menus keep between frames for the run: the status and
// message lines, the fields being typed and their selection, the world
// pages' list and choice, the copied-line notices, the updater flow's
// progress and the developer page's copies.
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "world/world_list.h"

namespace ui {

struct MenuState {
  std::string statusText;
  std::string menuMessage;           // the world pages' message
  std::function<void()> afterWorld;  // what to do once a world is chosen
  std::function<void()> afterName;   // what to do once a display name is typed
  std::map<int, std::string*> selectableTexts;  // the text behind each selectable field
  int selectAllPage = -1, selectAllItem = -1;
  bool backspaceHeld = false;
  std::chrono::steady_clock::time_point backspaceRepeatAt{};
  int crouchChoice = 0;                         // the CROUCH row: 0 hold, 1 toggle
  std::vector<game::WorldListEntry> worldList;  // read when the world page opens
  game::WorldListEntry markedWorld;             // the world the delete page asks about
  std::string newWorldName;
  std::chrono::steady_clock::time_point codeCopiedAt{};  // when the host line was last copied
  bool codeCopied = false;
  std::chrono::steady_clock::time_point urlCopiedAt{};  // the epoch: never
  bool updateStarted = false;  // the flow started the download once
  bool restartTried = false;   // the flow tried the restart; it does nothing more
  std::string lastLoggedMenuLine;
  // The developer page's copies of the day length and the crew's pickaxe.
  float devDayMinutes = 0.0f;
  int devPickaxeTier = 0;
};

}  // namespace ui
