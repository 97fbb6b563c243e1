#pragma once
// Asset files laid out field by field, as the formats' tables give them, so
// a test pins the layout without going through the writer it checks.
#include <cstdint>
#include <cstring>
#include <string>

struct FileBytes {
  std::string data;
  FileBytes& raw(const std::string& s) {
    data += s;
    return *this;
  }
  FileBytes& raw(const char* s, std::size_t n) {
    data.append(s, n);
    return *this;
  }
  FileBytes& u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return *this;
  }
  FileBytes& f32(float f) {
    std::uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    return u32(u);
  }
  // A fixed-width name field, zero-padded.
  FileBytes& name(const std::string& s, std::size_t width = 16) {
    std::string field(width, '\0');
    std::memcpy(field.data(), s.data(), s.size() < width ? s.size() : width);
    data += field;
    return *this;
  }
  FileBytes& fill(std::size_t n, char c) {
    data.append(n, c);
    return *this;
  }
};
