// Version order: the table of cases, and that swapping the sides negates.
#include <gtest/gtest.h>

#include "update/version.h"

namespace {

// A result of -1 means that a is the older one. Numbers compare by value, so 0.10.0 beats 0.9.9,
// and a missing part counts as zero, while an empty one sorts below 0. The 23-digit pair doesn't
// fit 64 bits, so digits can't go through an integer. The byte 0xC3 must sort above 'e', which
// needs unsigned bytes.
TEST(VersionOrder, Table) {
  struct Case {
    const char* a;
    const char* b;
    int result;
  } cases[] = {
      {"0.9.0", "0.9.1", -1},       {"0.10.0", "0.9.9", 1},        {"1.0", "1.0.0", 0},
      {"1.01", "1.1", 0},           {"1.0.0-beta", "1.0.0", -1},   {"1.0.0-alpha", "1.0.0-beta", -1},
      {"1.0.0-beta.2", "1.0.0-beta.10", -1},                       {"1.0.0+build7", "1.0.0", 0},
      {"1.2a", "1.2", 1},           {"v1.0", "1.0", 1},            {"1..2", "1.0.2", -1},
      {"", "0", -1},                {"", "", 0},                   {"0.9.0", "0.9.0", 0},
      {"007", "7", 0},              {"0", "00", 0},                {"10", "9", 1},
      {"1.0.0-rc-1", "1.0.0-rc-2", -1},                            {"1.0.0-", "1.0.0", 0},
      {"1.0+a-b", "1.0", 0},        {"2", "10", -1},               {"1.0.0-1", "1.0.0-a", -1},
      {"1.\xC3\xA9", "1.e", 1},     {"99999999999999999999999", "99999999999999999999998", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(update::compareVersions(c.a, c.b), c.result) << c.a << " vs " << c.b;
    EXPECT_EQ(update::compareVersions(c.b, c.a), -c.result) << c.b << " vs " << c.a;
  }
}

TEST(VersionOrder, Pieces) {
  // The first dash splits, later ones stay in the second piece, and the part from the plus on is
  // dropped.
  EXPECT_EQ(update::splitVersion("1.2-rc-1+b"), std::make_pair(std::string("1.2"), std::string("rc-1")));
  // Empty pieces are kept: "1", "" and "2".
  EXPECT_EQ(update::splitDots("1..2").size(), 3u);
  EXPECT_EQ(update::splitDots("1.2.").back(), "");
  EXPECT_EQ(update::splitDots("").size(), 1u);
  // The literal is broken before "3" because a hex escape would otherwise take that digit in.
  EXPECT_EQ(update::splitRuns("ab12c\xC3\xA9" "3"), (std::vector<std::string>{"ab", "12", "c\xC3\xA9", "3"}));
  EXPECT_TRUE(update::splitRuns("").empty());
  EXPECT_FALSE(update::allDigits(""));
  EXPECT_FALSE(update::allDigits("1a"));
  EXPECT_EQ(update::compareDigits("007", "7"), 0);
  // Leading zeros are skipped first, which leaves nothing on either side.
  EXPECT_EQ(update::compareDigits("000", ""), 0);
}

}  // namespace
