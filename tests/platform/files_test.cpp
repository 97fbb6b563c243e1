#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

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

// A save folder is judged by its bits and then by a file made in it, which
// leaves nothing behind.
TEST(FolderWriteProblem, BitsKindAndAFileMadeThere) {
  test_support::TempFolder dir("folder_problem");
  const auto open = dir.path() / "open";
  const auto locked = dir.path() / "locked";
  std::filesystem::create_directories(open);
  std::filesystem::create_directories(locked);
  std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  writeBytes(dir.path() / "file", "not a folder");
  struct Case {
    std::filesystem::path save;
    std::filesystem::path judged;
    const char* problem;
  } cases[] = {
      {open / "w.sav", open, ""},
      {open / "not" / "made" / "w.sav", open, ""},
      // Read-only by its bits, also for root, who could write there.
      {locked / "w.sav", locked, "is read-only"},
      {locked / "new" / "w.sav", locked, "is read-only"},
      {dir.path() / "file" / "w.sav", dir.path() / "file", "is not a folder"},
  };
  for (const Case& c : cases) {
    std::string folder;
    EXPECT_EQ(platform::folderWriteProblem(c.save.string(), &folder), c.problem) << c.save;
    EXPECT_EQ(folder, c.judged.string()) << c.save;
  }
  EXPECT_TRUE(std::filesystem::is_empty(open)) << "the file made to try the folder stays";
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

// Makes folder a read-only bind mount of itself in a mount namespace of the
// calling (child) process alone: as root directly, otherwise in a user
// namespace of its own. False when the system allows neither.
bool mountReadOnlyHere(const std::string& folder) {
  if (::unshare(CLONE_NEWNS) != 0) {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    auto put = [](const char* path, const std::string& text) {
      const int fd = ::open(path, O_WRONLY);
      const bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
      if (fd >= 0) ::close(fd);
      return ok;
    };
    put("/proc/self/setgroups", "deny");
    if (!put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
      return false;
  }
  // Private first: the bind mount must never reach the namespace outside.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
  // The flags the mount has must be kept (a user namespace may not drop them).
  struct statvfs vfs {};
  if (::statvfs(folder.c_str(), &vfs) != 0) return false;
  unsigned long flags = MS_REMOUNT | MS_BIND | MS_RDONLY;
  if (vfs.f_flag & ST_NOSUID) flags |= MS_NOSUID;
  if (vfs.f_flag & ST_NODEV) flags |= MS_NODEV;
  if (vfs.f_flag & ST_NOEXEC) flags |= MS_NOEXEC;
  if (vfs.f_flag & ST_NOATIME) flags |= MS_NOATIME;
  if (vfs.f_flag & ST_NODIRATIME) flags |= MS_NODIRATIME;
  if (vfs.f_flag & ST_RELATIME) flags |= MS_RELATIME;
  return ::mount(nullptr, folder.c_str(), nullptr, flags, nullptr) == 0;
}

// A folder on a read-only mount has every write bit set: only a file made
// there finds it, for root as for anyone else.
TEST(FolderWriteProblem, AReadOnlyMountIsFoundAlthoughItsBitsAllowWriting) {
  test_support::TempFolder dir("folder_problem_mount");
  const auto folder = dir.path() / "mounted";
  std::filesystem::create_directories(folder);
  const auto answer = dir.path() / "answer.txt";
  const auto child = test_support::runInChild([&] {
    if (!mountReadOnlyHere(folder.string())) ::_exit(77);
    std::string judged;
    const std::string problem = platform::folderWriteProblem((folder / "w.sav").string(), &judged);
    std::ofstream(answer) << problem << "|" << judged;
  });
  ASSERT_TRUE(child.finished);
  if (child.exitCode == 77) GTEST_SKIP() << "no mount namespace to make a read-only mount in";
  ASSERT_EQ(child.exitCode, 0);
  EXPECT_EQ(readFile(answer), "is read-only|" + folder.string());
  EXPECT_TRUE(std::filesystem::is_empty(folder));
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
