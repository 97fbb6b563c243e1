/*
 * Ranks two version texts by cutting them into smaller and smaller pieces. compareVersions splits
 * off the pre-release, walks the dotted parts of both cores side by side, and turns to the
 * pre-release only when the cores tie. Digits are compared as text and not converted to integers,
 * so a part of any length is ordered without overflow. The functions share no state and can be
 * called in any order.
 */
#include "update/version.h"

namespace update {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

}  // namespace

std::pair<std::string, std::string> splitVersion(const std::string& text) {
  // The build text goes first, so a "-" inside it isn't taken for a pre-release: "1.2+a-b" gives
  // the core "1.2" alone.
  const std::string rest = text.substr(0, text.find('+'));
  const std::size_t dash = rest.find('-');
  if (dash == std::string::npos) return {rest, std::string()};
  return {rest.substr(0, dash), rest.substr(dash + 1)};
}

std::vector<std::string> splitDots(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = text.find('.', start);
    if (dot == std::string::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

std::vector<std::string> splitRuns(const std::string& text) {
  std::vector<std::string> runs;
  for (std::size_t i = 0; i < text.size();) {
    const bool digits = isDigit(text[i]);
    std::size_t j = i;
    while (j < text.size() && isDigit(text[j]) == digits) ++j;
    runs.push_back(text.substr(i, j - i));
    i = j;
  }
  return runs;
}

bool allDigits(const std::string& text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (!isDigit(c)) return false;
  }
  return true;
}

// With leading zeros gone, the longer text is the larger number, and equal lengths compare byte by
// byte. "007" against "10" becomes "7" against "10" and gives -1; "0" and "000" both become empty
// and tie.
int compareDigits(const std::string& x, const std::string& y) {
  const std::size_t xs = x.find_first_not_of('0'), ys = y.find_first_not_of('0');
  const std::string a = xs == std::string::npos ? std::string() : x.substr(xs);
  const std::string b = ys == std::string::npos ? std::string() : y.substr(ys);
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return sign(a.compare(b));
}

// "rc2" against "rc10" ties on "rc", then 2 < 10 gives -1. Where the kinds differ, digits rank
// below other bytes, and a text that runs out first is the older.
int compareRuns(const std::string& x, const std::string& y) {
  const std::vector<std::string> a = splitRuns(x), b = splitRuns(y);
  const std::size_t common = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < common; ++i) {
    const bool ad = isDigit(a[i][0]), bd = isDigit(b[i][0]);
    if (ad != bd) return ad ? -1 : 1;
    if (ad) {
      const int c = compareDigits(a[i], b[i]);
      if (c != 0) return c;
    } else if (a[i] != b[i]) {
      // std::string compares chars as unsigned through char_traits.
      return sign(a[i].compare(b[i]));
    }
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return 0;
}

int compareVersions(const std::string& a, const std::string& b) {
  const auto [coreA, preA] = splitVersion(a);
  const auto [coreB, preB] = splitVersion(b);
  const std::vector<std::string> partsA = splitDots(coreA), partsB = splitDots(coreB);
  const std::size_t count = partsA.size() > partsB.size() ? partsA.size() : partsB.size();
  for (std::size_t i = 0; i < count; ++i) {
    // A missing part counts as "0", so "1.2" ties with "1.2.0". An empty part, as in "1..2", fails
    // allDigits and goes to compareRuns, where having no runs ranks it below "0".
    const std::string x = i < partsA.size() ? partsA[i] : "0";
    const std::string y = i < partsB.size() ? partsB[i] : "0";
    const int c = allDigits(x) && allDigits(y) ? compareDigits(x, y) : compareRuns(x, y);
    if (c != 0) return c;
  }
  if (preA == preB) return 0;
  if (!preA.empty() && preB.empty()) return -1;
  if (preA.empty() && !preB.empty()) return 1;
  return compareRuns(preA, preB);
}

}  // namespace update
