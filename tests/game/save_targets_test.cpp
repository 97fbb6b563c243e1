// Whatever --save names, the world start says what it found, keeps every
// file that was there byte for byte, and never waits on it: a save, a text
// file, a folder, a FIFO, a device, a symlink, a read-only file, a path in
// a folder not made yet, and copies aside that collide.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "game_fixture.h"
#include "support/child_process.h"
#include "world/cave_generation.h"

namespace {

namespace fs = std::filesystem;
using test_support::readTextFile;

// What is tested is the path handling, not the cave: an all-air cave with
// its generated copy is built in no time.
void airCave(game::CellGrid& grid, std::uint64_t) {
  if (!grid.hasGeneratedCopy()) grid.generated = grid.cells;
}

struct SoloStart {
  game::Game game{game_test::testTuning()};
  game_test::LogLines log;
  explicit SoloStart(const std::string& path) {
    game.log = [this](const std::string& line) { log.lines.push_back(line); };
    std::string error;
    EXPECT_TRUE(game.start(nullptr, "MINER", 7, path, &error)) << error;
  }
  bool shown(const std::string& text) const {
    for (const game::ChatLine& line : game.chat)
      if (line.slot == -1 && line.text == text) return true;
    return false;
  }
};

class SaveTargets : public ::testing::Test {
protected:
  void SetUp() override { game::setCaveBuilder(&airCave); }
  void TearDown() override { game::setCaveBuilder(nullptr); }
  // A real save of seed 7, made by a start and its final save.
  std::string makeSave(const std::string& name) {
    const std::string path = (dir.path() / name).string();
    SoloStart start(path);
    std::string error;
    EXPECT_TRUE(start.game.saveWorld(&error)) << error;
    return path;
  }
  std::string file(const std::string& name) const { return (dir.path() / name).string(); }
  static void write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }
  test_support::TempFolder dir{"save_targets"};
};

