// The log's limit on lines a remote peer can cause at will.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "net/line_limiter.h"

namespace {

struct Limiter {
  std::vector<std::pair<std::string, int>> reports;
  net::LineLimiter limiter{[this](const std::string& key, int n) { reports.push_back({key, n}); },
                           5, 1.0, 3};
  int admitted(const std::string& key, int lines, double now) {
    int n = 0;
    for (int i = 0; i < lines; ++i) n += limiter.admit(key, now) ? 1 : 0;
    return n;
  }
};

TEST(LineLimiter, FiveLinesAWindowThenOneReportOfTheRest) {
  Limiter l;
  EXPECT_EQ(l.admitted("10.0.0.1", 12, 0.0), 5);
  EXPECT_TRUE(l.reports.empty()) << "the report waits for the window's end";
  l.limiter.flush(0.5);
  EXPECT_TRUE(l.reports.empty());
  l.limiter.flush(1.0);
  ASSERT_EQ(l.reports.size(), 1u);
  EXPECT_EQ(l.reports[0], (std::pair<std::string, int>{"10.0.0.1", 7}));
  // A new window writes again, and a quiet one reports nothing.
  EXPECT_EQ(l.admitted("10.0.0.1", 3, 1.2), 3);
  l.limiter.flush(5.0);
  EXPECT_EQ(l.reports.size(), 1u);
  EXPECT_EQ(net::LineLimiter::suppressedText(7), "suppressed 7 lines");
  EXPECT_EQ(net::LineLimiter::suppressedText(1), "suppressed 1 line");
}

TEST(LineLimiter, KeysAreCountedApartAndAdmitClosesEndedWindows) {
  Limiter l;
  EXPECT_EQ(l.admitted("a", 6, 0.0), 5);
  EXPECT_EQ(l.admitted("b", 5, 0.1), 5) << "another machine has lines of its own";
  // The next line of "a" after its window ended reports the held-back one first.
  EXPECT_TRUE(l.limiter.admit("a", 1.5));
  ASSERT_EQ(l.reports.size(), 1u);
  EXPECT_EQ(l.reports[0], (std::pair<std::string, int>{"a", 1}));
}

TEST(LineLimiter, ManyKeysShareOneWindowAndTheListStaysBounded) {
  Limiter l;  // room for three keys
  EXPECT_EQ(l.admitted("a", 6, 0.0), 5);
  EXPECT_EQ(l.admitted("b", 1, 0.0), 1);
  EXPECT_EQ(l.admitted("c", 1, 0.0), 1);
  // Keys past the room share the overflow window; the oldest window makes
  // way for it and reports what it held back at once.
  int admitted = 0;
  for (int i = 0; i < 50; ++i) admitted += l.limiter.admit("key" + std::to_string(i), 0.2) ? 1 : 0;
  EXPECT_EQ(admitted, 5);
  ASSERT_EQ(l.reports.size(), 1u);
  EXPECT_EQ(l.reports[0], (std::pair<std::string, int>{"a", 1}));
  l.limiter.flushAll();
  ASSERT_EQ(l.reports.size(), 2u);
  EXPECT_EQ(l.reports[1], (std::pair<std::string, int>{"(others)", 45}));
}

}  // namespace
