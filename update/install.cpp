// [SECTION] names and lines    [SECTION] the journal    [SECTION] install
// [SECTION] recovery           [SECTION] clean-up
#include "update/install.h"

#include <fstream>
#include <set>

#include "platform/files.h"
#include "update/zip.h"

namespace update {
namespace fs = std::filesystem;

namespace {

// One file the install moves: where it goes, where the old one goes (empty
// when there was none) and where the new one comes from.
struct Move {
  // The new file goes from source to target only after the old one has gone from target to backup.
  // A list of these is kept in the order of the renames, and undoing walks it backwards.
  fs::path target, backup, source;
};

std::string lowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// True when `path` lies inside `folder` (checked on the names alone).
bool insideFolder(const fs::path& path, const fs::path& folder) {
  // Normalising first folds ".." away: for folder "/g", "/g/a/../b" gives "b" and is inside, while
  // "/g/../x" gives "../x" and is not. The folder itself gives "." and is refused, as is a pair
  // with no relation, such as an absolute and a relative path.
  const fs::path rel = path.lexically_normal().lexically_relative(folder.lexically_normal());
  if (rel.empty() || rel == ".") return false;
  for (const fs::path& part : rel) {
    if (part == "..") return false;
  }
  return true;
}

bool endsWith(const std::string& text, const char* tail) {
  const std::string t(tail);
  return text.size() >= t.size() && text.compare(text.size() - t.size(), t.size(), t) == 0;
}

// [SECTION] the journal ------------------------------------------------------
// Fields are written as "<length>:<bytes>" so any file name reads back whole.

constexpr const char* kJournalHeader = "orvane-install-journal 1\n";
// A move's line starts with a digit, so this word can't be mistaken for one.
constexpr const char* kCommitted = "committed\n";

// The length counts bytes: "a.txt" becomes "5:a.txt" and an empty text "0:". Colons or line breaks
// inside a name need no escaping.
void putField(std::string& out, const std::string& text) {
  out += std::to_string(text.size());
  out += ':';
  out += text;
}

bool getField(const std::string& in, std::size_t& pos, std::string& text) {
  const std::size_t colon = in.find(':', pos);
  // At least one digit and at most nine, which keeps the sum below from overflowing.
  if (colon == std::string::npos || colon == pos || colon - pos > 9) return false;
  std::size_t length = 0;
  for (std::size_t i = pos; i < colon; ++i) {
    if (in[i] < '0' || in[i] > '9') return false;
    length = length * 10 + static_cast<std::size_t>(in[i] - '0');
  }
  // The colon lies inside the text, so the subtraction can't wrap. A length that reaches past the
  // end means a cut-off journal. `pos` moves only on success.
  if (in.size() - colon - 1 < length) return false;
  text = in.substr(colon + 1, length);
  pos = colon + 1 + length;
  return true;
}

std::string journalText(const std::vector<Move>& moves, bool committed) {
  std::string out = kJournalHeader;
  for (const Move& m : moves) {
    putField(out, pathText(m.target));
    putField(out, m.backup.empty() ? std::string() : pathText(m.backup));
    putField(out, pathText(m.source));
    out += '\n';
  }
  if (committed) out += kCommitted;
  return out;
}

bool readJournal(const fs::path& path, std::vector<Move>& moves, bool& committed) {
  moves.clear();
  committed = false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string header = kJournalHeader;
  if (text.compare(0, header.size(), header) != 0) return false;
  std::size_t pos = header.size();
  while (pos < text.size()) {
    // The mark counts only as the whole rest of the text. A half-written mark or anything after it
    // falls through to getField, which fails on it.
    if (text.compare(pos, std::string::npos, kCommitted) == 0) {
      committed = true;
      return true;
    }
    std::string target, backup, source;
    if (!getField(text, pos, target) || !getField(text, pos, backup) || !getField(text, pos, source) ||
        pos >= text.size() || text[pos] != '\n') {
      return false;
    }
    ++pos;
    moves.push_back({fs::path(target), backup.empty() ? fs::path() : fs::path(backup), fs::path(source)});
  }
  // No mark at the end: the moves are valid, but the install wasn't finished, and recoverInstall
  // rolls it back.
  return true;
}

bool writeJournal(const fs::path& path, const std::vector<Move>& moves, bool committed) {
  // The whole text is written anew for both states, so marking an install as committed replaces
  // the journal instead of adding to it.
  return platform::replaceFileAtomically(path.string(), journalText(moves, committed), nullptr);
}

bool renameFile(const fs::path& from, const fs::path& to, const InstallHooks* hooks) {
  // A hook that returns false makes the rename count as failed, which lets a caller drive
  // install's rollback paths.
  if (hooks && hooks->beforeRename && !hooks->beforeRename(from, to)) return false;
  std::error_code ec;
  fs::rename(from, to, ec);
  return !ec;
}

// Puts the moved files back, last first; the names that could not be put
// back are returned.
std::vector<std::string> rollBack(const std::vector<Move>& moved, const InstallHooks* hooks) {
  std::vector<std::string> stuck;
  for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
    std::error_code ec;
    fs::remove(it->target, ec);
    // An entry without a backup had no old file, so removing the new one restores that state. A
    // failed rename doesn't stop the loop: the remaining files are still put back.
    if (!it->backup.empty() && !renameFile(it->backup, it->target, hooks)) stuck.push_back(pathText(it->target));
  }
  return stuck;
}

std::string stuckText(const std::vector<std::string>& stuck) {
  if (stuck.empty()) return {};
  std::string text = "; couldn't put back";
  for (const std::string& s : stuck) text += " " + s;
  return text;
}

// The install's own failure before anything moved: the unpacked folder goes.
bool failUnmoved(const fs::path& newDir, std::string& error, std::string text) {
  std::error_code ec;
  fs::remove_all(newDir, ec);
  // `text` is taken by value because a caller passes `error` itself; it has to be a copy before
  // `error` is assigned. The result is false throughout, so callers can return this call directly.
  error = std::move(text);
  return false;
}

}  // namespace

