#pragma once
// Small text helpers shared by the settings and tuning readers.
#include <cstddef>
#include <string>
#include <string_view>

// Trims blanks, tabs, CR and LF at both ends (the tuning file's rule).
inline std::string trimSpace(const std::string& s) {
  const char* ws = " \t\r\n";
  const std::size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  const std::size_t e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

// Trailing blanks and CRs, then leading blanks; tabs stay (the rule of
// settings.txt and of the ambience bed list).
inline std::string trimBlanks(const std::string& s) {
  std::size_t e = s.size();
  while (e > 0 && (s[e - 1] == ' ' || s[e - 1] == '\r')) --e;
  std::size_t b = 0;
  while (b < e && s[b] == ' ') ++b;
  return s.substr(b, e - b);
}

// One "key = value" line of those files: cut at its first "#", split at the
// first "=", both sides trimmed by trimBlanks. False for a line that is then
// empty or has no "=".
inline bool splitKeyValueLine(std::string line, std::string& key, std::string& value) {
  const std::size_t hash = line.find('#');
  if (hash != std::string::npos) line.resize(hash);
  const std::size_t eq = line.find('=');
  if (line.empty() || eq == std::string::npos) return false;
  key = trimBlanks(line.substr(0, eq));
  value = trimBlanks(line.substr(eq + 1));
  return true;
}

// The settings and tuning files are small; a longer line is damage (or a
// hostile file) and is dropped, not held in memory as a whole.
inline constexpr std::size_t kMaxTextFileLine = 4096;

// Calls onLine(number, line) for each line of text (split at LF, numbered
// from 1, without the LF), and onDropped(number, length) instead for a line
// longer than maxLine bytes.
template <typename OnLine, typename OnDropped>
void forEachLine(std::string_view text, std::size_t maxLine, OnLine onLine, OnDropped onDropped) {
  std::size_t number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    ++number;
    if (end - start > maxLine) {
      onDropped(number, end - start);
    } else {
      onLine(number, text.substr(start, end - start));
    }
    start = end + 1;
  }
}
