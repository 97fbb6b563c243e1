#include <gtest/gtest.h>

#include "core/display_name.h"

namespace {

TEST(DisplayName, TypingRules) {
  std::string name;
  EXPECT_TRUE(app::typeNameChar(name, 233));  // small e with acute -> capital
  EXPECT_EQ(name, "\xC3\x89");
  for (std::uint32_t refused : {33u, 215u, 223u, 255u, 0x4E2Du}) {
    std::string n = "A";
    EXPECT_FALSE(app::typeNameChar(n, refused)) << refused;
    EXPECT_EQ(n, "A");
  }
  std::string empty;
  EXPECT_FALSE(app::typeNameChar(empty, ' '));
  std::string blank = "A ";
  EXPECT_FALSE(app::typeNameChar(blank, ' '));
}

TEST(DisplayName, SixteenCharactersAtMost) {
  std::string name;
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(app::typeNameChar(name, 0xC9));  // two bytes each
  EXPECT_EQ(name.size(), 32u);
  EXPECT_FALSE(app::typeNameChar(name, 'A'));
}

TEST(DisplayName, CleanTable) {
  const std::pair<const char*, const char*> cases[] = {
      {"  ana  lee. ", "ANA LEE."},
      {"abcdefghijklmnopqrst", "ABCDEFGHIJKLMNOP"},
      {"a\xE2\x82\xAC" "b", "AB"},  // a three-byte character is dropped whole
      {"caf\xC3\xA9", "CAF\xC3\x89"},
      {"x\xBF" "y", "XY"},  // a stray continuation byte reads as Latin-1 (inverted ?), which is refused
      {"", ""},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(app::cleanDisplayName(in), out) << in;
  }
}

}  // namespace
