// The world choice pages' rules (see world_pages.h).
#include "ui/world_pages.h"

#include <system_error>

#include "platform/log.h"

namespace ui {

// A file that can't be read fails whatever its version field says. For readable ones this and the
// two tests below split the versions without a gap: 10 is older, 11 to 14 playable, 15 newer.
bool worldPlayable(const game::WorldListEntry& e) {
  return e.readable && e.version >= kOldestPlayableSave && e.version <= kNewestPlayableSave;
}
bool worldNewer(const game::WorldListEntry& e) { return e.readable && e.version > kNewestPlayableSave; }
bool worldOlder(const game::WorldListEntry& e) { return e.readable && e.version < kOldestPlayableSave; }

std::string worldValueText(const game::WorldListEntry& e) {
  if (!e.readable) return "UNREADABLE";
  if (worldNewer(e)) return "NEWER VERSION";
  if (worldOlder(e)) return "OLD VERSION";
  return "EXPEDITION " + std::to_string(e.expedition) + "   " + e.date;
}

// Tests the same three cases as worldValueText in the same order, so a row's value and its refusal
// agree, and the text is empty exactly when worldPlayable holds.
std::string worldRefusal(const game::WorldListEntry& e) {
  if (!e.readable) return "THAT FILE ISN'T AN ORVANE SAVE";
  if (worldNewer(e)) return "THAT WORLD IS FROM A NEWER VERSION OF THE GAME";
  if (worldOlder(e)) return "THAT WORLD IS FROM AN OLDER VERSION: IT CAN'T BE PLAYED IN THIS ONE";
  return {};
}

std::string worldFileKey(const std::string& name) {
  std::string key;
  for (char c : name) {
    if (c == '.') continue;
    // Full stops are skipped before this test, so blanks on both sides of one count as doubled: "A
    // . B" gives "A B", the same key as "A B" itself.
    if (c == ' ' && (key.empty() || key.back() == ' ')) continue;
    key.push_back(c);
  }
  while (!key.empty() && key.back() == ' ') key.pop_back();
  return key;
}

bool isReservedFileKey(const std::string& key) {
  if (key == "CON" || key == "PRN" || key == "AUX" || key == "NUL") return true;
  // The digit must be 1 to 9 and end the key: "COM1" is reserved, "COM0" and "COM10" are not.
  // Letters are compared as capitals only, which is how typeWorldNameChar stores them.
  return key.size() == 4 && (key.compare(0, 3, "COM") == 0 || key.compare(0, 3, "LPT") == 0) && key[3] >= '1' &&
         key[3] <= '9';
}

namespace {

bool nameTaken(const std::string& candidate, const std::vector<game::WorldListEntry>& list) {
  const std::string key = worldFileKey(candidate);
  for (const game::WorldListEntry& e : list) {
    if (e.name == candidate || e.stem == key) return true;
  }
  return false;
}

}  // namespace

std::string freeWorldName(const std::vector<game::WorldListEntry>& list) {
  std::string candidate = "WORLD";
  for (int n = 2; nameTaken(candidate, list); ++n) candidate = "WORLD " + std::to_string(n);
  return candidate;
}

bool typeWorldNameChar(std::string& name, std::uint32_t c) {
  // Lower case is shifted before the test, so 'a' (97) is judged and stored as 'A' (65).
  if (c >= 'a' && c <= 'z') c -= 32;
  const bool allowed = c == '\'' || c == '-' || c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                       c == '_' || (c == ' ' && !name.empty() && name.back() != ' ');
  if (!allowed || name.size() >= kWorldNameLimit) return false;  // every allowed character is one byte
  name.push_back(static_cast<char>(c));
  return true;
}

std::string createRefusal(const std::string& name, const std::vector<game::WorldListEntry>& list) {
  const std::string key = worldFileKey(name);
  // The empty name is tested before the empty key to give each its own text: "..." is a name, but
  // worldFileKey leaves nothing of it.
  if (name.empty()) return "TYPE A NAME FOR THE WORLD";
  if (key.empty()) return "A NAME NEEDS A LETTER OR A DIGIT";
  if (isReservedFileKey(key)) return "THAT NAME CAN'T BE A FILE'S: CHOOSE ANOTHER";
  for (const game::WorldListEntry& e : list) {
    if (e.name == name) return "A WORLD BY THAT NAME EXISTS";
    // Different names can share one file: with "MY WORLD" saved under that stem, "MY. WORLD" has
    // another name but the same key, and would land on the same file.
    if (e.stem == key) return "TOO LIKE " + shownWorldName(e.name) + ": CHOOSE ANOTHER NAME";
  }
  return {};
}

std::string upperAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return text;
}

int worldFocusRow(const std::vector<game::WorldListEntry>& list, const std::string& lastWorld) {
  const int shown = static_cast<int>(std::min<std::size_t>(list.size(), kMaxWorldRows));
  int focus = -1;
  for (int i = 0; i < shown; ++i) {
    // No break here, so the last match wins when several worlds share the name. Index 3 gives row
    // 503.
    if (list[i].name == lastWorld && worldPlayable(list[i])) focus = kFirstWorldRow + i;
  }
  if (focus >= 0) return focus;
  for (int i = 0; i < shown; ++i) {
    if (worldPlayable(list[i])) return kFirstWorldRow + i;
  }
  return 7;
}

std::string shownWorldName(const std::string& name) { return platform::printableText(name); }

std::string deleteQuestion(const game::WorldListEntry& e) {
  std::string text = shownWorldName(e.name) + " (";
  if (e.readable) text += "EXPEDITION " + std::to_string(e.expedition) + ", ";
  return text + e.date + ") WILL BE GONE FOR GOOD";
}

bool isSaveInFolder(const std::filesystem::path& path, const std::filesystem::path& folder) {
  std::error_code ec;
  if (path.extension() != ".sav") return false;
  // weakly_canonical also takes a path whose tail doesn't exist, so a missing folder or file is no
  // error by itself. Whatever can't be resolved is refused.
  const std::filesystem::path dir = std::filesystem::weakly_canonical(folder, ec);
  if (ec) return false;
  // The file's own folder, resolved, must be the saves folder; the file
  // itself may be gone already or be a link (the link is what goes).
  const std::filesystem::path parent = std::filesystem::weakly_canonical(path.parent_path(), ec);
  if (ec) return false;
  return parent == dir && path.filename() != "." && path.filename() != "..";
}

}  // namespace ui
