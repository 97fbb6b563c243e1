#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include "platform/files.h"
#include "support/child_process.h"

namespace {

constexpr auto readFile = &test_support::readTextFile;

TEST(ReplaceFile, ReplacesWholeAndCleansUp) {
  test_support::TempFolder dir("replace");
  const auto path = (dir.path() / "a.txt").string();
  std::string error;
  ASSERT_TRUE(platform::replaceFileAtomically(path, std::string("one\0two", 7), &error)) << error;
  EXPECT_EQ(readFile(path), std::string("one\0two", 7));
  ASSERT_TRUE(platform::replaceFileAtomically(path, "x", &error)) << error;
  EXPECT_EQ(readFile(path), "x");
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(ReplaceFile, FailureKeepsTheOldFileAndSaysWhy) {
  test_support::TempFolder dir("replace_fail");
  // The target is a folder: refused before a temporary is made.
  const auto target = dir.path() / "taken";
  std::filesystem::create_directories(target / "inside");
  std::string error;
  EXPECT_FALSE(platform::replaceFileAtomically(target.string(), "data", &error));
  EXPECT_EQ(error, target.string() + " is a folder");
  EXPECT_TRUE(std::filesystem::is_directory(target / "inside"));
  EXPECT_FALSE(std::filesystem::exists(target.string() + ".tmp"));

  EXPECT_FALSE(platform::replaceFileAtomically((dir.path() / "no" / "x").string(), "d", &error));
  EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
}

namespace fs = std::filesystem;

void writeBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

// What the game reads whole (saves, settings, tuning): only regular files,
// never waiting on one, never more than the cap.
TEST(ReadRegularFile, OnlyRegularFilesUpToTheCap) {
  test_support::TempFolder dir("read_regular");
  writeBytes(dir.path() / "ten", "0123456789");
  fs::create_directories(dir.path() / "folder");
  const std::string fifo = (dir.path() / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  fs::create_symlink(dir.path() / "ten", dir.path() / "link");
  struct Case {
    std::string path;
    std::size_t cap;
    bool ok;
    const char* bytesOrError;
  };
  const Case cases[] = {
      {(dir.path() / "ten").string(), 10, true, "0123456789"},
      {(dir.path() / "link").string(), 10, true, "0123456789"},
      {(dir.path() / "ten").string(), 9, false, "is larger than 9 bytes"},
      {(dir.path() / "folder").string(), 100, false, "is a folder"},
      {fifo, 100, false, "is not a regular file"},
      {"/dev/zero", 100, false, "is not a regular file"},
      {(dir.path() / "none").string(), 100, false, "does not exist"},
  };
  for (const Case& c : cases) {
    std::string out, error;
    EXPECT_EQ(platform::readRegularFile(c.path, c.cap, out, nullptr, &error), c.ok) << c.path;
    EXPECT_EQ(c.ok ? out : error, c.bytesOrError) << c.path;
  }
  // With a place to say so, a longer file gives its first bytes.
  std::string out;
  bool cut = false;
  ASSERT_TRUE(platform::readRegularFile((dir.path() / "ten").string(), 4, out, &cut, nullptr));
  EXPECT_EQ(out, "0123");
  EXPECT_TRUE(cut);
}

TEST(ReplaceFile, WritesThroughASymlinkAndLeavesReadOnlyFilesAlone) {
  test_support::TempFolder dir("replace_link");
  const fs::path real = dir.path() / "real.sav";
  writeBytes(real, "old");
  fs::create_symlink(real, dir.path() / "link.sav");
  std::string error;
  ASSERT_TRUE(platform::replaceFileAtomically((dir.path() / "link.sav").string(), "new", &error)) << error;
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.path() / "link.sav"))) << "the link stays a link";
  EXPECT_EQ(readFile(real), "new");
  EXPECT_FALSE(fs::exists(dir.path() / "link.sav.tmp"));

  const fs::path locked = dir.path() / "locked.txt";
  writeBytes(locked, "keep");
  fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read);
  EXPECT_EQ(platform::fileWriteProblem(locked.string()), "is read-only");
  EXPECT_FALSE(platform::replaceFileAtomically(locked.string(), "lost", &error));
  EXPECT_EQ(error, locked.string() + " is read-only");
  EXPECT_EQ(readFile(locked), "keep") << "also for root, who could write it";
  EXPECT_EQ(platform::fileWriteProblem((dir.path() / "missing").string()), "");
  EXPECT_EQ(platform::fileWriteProblem("/dev/null"), "is not a regular file");
}

TEST(CopyFileAside, EachCopyGetsItsOwnNameAndNothingIsOverwritten) {
  test_support::TempFolder dir("copy_aside");
  const std::string path = (dir.path() / "w.sav").string();
  writeBytes(path, "first");
  // Something that is not ours already holds the first name.
  fs::create_directories(path + ".damaged");
  std::string kept, error;
  ASSERT_TRUE(platform::copyFileAside(path, ".damaged", 100, &kept, &error)) << error;
  EXPECT_EQ(kept, path + ".damaged-2");
  writeBytes(path, "second");
  ASSERT_TRUE(platform::copyFileAside(path, ".damaged", 100, &kept, &error)) << error;
  EXPECT_EQ(kept, path + ".damaged-3");
  EXPECT_EQ(readFile(path + ".damaged-2"), "first");
  EXPECT_EQ(readFile(path + ".damaged-3"), "second");
  EXPECT_TRUE(fs::is_directory(path + ".damaged"));

  // Every name taken: the copy fails and says so.
  for (int n = 4; n <= 99; ++n) writeBytes(path + ".damaged-" + std::to_string(n), "x");
  EXPECT_FALSE(platform::copyFileAside(path, ".damaged", 100, &kept, &error));
  EXPECT_EQ(error, "no free name for a copy beside " + path);
  // A file over the cap is not copied at all.
  EXPECT_FALSE(platform::copyFileAside(path, ".big", 3, &kept, &error));
  EXPECT_EQ(error, path + " is larger than 3 bytes");
  EXPECT_FALSE(fs::exists(path + ".big"));
}

}  // namespace