// A save folder that cannot take the file is said at the start, not found
// at the final save; the save in it is loaded and left as it was.
TEST_F(SaveTargets, AReadOnlySaveFolderIsSaidAtTheStart) {
  fs::create_directories(file("locked"));
  const std::string save = makeSave("locked/world.sav");
  const std::string bytes = readTextFile(save);
  fs::permissions(file("locked"), fs::perms::owner_read | fs::perms::owner_exec);
  const std::string folder = "the save folder " + file("locked") + " is read-only";
  struct Case {
    std::string path;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {save, {"loaded " + save + " (expedition 0)", folder + ": this world will not be saved"}},
      {file("locked/new.sav"), {folder + ": the new world will not be saved"}},
      {file("locked/not/made/yet.sav"), {folder + ": the new world will not be saved"}},
  };
  for (const Case& c : cases) {
    SoloStart start(c.path);
    ASSERT_GE(start.log.lines.size(), c.lines.size()) << c.path;
    for (std::size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(start.log.lines[i], c.lines[i]) << c.path;
    EXPECT_TRUE(start.shown(c.lines.back())) << c.path << ": the player is told too";
    EXPECT_TRUE(start.game.savePath.empty()) << c.path;
  }
  fs::permissions(file("locked"), fs::perms::owner_all);
  EXPECT_TRUE(readTextFile(save) == bytes);
  EXPECT_FALSE(fs::exists(file("locked/new.sav")));
  EXPECT_FALSE(fs::exists(file("locked/not")));
}

// The targets that must not be written: the start says so in the log and
// on screen, the world has no save path, and nothing on disk changes.
TEST_F(SaveTargets, WhatCannotTakeASaveIsSaidAndLeftAlone) {
  const std::string save = makeSave("valid.sav");
  const std::string saveBytes = readTextFile(save);
  fs::create_directories(file("folder.sav") + "/inside");
  ASSERT_EQ(::mkfifo(file("fifo.sav").c_str(), 0644), 0);
  const std::string readOnlySave = makeSave("locked.sav");
  const std::string readOnlyBytes = readTextFile(readOnlySave);
  fs::permissions(readOnlySave, fs::perms::owner_read);
  write(file("locked.txt"), "my notes\n");
  fs::permissions(file("locked.txt"), fs::perms::owner_read);
  write(file("full.txt"), "no room\n");
  for (int n = 1; n <= 99; ++n) {
    std::string name = file("full.txt") + ".damaged";
    if (n > 1) name.append("-").append(std::to_string(n));
    fs::create_directories(name);
  }

  struct Case {
    std::string path;
    std::vector<std::string> lines;  // the start's log, in order
  };
  const std::string notSaved = "; the new world will not be saved";
  const Case cases[] = {
      {file("folder.sav"), {"could not load " + file("folder.sav") + ": it is a folder" + notSaved}},
      {file("fifo.sav"), {"could not load " + file("fifo.sav") + ": it is not a regular file" + notSaved}},
      {"/dev/zero", {"could not load /dev/zero: it is not a regular file" + notSaved}},
      {readOnlySave,
       {"loaded " + readOnlySave + " (expedition 0)", readOnlySave + " is read-only: this world will not be saved"}},
      {file("locked.txt"),
       {"could not load " + file("locked.txt") + ": not a Orvane save; starting a new world",
        file("locked.txt") + " is read-only: the new world will not be saved"}},
      {file("full.txt"),
       {"could not load " + file("full.txt") + ": not a Orvane save; starting a new world",
        "could not keep a copy of " + file("full.txt") + ": no free name for a copy beside " + file("full.txt") +
            notSaved}},
  };
  for (const Case& c : cases) {
    SoloStart start(c.path);
    ASSERT_GE(start.log.lines.size(), c.lines.size()) << c.path;
    for (std::size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(start.log.lines[i], c.lines[i]) << c.path;
    EXPECT_TRUE(start.shown(c.lines.back())) << c.path << ": the player is told too";
    // Never a save over these; the assertion guards /dev/zero above all.
    ASSERT_TRUE(start.game.savePath.empty()) << c.path;
    EXPECT_FALSE(start.game.saveWorld(nullptr)) << c.path;
  }
  // (Compared as a whole: a save's bytes make a poor failure message.)
  EXPECT_TRUE(readTextFile(save) == saveBytes);
  EXPECT_TRUE(fs::is_directory(file("folder.sav") + "/inside"));
  EXPECT_TRUE(fs::is_fifo(file("fifo.sav")));
  EXPECT_TRUE(readTextFile(readOnlySave) == readOnlyBytes);
  EXPECT_EQ(readTextFile(file("locked.txt")), "my notes\n");
  EXPECT_FALSE(fs::exists(file("locked.txt") + ".damaged")) << "nothing to keep when nothing is overwritten";
  EXPECT_EQ(readTextFile(file("full.txt")), "no room\n");
  EXPECT_FALSE(fs::exists(file("fifo.sav") + ".damaged"));
}

// The targets that take the new world: a file that is no save is kept
// aside first under a name of its own, a symlink is saved through.
TEST_F(SaveTargets, WhatCanTakeASaveKeepsEveryEarlierFile) {
  write(file("notes.txt"), "first notes\n");
  fs::create_directories(file("notes.txt") + ".damaged");  // a folder holds the first name
  {
    SoloStart start(file("notes.txt"));
    ASSERT_GE(start.log.lines.size(), 2u);
    EXPECT_EQ(start.log.lines[0], "could not load " + file("notes.txt") + ": not a Orvane save; starting a new world");
    EXPECT_EQ(start.log.lines[1], "the damaged file is kept as " + file("notes.txt") + ".damaged-2");
    std::string error;
    EXPECT_TRUE(start.game.saveWorld(&error)) << error;
  }
  EXPECT_EQ(readTextFile(file("notes.txt") + ".damaged-2"), "first notes\n");
  EXPECT_TRUE(fs::is_directory(file("notes.txt") + ".damaged"));
  // A second damaged load never writes over the first copy.
  write(file("notes.txt"), "second notes\n");
  {
    SoloStart start(file("notes.txt"));
    EXPECT_EQ(start.log.count("the damaged file is kept as " + file("notes.txt") + ".damaged-3"), 1);
  }
  EXPECT_EQ(readTextFile(file("notes.txt") + ".damaged-2"), "first notes\n");
  EXPECT_EQ(readTextFile(file("notes.txt") + ".damaged-3"), "second notes\n");

  const std::string target = makeSave("real.sav");
  fs::create_symlink(target, file("link.sav"));
  {
    SoloStart start(file("link.sav"));
    EXPECT_EQ(start.log.lines.at(0), "loaded " + file("link.sav") + " (expedition 0)");
    std::string error;
    EXPECT_TRUE(start.game.saveWorld(&error)) << error;
  }
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file("link.sav")))) << "the link is not replaced by a file";
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));

  // A folder not made yet is made by the save.
  const std::string deep = file("new/deeper/world.sav");
  {
    SoloStart start(deep);
    EXPECT_EQ(start.log.lines.back(), "new world, seed 7");
    std::string error;
    EXPECT_TRUE(start.game.saveWorld(&error)) << error;
  }
  EXPECT_TRUE(fs::is_regular_file(deep));
}

}  // namespace
