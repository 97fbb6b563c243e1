/*
 * Checks the tuning table from text to typed lookups: which lines parse, which errors they give,
 * and what a lookup returns for a missing key. Parsing and loading report failure when any line is
 * bad, yet keep the good lines, so the tests look at the result, the errors and the stored values
 * together. Lookups on the table itself report a missing key on the error stream, while a section
 * with a key prefix falls back silently. The last test scans the program's sources and compares
 * the keys they ask for with the shipped tuning file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "core/tuning.h"
#include "support/capture.h"
#include "support/child_process.h"

namespace {

// One input text with everything it should produce. The stored list is the whole table, since its
// length is compared with the table's size.
struct LineCase {
  const char* text;
  bool ok;
  std::vector<std::string> errors;
  std::vector<std::pair<std::string, float>> stored;
};

TEST(TuningParse, LineRules) {
  const LineCase cases[] = {
      {"a.b = 2.5  # the comment", true, {}, {{"a.b", 2.5f}}},
      {"# only a comment\n   \nx = 1", true, {}, {{"x", 1.0f}}},
      {"=3", false, {"line 1: no key"}, {}},
      {"word", false, {"line 1: no '='"}, {}},
      {"k =", false, {"line 1: not a number"}, {}},
      {"k = 12abc", false, {"line 1: not a number"}, {}},
      {"k = 1e-2", true, {}, {{"k", 0.01f}}},
      {"k = 1 = 2", false, {"line 1: not a number"}, {}},
      {"\t k \t=\t 4 \r", true, {}, {{"k", 4.0f}}},
      {"k = 0x10", true, {}, {{"k", 16.0f}}},
      // Non-finite numbers would poison everything that reads them.
      {"k = inf", false, {"line 1: not a number"}, {}},
      {"k = nan", false, {"line 1: not a number"}, {}},
      {"k = 1e999", false, {"line 1: not a number"}, {}},
      // Line numbers count comments and blanks.
      {"# c\n\nbad\nk = 2\n= 1", false, {"line 3: no '='", "line 5: no key"}, {{"k", 2.0f}}},
  };
  for (const auto& c : cases) {
    tuning::Table t;
    std::vector<std::string> errors;
    EXPECT_EQ(t.parse(c.text, &errors), c.ok) << c.text;
    EXPECT_EQ(errors, c.errors) << c.text;
    EXPECT_EQ(t.size(), c.stored.size()) << c.text;
    for (const auto& [key, value] : c.stored) {
      // Checked before the lookup, because get would hide a missing key behind its fallback of -1.
      ASSERT_TRUE(t.has(key)) << c.text;
      EXPECT_FLOAT_EQ(t.get(key, -1.0f), value) << c.text;
    }
  }
}

TEST(TuningParse, LaterLineWinsAndCountsOnce) {
  tuning::Table t;
  // The error list is optional; null is accepted.
  EXPECT_TRUE(t.parse("a = 1\na = 7\n", nullptr));
  EXPECT_EQ(t.size(), 1u);
  EXPECT_EQ(t.get("a", 0.0f), 7.0f);
}

TEST(TuningLoad, MissingFile) {
  tuning::Table t;
  std::vector<std::string> errors;
  EXPECT_FALSE(t.load("/nonexistent/tuning.txt", &errors));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "cannot open /nonexistent/tuning.txt");
  EXPECT_EQ(t.size(), 0u);
}

TEST(TuningLoad, FoldersLongLinesAndLargeFilesAreSaid) {
  test_support::TempFolder dir("tuning_caps");
  tuning::Table t;
  std::vector<std::string> errors;
  EXPECT_FALSE(t.load(dir.path().string(), &errors));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], dir.path().string() + " is a folder");

  const std::string path = (dir.path() / "tuning.txt").string();
  {
    std::ofstream out(path, std::ios::binary);
    out << "a = 1\n# " << std::string(5000, 'c') << "\nb = 2\n";
  }
  errors.clear();
  EXPECT_FALSE(t.load(path, &errors));
  EXPECT_EQ(t.get("a", 0.0f), 1.0f);
  EXPECT_EQ(t.get("b", 0.0f), 2.0f);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "line 2 dropped: 5002 bytes, longer than 4096");

  {
    std::ofstream out(path, std::ios::binary);
    // Six bytes plus the full cap puts the file just over the limit, and the line of '#' is too
    // long as well, hence two errors. The size message is the second one here.
    out << "c = 3\n" << std::string(tuning::kMaxTuningBytes, '#');
  }
  errors.clear();
  // A fresh table, since t still holds the values of the earlier load.
  tuning::Table big;
  EXPECT_FALSE(big.load(path, &errors));
  EXPECT_EQ(big.get("c", 0.0f), 3.0f);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[1], "only the first 1048576 bytes are read");
}

TEST(TuningGet, MissingKeyIsReportedOnce) {
  tuning::Table t;
  test_support::CaptureStream err(std::cerr);
  // A hundred lookups of one key must give the fallback each time but only one line on the error
  // stream. A second key gets its own line.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(t.get("test.missing_once", 3.0f), 3.0f);
  t.get("test.missing_second", 1.0f);
  EXPECT_EQ(err.text(),
            "tuning: missing key 'test.missing_once'\n"
            "tuning: missing key 'test.missing_second'\n");
}

struct IntCase {
  float stored;
  int expected;
};

TEST(TuningGet, IntRoundsHalfUpAndClamps) {
  // These results fit adding 0.5 and then cutting towards zero: -1.7 gives -1.2 and then -1, where
  // rounding down would give -2. Values beyond the int range stop at its ends. The lowest int is
  // written as a subtraction because 2147483648 does not fit an int literal.
  const IntCase cases[] = {{29.6f, 30}, {-0.6f, 0}, {2.5f, 3}, {2.49f, 2}, {-1.7f, -1},
                           {3e9f, 2147483647}, {-3e9f, -2147483647 - 1}};
  for (const auto& c : cases) {
    tuning::Table t;
    ASSERT_TRUE(t.parse("k = " + std::to_string(c.stored), nullptr));
    EXPECT_EQ(t.getInt("k", 0), c.expected) << c.stored;
  }
}

TEST(TuningSection, FallsBackSilently) {
  tuning::Table t;
  ASSERT_TRUE(t.parse("alpaca.walk_speed = 1.25\nalpaca.herd = 3.6", nullptr));
  // The prefix is put straight before the key, so its dot belongs to it: "walk_speed" is looked up
  // as "alpaca.walk_speed".
  game::TuningSection s{&t, "alpaca."};
  test_support::CaptureStream err(std::cerr);
  EXPECT_EQ(s.get("walk_speed", 9.0f), 1.25f);
  EXPECT_EQ(s.getInt("herd", 0), 4);
  EXPECT_EQ(s.get("missing", 9.0f), 9.0f);
  EXPECT_EQ(s.getInt("missing", 5), 5);
  EXPECT_EQ(err.text(), "");
}

// The shipped tuning.txt must hold every key the code asks for with a fixed
// name, so a normal run reports no missing key. Keys are found in the
// sources by their call shape: get("a.b", ...) / getInt("a.b", ...).
TEST(ShippedTuning, HoldsEveryKeyTheCodeReads) {
  const std::filesystem::path root = std::filesystem::path(ORVANE_TEST_DIR).parent_path();
  tuning::Table shipped;
  std::vector<std::string> errors;
  ASSERT_TRUE(shipped.load((root / "assets" / "tuning.txt").string(), &errors))
      << (errors.empty() ? "" : errors[0]);

  // The key must be a literal right after the parenthesis and must contain a dot. Section lookups
  // such as get("walk_speed") and keys put together at run time are therefore not checked.
  const std::regex call(R"re(\b(?:get|getInt)\(\s*"([A-Za-z0-9_]+\.[A-Za-z0-9_.]+)")re");
  // A set, so a key read several times in one file is listed once and the list comes out sorted.
  std::set<std::string> missing;
  // Only these folders are scanned; a new source folder has to be added here for its keys to be
  // checked.
  for (const char* folder : {"app", "world", "game", "player", "town", "creatures", "net", "asset_formats",
                             "render", "scene", "ui", "audio", "update", "platform"}) {
    const auto dir = root / folder;
    if (!std::filesystem::exists(dir)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
      const auto ext = entry.path().extension();
      if (ext != ".cpp" && ext != ".h") continue;
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      const std::string s = text.str();
      // The matches point into s, so it has to outlive the loop. The default-constructed iterator
      // marks the end.
      for (std::sregex_iterator it(s.begin(), s.end(), call), end; it != end; ++it) {
        const std::string key = (*it)[1];
        if (!shipped.has(key)) missing.insert(key + " (" + entry.path().filename().string() + ")");
      }
    }
  }
  std::string list;
  for (const auto& m : missing) list += "\n  " + m;
  EXPECT_TRUE(missing.empty()) << "keys read by the code but missing from assets/tuning.txt:" << list;
}

}  // namespace
