/*
 * Wraps the C conversion functions and turns their end pointer and errno into exceptions. Each
 * parser clears errno first, because the library sets it on a range error but does not reset it on
 * success.
 */
#include "core/numbers.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace app {
namespace {

const char* skipBlanks(const char* p) {
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
  return p;
}

}  // namespace

int parseStoi(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(begin, &end, 10);
  // The second test also rejects an end pointer that has moved over blanks alone.
  if (end == begin || skipBlanks(begin) == end) throw std::invalid_argument("invalid stoi argument");
  // Where long has 64 bits, 3000000000 raises no ERANGE, so the int limits are tested too.
  if (errno == ERANGE || v < INT_MIN || v > INT_MAX) throw std::out_of_range("stoi argument out of range");
  return static_cast<int>(v);
}

std::uint64_t parseStoull(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(begin, &end, 10);
  if (end == begin) throw std::invalid_argument("invalid stoull argument");
  if (errno == ERANGE) throw std::out_of_range("stoull argument out of range");
  return static_cast<std::uint64_t>(v);
}

float parseStof(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const float v = std::strtof(begin, &end);
  if (end == begin) throw std::invalid_argument("invalid stof argument");
  // A tiny nonzero result may set ERANGE as well, but it is returned.
  if (errno == ERANGE && (std::isinf(v) || v == 0.0f)) {
    // Underflow to zero is also ERANGE in strtof; std::stof throws for both.
    throw std::out_of_range("stof argument out of range");
  }
  return v;
}

}  // namespace app
