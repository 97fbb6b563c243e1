#pragma once
// The saves folder beside the program, the list of saved worlds the menus
// show (read from the file headers only, without loading any world) and the
// version check made before a world file is loaded.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace game {

struct WorldListEntry {
  std::string path;
  std::string name;  // from the header, else the stem
  std::string stem;  // the file name without ".sav", letters a-z in capitals
  std::uint32_t version = 0;
  std::uint32_t expedition = 0;
  bool readable = false;  // the header could be read
  std::string date;       // "%Y-%m-%d" local date of the last write; empty when unknown
  std::int64_t fileTime = INT64_MIN;  // last write time; the sort key
};

// The program's folder joined with "saves"; not created here.
std::filesystem::path savesFolder();

// The .sav files of a folder, newest first. A missing or unreadable folder
// gives an empty list; an unreadable header gives an entry with readable false.
std::vector<WorldListEntry> listWorlds(const std::filesystem::path& folder);
std::vector<WorldListEntry> listWorlds();

// Whether a world file may be loaded. Only versions known to be wrong are
// refused: message then says so for the player and a line goes to log. Any
// other failure (no file, a damaged header) is left to the loader.
bool checkSaveVersion(const std::string& path, std::string* message,
                      const std::function<void(const std::string&)>& log);

}  // namespace game
