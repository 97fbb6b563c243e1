// Installing an update over a scratch program folder: what moves, what is
// kept and retired, the backups and their clean-up, and that a failure or a
// kill at any file leaves the folder as it was or finished, never half.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>

#include "support/child_process.h"
#include "update/install.h"
#include "update/restart.h"
#include "update/zip_fixture.h"

namespace {

namespace fs = std::filesystem;
using Snapshot = std::map<std::string, std::string>;

// The program's files (not .update) with their contents.
Snapshot snapshot(const fs::path& dir) {
  Snapshot s;
  for (fs::recursive_directory_iterator it(dir), end; it != end; ++it) {
    // Names are taken relative to dir with forward slashes, so they compare equal to the keys the
    // tests write out, such as data/a.txt.
    const std::string rel = it->path().lexically_relative(dir).generic_string();
    // Matches only at the start of the relative name, so the .update folder is left out while a
    // backup such as orvane.update-old stays in. Turning the recursion off keeps the walk from
    // entering the folder it has just skipped.
    if (rel.rfind(".update", 0) == 0) {
      it.disable_recursion_pending();
      continue;
    }
    // Folders get no entry of their own, so an empty folder left behind doesn't make two snapshots
    // differ.
    if (it->is_regular_file()) s[rel] = zip_fixture::readFile(it->path());
  }
  return s;
}

// Works on its own copy of the map. erase hands back the next entry, which keeps the walk valid
// while entries go. The text is looked for anywhere in the path, so a file inside a folder named
// like a backup is dropped as well.
Snapshot withoutBackups(Snapshot s) {
  for (auto it = s.begin(); it != s.end();) it = it->first.find(".update-old") != std::string::npos ? s.erase(it) : ++it;
  return s;
}

class InstallTest : public ::testing::Test {
protected:
  // Builds the old program folder. Its manifest holds the awkward lines on purpose: a carriage
  // return after data/old_only.txt, a line of blanks, settings.txt, which is the player's, and
  // ../outside.txt, which points out of the folder. Only data/old_only.txt is both listed here and
  // gone from the update without being protected, so it is the one file to retire.
  void SetUp() override {
    const std::map<std::string, std::string> old = {
        {"orvane", "old program"},
        {"manifest.txt", "orvane\ndata/a.txt\ndata/old_only.txt\r\n  \nsettings.txt\n../outside.txt\n"},
        {"data/a.txt", "old a"},
        {"data/old_only.txt", "retire me"},
        {"unlisted.txt", "not in any manifest"},
        {"settings.txt", "name = OLD"},
        {"saves/world.sav", "save"},
        {"Orvane_1.log", "log"},
    };
    for (const auto& [name, text] : old) zip_fixture::writeFile(dir() / name, text);
    // Mode 0750. The tests that rebuild the folder from the snapshot write texts only and don't
    // set these bits again.
    fs::permissions(dir() / "orvane", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    zip_fixture::writeFile(temp.path() / "outside.txt", "outside");
    // Taken last, once the folder is complete. outside.txt lies beside the program folder and so
    // isn't part of it; expectFinished reads it separately.
    original = snapshot(dir());
  }

  // One level below the temporary folder, so that a name starting with ../ still lands where the
  // tests can look for it.
  fs::path dir() const { return temp.path() / "program"; }
  fs::path archive() const { return dir() / ".update" / "update.zip"; }

  // The update's files, under one top folder or at the root.
  std::vector<zip_fixture::Entry> updateEntries(const std::string& top = "orvane-1.0/") const {
    // The order matters to RefusedBeforeAnythingMoves, which takes entries out by index: 0 is the
    // program, 2 is data/a.txt. Of the nine entries five are to be installed; settings.txt,
    // SAVES/world.sav, screenshots/x.png and Orvane_1.log fall under the kept paths and must be
    // passed over. Stored and deflated entries are mixed so that both kinds get unpacked.
    return {zip_fixture::stored(top + "orvane", "new program"),
            zip_fixture::deflated(top + "manifest.txt", "orvane\nmanifest.txt\ndata/a.txt\ndata/new.txt\n"),
            zip_fixture::deflated(top + "data/a.txt", "new a"),
            zip_fixture::stored(top + "data/new.txt", "brand new"),
            zip_fixture::stored(top + "settings.txt", "name = FROM UPDATE"),
            zip_fixture::stored(top + "SAVES/world.sav", "overwritten save"),
            zip_fixture::stored(top + "screenshots/x.png", "png"),
            zip_fixture::stored(top + "Orvane_1.log", "update's log"),
            zip_fixture::stored(top + "logs/kept.log", "a log in a folder")};
  }
  void writeArchive(const std::vector<zip_fixture::Entry>& entries) {
    // The archive lies under .update, which snapshot skips, so writing it doesn't change what the
    // tests compare.
    zip_fixture::writeFile(archive(), zip_fixture::build(entries));
  }

  // What the folder holds after a finished install.
  void expectFinished() {
    // Doesn't look at data/old_only.txt or at backups, because those differ between a clean
    // install and one whose last step was stopped. A missing name makes at() throw, which fails
    // the test.
    const Snapshot s = snapshot(dir());
    EXPECT_EQ(s.at("orvane"), "new program");
    EXPECT_EQ(s.at("data/a.txt"), "new a");
    EXPECT_EQ(s.at("data/new.txt"), "brand new");
    EXPECT_EQ(s.at("logs/kept.log"), "a log in a folder");
    // The update carries its own settings.txt, SAVES/world.sav and Orvane_1.log; the old texts
    // here show that none of them got through.
    EXPECT_EQ(s.at("settings.txt"), "name = OLD");
    EXPECT_EQ(s.at("saves/world.sav"), "save");
    EXPECT_EQ(s.at("Orvane_1.log"), "log");
    EXPECT_EQ(s.at("unlisted.txt"), "not in any manifest");
    // The old folder has no screenshots at all, so this shows that a kept path isn't even created.
    EXPECT_EQ(s.count("screenshots/x.png"), 0u);
    // The old manifest lists ../outside.txt and the new one doesn't, which would make it a file to
    // retire if names leaving the folder were followed.
    EXPECT_EQ(zip_fixture::readFile(temp.path() / "outside.txt"), "outside");
  }

  test_support::TempFolder temp{"install_test"};
  Snapshot original;
};

TEST_F(InstallTest, AnUpdateInOneFolderOrAtTheRootInstallsTheSame) {
  // The empty top puts the same names at the root of the archive. Both rounds must end in the same
  // folder, whichever way the zip was packed.
  for (const std::string top : {"orvane-1.0/", ""}) {
    SCOPED_TRACE(top.empty() ? "at the root" : "in one folder");
    writeArchive(updateEntries(top));
    std::string error;
    ASSERT_TRUE(update::install(archive(), dir(), "orvane", error)) << error;
    expectFinished();
    const Snapshot s = snapshot(dir());
    // Replaced files are set aside under their own name plus .update-old, next to the new file,
    // and the retired file is treated the same way.
    EXPECT_EQ(s.at("orvane.update-old"), "old program");
    EXPECT_EQ(s.at("data/a.txt.update-old"), "old a");
    EXPECT_EQ(s.at("data/old_only.txt.update-old"), "retire me") << "the old manifest's file the update dropped";
    EXPECT_EQ(s.count("data/old_only.txt"), 0u);
    EXPECT_TRUE(fs::status(dir() / "orvane").permissions() != fs::perms::none);
    EXPECT_TRUE((fs::status(dir() / "orvane").permissions() & fs::perms::owner_exec) != fs::perms::none)
        << "the new program can run";
    // The unpacked files, the archive and the journal are gone after success; cleanup.txt is what
    // remains for the next start to work from.
    EXPECT_FALSE(fs::exists(dir() / ".update/new"));
    EXPECT_FALSE(fs::exists(archive()));
    EXPECT_FALSE(fs::exists(dir() / ".update" / update::kJournalName));
    const std::vector<std::string> listed = update::readLines(dir() / ".update/cleanup.txt");
    // Four backups: orvane, manifest.txt and data/a.txt were replaced and data/old_only.txt was
    // retired. data/new.txt and logs/kept.log had no old file to set aside.
    EXPECT_EQ(listed.size(), 4u);
    for (const std::string& line : listed) EXPECT_TRUE(fs::exists(line)) << line;

    // The next start's clean-up takes the backups and .update away.
    EXPECT_TRUE(update::cleanUpBackups(dir()));
    EXPECT_FALSE(fs::exists(dir() / ".update"));
    // Filtering changes nothing, so no name with .update-old is left.
    EXPECT_EQ(withoutBackups(snapshot(dir())), snapshot(dir()));
    // Back to the old folder for the next round.
    fs::remove_all(dir());
    for (const auto& [name, text] : original) zip_fixture::writeFile(dir() / name, text);
  }
}

TEST_F(InstallTest, RefusedBeforeAnythingMoves) {
  std::vector<zip_fixture::Entry> noProgram = updateEntries();
  // Takes out the program itself, the first entry.
  noProgram.erase(noProgram.begin());
  std::vector<zip_fixture::Entry> underAFile = updateEntries();
  // data/a.txt is a file in the folder, so the status of data/a.txt/x
  // can't be read.
  underAFile.erase(underAFile.begin() + 2);
  underAFile.push_back(zip_fixture::stored("orvane-1.0/data/a.txt/x", "x"));
  std::vector<zip_fixture::Entry> unsafe = updateEntries();
  // Put last, behind nine good entries, so the refusal has to come before any of those is moved
  // into place.
  unsafe.push_back(zip_fixture::stored("../escape.txt", "x"));
  struct Case {
    const char* name;
    std::vector<zip_fixture::Entry> entries;
    std::string error;
  } cases[] = {
      {"no program", noProgram, "the update doesn't hold orvane"},
      {"a name under a file", underAFile, "can't replace data/a.txt/x (can't read it)"},
      {"an unsafe name", unsafe, "zip: unsafe name ../escape.txt"},
  };
  for (const Case& c : cases) {
    writeArchive(c.entries);
    std::string error;
    EXPECT_FALSE(update::install(archive(), dir(), "orvane", error)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    // Compared without filtering backups out: a refused update may not even have set a file aside.
    EXPECT_EQ(snapshot(dir()), original) << c.name;
    EXPECT_FALSE(fs::exists(dir() / ".update/new")) << c.name;
    EXPECT_FALSE(fs::exists(temp.path() / "escape.txt"));
  }
}

// Every rename of the install made to fail in turn: the folder ends as it
// was, with the failing file named.
TEST_F(InstallTest, AFailureAtAnyFileLeavesTheFolderAsItWas) {
  // A first install with a hook that only counts gives the number of renames, so the loop below
  // needs no fixed number and follows changes in the install's steps.
  int renames = 0;
  {
    writeArchive(updateEntries());
    // The comma expression counts the call and then returns true, which lets the rename go ahead.
    update::InstallHooks count{[&](const fs::path&, const fs::path&) { return ++renames, true; }};
    std::string error;
    ASSERT_TRUE(update::install(archive(), dir(), "orvane", error, &count)) << error;
    fs::remove_all(dir());
    for (const auto& [name, text] : original) zip_fixture::writeFile(dir() / name, text);
  }
  // Nine follow from the fixture: three old files set aside (orvane, manifest.txt, data/a.txt),
  // five new files moved in and one old file retired.
  ASSERT_GE(renames, 9);
  int failedInstalls = 0;
  for (int failAt = 1; failAt <= renames; ++failAt) {
    SCOPED_TRACE("rename " + std::to_string(failAt));
    writeArchive(updateEntries());
    int n = 0;
    // Exactly one rename fails. Those after it succeed, which is what lets the roll-back put the
    // earlier files back.
    update::InstallHooks hooks{[&](const fs::path&, const fs::path&) { return ++n != failAt; }};
    std::string error;
    if (update::install(archive(), dir(), "orvane", error, &hooks)) {
      // Only the retiring of old files comes after the last move; a file
      // that can't be retired stays where it is.
      expectFinished();
      EXPECT_EQ(snapshot(dir()).at("data/old_only.txt"), "retire me");
      // The install went through here, so the old folder is built anew for the next round. After a
      // failed install this isn't needed, as the roll-back has restored it.
      fs::remove_all(dir());
      for (const auto& [name, text] : original) zip_fixture::writeFile(dir() / name, text);
      continue;
    }
    ++failedInstalls;
    EXPECT_TRUE(error.rfind("can't replace ", 0) == 0 || error.rfind("can't move the new ", 0) == 0) << error;
    // This text would mean that the roll-back itself failed, which one refused rename must not
    // cause.
    EXPECT_EQ(error.find("couldn't put back"), std::string::npos) << error;
    EXPECT_EQ(withoutBackups(snapshot(dir())), original) << error;
    EXPECT_FALSE(fs::exists(dir() / ".update" / update::kJournalName));
  }
  // The last rename retires data/old_only.txt, and its failure alone is tolerated. With nine
  // renames, 1 to 8 fail the install and 9 doesn't.
  EXPECT_EQ(failedInstalls, renames - 1);
}

TEST_F(InstallTest, AFailedRollBackIsReportedAndFinishedAtTheNextStart) {
  writeArchive(updateEntries());
  // The third rename fails, and so does every rename after it: the files
  // moved before can't be put back now.
  int n = 0;
  // Calls 1 and 2 return true; the third and all later ones return false.
  update::InstallHooks hooks{[&](const fs::path&, const fs::path&) { return ++n < 3; }};
  std::string error;
  ASSERT_FALSE(update::install(archive(), dir(), "orvane", error, &hooks));
  EXPECT_NE(error.find("; couldn't put back "), std::string::npos) << error;
  EXPECT_TRUE(fs::exists(dir() / ".update" / update::kJournalName)) << "kept for the next start";
  // A new install waits for the recovery.
  std::string again;
  // Runs without hooks, so nothing but the journal left by the first attempt can stop it.
  EXPECT_FALSE(update::install(archive(), dir(), "orvane", again));
  EXPECT_EQ(again.rfind("an earlier install is still half done", 0), 0u) << again;
  // The clean-up leaves a half-done install alone.
  EXPECT_TRUE(update::cleanUpBackups(dir()));
  EXPECT_TRUE(fs::exists(dir() / ".update" / update::kJournalName));

  std::string report;
  // No hooks are passed here, so the renames that were refused before can now be done, and the
  // journal tells which ones are needed.
  EXPECT_TRUE(update::recoverInstall(dir(), report));
  EXPECT_EQ(report, "update: rolled back an install that was cut off");
  EXPECT_EQ(withoutBackups(snapshot(dir())), original);
  // With the journal gone a later install is no longer held up.
  EXPECT_FALSE(fs::exists(dir() / ".update" / update::kJournalName));
}

// The install killed at each rename, then the next start: the folder is the
// old one or the finished one.
TEST_F(InstallTest, AKillAtAnyFileThenAStartLeavesNoHalfInstall) {
  int rolledBack = 0, finished = 0;
  // Twelve goes past the nine renames the fixture leads to, so in the last rounds no kill happens
  // and the install runs to its end.
  for (int killAt = 1; killAt <= 12; ++killAt) {
    SCOPED_TRACE("killed at rename " + std::to_string(killAt));
    fs::remove_all(dir());
    for (const auto& [name, text] : original) zip_fixture::writeFile(dir() / name, text);
    writeArchive(updateEntries());
    // Taken before the child starts, so the child works with plain paths and not with the fixture.
    const fs::path programDir = dir(), zip = archive();
    const test_support::ChildResult child = test_support::runInChild([&] {
      int n = 0;
      update::InstallHooks hooks{[&](const fs::path&, const fs::path&) {
        // The hook decides whether the rename goes ahead, so the kill falls just before rename
        // killAt. SIGKILL can't be caught: no destructor or error path runs, and the folder stays
        // exactly as that moment left it.
        if (++n == killAt) ::kill(::getpid(), SIGKILL);
        return true;
      }};
      std::string error;
      update::install(zip, programDir, "orvane", error, &hooks);
    });
    // Must hold for a killed child as well as for one that ends by itself.
    ASSERT_TRUE(child.finished);
    std::string report;
    EXPECT_TRUE(update::recoverInstall(dir(), report)) << report;
    const Snapshot after = withoutBackups(snapshot(dir()));
    if (after == original) {
      // An empty report is accepted too, for a kill that left nothing to undo.
      EXPECT_TRUE(report.empty() || report == "update: rolled back an install that was cut off") << report;
      ++rolledBack;
    } else {
      expectFinished();
      ++finished;
    }
    EXPECT_FALSE(fs::exists(dir() / ".update" / update::kJournalName));
  }
  // Lower bounds, so an added rename doesn't break the test: kills 1 to 8 come before the last new
  // file is in place, and later ones find the new version complete.
  EXPECT_GE(rolledBack, 8);
  EXPECT_GE(finished, 1);
}

TEST(InstallNames, KeptPaths) {
  // Folder and file names count in either case. The settings, log, dump and picture names are
  // protected directly in the program folder, while a backup name is protected at any depth and
  // with a number after it.
  for (const char* kept : {"saves/a.sav", "SAVES/a.sav", "Screenshots/x.png", ".update/new/x", ".UPDATE", "settings.txt",
                           "Settings.TXT", "Orvane_1.log", "crash.dmp", "shot.PNG", "orvane.update-old", "a/b.update-old2"}) {
    EXPECT_TRUE(update::isKeptPath(kept)) << kept;
  }
  // Near misses: the same endings inside a folder are ordinary program files, savesx only begins
  // like saves, and manifest.txt has to be replaceable.
  for (const char* installed : {"orvane", "logs/a.log", "assets/x.png", "data/settings.txt", "savesx/a", "manifest.txt"}) {
    EXPECT_FALSE(update::isKeptPath(installed)) << installed;
  }
}

TEST(InstallNames, BackupNamesAndLines) {
  test_support::TempFolder temp("backup_names");
  const fs::path file = temp.path() / "orvane";
  zip_fixture::writeFile(file, "x");
  EXPECT_EQ(update::freeBackupName(file), temp.path() / "orvane.update-old");
  zip_fixture::writeFile(temp.path() / "orvane.update-old", "stale");
  // Asking for a name has a side effect: the old backup is removed, so the name is free for the
  // rename that follows.
  EXPECT_EQ(update::freeBackupName(file), temp.path() / "orvane.update-old") << "a stale backup is deleted";
  EXPECT_FALSE(fs::exists(temp.path() / "orvane.update-old"));
  // A first name that can't be deleted (a folder with something in it).
  zip_fixture::writeFile(temp.path() / "orvane.update-old" / "held", "held");
  EXPECT_EQ(update::freeBackupName(file), temp.path() / "orvane.update-old2");

  zip_fixture::writeFile(temp.path() / "lines.txt", "a\r\n\n  b  \t\r\n   \nc");
  // Blanks, tabs and carriage returns are cut at the end of a line only, so "  b" keeps its
  // indent. Lines with nothing left are dropped, and the last line counts without a line feed.
  EXPECT_EQ(update::readLines(temp.path() / "lines.txt"), (std::vector<std::string>{"a", "  b", "c"}));
  EXPECT_TRUE(update::readLines(temp.path() / "missing.txt").empty());
  // Two calls on one file show that writeLines appends: x stays ahead of y and z.
  update::writeLines(temp.path() / "new.txt", {"x"});
  update::writeLines(temp.path() / "new.txt", {"y", "z"});
  EXPECT_EQ(zip_fixture::readFile(temp.path() / "new.txt"), "x\ny\nz\n");
}

TEST(InstallCleanUp, OnlyOwnBackupsInsideTheFolderAndRetriesTheHeldOnes) {
  test_support::TempFolder temp("cleanup");
  const fs::path dir = temp.path() / "program";
  zip_fixture::writeFile(dir / "a.update-old", "a");
  zip_fixture::writeFile(dir / "held.update-old" / "inside", "held");  // can't be deleted yet
  zip_fixture::writeFile(dir / "precious.txt", "mine");
  zip_fixture::writeFile(temp.path() / "outside.update-old", "outside");
  const std::string d = dir.generic_string();
  // Five lines, each with its own outcome: a plain backup, one that can't be deleted yet, a file
  // that isn't a backup, a path that leaves the folder through .. and a backup that is already
  // gone.
  zip_fixture::writeFile(dir / ".update/cleanup.txt",
                         d + "/a.update-old\n" + d + "/held.update-old\n" + d + "/precious.txt\n" + d +
                             "/../outside.update-old\n" + d + "/gone.update-old\n");
  // False because held.update-old is still there, which tells the caller to try again later.
  EXPECT_FALSE(update::cleanUpBackups(dir));
  EXPECT_FALSE(fs::exists(dir / "a.update-old"));
  EXPECT_TRUE(fs::exists(dir / "precious.txt")) << "not a backup";
  EXPECT_TRUE(fs::exists(temp.path() / "outside.update-old")) << "not inside the program's folder";
  // Only the held backup is written back. The refused lines and the missing file are dropped, so
  // they don't keep the clean-up from finishing.
  EXPECT_EQ(update::readLines(dir / ".update/cleanup.txt"), (std::vector<std::string>{d + "/held.update-old"}));
  // An empty folder can be deleted, so the next call gets through and takes .update with it.
  fs::remove(dir / "held.update-old" / "inside");
  EXPECT_TRUE(update::cleanUpBackups(dir));
  EXPECT_FALSE(fs::exists(dir / ".update"));
  EXPECT_TRUE(update::cleanUpBackups(dir)) << "nothing left: done";
}

TEST(Restart, JustUpdatedIsAddedOnce) {
  using V = std::vector<std::string>;
  EXPECT_EQ(update::restartArguments({"orvane", "--windowed"}), (V{"orvane", "--windowed", "--just-updated"}));
  // An option already there stays in its place and isn't repeated.
  EXPECT_EQ(update::restartArguments({"orvane", "--just-updated", "--windowed"}),
            (V{"orvane", "--just-updated", "--windowed"}));
  EXPECT_EQ(update::restartArguments({"--just-updated"}), (V{"--just-updated", "--just-updated"}))
      << "the program's own name is not an option";
  // With no arguments the program's name is supplied first, so the option doesn't end up in its
  // place.
  EXPECT_EQ(update::restartArguments({}), (V{"orvane", "--just-updated"}));
}

TEST(Restart, AProgramThatCantStartIsReported) {
  std::string error;
  EXPECT_FALSE(update::restart("/nonexistent/orvane", error));
  // 2 is ENOENT, the system's error for a path that doesn't exist.
  EXPECT_EQ(error, "can't start the new version (error 2)");
}

}  // namespace
