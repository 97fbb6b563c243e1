/*
 * Turns RGBA pixels into block-compressed data, from single 4 x 4 blocks up to whole mip chains.
 * encodeBlockMap drives the work: each level goes through encodeBcLevel, which gathers the texels
 * of a block and hands them to the colour or the single-channel encoder, and the bytes are
 * appended level after level. The next level is then halved from the uncompressed pixels, so
 * compression errors don't build up down the chain. The functions share no state, and both block
 * encoders measure error against a palette rebuilt in integers.
 */
#include "asset_formats/bc_encoder.h"

#include <algorithm>
#include <cmath>

#include "asset_formats/asset_file.h"

namespace assets {
namespace {

using Rgb = std::array<int, 3>;

// The decoder's own expansion of a 5:6:5 colour to 8 bits a channel.
Rgb expand565(std::uint16_t c) {
  // The top bits are repeated in the low ones so that the range ends exactly at 255: a red of 31
  // gives 248 | 7 = 255, and 16 gives 128 | 4 = 132.
  const int r5 = (c >> 11) & 31, g6 = (c >> 5) & 63, b5 = c & 31;
  return {(r5 << 3) | (r5 >> 2), (g6 << 2) | (g6 >> 4), (b5 << 3) | (b5 >> 2)};
}

// Clamping matters because an endpoint placed along the axis can fall outside 0 to 255, and an
// oversized channel would spill into its neighbour's bits. A red of 128 becomes 128 * 31 / 255 =
// 15.56, rounded to 16.
std::uint16_t pack565(float r, float g, float b) {
  auto q = [](float v, int max) {
    const float c = std::clamp(v, 0.0f, 255.0f);
    return static_cast<int>(std::lround(c * static_cast<float>(max) / 255.0f));
  };
  return static_cast<std::uint16_t>(q(r, 31) << 11 | q(g, 63) << 5 | q(b, 31));
}

int distance2(const Rgb& a, const std::array<std::uint8_t, 4>& t) {
  const int dr = a[0] - t[0], dg = a[1] - t[1], db = a[2] - t[2];
  return dr * dr + dg * dg + db * db;
}

// Indices and total error of a four-colour block with these endpoints (c0 > c1).
long fitBc1(std::uint16_t c0, std::uint16_t c1, const std::array<std::array<std::uint8_t, 4>, 16>& texels,
            std::uint32_t& indices) {
  const Rgb e0 = expand565(c0), e1 = expand565(c1);
  Rgb palette[4] = {e0, e1, {}, {}};
  for (int ch = 0; ch < 3; ++ch) {
    palette[2][ch] = (2 * e0[ch] + e1[ch]) / 3;
    palette[3][ch] = (e0[ch] + 2 * e1[ch]) / 3;
  }
  // At most 16 * 3 * 255 * 255 = 3,121,200, which fits even a 32-bit long.
  long total = 0;
  indices = 0;
  for (int i = 0; i < 16; ++i) {
    int best = 0, bestError = distance2(palette[0], texels[i]);
    for (int k = 1; k < 4; ++k) {
      const int e = distance2(palette[k], texels[i]);
      // The strict comparison leaves a tie with the lower index.
      if (e < bestError) best = k, bestError = e;
    }
    // Two bits a texel, the first texel lowest: texel 5 takes bits 10 and 11.
    indices |= static_cast<std::uint32_t>(best) << (2 * i);
    total += bestError;
  }
  return total;
}

BcBlock8 bc1Bytes(std::uint16_t c0, std::uint16_t c1, std::uint32_t indices) {
  return {static_cast<std::uint8_t>(c0 & 0xFF), static_cast<std::uint8_t>(c0 >> 8),
          static_cast<std::uint8_t>(c1 & 0xFF), static_cast<std::uint8_t>(c1 >> 8),
          static_cast<std::uint8_t>(indices & 0xFF), static_cast<std::uint8_t>((indices >> 8) & 0xFF),
          static_cast<std::uint8_t>((indices >> 16) & 0xFF), static_cast<std::uint8_t>(indices >> 24)};
}

}  // namespace

BcBlock8 encodeBc1Block(const std::array<std::array<std::uint8_t, 4>, 16>& texels) {
  // The block's main axis: the mean, then the covariance's strongest
  // direction by a few power steps.
  float mean[3] = {0, 0, 0};
  for (const auto& t : texels) {
    for (int c = 0; c < 3; ++c) mean[c] += static_cast<float>(t[c]) / 16.0f;
  }
  // Left as a plain sum, not divided by 16, since only its direction is used.
  float cov[3][3] = {};
  for (const auto& t : texels) {
    const float d[3] = {t[0] - mean[0], t[1] - mean[1], t[2] - mean[2]};
    for (int a = 0; a < 3; ++a) {
      for (int b = 0; b < 3; ++b) cov[a][b] += d[a] * d[b];
    }
  }
  // Start from the covariance's row of the widest channel: a fixed start
  // such as grey can be exactly at right angles to the axis (red against blue).
  int widest = 0;
  for (int a = 1; a < 3; ++a) {
    if (cov[a][a] > cov[widest][widest]) widest = a;
  }
  // This row is the covariance applied to the widest channel's unit vector, so it already counts
  // as one power step. It is zero only when no channel varies.
  float axis[3] = {cov[widest][0], cov[widest][1], cov[widest][2]};
  {
    const float len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    // A flat block has no direction; any unit vector will do, as all its projections are zero, and
    // this avoids dividing by zero.
    if (len < 1e-6f) axis[0] = axis[1] = axis[2] = 0.57735f;
    else for (float& v : axis) v /= len;
  }
  for (int step = 0; step < 8; ++step) {
    float next[3] = {};
    for (int a = 0; a < 3; ++a) next[a] = cov[a][0] * axis[0] + cov[a][1] * axis[1] + cov[a][2] * axis[2];
    const float len = std::sqrt(next[0] * next[0] + next[1] * next[1] + next[2] * next[2]);
    if (len < 1e-6f) break;
    for (int a = 0; a < 3; ++a) axis[a] = next[a] / len;
  }
  // Projections are measured from the mean, so the two extremes become the endpoints once the mean
  // is added back.
  float lo = 1e9f, hi = -1e9f;
  for (const auto& t : texels) {
    const float p = (t[0] - mean[0]) * axis[0] + (t[1] - mean[1]) * axis[1] + (t[2] - mean[2]) * axis[2];
    lo = std::min(lo, p);
    hi = std::max(hi, p);
  }
  std::uint16_t a = pack565(mean[0] + hi * axis[0], mean[1] + hi * axis[1], mean[2] + hi * axis[2]);
  std::uint16_t b = pack565(mean[0] + lo * axis[0], mean[1] + lo * axis[1], mean[2] + lo * axis[2]);
  if (a == b) {
    // One colour: the three-colour mode with equal endpoints decodes index 0 exactly.
    return bc1Bytes(a, b, 0);
  }
  // The order of the packed values selects the mode: the first must be the larger for four
  // colours. No indices exist yet, so the swap needs no remapping.
  if (a < b) std::swap(a, b);
  // Rounding each endpoint to 5:6:5 can miss by a step: try the neighbours
  // of both in the green channel, which has the finest steps, and keep the
  // best four-colour fit.
  std::uint32_t bestIndices = 0;
  long bestError = fitBc1(a, b, texels, bestIndices);
  std::uint16_t bestA = a, bestB = b;
  for (int da = -1; da <= 1; ++da) {
    for (int db = -1; db <= 1; ++db) {
      const int ga = ((a >> 5) & 63) + da, gb = ((b >> 5) & 63) + db;
      // A green outside its six bits would corrupt the red field or go negative.
      if (ga < 0 || ga > 63 || gb < 0 || gb > 63) continue;
      std::uint16_t ca = static_cast<std::uint16_t>((a & ~(63 << 5)) | ga << 5);
      std::uint16_t cb = static_cast<std::uint16_t>((b & ~(63 << 5)) | gb << 5);
      // Equal endpoints would select the three-colour mode, which fitBc1 doesn't model.
      if (ca == cb) continue;
      // The green steps can reverse the order when red is equal: greens 10 and 9 become 9 and 10
      // with da = -1 and db = 1.
      if (ca < cb) std::swap(ca, cb);
      std::uint32_t indices = 0;
      const long e = fitBc1(ca, cb, texels, indices);
      if (e < bestError) bestError = e, bestIndices = indices, bestA = ca, bestB = cb;
    }
  }
  return bc1Bytes(bestA, bestB, bestIndices);
}

BcBlock8 encodeBc4Block(const std::array<std::uint8_t, 16>& values) {
  const int hi = *std::max_element(values.begin(), values.end());
  const int lo = *std::min_element(values.begin(), values.end());
  BcBlock8 out{static_cast<std::uint8_t>(hi), static_cast<std::uint8_t>(lo), 0, 0, 0, 0, 0, 0};
  if (hi == lo) return out;  // every index 0: the first endpoint
  // The eight-value mode (first endpoint above the second), built as the
  // decoder builds it.
  int palette[8] = {hi, lo};
  // Entries 2 to 7 step from the high end to the low one, truncating: with 255 and 0 they run from
  // 1530 / 7 = 218 down to 255 / 7 = 36.
  for (int k = 1; k <= 6; ++k) palette[k + 1] = ((7 - k) * hi + k * lo) / 7;
  std::uint64_t bits = 0;
  for (int i = 0; i < 16; ++i) {
    int best = 0;
    for (int k = 1; k < 8; ++k) {
      if (std::abs(palette[k] - values[i]) < std::abs(palette[best] - values[i])) best = k;
    }
    // Sixteen 3-bit indices fill 48 bits, hence the 64-bit accumulator; they are stored below as
    // six bytes, lowest first.
    bits |= static_cast<std::uint64_t>(best) << (3 * i);
  }
  for (int i = 0; i < 6; ++i) out[2 + i] = static_cast<std::uint8_t>((bits >> (8 * i)) & 0xFF);
  return out;
}

std::vector<std::uint8_t> encodeBcLevel(std::uint32_t format, const std::vector<std::uint8_t>& rgba,
                                        std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> out;
  // Empty or short input gives an empty result. The product is widened first so that large sizes
  // don't wrap in 32 bits.
  if (width == 0 || height == 0 || rgba.size() < static_cast<std::size_t>(width) * height * 4) return out;
  out.reserve(static_cast<std::size_t>(bcLevelBytes(format, width, height)));
  // Partial blocks count as whole ones: a width of 5 needs 2 blocks.
  const std::uint32_t bw = (width + 3) / 4, bh = (height + 3) / 4;
  for (std::uint32_t by = 0; by < bh; ++by) {
    for (std::uint32_t bx = 0; bx < bw; ++bx) {
      std::array<std::array<std::uint8_t, 4>, 16> texels{};
      for (std::uint32_t i = 0; i < 16; ++i) {
        // With a width of 5, the second block's columns 4, 5, 6 and 7 all read column 4.
        const std::uint32_t x = std::min(bx * 4 + i % 4, width - 1), y = std::min(by * 4 + i / 4, height - 1);
        const std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
        texels[i] = {p[0], p[1], p[2], p[3]};
      }
      auto channel = [&](int c) {
        std::array<std::uint8_t, 16> v{};
        for (int i = 0; i < 16; ++i) v[i] = texels[i][c];
        return v;
      };
      if (format == 1) {
        const BcBlock8 b = encodeBc1Block(texels);
        out.insert(out.end(), b.begin(), b.end());
      } else {
        const BcBlock8 r = encodeBc4Block(channel(0));
        out.insert(out.end(), r.begin(), r.end());
        // Two-channel blocks store red first, then green, 16 bytes in all.
        if (format == 5) {
          const BcBlock8 g = encodeBc4Block(channel(1));
          out.insert(out.end(), g.begin(), g.end());
        }
      }
    }
  }
  return out;
}

std::vector<std::uint8_t> halveRgba(const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height) {
  const std::uint32_t w = std::max(1u, width / 2), h = std::max(1u, height / 2);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 4);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      for (int c = 0; c < 4; ++c) {
        int sum = 0, n = 0;
        for (std::uint32_t dy = 0; dy < 2; ++dy) {
          for (std::uint32_t dx = 0; dx < 2; ++dx) {
            // When a side is already 1, the clamp reads the same texel twice, so the mean stays
            // right.
            const std::uint32_t sx = std::min(2 * x + dx, width - 1), sy = std::min(2 * y + dy, height - 1);
            sum += rgba[(static_cast<std::size_t>(sy) * width + sx) * 4 + c];
            ++n;
          }
        }
        // Adding half the count rounds to nearest: 0, 0, 1 and 1 give (2 + 2) / 4 = 1.
        out[(static_cast<std::size_t>(y) * w + x) * 4 + c] = static_cast<std::uint8_t>((sum + n / 2) / n);
      }
    }
  }
  return out;
}

BlockMap encodeBlockMap(std::uint32_t format, const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                        std::uint32_t height, std::uint32_t levels) {
  BlockMap map;
  map.format = format;
  map.width = width;
  map.height = height;
  map.mipCount = levels == 0 ? fullMipCount(width, height) : levels;
  std::vector<std::uint8_t> level = rgba;
  std::uint32_t w = width, h = height;
  for (std::uint32_t i = 0; i < map.mipCount; ++i) {
    const std::vector<std::uint8_t> blocks = encodeBcLevel(format, level, w, h);
    map.blocks.insert(map.blocks.end(), blocks.begin(), blocks.end());
    // The pixels are halved before w and h change, because halveRgba needs the size of the level
    // it reads. Its rounding must match the two lines after it, or the next level would be read
    // with the wrong row length.
    if (i + 1 < map.mipCount) {
      level = halveRgba(level, w, h);
      w = std::max(1u, w / 2);
      h = std::max(1u, h / 2);
    }
  }
  return map;
}

}  // namespace assets
