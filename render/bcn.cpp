/*
 * Unpacks BC1, BC4 and BC5 texture data into rows of four-byte RGBA texels. decodeBcChain walks
 * the mip levels, decodeBcLevel walks one level's 4x4 blocks, and the block decoders turn 8 bytes
 * into 16 values. The block decoders don't know how much data there is; the size check in
 * decodeBcLevel covers their reads. Data that is too short yields an empty vector.
 */
#include "render/bcn.h"

namespace render {
namespace {

std::array<int, 3> expand565(std::uint16_t c) {
  const int r5 = (c >> 11) & 31, g6 = (c >> 5) & 63, b5 = c & 31;
  // The top bits are repeated in the low ones so the range fills 0 to 255: 31 becomes 248 | 7 =
  // 255, and 16 becomes 128 | 4 = 132.
  return {(r5 << 3) | (r5 >> 2), (g6 << 2) | (g6 >> 4), (b5 << 3) | (b5 >> 2)};
}

std::uint64_t blockCount(std::uint32_t width, std::uint32_t height) {
  // Rounds up to whole blocks, so a width of 5 takes 2. Widening before the addition keeps a width
  // near the 32-bit limit from wrapping.
  const std::uint64_t bw = width == 0 ? 1 : (static_cast<std::uint64_t>(width) + 3) / 4;
  const std::uint64_t bh = height == 0 ? 1 : (static_cast<std::uint64_t>(height) + 3) / 4;
  return bw * bh;
}

}  // namespace

std::uint32_t bcBlockBytes(BcKind kind) { return kind == BcKind::Bc5 ? 16 : 8; }

std::uint64_t bcLevelBytes(BcKind kind, std::uint32_t width, std::uint32_t height) {
  return bcBlockBytes(kind) * blockCount(width, height);
}

std::array<std::array<std::uint8_t, 4>, 16> decodeBc1Block(const std::uint8_t* b) {
  const std::uint16_t c0 = static_cast<std::uint16_t>(b[0] | b[1] << 8);
  const std::uint16_t c1 = static_cast<std::uint16_t>(b[2] | b[3] << 8);
  const auto e0 = expand565(c0), e1 = expand565(c1);
  std::array<std::array<int, 3>, 4> palette{};
  palette[0] = e0;
  palette[1] = e1;
  for (int ch = 0; ch < 3; ++ch) {
    // The order of the raw 16-bit endpoints selects the mode. With c0 larger there are two blends
    // at thirds: channels 255 and 0 give 170 and 85. Otherwise there is one midpoint and black.
    if (c0 > c1) {
      palette[2][ch] = (2 * e0[ch] + e1[ch]) / 3;
      palette[3][ch] = (e0[ch] + 2 * e1[ch]) / 3;
    } else {
      palette[2][ch] = (e0[ch] + e1[ch]) / 2;
      palette[3][ch] = 0;  // opaque black: the maps have no cut-out alpha
    }
  }
  const std::uint32_t indices = static_cast<std::uint32_t>(b[4]) | static_cast<std::uint32_t>(b[5]) << 8 |
                                static_cast<std::uint32_t>(b[6]) << 16 | static_cast<std::uint32_t>(b[7]) << 24;
  std::array<std::array<std::uint8_t, 4>, 16> out{};
  for (int i = 0; i < 16; ++i) {
    // Two bits per texel, the lowest pair for the first, row by row.
    const auto& p = palette[(indices >> (2 * i)) & 3];
    out[i] = {static_cast<std::uint8_t>(p[0]), static_cast<std::uint8_t>(p[1]), static_cast<std::uint8_t>(p[2]), 255};
  }
  return out;
}

std::array<std::uint8_t, 16> decodeBc4Block(const std::uint8_t* b) {
  const int a0 = b[0], a1 = b[1];
  int values[8] = {a0, a1};
  if (a0 > a1) {
    // With a0 larger, six blends fill entries 2 to 7: 255 and 0 start with 6 * 255 / 7 = 218.
    for (int k = 1; k <= 6; ++k) values[k + 1] = ((7 - k) * a0 + k * a1) / 7;
  } else {
    // Otherwise four blends fill entries 2 to 5, and exact 0 and 255 take the last two: endpoints
    // 0 and 100 give 20, 40, 60, 80.
    for (int k = 1; k <= 4; ++k) values[k + 1] = ((5 - k) * a0 + k * a1) / 5;
    values[6] = 0;
    values[7] = 255;
  }
  std::uint64_t bits = 0;
  // Gathers the 48 index bits, lowest byte first, because a 3-bit index can straddle two bytes.
  for (int i = 0; i < 6; ++i) bits |= static_cast<std::uint64_t>(b[2 + i]) << (8 * i);
  std::array<std::uint8_t, 16> out{};
  for (int i = 0; i < 16; ++i) out[i] = static_cast<std::uint8_t>(values[(bits >> (3 * i)) & 7]);
  return out;
}

std::vector<std::uint8_t> decodeBcLevel(BcKind kind, const std::uint8_t* data, std::size_t size,
                                        std::uint32_t width, std::uint32_t height) {
  // Surplus bytes are accepted; decodeBcChain relies on that when it passes all the data left.
  if (width == 0 || height == 0 || size < bcLevelBytes(kind, width, height)) return {};
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 4, 255);
  const std::uint32_t bw = (width + 3) / 4, bh = (height + 3) / 4;
  const std::uint32_t stride = bcBlockBytes(kind);
  for (std::uint32_t by = 0; by < bh; ++by) {
    for (std::uint32_t bx = 0; bx < bw; ++bx) {
      const std::uint8_t* block = data + (static_cast<std::size_t>(by) * bw + bx) * stride;
      std::array<std::array<std::uint8_t, 4>, 16> texels{};
      if (kind == BcKind::Bc1) {
        texels = decodeBc1Block(block);
      } else if (kind == BcKind::Bc4) {
        const auto v = decodeBc4Block(block);
        for (int i = 0; i < 16; ++i) texels[i] = {v[i], v[i], v[i], 255};
      } else {
        // A BC5 block is two BC4 blocks in a row, red then green; blue is left at 0.
        const auto r = decodeBc4Block(block), g = decodeBc4Block(block + 8);
        for (int i = 0; i < 16; ++i) texels[i] = {r[i], g[i], 0, 255};
      }
      for (std::uint32_t y = 0; y < 4; ++y) {
        const std::uint32_t py = by * 4 + y;
        // Edge blocks reach past the image when a side is no multiple of 4: at width 5 the second
        // block contributes one column.
        if (py >= height) break;
        for (std::uint32_t x = 0; x < 4; ++x) {
          const std::uint32_t px = bx * 4 + x;
          if (px >= width) break;
          std::uint8_t* dst = out.data() + (static_cast<std::size_t>(py) * width + px) * 4;
          for (int c = 0; c < 4; ++c) dst[c] = texels[y * 4 + x][c];
        }
      }
    }
  }
  return out;
}

std::vector<std::uint8_t> decodeBcChain(BcKind kind, const std::uint8_t* data, std::size_t size,
                                        std::uint32_t width, std::uint32_t height, std::uint32_t levels) {
  std::vector<std::uint8_t> out;
  std::uint64_t offset = 0;
  std::uint32_t w = width, h = height;
  for (std::uint32_t i = 0; i < levels; ++i) {
    const std::uint64_t bytes = bcLevelBytes(kind, w, h);
    // One short level discards the levels already decoded, so the caller gets the full chain or
    // nothing.
    if (size < offset + bytes) return {};
    const auto level = decodeBcLevel(kind, data + offset, static_cast<std::size_t>(size - offset), w, h);
    if (level.empty()) return {};
    out.insert(out.end(), level.begin(), level.end());
    offset += bytes;
    // Sides halve rounding down but stay at least 1, so 5x3 goes to 2x1 and then 1x1.
    w = w / 2 > 0 ? w / 2 : 1;
    h = h / 2 > 0 ? h / 2 : 1;
  }
  return out;
}

}  // namespace render
