/*
 * Filters player names in two ways. The strict path sends each character, typed or decoded from
 * UTF-8, through one function that raises it to upper case, checks it and appends it. The path for
 * received names keeps letters as they are and drops malformed bytes and control characters. The
 * limit counts characters, not bytes.
 */
#include "core/display_name.h"

namespace app {
namespace {

int charCount(const std::string& name) {
  int n = 0;
  for (unsigned char b : name) {
    if (b < 0x80 || b > 0xBF) ++n;
  }
  return n;
}

}  // namespace

bool typeNameChar(std::string& name, std::uint32_t c) {
  // Both lower-case ranges lie 32 above their capitals: 233 becomes 201. 247 is the division sign,
  // so it is left out.
  if ((c >= 97 && c <= 122) || (c >= 224 && c <= 254 && c != 247)) c -= 32;
  const bool ascii = c == '\'' || c == '-' || c == '.' || c == '_' || (c >= '0' && c <= '9') ||
                     (c >= 'A' && c <= 'Z');
  const bool latinCapital = c >= 192 && c <= 222 && c != 215;
  const bool blank = c == 32 && !name.empty() && name.back() != ' ';
  if (!ascii && !latinCapital && !blank) return false;
  if (charCount(name) >= kMaxNameChars) return false;
  if (c < 128) {
    name.push_back(static_cast<char>(c));
  } else {
    // Two bytes are enough because c is at most 222 here: 201 is stored as 0xC3 0x89.
    name.push_back(static_cast<char>(0xC0 | (c >> 6)));
    name.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return true;
}

std::string cleanDisplayName(const std::string& text) {
  std::string name;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const auto b = static_cast<unsigned char>(text[i]);
    const bool nextIsCont = i + 1 < n && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80;
    if (b >= 0xC0 && b <= 0xDF && nextIsCont) {
      const std::uint32_t cp = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
      typeNameChar(name, cp);
      i += 2;
    } else if (b >= 0xE0 && nextIsCont) {
      ++i;
      while (i < n && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    } else {
      // A byte that starts no sequence is taken as a Latin-1 code, so a lone 0xE9 is stored as the
      // capital 201.
      typeNameChar(name, b);
      ++i;
    }
  }
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

std::string cleanReceivedName(const std::string& text) {
  std::string name;
  int chars = 0;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n && chars < kMaxNameChars;) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t len = b < 0x80 ? 1 : (b >= 0xC2 && b <= 0xDF) ? 2 : (b >= 0xE0 && b <= 0xEF) ? 3
                                   : (b >= 0xF0 && b <= 0xF4) ? 4 : 0;
    bool good = len > 0 && i + len <= n;
    for (std::size_t k = 1; good && k < len; ++k) good = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (!good) {
      // Only one byte is skipped, so a good character right after a broken lead byte is still
      // kept.
      ++i;
      continue;
    }
    const bool control = len == 1 ? (b < 0x20 || b == 0x7F)
                                  : (len == 2 && b == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0);
    if (!control && !(b == ' ' && name.empty())) {
      name.append(text, i, len);
      ++chars;
    }
    i += len;
  }
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

}  // namespace app