// [SECTION] names and lines ----------------------------------------------------

fs::path freeBackupName(const fs::path& path) {
  // Tries ".update-old", then ".update-old2" up to ".update-old99". A leftover under a name is
  // deleted and the name reused; one that can't be deleted, perhaps still in use, moves on to the
  // next number. An empty path means none was free.
  for (int n = 1; n <= 99; ++n) {
    fs::path candidate = path;
    candidate += n == 1 ? std::string(".update-old") : ".update-old" + std::to_string(n);
    std::error_code ec;
    const bool exists = fs::exists(fs::symlink_status(candidate, ec));
    if (ec || !exists) return candidate;
    if (fs::remove(candidate, ec) && !ec) return candidate;
  }
  return {};
}

// Guards the player's files in both directions: install neither copies such a path from an update
// nor retires it when an old manifest lists it. Case is ignored, so "Saves/a.sav" is kept.
bool isKeptPath(const std::string& name) {
  const std::string lower = lowerAscii(name);
  const std::string first = lower.substr(0, lower.find('/'));
  if (first == "saves" || first == "screenshots" || first == ".update") return true;
  if (lower == "settings.txt") return true;
  // These endings count only directly in the program folder: "run.log" is kept, "data/run.log" is
  // replaced like any other file.
  if (lower.find('/') == std::string::npos &&
      (endsWith(lower, ".log") || endsWith(lower, ".dmp") || endsWith(lower, ".png"))) {
    return true;
  }
  return lower.find(".update-old") != std::string::npos;
}

