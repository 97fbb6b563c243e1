// Block decoding of material maps: the palettes with truncated
// interpolation, BC1's three-colour mode as opaque black, widening to RGBA,
// partial blocks at the edges and chains that are cut short.
#include <gtest/gtest.h>

#include <array>

#include "render/bcn.h"

namespace {

using render::BcKind;

// Packs a BC1 block: both 5:6:5 end colours, then the 32 index bits, everything low byte first.
// 0xF800 is stored as 00 F8. Texel t has its index in bits 2t and 2t + 1.
std::array<std::uint8_t, 8> bc1(std::uint16_t c0, std::uint16_t c1, std::uint32_t indices) {
  return {static_cast<std::uint8_t>(c0), static_cast<std::uint8_t>(c0 >> 8), static_cast<std::uint8_t>(c1),
          static_cast<std::uint8_t>(c1 >> 8), static_cast<std::uint8_t>(indices), static_cast<std::uint8_t>(indices >> 8),
          static_cast<std::uint8_t>(indices >> 16), static_cast<std::uint8_t>(indices >> 24)};
}

// Every texel with index i (2 bits repeated 16 times).
std::uint32_t all2(std::uint32_t i) {
  std::uint32_t v = 0;
  // The index must be 0 to 3, or it would spill into the next texel's bits. Index 2 gives
  // 0xAAAAAAAA.
  for (int t = 0; t < 16; ++t) v |= i << (2 * t);
  return v;
}

// Packs a BC4 block whose texels all carry one index from 0 to 7: two end values, then 16 indices
// of 3 bits, 48 bits in six bytes.
std::array<std::uint8_t, 8> bc4(std::uint8_t a0, std::uint8_t a1, int index) {
  std::uint64_t bits = 0;
  // The last texel shifts by 45, hence the 64-bit value. Index 1 gives bytes 49 92 24 in hex,
  // twice over.
  for (int t = 0; t < 16; ++t) bits |= static_cast<std::uint64_t>(index) << (3 * t);
  std::array<std::uint8_t, 8> b{a0, a1};
  for (int i = 0; i < 6; ++i) b[2 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
  return b;
}

// With c0 above c1 the palette has four colours: index 2 of red and blue is (2 * 255 + 0) / 3 =
// 170 red and 255 / 3 = 85 blue. Otherwise it has three and black: the middle of 0 and 255 is
// 127.5, cut to 127, and equal ends already count as this mode.
TEST(Bc1, PalettesTruncateAndThreeColourModeEndsInOpaqueBlack) {
  struct Case {
    std::uint16_t c0, c1;
    std::uint32_t index;
    std::array<std::uint8_t, 4> want;
  } cases[] = {
      {0xF800, 0x001F, 2, {170, 0, 85, 255}},
      {0xF800, 0x001F, 3, {85, 0, 170, 255}},
      {0xFFFF, 0xFFFF, 3, {0, 0, 0, 255}},
      {0x0000, 0xFFFF, 2, {127, 127, 127, 255}},
      {0xF800, 0x001F, 0, {255, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    const auto block = bc1(c.c0, c.c1, all2(c.index));
    const auto texels = render::decodeBc1Block(block.data());
    for (const auto& t : texels) EXPECT_EQ(t, c.want) << std::hex << c.c0 << " " << c.c1 << " index " << c.index;
  }
}

// With a0 above a1 the steps are sevenths: index 2 is 6 * 255 / 7 = 218.57, cut to 218, and index
// 7 is 255 / 7, cut to 36. Otherwise they are fifths, index 2 being 255 / 5 = 51, and indices 6
// and 7 are fixed at 0 and 255.
TEST(Bc4, EightAndSixValueModes) {
  struct Case {
    std::uint8_t a0, a1;
    int index;
    std::uint8_t want;
  } cases[] = {
      {255, 0, 2, 218}, {255, 0, 7, 36}, {0, 255, 2, 51}, {0, 255, 5, 204}, {0, 255, 6, 0}, {0, 255, 7, 255},
  };
  for (const Case& c : cases) {
    const auto block = bc4(c.a0, c.a1, c.index);
    const auto values = render::decodeBc4Block(block.data());
    for (std::uint8_t v : values) EXPECT_EQ(v, c.want) << int(c.a0) << " " << int(c.a1) << " index " << c.index;
  }
}

TEST(BcLevel, WideningOfOneAndTwoChannelMaps) {
  // Red picks its first end value and green its second, so both channels come to 200.
  const auto red = bc4(200, 10, 0), green = bc4(10, 200, 1);
  std::array<std::uint8_t, 16> pair{};
  std::copy(red.begin(), red.end(), pair.begin());
  std::copy(green.begin(), green.end(), pair.begin() + 8);
  const auto bc5 = render::decodeBcLevel(BcKind::Bc5, pair.data(), pair.size(), 4, 4);
  ASSERT_EQ(bc5.size(), 64u);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(bc5[i * 4 + 0], 200);
    EXPECT_EQ(bc5[i * 4 + 1], 200);
    EXPECT_EQ(bc5[i * 4 + 2], 0);
    EXPECT_EQ(bc5[i * 4 + 3], 255);
  }
  // One channel is spread over red, green and blue, unlike the two-channel map, whose blue stays
  // 0.
  const auto grey = render::decodeBcLevel(BcKind::Bc4, red.data(), red.size(), 4, 4);
  ASSERT_EQ(grey.size(), 64u);
  EXPECT_EQ(grey[0], 200);
  EXPECT_EQ(grey[1], 200);
  EXPECT_EQ(grey[2], 200);
  EXPECT_EQ(grey[3], 255);
}

TEST(BcLevel, PartialBlocksAtTheEdgesAreCut) {
  // 6 x 6 texels: 2 x 2 blocks, each a different colour.
  const std::uint16_t colours[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
  std::vector<std::uint8_t> data(32);
  for (int i = 0; i < 4; ++i) {
    // Index 0 everywhere makes the block flat in its first colour.
    const auto b = bc1(colours[i], 0, 0);
    std::copy(b.begin(), b.end(), data.begin() + 8 * i);
  }
  EXPECT_EQ(render::bcLevelBytes(BcKind::Bc1, 6, 6), 32u);
  const auto out = render::decodeBcLevel(BcKind::Bc1, data.data(), data.size(), 6, 6);
  ASSERT_EQ(out.size(), 6u * 6u * 4u);
  // Rows in the output are 6 texels wide, not the 8 the blocks cover, so (5, 0) starts at byte 20
  // and comes from the second block.
  auto at = [&](int x, int y) { return std::array<int, 3>{out[(y * 6 + x) * 4], out[(y * 6 + x) * 4 + 1], out[(y * 6 + x) * 4 + 2]}; };
  EXPECT_EQ(at(0, 0), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(at(5, 0), (std::array<int, 3>{0, 255, 0}));
  EXPECT_EQ(at(0, 5), (std::array<int, 3>{0, 0, 255}));
  EXPECT_EQ(at(5, 5), (std::array<int, 3>{255, 255, 255}));
  // One byte less than the four blocks need gives an empty result, and so does a width of 0.
  EXPECT_TRUE(render::decodeBcLevel(BcKind::Bc1, data.data(), 31, 6, 6).empty());
  EXPECT_TRUE(render::decodeBcLevel(BcKind::Bc1, data.data(), data.size(), 0, 6).empty());
}

TEST(BcChain, AShortChainDecodesToNothing) {
  EXPECT_EQ(render::bcLevelBytes(BcKind::Bc1, 1, 1), 8u);
  // Nine levels from 256 down to 1 take 4096 + 1024 + 256 + 64 + 16 + 4 + 1 + 1 + 1 = 5463 blocks
  // of 8 bytes, 43704 in all; the 2 and 1 texel levels still use a whole block each.
  std::vector<std::uint8_t> chain(43704, 0);
  const auto full = render::decodeBcChain(BcKind::Bc1, chain.data(), chain.size(), 256, 256, 9);
  std::size_t texels = 0;
  for (int w = 256; w >= 1; w /= 2) texels += static_cast<std::size_t>(w) * w;
  EXPECT_EQ(full.size(), texels * 4);
  // A single missing byte voids the whole chain, the larger levels that would still fit included.
  EXPECT_TRUE(render::decodeBcChain(BcKind::Bc1, chain.data(), chain.size() - 1, 256, 256, 9).empty());
  EXPECT_TRUE(render::decodeBcChain(BcKind::Bc1, chain.data(), chain.size(), 256, 256, 0).empty());
  // Bytes after the last level are ignored.
  EXPECT_EQ(render::decodeBcChain(BcKind::Bc5, chain.data(), chain.size(), 4, 4, 1).size(), 64u);
}

}  // namespace
