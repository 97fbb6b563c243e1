#pragma once
// settings.txt: the player's settings, key = value lines with a comment each.
// The reader never fails: a bad line is skipped, a missing file leaves the
// defaults. The writer replaces the file in one step (temporary file, then
// rename), so a crash while writing never leaves half a file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace app {

// The public half of the maker's release key: release.json must be signed
// with its private half. The setting update_key holds the one in use.
inline constexpr const char* kDefaultUpdateKey =
    "98cf7e5abc00c29299b1345bb68d6eda2566686346f0652926070deca030102b";

struct Settings {
  std::string name;
  float masterVolume = 1.0f;
  float mouseSensitivity = 1.0f;
  bool fullscreen = true;
  int monitor = 0;
  bool vsync = true;
  bool cheats = false;
  bool cheatInvincible = false;
  bool cheatLight = false;
  bool autoPickup = true;
  bool crouchToggle = false;
  std::string rendezvousAddress;
  std::uint64_t hostToken = 0;
  std::string lastJoin;
  int colorChoice = 0;
  std::string lastSave;
  std::string updateKey = kDefaultUpdateKey;
  std::string updateInstalled;  // the SHA-256 of the last update this copy installed
};

inline constexpr float kMouseSensitivityMin = 0.1f;
inline constexpr float kMouseSensitivityMax = 2.0f;

// The name cleaner is the menus' display-name rule; the reader takes it as a
// function so this file needs nothing of the menus.
using NameCleaner = std::string (*)(const std::string&);

// The menu writes well under a kilobyte; more than this is not read.
inline constexpr std::size_t kMaxSettingsBytes = 64 * 1024;

// Reads the text of a settings file into s (master volume first set to 0.5).
// A line longer than kMaxTextFileLine is dropped, with a line in problems.
void parseSettings(const std::string& text, Settings& s, NameCleaner cleanName,
                   std::vector<std::string>* problems = nullptr);
// Reads the file; a missing file leaves s as it is apart from the volume. A
// file that is not a regular file is not read; of a longer one only the
// first kMaxSettingsBytes are. Each is said in problems.
void readSettingsFile(const std::string& path, Settings& s, NameCleaner cleanName,
                      std::vector<std::string>* problems = nullptr);

// What a run writes back of the display choices. --windowed and --monitor
// change only the run they start, so where the player has not changed the
// choice since, the file's own value (stored) is written back.
struct DisplayChoice {
  bool fullscreen = true;
  int monitor = 0;
};
DisplayChoice displayChoiceToWrite(const DisplayChoice& now, const DisplayChoice& stored, bool windowedRun,
                                   int monitorOverride);

// The file's text. fullscreenWritten is the full-screen value to store
// (the stored choice on a --windowed run).
std::string formatSettings(const Settings& s, bool fullscreenWritten);
// Writes the file through "<path>.tmp" and a rename; false with a reason.
bool writeSettingsFile(const std::string& path, const Settings& s, bool fullscreenWritten,
                       std::string* error);

}  // namespace app
