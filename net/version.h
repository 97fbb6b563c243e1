#pragma once
// The build's network identity. A host refuses a connection whose connect
// data carries another hash, so two builds whose protocol may differ never
// meet in one game. Change the text whenever a message layout changes.
#include <cstdint>
#include <string_view>

namespace net {

inline constexpr std::string_view kVersionText = "Orvane-0.9.0-p27";

// 32-bit FNV-1a: XOR the byte in, then multiply, one byte at a time.
constexpr std::uint32_t fnv1a32(std::string_view text) {
  std::uint32_t h = 0x811c9dc5u;
  for (char c : text) {
    h ^= static_cast<std::uint8_t>(c);
    h *= 0x01000193u;
  }
  return h;
}

inline constexpr std::uint32_t kVersionHash = fnv1a32(kVersionText);

}  // namespace net
