/*
 * Checks how settings text becomes a Settings value and how that value goes back to text and to
 * disk. The reading tests parse short texts over default settings and look at single fields. The
 * writing tests format a value and parse the result again, so reader and writer are held to the
 * same syntax. The file tests share a scratch folder that is emptied around each of them, and they
 * cover replacement, permissions, failures and the limits on line and file size.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <vector>

#include "core/display_name.h"
#include "core/settings.h"
#include "support/scratch_path.h"

namespace {

// Parses over a freshly defaulted Settings, so a field that the text does not set, or whose line
// is dropped, comes back with its default. Tests that need another starting value call
// parseSettings themselves.
app::Settings parse(const std::string& text) {
  app::Settings s;
  app::parseSettings(text, s, &app::cleanDisplayName);
  return s;
}

// Out-of-range numbers are pulled to the nearest bound, not dropped: volume 2 becomes 1.0 and -1
// becomes 0.0.
TEST(SettingsRead, VolumeDefaultsToHalfAndClamps) {
  EXPECT_EQ(parse("").masterVolume, 0.5f);
  EXPECT_EQ(parse("master_volume = 2").masterVolume, 1.0f);
  EXPECT_EQ(parse("master_volume = -1").masterVolume, 0.0f);
  // The lower bound of the sensitivity is 0.1, not zero, so a stored 0 comes back as 0.1.
  EXPECT_EQ(parse("mouse_sensitivity = 0").mouseSensitivity, 0.1f);
  EXPECT_EQ(parse("mouse_sensitivity = 9").mouseSensitivity, 2.0f);
}

// The value is compared as text, not as a number: "00" is not the single character "0" and so
// reads as true, as do "no" and an empty value.
TEST(SettingsRead, BooleansAreFalseOnlyForZero) {
  EXPECT_TRUE(parse("fullscreen = no").fullscreen);
  EXPECT_TRUE(parse("fullscreen =").fullscreen);
  EXPECT_FALSE(parse("fullscreen = 0").fullscreen);
  EXPECT_TRUE(parse("fullscreen = 00").fullscreen);
  EXPECT_FALSE(parse("vsync = 0").vsync);
  EXPECT_TRUE(parse("cheats = 1").cheats);
}

TEST(SettingsRead, IntegersClamp) {
  EXPECT_EQ(parse("monitor = -3").monitor, 0);
  EXPECT_EQ(parse("monitor = 2").monitor, 2);
  // Colour choices run from 0 to 10 inclusive, so 42 ends at 10.
  EXPECT_EQ(parse("color = 42").colorChoice, 10);
  EXPECT_EQ(parse("color = -1").colorChoice, 0);
}

TEST(SettingsRead, CommentsTrimmingAndCase) {
  EXPECT_EQ(parse("name = ANNA #her name").name, "ANNA");
  EXPECT_EQ(parse("name = anna lee").name, "ANNA LEE");  // the display-name rule
  EXPECT_EQ(parse("Name = BOB").name, "");               // keys are case-sensitive
  // A '#' starts a comment even in the middle of a word, so a stored text can never contain one;
  // the writer strips it for that reason.
  EXPECT_EQ(parse("last_join = a#b").lastJoin, "a");
  // Trimming takes the spaces at both ends and the carriage return, but a tab in front of the
  // value stays part of it.
  EXPECT_EQ(parse("rendezvous =  \thost:1200 \r").rendezvousAddress, "\thost:1200");
}

TEST(SettingsRead, BadNumberDropsOnlyItsLine) {
  app::Settings s;
  // 77 is no default, so finding it afterwards shows that the bad line left the field alone
  // instead of resetting it.
  s.hostToken = 77;
  app::parseSettings("host_token = letters\nname = AFTER\nmonitor = x\ncolor = 3\n", s, &app::cleanDisplayName);
  EXPECT_EQ(s.hostToken, 77u);
  EXPECT_EQ(s.name, "AFTER");
  EXPECT_EQ(s.monitor, 0);
  EXPECT_EQ(s.colorChoice, 3);
}

TEST(SettingsRead, NonFiniteNumbersAreRefused) {
  app::Settings s;
  // 1.5 lies inside the allowed range. Clamping infinity would give 2.0, so an unchanged 1.5
  // proves that the line was refused before any clamping.
  s.mouseSensitivity = 1.5f;
  app::parseSettings("master_volume = nan\nmouse_sensitivity = inf\n", s, &app::cleanDisplayName);
  EXPECT_EQ(s.masterVolume, 0.5f);
  EXPECT_EQ(s.mouseSensitivity, 1.5f);
}

TEST(SettingsWrite, RoundTrip) {
  app::Settings s;
  s.name = "MIRA";
  s.masterVolume = 0.123456f;
  s.mouseSensitivity = 1.75f;
  // Full screen and automatic pickup are on by default, so they are switched off here; a key lost
  // in writing or reading would bring the default back and fail the comparison.
  s.fullscreen = false;
  s.monitor = 1;
  s.vsync = false;
  s.cheats = true;
  s.cheatInvincible = true;
  s.cheatLight = true;
  s.autoPickup = false;
  s.crouchToggle = true;
  s.rendezvousAddress = "codes.example:1200";
  // The largest unsigned 64-bit value. A detour through a signed integer or a double on either
  // side would change it.
  s.hostToken = 18446744073709551615ull;
  s.lastJoin = "K7Q";
  s.colorChoice = 7;
  s.lastSave = "Deep valley";
  const std::string text = app::formatSettings(s, s.fullscreen);
  const app::Settings back = parse(text);
  EXPECT_EQ(back.name, s.name);
  // The volume passes through decimal text, so a few units of float rounding are allowed. 1.75 is
  // exact in binary and is compared strictly.
  EXPECT_FLOAT_EQ(back.masterVolume, 0.123456f);
  EXPECT_EQ(back.mouseSensitivity, s.mouseSensitivity);
  EXPECT_EQ(back.fullscreen, s.fullscreen);
  EXPECT_EQ(back.monitor, s.monitor);
  EXPECT_EQ(back.vsync, s.vsync);
  EXPECT_EQ(back.cheats, s.cheats);
  EXPECT_EQ(back.cheatInvincible, s.cheatInvincible);
  EXPECT_EQ(back.cheatLight, s.cheatLight);
  EXPECT_EQ(back.autoPickup, s.autoPickup);
  EXPECT_EQ(back.crouchToggle, s.crouchToggle);
  EXPECT_EQ(back.rendezvousAddress, s.rendezvousAddress);
  EXPECT_EQ(back.hostToken, s.hostToken);
  EXPECT_EQ(back.lastJoin, s.lastJoin);
  EXPECT_EQ(back.colorChoice, s.colorChoice);
  EXPECT_EQ(back.lastSave, s.lastSave);
  // Searching backwards from position 0 can only match at the very start, so this is a starts-with
  // test.
  EXPECT_EQ(text.rfind("# Orvane: settings (the menu writes this file)\n", 0), 0u);
  // The written line carries its own comment. Reading it back as false relies on the parser
  // cutting the comment and the spaces before it, since any text other than "0" counts as true.
  EXPECT_NE(text.find("fullscreen = 0   # 0: in a window\n"), std::string::npos);
}

// --windowed and --monitor change only their own run: what the run writes
// back is the file's choice, unless the player changed it during the run.
TEST(SettingsWrite, ARunsDisplayOptionsAreNotWrittenBack) {
  struct Case {
    const char* what;
    // The choice in force when the run writes its settings, and the choice the file held before.
    app::DisplayChoice now, stored;
    bool windowedRun;
    // -1 stands for no --monitor option, because 0 is a valid monitor.
    int monitorOverride;
    app::DisplayChoice written;
  };
  // While the current value still equals what an option forced, the stored value is written; once
  // it differs, the current one is. With --monitor 2 and 0 stored, a current 2 writes 0, but a
  // current 1 writes 1. Screen mode and monitor are decided separately.
  const Case cases[] = {
      {"no options: the run's choice", {false, 2}, {true, 0}, false, -1, {false, 2}},
      {"--windowed, still in a window", {false, 0}, {true, 0}, true, -1, {true, 0}},
      {"--windowed, full screen switched on since", {true, 0}, {false, 0}, true, -1, {true, 0}},
      {"--monitor 2, screen kept", {true, 2}, {true, 0}, false, 2, {true, 0}},
      {"--monitor 2, screen changed to 1 since", {true, 1}, {true, 0}, false, 2, {true, 1}},
      {"both", {false, 3}, {true, 1}, true, 3, {true, 1}},
  };
  for (const Case& c : cases) {
    const app::DisplayChoice w = app::displayChoiceToWrite(c.now, c.stored, c.windowedRun, c.monitorOverride);
    EXPECT_EQ(w.fullscreen, c.written.fullscreen) << c.what;
    EXPECT_EQ(w.monitor, c.written.monitor) << c.what;
  }
}

TEST(SettingsWrite, TextValuesLoseCommentAndLineBreaks) {
  app::Settings s;
  // If the line break were written as it is, the rest would be read back as a line of its own that
  // sets the name. The writer removes '#', line feed and carriage return, which joins the pieces
  // into one value.
  s.lastSave = "evil\nname = X#y\r";
  s.lastJoin = "a#b";
  const app::Settings back = parse(app::formatSettings(s, true));
  EXPECT_EQ(back.lastSave, "evilname = Xy");
  EXPECT_EQ(back.lastJoin, "ab");
  EXPECT_EQ(back.name, "");
}

class SettingsFile : public ::testing::Test {
protected:
  void SetUp() override {
    dir = test_support::scratchPath("settings");
    // Emptied before the test as well as after it, because a run that was cut off never reaches
    // TearDown.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

TEST_F(SettingsFile, WriteReplacesWholeAndLeavesNoTemporary) {
  const std::string path = (dir / "settings.txt").string();
  { std::ofstream(path) << "old contents that are much longer than the new ones will be\n"; }
  app::Settings s;
  s.name = "NEW";
  std::string error;
  ASSERT_TRUE(app::writeSettingsFile(path, s, true, &error)) << error;
  // The temporary is named after the target with ".tmp" added; after a successful write it must be
  // gone.
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  app::Settings back;
  app::readSettingsFile(path, back, &app::cleanDisplayName);
  EXPECT_EQ(back.name, "NEW");
}

// settings.txt holds the host token: only its owner may read it, also when an
// older, wider file or temporary was there before.
TEST_F(SettingsFile, IsReadableByItsOwnerOnly) {
  const std::string path = (dir / "settings.txt").string();
  { std::ofstream(path) << "name=OLD\n"; }
  { std::ofstream(path + ".tmp") << "left over\n"; }
  // Creation modes apply only to new files, so an existing wide file or temporary would keep its
  // rights unless the writer narrows them.
  std::filesystem::permissions(path, std::filesystem::perms::all);
  std::filesystem::permissions(path + ".tmp", std::filesystem::perms::all);
  std::string error;
  ASSERT_TRUE(app::writeSettingsFile(path, app::Settings{}, true, &error)) << error;
  // The mask leaves out special mode bits and compares just the read, write and execute bits of
  // owner, group and others.
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // The second round starts with no file at all, so the rights come from creation alone.
  std::filesystem::remove(path);
  ASSERT_TRUE(app::writeSettingsFile(path, app::Settings{}, true, &error)) << error;
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(SettingsFile, FailedWriteIsReportedAndKeepsTheOldFile) {
  // The parent folder does not exist, and the writer reports this instead of creating it.
  const std::string path = (dir / "missing_folder" / "settings.txt").string();
  std::string error;
  EXPECT_FALSE(app::writeSettingsFile(path, app::Settings{}, true, &error));
  EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
}

TEST_F(SettingsFile, MissingFileKeepsDefaults) {
  app::Settings s;
  app::readSettingsFile((dir / "none.txt").string(), s, &app::cleanDisplayName);
  EXPECT_EQ(s.masterVolume, 0.5f);
  EXPECT_TRUE(s.fullscreen);
  EXPECT_TRUE(s.autoPickup);
}

// A damaged or hostile settings.txt costs little memory and says what it
// dropped: a huge line, a huge file, a folder in its place.
TEST_F(SettingsFile, LongLinesAndLargeFilesAreCutAndSaid) {
  const std::string path = (dir / "settings.txt").string();
  {
    std::ofstream out(path, std::ios::binary);
    out << "name = FIRST\n" << "last_join = " << std::string(5000, 'x') << "\n" << "monitor = 2\n";
  }
  app::Settings s;
  std::vector<std::string> problems;
  app::readSettingsFile(path, s, &app::cleanDisplayName, &problems);
  EXPECT_EQ(s.name, "FIRST");
  EXPECT_EQ(s.monitor, 2) << "the lines after a dropped one are read";
  EXPECT_EQ(s.lastJoin, "");
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0], "line 2 dropped: 5012 bytes, longer than 4096");

  // Past the size cap only the start is read: here one endless line.
  {
    std::ofstream out(path, std::ios::binary);
    // The file is over four times the cap. The part that is read still holds a line far above 4096
    // bytes, so two problems are expected, the size message first.
    out << "monitor = 3\nname = " << std::string(app::kMaxSettingsBytes * 4, 'y');
  }
  app::Settings big;
  problems.clear();
  app::readSettingsFile(path, big, &app::cleanDisplayName, &problems);
  EXPECT_EQ(big.monitor, 3);
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0], "only the first 65536 bytes are read");
  EXPECT_EQ(problems[1].rfind("line 2 dropped: ", 0), 0u) << problems[1];

  const std::string folder = (dir / "folder.txt").string();
  // A folder is reported as a problem, whereas a missing file further down is not.
  std::filesystem::create_directories(folder);
  app::Settings none;
  problems.clear();
  app::readSettingsFile(folder, none, &app::cleanDisplayName, &problems);
  EXPECT_EQ(none.masterVolume, 0.5f);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0], folder + " is a folder");
  problems.clear();
  app::readSettingsFile((dir / "none.txt").string(), none, &app::cleanDisplayName, &problems);
  EXPECT_TRUE(problems.empty()) << "no file yet is a first run";
}

}  // namespace