std::vector<std::string> readLines(const fs::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  // A file that can't be opened reads as no lines, so callers needn't check whether the list
  // exists.
  if (!in) return lines;
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

void writeLines(const fs::path& path, const std::vector<std::string>& lines) {
  // Appends, so backups that an earlier clean-up couldn't delete stay listed when another install
  // adds its own.
  std::ofstream out(path, std::ios::binary | std::ios::app);
  for (const std::string& line : lines) out << line << '\n';
}

// [SECTION] install -------------------------------------------------------------

bool install(const fs::path& archive, const fs::path& programDir, const std::string& exeName,
             std::string& error, const InstallHooks* hooks) {
  const fs::path updateDir = programDir / kUpdateFolder;
  const fs::path newDir = updateDir / "new";
  const fs::path journal = updateDir / kJournalName;
  std::error_code ec;
  // The journal is the only record of where the old files went, and a new install would overwrite
  // it. recoverInstall has to deal with it first.
  if (fs::exists(journal, ec)) {
    error = "an earlier install is still half done (" + pathText(journal) + ")";
    return false;
  }
  fs::remove_all(newDir, ec);

  // 1. Unpack, then find where the files begin.
  if (!extractZip(archive, newDir, error)) return failUnmoved(newDir, error, error);
  std::vector<fs::path> top;
  for (fs::directory_iterator it(newDir, ec), end; !ec && it != end; it.increment(ec)) top.push_back(it->path());
  if (ec) return failUnmoved(newDir, error, "can't list the unpacked update (" + ec.message() + ")");
  // An archive may wrap everything in one folder: if "new" holds just "game", the files begin in
  // "new/game". With several entries, or a single plain file, they begin in "new" itself.
  const fs::path root = top.size() == 1 && fs::is_directory(fs::symlink_status(top[0], ec)) ? top[0] : newDir;
  if (!fs::is_regular_file(fs::symlink_status(root / exeName, ec))) {
    return failUnmoved(newDir, error, "the update doesn't hold " + exeName);
  }
  // A zip keeps no execute bit: the new program gets the running one's.
  const fs::path exeTarget = programDir / exeName;
  fs::perms perms = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                    fs::perms::others_read | fs::perms::others_exec;
  const fs::file_status oldExe = fs::status(exeTarget, ec);
  // The owner's execute bit is added even if the old program lacks it. Without an old program the
  // default above, 0755, applies.
  if (!ec && fs::exists(oldExe)) perms = oldExe.permissions() | fs::perms::owner_exec;
  fs::permissions(root / exeName, perms, ec);
  if (ec) return failUnmoved(newDir, error, "can't make the new " + exeName + " runnable");

  // 2. Every regular file of the update, without following links. Any error
  //    of the walk ends the install before anything moved.
  std::vector<std::string> newFiles;
  fs::recursive_directory_iterator walk(root, fs::directory_options::none, ec);
  for (fs::recursive_directory_iterator end; !ec && walk != end; walk.increment(ec)) {
    const fs::file_status st = walk->symlink_status(ec);
    if (ec) break;
    if (!fs::is_regular_file(st)) continue;
    // Written with forward slashes and relative to the root, the form isKeptPath splits on and the
    // one compared with the manifest's lines further down.
    const std::string name = walk->path().lexically_relative(root).generic_string();
    if (!isKeptPath(name)) newFiles.push_back(name);
  }
  if (ec) return failUnmoved(newDir, error, "can't list the unpacked update (" + ec.message() + ")");
  const std::set<std::string> newSet(newFiles.begin(), newFiles.end());

  // 3. Plan every move, with its backup name, before the first one.
  std::vector<Move> plan;
  for (const std::string& name : newFiles) {
    Move m{programDir / fs::path(name), {}, root / fs::path(name)};
    const fs::file_status st = fs::symlink_status(m.target, ec);
    // A missing target is normal for a file the update adds. Any other error leaves open whether
    // something is there to back up, so the install stops while nothing has moved.
    if (ec && ec != std::errc::no_such_file_or_directory) {
      return failUnmoved(newDir, error, "can't replace " + name + " (can't read it)");
    }
    // The status is that of the name itself, so a link whose target is gone still counts as
    // existing and gets a backup.
    if (fs::exists(st)) {
      m.backup = freeBackupName(m.target);
      if (m.backup.empty()) return failUnmoved(newDir, error, "can't replace " + name + " (is it open?)");
    }
    plan.push_back(std::move(m));
  }
  // Must be on disk before the first rename: after a cut-off, recoverInstall knows the moves only
  // from here.
  if (!writeJournal(journal, plan, false)) {
    return failUnmoved(newDir, error, "can't write " + pathText(journal));
  }

  // 4. The moves.
  std::vector<Move> moved;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const Move& m = plan[i];
    // An error isn't checked here; without the folder, moving the new file in fails below and
    // starts the rollback.
    fs::create_directories(m.target.parent_path(), ec);
    if (!m.backup.empty() && !renameFile(m.target, m.backup, hooks)) {
      const std::vector<std::string> stuck = rollBack(moved, hooks);
      error = "can't replace " + newFiles[i] + " (is it open?)" + stuckText(stuck);
      // The journal goes only when every file is back. Otherwise it stays, so recoverInstall can
      // try the rest again.
      if (stuck.empty()) fs::remove(journal, ec);
      return false;
    }
    if (!renameFile(m.source, m.target, hooks)) {
      std::vector<std::string> stuck;
      // This file isn't in `moved` yet, so rollBack doesn't know it. Its old version is put back
      // here, before the earlier ones.
      if (!m.backup.empty() && !renameFile(m.backup, m.target, hooks)) stuck.push_back(pathText(m.target));
      const std::vector<std::string> more = rollBack(moved, hooks);
      stuck.insert(stuck.end(), more.begin(), more.end());
      error = "can't move the new " + newFiles[i] + " into place" + stuckText(stuck);
      if (stuck.empty()) fs::remove(journal, ec);
      return false;
    }
    moved.push_back(m);
  }
  // From here on the new version stands; a cut-off is finished, not undone.
  writeJournal(journal, plan, true);

  // 5. Backups, then the files the old manifest listed and the update dropped.
  std::vector<std::string> backups;
  fs::path oldManifest;
  for (const Move& m : moved) {
    if (m.backup.empty()) continue;
    backups.push_back(pathText(m.backup));
    // The old manifest has been moved aside by now, and the new one stands under its name, so the
    // list of old files is read from the backup.
    if (m.target == programDir / "manifest.txt") oldManifest = m.backup;
  }
  if (!oldManifest.empty()) {
    for (const std::string& line : readLines(oldManifest)) {
      // Skips what the update has just installed, lines that aren't acceptable relative paths, and
      // the player's files. What remains belonged to the old version only.
      if (newSet.count(line) || !isSafeRelativePath(line) || isKeptPath(line)) continue;
      const fs::path file = programDir / fs::path(line);
      if (!fs::is_regular_file(fs::symlink_status(file, ec))) continue;
      const fs::path backup = freeBackupName(file);
      // A dropped file is renamed, not deleted, and left in place if that fails: the new version
      // already stands, so this can't fail the install.
      if (!backup.empty() && renameFile(file, backup, hooks)) backups.push_back(pathText(backup));
    }
  }
  writeLines(updateDir / "cleanup.txt", backups);
  fs::remove_all(newDir, ec);
  fs::remove(archive, ec);
  // Removed after the clean-up list is written. If the run ends in between, recoverInstall finds
  // the journal and lists the remaining backups again; a path listed twice does no harm, as
  // cleanUpBackups drops names that are gone.
  fs::remove(journal, ec);
  return true;
}

