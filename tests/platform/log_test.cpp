/*
 * Checks the log from single strings up to whole files: the time prefix, the escaping of control
 * characters, the mending to UTF-8, then what reaches the disk. Tests that install the tee do so
 * in a child process, write to the standard streams there, and let the parent read the log from a
 * temporary folder afterwards. Naming and pruning are called directly in the test process, where
 * the set-up has not run, so the default short name applies.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>

#include "platform/log.h"
#include "support/child_process.h"

namespace {

namespace fs = std::filesystem;
using test_support::runInChild;
using test_support::TempFolder;
constexpr auto readFile = &test_support::readTextFile;

// Sorted because directory_iterator gives its entries in no set order. The extension is compared
// with its dot, so callers pass ".log".
std::vector<fs::path> filesWithExtension(const fs::path& dir, const std::string& ext) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() == ext) out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The time is padded to nine characters with three decimals, so prefixes line up until the seconds
// outgrow five digits. It is rounded, not cut: 12345.6789 gives 12345.679.
TEST(LogPrefix, Format) {
  EXPECT_EQ(platform::linePrefix(1.5, ""), "[    1.500] ");
  EXPECT_EQ(platform::linePrefix(12345.6789, " ERROR"), "[12345.679] ERROR ");
}

// Text from outside keeps to one log line: no control character survives.
TEST(LogText, OutsideTextCannotEndOrForgeALine) {
  struct Case {
    std::string in, out;
  };
  // Newline, return and tab get their short escapes; other control characters, 0x7F included,
  // become \x and two upper-case hex digits. The explicit length 6 keeps the zero byte inside the
  // string.
  const Case cases[] = {
      {"plain name", "plain name"},
      {"evil\n[    1.000] CRASH: forged", "evil\\n[    1.000] CRASH: forged"},
      {"a\rb\tc", "a\\rb\\tc"},
      {std::string("nul\0in", 6), "nul\\x00in"},
      {"\x1b[2J\x7f", "\\x1B[2J\\x7F"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},  // UTF-8 passes as it is
  };
  for (const Case& c : cases) EXPECT_EQ(platform::printableText(c.in), c.out);
}

// Logged text is UTF-8: the game's Latin-1 bytes become their characters,
// and text that is UTF-8 already passes as it is.
TEST(LogText, EveryByteComesOutAsUtf8) {
  struct Case {
    const char* what;
    std::string in, out;
  };
  // Valid sequences pass whole. A byte that belongs to none is taken alone as Latin-1 and becomes
  // two bytes: E9 gives C3 (C0 plus its top two bits) and A9 (80 plus its low six). In the cut
  // sequence E2 82 x, both E2 and 82 are converted that way and the x is kept.
  const Case cases[] = {
      {"ascii", "plain", "plain"},
      {"the news's middle dot", "day 3 \xB7 coal", "day 3 \xC2\xB7 coal"},
      {"utf-8 of two bytes", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"utf-8 of three and four", "\xE2\x82\xAC \xF0\x9F\x98\x80", "\xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"a lead byte without its follower", "\xC9\n", "\xC3\x89\n"},
      {"a lead byte at the end", "fin\xE9", "fin\xC3\xA9"},
      {"a cut three-byte sequence", "\xE2\x82x", "\xC3\xA2\xC2\x82x"},
      {"overlong and surrogate forms", "\xC0\xAF\xED\xA0\x80",
       "\xC3\x80\xC2\xAF\xC3\xAD\xC2\xA0\xC2\x80"},
      {"past U+10FFFF", "\xF4\x90", "\xC3\xB4\xC2\x90"},
      {"a lone continuation", "\x80\xBF", "\xC2\x80\xC2\xBF"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::mendedUtf8(c.in), c.out) << c.what;
}

TEST(LogFile, TheTeeWritesUtf8ToTheFile) {
  TempFolder dir("log_utf8");
  const auto r = runInChild([&] {
    platform::initLoggingIn({"Orvane", "0.9.0", "Orvane"}, dir.path());
    std::cout << "Expedition 4 \xB7 12 coal\n";
    std::cout.flush();
  });
  ASSERT_TRUE(r.finished);
  const auto logs = filesWithExtension(dir.path(), ".log");
  ASSERT_EQ(logs.size(), 1u);
  // The lone B7 byte must arrive as C2 B7, and the "] " before the text shows that the line got
  // its prefix.
  EXPECT_NE(readFile(logs[0]).find("] Expedition 4 \xC2\xB7 12 coal\n"), std::string::npos);
}

// The tee is process-wide and installed once, so each case runs in a child.
TEST(LogFile, HeaderPrefixesAndSeparateLineStates) {
  TempFolder dir("log_header");
  const auto r = runInChild([&] {
    platform::initLoggingIn({"Orvane", "0.9.0", "Orvane"}, dir.path());
    // The line is left open on purpose, and each stream is flushed before the other is used, so
    // the pieces reach the file in this order.
    std::cout << "abc";
    std::cout.flush();
    std::cerr << "broken\n";
    std::cerr.flush();
    std::cout << "def\n";
    std::cout.flush();
  });
  ASSERT_TRUE(r.finished);
  ASSERT_EQ(r.exitCode, 0);
  const auto logs = filesWithExtension(dir.path(), ".log");
  ASSERT_EQ(logs.size(), 1u);
  // The name is the short name, eight digits of date and six of time; no counter follows, as the
  // folder was empty.
  EXPECT_TRUE(std::regex_match(logs[0].filename().string(), std::regex(R"(Orvane_\d{8}_\d{6}\.log)")));
  const std::string text = readFile(logs[0]);
  const std::regex prefixed(R"(\[ *\d+\.\d{3}\] )");
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(^\[ *\d+\.\d{3}\] Orvane 0\.9\.0\n)")));
  EXPECT_NE(text.find("] Orvane started "), std::string::npos);
  EXPECT_NE(text.find("] Executable: "), std::string::npos);
  EXPECT_NE(text.find("] OS: "), std::string::npos);
  // The header names the build that is running, not a fixed word.
  EXPECT_NE(text.find(std::string("] Build: ") + ORVANE_BUILD_TEXT + "\n"), std::string::npos);
  // "abc" is followed straight by the error line's prefix; "def" goes on
  // the standard-output line without a new prefix.
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(\] abc\[ *\d+\.\d{3}\] ERROR broken\ndef\n)"))) << text;
}

TEST(LogFile, SecondStartInTheSameSecondKeepsTheFirstLog) {
  TempFolder dir("log_clash");
  fs::path first, second, third;
  // The call returns an open descriptor that the caller must close, and hands back the path it
  // settled on.
  const int a = platform::openNewLogFile(dir.path(), "Orvane_20260101_000000", &first);
  ASSERT_GE(a, 0);
  ASSERT_EQ(::write(a, "first run\n", 10), 10);
  ::close(a);
  // The same stem again: a taken name is passed over and a counter from 2 is added. Reading the
  // first file at the end proves it was neither truncated nor written to.
  const int b = platform::openNewLogFile(dir.path(), "Orvane_20260101_000000", &second);
  const int c = platform::openNewLogFile(dir.path(), "Orvane_20260101_000000", &third);
  ASSERT_GE(b, 0);
  ASSERT_GE(c, 0);
  ::close(b);
  ::close(c);
  EXPECT_EQ(first.filename(), "Orvane_20260101_000000.log");
  EXPECT_EQ(second.filename(), "Orvane_20260101_000000_2.log");
  EXPECT_EQ(third.filename(), "Orvane_20260101_000000_3.log");
  EXPECT_EQ(readFile(first), "first run\n");
}

TEST(LogFile, UnwritableFolderStillTees) {
  const auto r = runInChild([&] {
    // Not even root can create a folder under /proc, so opening the log fails on every account.
    // The child then exits with 0 only if no log path was noted and std::cout is still usable.
    platform::initLoggingIn({"Orvane", "0.9.0", "Orvane"}, "/proc/no_such_folder");
    std::cout << "still works\n";
    std::cout.flush();
    ::_exit(platform::logState().logPath.empty() && std::cout.good() ? 0 : 1);
  });
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 0);
}

TEST(LogPrune, KeepsTheNewestOfOwnFilesOnly) {
  TempFolder dir("log_prune");
  // Before the set-up the short name is "App".
  for (int i = 10; i < 22; ++i) std::ofstream(dir.path() / ("App_202601" + std::to_string(i) + "_000000.log"));
  std::ofstream(dir.path() / "Other_20260101_000000.log");
  std::ofstream(dir.path() / "App_20260101_000000.txt");
  std::ofstream(dir.path() / "App20260101.log");
  // Twelve own logs dated the 10th to the 21st, with room for ten: the 10th and 11th go. The other
  // three files must neither be deleted nor use up a place, for each misses one part of the
  // pattern: the short name, the extension, or the underscore after the name.
  platform::pruneLogs(dir.path(), ".log", 10);
  const auto logs = filesWithExtension(dir.path(), ".log");
  int own = 0;
  for (const auto& p : logs) own += p.filename().string().rfind("App_", 0) == 0;
  EXPECT_EQ(own, 10);
  EXPECT_FALSE(fs::exists(dir.path() / "App_20260110_000000.log"));
  EXPECT_FALSE(fs::exists(dir.path() / "App_20260111_000000.log"));
  EXPECT_TRUE(fs::exists(dir.path() / "App_20260121_000000.log"));
  EXPECT_TRUE(fs::exists(dir.path() / "Other_20260101_000000.log"));
  EXPECT_TRUE(fs::exists(dir.path() / "App_20260101_000000.txt"));
  EXPECT_TRUE(fs::exists(dir.path() / "App20260101.log"));
}

TEST(LogPrune, MissingFolderPrunesNothing) {
  EXPECT_NO_THROW(platform::pruneLogs("/no/such/folder", ".log", 10));
}

TEST(LocalTime, FitsItsBuffer) {
  EXPECT_EQ(platform::localTimeText("%Y").size(), 4u);
  // In the C locale one %c takes 24 characters, so six with their spaces would need 149; whatever
  // comes back must stay within 63.
  EXPECT_LE(platform::localTimeText("%c %c %c %c %c %c").size(), 63u);
}

}  // namespace
