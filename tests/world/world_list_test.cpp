/*
 * Checks the world list and the version check on small files made in temporary folders. Each test
 * writes headers by hand, and the list test also sets the files' ages, because the order of the
 * list comes from the file times. The files hold nothing after the header but one zero count, so a
 * list that read further would fail on them.
 */
#include "world/world_list.h"

#include <gtest/gtest.h>

#include <fstream>

#include "net/byte_io.h"
#include "support/child_process.h"
#include "world/world_save.h"

namespace {

namespace fs = std::filesystem;

// A file that begins like a save of the given version; the list and the
// version check read no further than the header.
void writeHeader(const fs::path& path, std::uint32_t version, const std::string& name, std::uint32_t expedition) {
  net::Writer w;
  w.putBytes(game::kSaveMagic, 4);
  w.putU32(version);
  w.putU64(42);
  w.putU32(expedition);
  w.writeString(name);
  w.putU32(0);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(w.bytes.data()), static_cast<std::streamsize>(w.bytes.size()));
}

// Files written in one test get nearly the same time, so the order is made certain by dating them
// apart. It must come after the last write, which would set the time to now again.
void setAge(const fs::path& path, int minutesAgo) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes(minutesAgo));
}

TEST(WorldList, NewestFirstFromHeadersOnly) {
  test_support::TempFolder folder("world_list");
  const fs::path& f = folder.path();
  writeHeader(f / "quebrada.sav", 14, "Quebrada", 3);
  setAge(f / "quebrada.sav", 30);
  writeHeader(f / "my world.sav", 13, "", 1);
  setAge(f / "my world.sav", 1);
  {
    // The inner block closes the stream before setAge runs; a flush at a later close would make
    // the file new again. Ten bytes end inside the seed, so the header cannot be read whole.
    std::ofstream tiny(f / "tiny.sav", std::ios::binary);
    tiny << "0123456789";
  }
  setAge(f / "tiny.sav", 60);
  writeHeader(f / "future.sav", 15, "Future", 2);
  setAge(f / "future.sav", 10);
  // Not listed: another extension, capitals, a folder named like a save.
  writeHeader(f / "old.SAV", 14, "Old", 1);
  writeHeader(f / "notes.txt", 14, "Notes", 1);
  fs::create_directories(f / "folder.sav");
  fs::create_directories(f / "sub");
  // The list does not go down into subfolders.
  writeHeader(f / "sub" / "inner.sav", 14, "Inner", 1);

  // Ages of 1, 10, 30 and 60 minutes give the order my world, future, quebrada, tiny.
  const auto list = game::listWorlds(f);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].name, "MY WORLD");
  EXPECT_EQ(list[0].stem, "MY WORLD");
  EXPECT_EQ(list[0].version, 13u);
  EXPECT_TRUE(list[0].readable);
  // A version past this game's 14 is still listed with its stored name; turning it down is left to
  // checkSaveVersion.
  EXPECT_EQ(list[1].name, "Future");
  EXPECT_EQ(list[1].version, 15u);
  EXPECT_EQ(list[2].name, "Quebrada");
  EXPECT_EQ(list[2].stem, "QUEBRADA");
  EXPECT_EQ(list[2].expedition, 3u);
  EXPECT_EQ(list[2].path, (f / "quebrada.sav").string());
  // With no readable header the name comes from the file name in capitals, and the numbers stay 0.
  EXPECT_EQ(list[3].name, "TINY");
  EXPECT_FALSE(list[3].readable);
  EXPECT_EQ(list[3].version, 0u);
  EXPECT_EQ(list[3].expedition, 0u);
  for (const auto& e : list) {
    EXPECT_EQ(e.date.size(), 10u) << e.path;  // YYYY-MM-DD
    EXPECT_GT(e.fileTime, INT64_MIN);
  }
  EXPECT_GT(list[0].fileTime, list[1].fileTime);
}

TEST(WorldList, EmptyOrMissingFolderGivesNoWorlds) {
  test_support::TempFolder folder("world_list_empty");
  EXPECT_TRUE(game::listWorlds(folder.path()).empty());
  EXPECT_TRUE(game::listWorlds(folder.path() / "nothing here").empty());
  EXPECT_EQ(game::savesFolder().filename(), "saves");
}

TEST(WorldList, VersionCheckRefusesOnlyKnownWrongVersions) {
  test_support::TempFolder folder("version_check");
  struct Case {
    std::uint32_t version;
    bool loads;
    const char* message;
    const char* file = "w.sav";
    const char* logged = "w.sav";  // the file's name as the log line gives it
  };
  // The third case has a bell and a line break in the file name: the log must show them as
  // escapes, so that one refusal stays one line.
  const Case cases[] = {
      {15, false, "that world is from a newer version of the game"},
      {10, false, "that world is from an older version of the game: it can't be played in this one"},
      {15, false, "that world is from a newer version of the game", "bell\x07 two\nlines.sav",
       "bell\\x07 two\\nlines.sav"},
      {11, true, ""},
      {13, true, ""},
      {14, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    const fs::path path = folder.path() / c.file;
    writeHeader(path, c.version, "W", 1);
    std::string message;
    std::vector<std::string> lines;
    EXPECT_EQ(game::checkSaveVersion(path.string(), &message,
                                     [&](const std::string& line) { lines.push_back(line); }),
              c.loads);
    EXPECT_EQ(message, c.message);
    if (c.loads) {
      EXPECT_TRUE(lines.empty());
    } else {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0], "not loading " + (folder.path() / c.logged).string() + ": save version " +
                              std::to_string(c.version) + ", this game's is 14");
    }
  }
  std::string message;
  // A file that is not there is not a wrong version, so the check lets it through and leaves the
  // error to the load. No log function is given here, and none is needed.
  EXPECT_TRUE(game::checkSaveVersion((folder.path() / "missing.sav").string(), &message, nullptr));
  EXPECT_TRUE(game::checkSaveVersion("", &message, nullptr));
  EXPECT_EQ(message, "");
}

}  // namespace