// [SECTION] recovery ----------------------------------------------------------

bool recoverInstall(const fs::path& programDir, std::string& report) {
  report.clear();
  const fs::path updateDir = programDir / kUpdateFolder;
  const fs::path journal = updateDir / kJournalName;
  std::error_code ec;
  // No journal means nothing to recover: true with an empty report. False here means the check
  // itself failed.
  if (!fs::exists(journal, ec)) return !ec;
  std::vector<Move> moves;
  bool committed = false;
  if (!readJournal(journal, moves, committed)) {
    report = "update: the install journal " + pathText(journal) + " is damaged; left as it is";
    return false;
  }
  if (committed) {
    // Every file was in place: list the backups and tidy up.
    std::vector<std::string> backups;
    for (const Move& m : moves) {
      // Some backups may have been deleted before the cut-off, so only those still on disk are
      // listed.
      if (!m.backup.empty() && fs::exists(fs::symlink_status(m.backup, ec))) backups.push_back(pathText(m.backup));
    }
    writeLines(updateDir / "cleanup.txt", backups);
    fs::remove_all(updateDir / "new", ec);
    fs::remove(journal, ec);
    report = "update: finished an install that was cut off";
    return true;
  }
  // Not every file moved: put back what did, last first. A backup that
  // exists means its target was moved aside; a new file that left the
  // unpacked folder is in place and goes.
  std::vector<std::string> stuck;
  for (auto it = moves.rbegin(); it != moves.rend(); ++it) {
    // The paths come from a file on disk, so each is checked again before anything is removed or
    // renamed. An entry that leads outside is passed over and not reported as stuck.
    if (!insideFolder(it->target, programDir) || !insideFolder(it->source, updateDir) ||
        (!it->backup.empty() && !insideFolder(it->backup, programDir))) {
      continue;
    }
    const bool sourceGone = !fs::exists(fs::symlink_status(it->source, ec));
    // If a backup was planned but isn't there, the old file was never moved or is already back, so
    // neither branch touches the target. That makes a second run over the same journal possible.
    if (!it->backup.empty() && fs::exists(fs::symlink_status(it->backup, ec))) {
      fs::remove(it->target, ec);
      fs::rename(it->backup, it->target, ec);
      if (ec) stuck.push_back(pathText(it->target));
    } else if (it->backup.empty() && sourceGone) {
      fs::remove(it->target, ec);
    }
  }
  // The journal and the unpacked folder stay, so the next call can retry the files that are stuck.
  if (!stuck.empty()) {
    report = "update: couldn't roll back an install that was cut off" + stuckText(stuck);
    return false;
  }
  fs::remove_all(updateDir / "new", ec);
  fs::remove(journal, ec);
  report = "update: rolled back an install that was cut off";
  return true;
}

