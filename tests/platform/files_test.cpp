#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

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
  // The target is a folder: the rename must fail after the temporary exists.
  const auto target = dir.path() / "taken";
  std::filesystem::create_directories(target / "inside");
  std::string error;
  EXPECT_FALSE(platform::replaceFileAtomically(target.string(), "data", &error));
  EXPECT_NE(error.find("cannot replace"), std::string::npos) << error;
  EXPECT_TRUE(std::filesystem::is_directory(target / "inside"));
  EXPECT_FALSE(std::filesystem::exists(target.string() + ".tmp"));

  EXPECT_FALSE(platform::replaceFileAtomically((dir.path() / "no" / "x").string(), "d", &error));
  EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
}

}  // namespace
