#pragma once
// Installing a verified update archive over the program's folder: unpack it
// into .update/new, move every new file into place with the old one renamed
// to a backup beside it, retire what the old manifest listed and the update
// no longer brings, and list the backups for the next start's clean-up.
//
// A journal in .update is written before the first file moves. An install
// that fails puts every file back; one that is cut off (a crash, a kill, a
// power cut) is finished or put back by recoverInstall at the next start.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace update {

// Lets a test fail or cut off an install at a chosen file: called before
// every rename of the install; false makes that rename fail.
struct InstallHooks {
  std::function<bool(const std::filesystem::path& from, const std::filesystem::path& to)> beforeRename;
};

bool install(const std::filesystem::path& archive, const std::filesystem::path& programDir,
             const std::string& exeName, std::string& error, const InstallHooks* hooks = nullptr);

// Finishes or rolls back an install that was cut off. True when nothing is
// left half done; `report` says what was done ("" when there was nothing).
bool recoverInstall(const std::filesystem::path& programDir, std::string& report);

// Deletes the backups cleanup.txt lists and then .update; false asks to try
// again later (a backup could not be deleted yet).
bool cleanUpBackups(const std::filesystem::path& programDir);

std::filesystem::path freeBackupName(const std::filesystem::path& path);
bool isKeptPath(const std::string& name);
std::vector<std::string> readLines(const std::filesystem::path& path);
void writeLines(const std::filesystem::path& path, const std::vector<std::string>& lines);

// The install's working files, relative to the program's folder.
inline constexpr const char* kUpdateFolder = ".update";
inline constexpr const char* kJournalName = "install.journal";

}  // namespace update
