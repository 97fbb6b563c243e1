#pragma once
// Small text helpers shared by the settings and tuning readers.
#include <string>

// Trims blanks, tabs, CR and LF at both ends (the tuning file's rule).
inline std::string trimSpace(const std::string& s) {
  const char* ws = " \t\r\n";
  const std::size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  const std::size_t e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}
