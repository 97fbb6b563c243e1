/*
 * Reads a PNG in three passes: the chunks give the size and the joined IDAT bytes, the stored
 * blocks in those bytes are unwrapped into raw rows, and each row's leading filter byte is
 * dropped. readStoredPng fills a Picture, whose pixels are then read by column and row from the
 * top left. Rows are copied without undoing a filter, so the colours are right for 8-bit RGB rows
 * with filter 0.
 */
#pragma once
// Reads back the PNGs the game's own writer makes (stored deflate blocks,
// no compression) as RGB, for tests that look at rendered frames.
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace test_support {

// Decodes the stored-block PNGs our writer makes back to RGB.
struct Picture {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  std::array<int, 3> at(std::uint32_t x, std::uint32_t y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

inline bool readStoredPng(const std::string& path, Picture& out) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), {});
  auto be = [&](std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
           static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
  };
  std::vector<std::uint8_t> z;
  // Chunks start after the 8-byte signature; each adds 12 bytes to its data: length, type and
  // checksum.
  for (std::size_t at = 8; at + 12 <= b.size();) {
    const std::uint32_t len = be(at);
    const std::string type(b.begin() + static_cast<std::ptrdiff_t>(at + 4), b.begin() + static_cast<std::ptrdiff_t>(at + 8));
    if (type == "IHDR") {
      out.width = be(at + 8);
      out.height = be(at + 12);
    }
    if (type == "IDAT") z.insert(z.end(), b.begin() + static_cast<std::ptrdiff_t>(at + 8), b.begin() + static_cast<std::ptrdiff_t>(at + 8 + len));
    at += 12 + len;
  }
  std::vector<std::uint8_t> raw;
  // Skips the 2-byte zlib header. A block has a flag byte, its length low byte first and that
  // length's complement, 5 bytes before its data.
  for (std::size_t at = 2; at + 5 <= z.size();) {
    const bool last = z[at] & 1;
    const std::size_t len = z[at + 1] | z[at + 2] << 8;
    raw.insert(raw.end(), z.begin() + static_cast<std::ptrdiff_t>(at + 5), z.begin() + static_cast<std::ptrdiff_t>(at + 5 + len));
    at += 5 + len;
    if (last) break;
  }
  // One filter byte plus three per pixel: a width of 320 gives 961.
  const std::size_t stride = static_cast<std::size_t>(out.width) * 3 + 1;
  if (raw.size() != stride * out.height) return false;
  out.rgb.clear();
  for (std::uint32_t y = 0; y < out.height; ++y) out.rgb.insert(out.rgb.end(), raw.begin() + static_cast<std::ptrdiff_t>(y * stride + 1), raw.begin() + static_cast<std::ptrdiff_t>((y + 1) * stride));
  return true;
}

}  // namespace test_support
