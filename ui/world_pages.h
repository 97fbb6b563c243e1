#pragma once
// The rules of the world choice pages: which saved worlds can be played and
// what their rows say, the free default name of a new world, the file a name
// is saved as and the checks a new name must pass, and the guard that keeps
// DELETE inside the saves folder. Pure functions over the world list.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "world/world_list.h"

namespace ui {

// Save versions this build plays.
inline constexpr std::uint32_t kOldestPlayableSave = 11;
inline constexpr std::uint32_t kNewestPlayableSave = 14;
// At most this many worlds are listed (rows 500 to 899).
inline constexpr int kMaxWorldRows = 400;
inline constexpr int kFirstWorldRow = 500;
inline constexpr unsigned kWorldNameLimit = 24;

bool worldPlayable(const game::WorldListEntry& e);
bool worldNewer(const game::WorldListEntry& e);
bool worldOlder(const game::WorldListEntry& e);

// The row's value: "UNREADABLE", "NEWER VERSION", "OLD VERSION" or
// "EXPEDITION n   date".
std::string worldValueText(const game::WorldListEntry& e);
// Why a world can't be played; empty when it can.
std::string worldRefusal(const game::WorldListEntry& e);

// The name's file key: full stops dropped, leading and doubled blanks
// dropped, trailing blanks cut.
std::string worldFileKey(const std::string& name);
// CON, PRN, AUX, NUL, COM1-COM9 and LPT1-LPT9.
bool isReservedFileKey(const std::string& key);
// "WORLD", else "WORLD 2", "WORLD 3", ... whichever no listed world takes by
// name or by file key.
std::string freeWorldName(const std::vector<game::WorldListEntry>& list);
// One typed character of the NAME field: letters in capitals, ' - . 0-9 _,
// and a single blank after something; at most 24 characters.
bool typeWorldNameChar(std::string& name, std::uint32_t codePoint);
// The first failed check of CREATE's name (already without trailing blanks)
// against the worlds listed afresh; empty when the name can be used.
std::string createRefusal(const std::string& name, const std::vector<game::WorldListEntry>& list);
// Bytes a-z in capitals, the rest as they are.
std::string upperAscii(std::string text);
// The row to focus when page 2 opens: the last world played when playable
// (the last such in the list), else the first playable one, else NEW WORLD (7).
int worldFocusRow(const std::vector<game::WorldListEntry>& list, const std::string& lastWorld);
// A world's name as a menu line or the log shows it: control bytes written
// out (\x07, \n), so a name read from a file name or a save can neither
// ring, break a line nor pass for a key cap. What is stored (the save, its
// file name, the last world's setting) keeps the name's own bytes.
std::string shownWorldName(const std::string& name);
// Page 4's line for the marked world while no message stands.
std::string deleteQuestion(const game::WorldListEntry& e);
// True when `path` names a ".sav" file directly inside `folder` (after
// resolving "..", links and the like); DELETE removes nothing else.
bool isSaveInFolder(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace ui
