/*
 * Turns rows of RGB bytes into a complete PNG in memory and can save it to disk. encodePng refuses
 * short input, then emits the signature, IHDR, one IDAT and IEND, with appendPngChunk adding each
 * chunk's length and CRC. The pixels sit in stored deflate blocks inside a zlib stream, which ends
 * with the adler32 of the bytes before they were split into blocks. writePng takes an empty result
 * as a refusal.
 */
#include "asset_formats/png_writer.h"

#include <fstream>

#include "core/crc32.h"

namespace assets {

std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc) {
  return app::crc32(data, size, crc);
}

// Both sums are reduced after each byte, so they stay below 65521 and can't overflow. Empty input
// gives 1; the single byte 1 gives 0x00020002.
std::uint32_t adler32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t s1 = 1, s2 = 0;
  for (std::size_t i = 0; i < size; ++i) {
    s1 = (s1 + data[i]) % 65521;
    s2 = (s2 + s1) % 65521;
  }
  return s2 * 65536 + s1;
}

void appendU32BE(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void appendPngChunk(std::vector<std::uint8_t>& out, const char type[4], const std::vector<std::uint8_t>& data) {
  appendU32BE(out, static_cast<std::uint32_t>(data.size()));
  // Kept as an offset because the inserts may reallocate the buffer. The CRC covers type and data,
  // not the length.
  const std::size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  appendU32BE(out, crc32(out.data() + typeAt, 4 + data.size()));
}

std::vector<std::uint8_t> encodePng(const std::vector<std::uint8_t>& rgb, std::uint32_t width, std::uint32_t height) {
  const std::uint64_t stride = static_cast<std::uint64_t>(width) * 3;
  // Reading rows past the end of a short buffer would put stray memory into
  // the file, so a short input is refused.
  if (rgb.size() < stride * height) return {};

  std::vector<std::uint8_t> png = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<std::uint8_t> ihdr;
  appendU32BE(ihdr, width);
  appendU32BE(ihdr, height);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  appendPngChunk(png, "IHDR", ihdr);

  std::vector<std::uint8_t> raw;
  raw.reserve(static_cast<std::size_t>(height * (stride + 1)));
  for (std::uint32_t y = 0; y < height; ++y) {
    // Each row starts with filter type 0: its bytes follow unchanged.
    raw.push_back(0);
    const auto* row = rgb.data() + y * stride;
    raw.insert(raw.end(), row, row + stride);
  }

  std::vector<std::uint8_t> zlib = {0x78, 0x01};
  zlib.reserve(raw.size() + raw.size() / 65535 * 5 + 16);
  std::size_t at = 0;
  // A stored block's length has 16 bits, so 100000 bytes become blocks of 65535 and 34465, the
  // second flagged as last. Testing at the end gives empty data its one final block too.
  do {
    const std::size_t len = raw.size() - at < 65535 ? raw.size() - at : 65535;
    const bool last = at + len == raw.size();
    zlib.push_back(last ? 1 : 0);
    const std::uint16_t l = static_cast<std::uint16_t>(len), nl = static_cast<std::uint16_t>(~l);
    zlib.insert(zlib.end(), {static_cast<std::uint8_t>(l & 0xFF), static_cast<std::uint8_t>(l >> 8),
                             static_cast<std::uint8_t>(nl & 0xFF), static_cast<std::uint8_t>(nl >> 8)});
    zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                raw.begin() + static_cast<std::ptrdiff_t>(at + len));
    at += len;
  } while (at < raw.size());
  appendU32BE(zlib, adler32(raw.data(), raw.size()));

  appendPngChunk(png, "IDAT", zlib);
  appendPngChunk(png, "IEND", {});
  return png;
}

bool writePng(const std::string& path, const std::vector<std::uint8_t>& rgb, std::uint32_t width,
              std::uint32_t height) {
  const std::vector<std::uint8_t> png = encodePng(rgb, width, height);
  if (png.empty()) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  // Flushed first so that a failure to write buffered bytes shows in good().
  out.flush();
  return out.good();
}

}  // namespace assets
