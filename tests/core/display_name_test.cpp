/*
 * Checks how display names are typed and tidied, and how players get their colours. Typing adds
 * one character at a time and reports whether it was taken; tidying applies similar rules to a
 * whole string. Both work on UTF-8 and turn letters into capitals. The colour checks cover values
 * outside the palette and the automatic choice.
 */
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
    // A refused character leaves the name unchanged.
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
  // The limit counts characters, not bytes: sixteen two-byte letters fill it with 32 bytes.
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

#include "core/player_colors.h"

namespace {

TEST(PlayerColours, PaletteSlotsAndTheAutomaticChoice) {
  const app::Colour first{0.7f, 0.3f, 0.25f}, grey{0.7f, 0.7f, 0.7f};
  EXPECT_EQ(app::paletteColour(0), first);
  EXPECT_EQ(app::paletteColour(9), (app::Colour{0.16f, 0.16f, 0.18f}));
  // The palette ends at index 9; indices beyond either end give the first colour.
  EXPECT_EQ(app::paletteColour(10), first);
  EXPECT_EQ(app::paletteColour(-3), first);
  EXPECT_EQ(app::slotDefaultColour(5), (app::Colour{0.3f, 0.65f, 0.65f}));
  // Only slots 0 to 5 have their own default.
  EXPECT_EQ(app::slotDefaultColour(6), grey);
  EXPECT_EQ(app::playerColour(-1, 1), app::paletteColour(1));  // automatic: the slot's own
  EXPECT_EQ(app::playerColour(3, 1), app::paletteColour(3));
  EXPECT_EQ(app::playerColour(100, 1), first);
  EXPECT_EQ(app::playerColour(-1, 7), grey);
}

}  // namespace
