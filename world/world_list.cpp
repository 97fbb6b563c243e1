/*
 * Walks a folder for save files and turns each into a menu entry, taking what it can from the
 * header through peekSaveHeader. A file whose header or write time can't be had still gets an
 * entry, with its stem for a name or an empty date. The version check peeks at the same header
 * before a load, and refuses only on a version it managed to read.
 */
#include "world/world_list.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "platform/log.h"
#include "platform/program_folder.h"
#include "world/world_save.h"

namespace game {

namespace {

std::string capitalised(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string localDate(std::filesystem::file_time_type time) {
  const auto system = std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(time));
  const std::time_t t = std::chrono::system_clock::to_time_t(system);
  std::tm local{};
  if (!localtime_r(&t, &local)) return {};
  char text[16];
  // strftime returns 0 when the text doesn't fit, which makes the date empty.
  const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return std::string(text, n);
}

}  // namespace

std::filesystem::path savesFolder() { return platform::exeDir() / "saves"; }

std::vector<WorldListEntry> listWorlds(const std::filesystem::path& folder) {
  std::vector<WorldListEntry> list;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return list;
  // A failure partway ends the walk and keeps the entries found so far.
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const std::filesystem::directory_entry& file = *it;
    std::error_code typeError;
    // The match is exact, so a file ending in .SAV is passed over.
    if (!file.is_regular_file(typeError) || file.path().extension() != ".sav") continue;
    WorldListEntry entry;
    entry.path = file.path().string();
    entry.stem = capitalised(file.path().stem().string());
    SaveHeader header;
    entry.readable = peekSaveHeader(entry.path, header);
    if (entry.readable) {
      entry.version = header.version;
      entry.expedition = header.expedition;
    }
    // peekSaveHeader reads a name only from versions above 7, so a version 7 save in cave.sav is
    // listed as CAVE.
    entry.name = entry.readable && !header.name.empty() ? header.name : entry.stem;
    std::error_code timeError;
    const auto time = file.last_write_time(timeError);
    // Without a time, fileTime stays INT64_MIN and the entry sorts last.
    if (!timeError) {
      entry.fileTime = static_cast<std::int64_t>(time.time_since_epoch().count());
      entry.date = localDate(time);
    }
    list.push_back(std::move(entry));
  }
  std::sort(list.begin(), list.end(),
            [](const WorldListEntry& a, const WorldListEntry& b) { return a.fileTime > b.fileTime; });
  return list;
}

std::vector<WorldListEntry> listWorlds() { return listWorlds(savesFolder()); }

bool checkSaveVersion(const std::string& path, std::string* message,
                      const std::function<void(const std::string&)>& log) {
  if (path.empty()) return true;
  SaveHeader header;
  if (!peekSaveHeader(path, header)) return true;
  if (header.version >= kOldestSaveVersion && header.version <= kSaveVersion) return true;
  // The range test has already failed, so a version below kSaveVersion here is also below
  // kOldestSaveVersion.
  if (message) {
    *message = header.version < kSaveVersion
                   ? "that world is from an older version of the game: it can't be played in this one"
                   : "that world is from a newer version of the game";
  }
  if (log) {
    log("not loading " + platform::printableText(path) + ": save version " + std::to_string(header.version) + ", this game's is " +
        std::to_string(kSaveVersion));
  }
  return false;
}

}  // namespace game
