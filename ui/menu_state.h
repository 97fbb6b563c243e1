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

class MenuState {
public:
  using Clock = std::chrono::steady_clock;

  // [SECTION] The title's status line (a failure the player must see) and
  // the world pages' message line.
  const std::string& status() const { return statusText; }
  void setStatus(std::string text) { statusText = std::move(text); }
  void clearStatus() { statusText.clear(); }
  const std::string& message() const { return menuMessage; }
  void setMessage(std::string text) { menuMessage = std::move(text); }
  void clearMessage() { menuMessage.clear(); }
  // The status line as last written to the log: true when `text` is new and
  // not empty, so it is written once.
  bool logsAsNew(const std::string& text);

  // [SECTION] What a row that needs a world or a display name first does
  // once it has one. Taking it leaves none behind.
  void setAfterWorld(std::function<void()> next) { afterWorld = std::move(next); }
  std::function<void()> takeAfterWorld();
  bool hasAfterWorld() const { return static_cast<bool>(afterWorld); }
  void setAfterName(std::function<void()> next) { afterName = std::move(next); }
  std::function<void()> takeAfterName();

  // [SECTION] Select-all in the pages' text fields. Every selectable field
  // says where its text lives; Ctrl+A marks the focused one, and the mark
  // holds while that field keeps the focus on its page.
  void addSelectable(int itemId, std::string* text) { selectableTexts[itemId] = text; }
  // The text behind a selectable field, or null.
  const std::string* selectableText(int itemId) const;
  void selectAll(int page, int itemId) {
    selectAllPage = page;
    selectAllItem = itemId;
  }
  void clearSelection() { selectAllItem = -1; }
  bool selectionHolds(int itemId, int topPage, int focusId) const {
    return selectAllItem == itemId && topPage == selectAllPage && focusId == itemId;
  }
  // The mark goes once the focus or the page moves away from its field.
  void dropMovedSelection(int topPage, int focusId);
  int selectedField() const { return selectAllItem; }
  int selectedFieldPage() const { return selectAllPage; }

  // [SECTION] Backspace held in a text field: true when a repeated erase is
  // due now. The first erase is the key's own press; the repeats start after
  // 450 ms and come every 45 ms, until the key is let go.
  bool backspaceRepeatDue(bool held, Clock::time_point now);

  // [SECTION] The world pages: the saved worlds as last listed, the one the
  // delete page asks about and the new world's name being typed.
  const std::vector<game::WorldListEntry>& worlds() const { return worldList; }
  void setWorlds(std::vector<game::WorldListEntry> list) { worldList = std::move(list); }
  const game::WorldListEntry& markedWorld() const { return marked; }
  void markWorld(const game::WorldListEntry& entry) { marked = entry; }
  void forgetMarkedWorld();
  std::string& newWorldName() { return newName; }
  const std::string& newWorldName() const { return newName; }

  // [SECTION] The copied-line notices: "COPIED" shows for 2 s after a copy.
  void noteCodeCopied(Clock::time_point at) { codeCopiedAt = at; codeCopied = true; }
  bool codeCopiedRecently(Clock::time_point now) const;
  void noteUrlCopied(Clock::time_point at) { urlCopiedAt = at; urlCopied = true; }
  bool urlCopiedRecently(Clock::time_point now) const;

  // [SECTION] The updater flow: it starts the download once, and tries the
  // restart once; then it does nothing more.
  bool updateStarted() const { return started; }
  void setUpdateStarted(bool on) { started = on; }
  bool restartTried() const { return restarted; }
  void noteRestartTried() { restarted = true; }

  // [SECTION] The rows' own copies, which the menus' choice and slider rows
  // point at: the CROUCH row (0 hold, 1 toggle), and the developer page's
  // day length and crew's pickaxe.
  int* crouchChoiceSetting() { return &crouchChoice; }
  float* dayMinutesSetting() { return &devDayMinutes; }
  int* pickaxeTierSetting() { return &devPickaxeTier; }

private:
  std::string statusText;
  std::string menuMessage;
  std::string lastLoggedMenuLine;
  std::function<void()> afterWorld;
  std::function<void()> afterName;
  std::map<int, std::string*> selectableTexts;
  int selectAllPage = -1, selectAllItem = -1;
  bool backspaceHeld = false;
  Clock::time_point backspaceRepeatAt{};
  std::vector<game::WorldListEntry> worldList;
  game::WorldListEntry marked;
  std::string newName;
  Clock::time_point codeCopiedAt{};
  bool codeCopied = false;
  Clock::time_point urlCopiedAt{};
  bool urlCopied = false;
  bool started = false;
  bool restarted = false;
  int crouchChoice = 0;
  float devDayMinutes = 0.0f;
  int devPickaxeTier = 0;
};

}  // namespace ui