// [SECTION] clean-up ------------------------------------------------------------

bool cleanUpBackups(const fs::path& programDir) {
  const fs::path updateDir = programDir / kUpdateFolder;
  std::error_code ec;
  // Without the update folder no install has left anything to delete, which counts as done.
  if (!fs::exists(updateDir, ec) || ec) return true;
  // A half-done install is the recovery's business, not the clean-up's.
  if (fs::exists(updateDir / kJournalName, ec)) return true;
  const fs::path list = updateDir / "cleanup.txt";
  std::vector<std::string> kept;
  for (const std::string& line : readLines(list)) {
    const fs::path backup(line);
    // Only our own backups, and only inside the program's folder.
    if (!insideFolder(backup, programDir) ||
        backup.filename().string().find(".update-old") == std::string::npos) {
      continue;
    }
    std::error_code sec;
    const bool exists = fs::exists(fs::symlink_status(backup, sec));
    // A backup that is already gone drops off the list, which also settles a path listed twice.
    if (sec || !exists) continue;
    std::error_code rec;
    fs::remove(backup, rec);
    // A file that can't be deleted yet, such as one still in use, stays listed for the next run.
    if (rec) kept.push_back(line);
  }
  if (kept.empty()) {
    // With no backup left, the whole update folder goes, the list included.
    fs::remove_all(updateDir, ec);
    return true;
  }
  { std::ofstream empty(list, std::ios::binary | std::ios::trunc); }
  // writeLines appends, so the list is emptied just before; otherwise the deleted backups would
  // stay on it. False tells the caller that some remain.
  writeLines(list, kept);
  return false;
}

}  // namespace update
