// The PNG writer: the exact bytes of a tiny image, stored blocks split at
// 65535 bytes, an empty image, and a short input refused instead of read
// past its end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "asset_formats/png_writer.h"
#include "support/scratch_path.h"

namespace {

// Reads four bytes high byte first, the order PNG lengths and the Adler-32 trailer use. Nothing
// checks bounds, so at + 4 must not pass the end of b.
std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
         static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

// The IDAT payload of an encoded file.
std::vector<std::uint8_t> idat(const std::vector<std::uint8_t>& png) {
  // Chunks start right after the 8 signature bytes.
  std::size_t at = 8;
  while (at + 8 <= png.size()) {
    const std::uint32_t len = be32(png, at);
    if (std::string(png.begin() + static_cast<std::ptrdiff_t>(at + 4), png.begin() + static_cast<std::ptrdiff_t>(at + 8)) == "IDAT") {
      return std::vector<std::uint8_t>(png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                                       png.begin() + static_cast<std::ptrdiff_t>(at + 8 + len));
    }
    // Length, type and CRC take 4 bytes each around the payload, so an empty chunk still advances
    // by 12.
    at += 12 + len;
  }
  // No IDAT gives an empty vector, so callers assert the size before they index into it.
  return {};
}

TEST(Png, OnePixelIsOneFinalStoredBlock) {
  const auto png = assets::encodePng({10, 20, 30}, 1, 1);
  const std::vector<std::uint8_t> signature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png.begin()));
  EXPECT_EQ(be32(png, 8), 13u);  // IHDR length
  // 8 signature bytes, 8 for the chunk's length and type, then 8 for width and height put the bit
  // depth at offset 24.
  EXPECT_EQ(png[8 + 8 + 8], 8);  // bit depth
  EXPECT_EQ(png[8 + 8 + 9], 2);  // truecolour
  const auto z = idat(png);
  const std::vector<std::uint8_t> raw = {0, 10, 20, 30};
  // Two zlib header bytes, 0x01 for a final stored block, the length 4 low byte first, its
  // complement 0xFFFB, then the filter byte and the pixel.
  const std::vector<std::uint8_t> want = {0x78, 0x01, 0x01, 0x04, 0x00, 0xFB, 0xFF, 0, 10, 20, 30};
  ASSERT_GE(z.size(), want.size() + 4);
  EXPECT_TRUE(std::equal(want.begin(), want.end(), z.begin()));
  // The Adler-32 follows the last block and covers the filter byte and pixels, not the block
  // headers.
  EXPECT_EQ(be32(z, want.size()), assets::adler32(raw.data(), raw.size()));
  // IEND's CRC never changes.
  const std::vector<std::uint8_t> iend = {0xAE, 0x42, 0x60, 0x82};
  EXPECT_TRUE(std::equal(iend.begin(), iend.end(), png.end() - 4));
}

TEST(Png, LongRawDataIsSplitIntoBlocksOf65535) {
  // 65536 bytes of raw data: 1 row of 21845 pixels (65535 + the filter byte).
  const std::vector<std::uint8_t> rgb(21845 * 3, 7);
  const auto z = idat(assets::encodePng(rgb, 21845, 1));
  // Also guards the reads below: the second block's header ends exactly at this size, and its one
  // data byte makes it larger.
  ASSERT_GT(z.size(), 2u + 5u + 65535u + 5u);
  EXPECT_EQ(z[2], 0);
  EXPECT_EQ(z[3] | z[4] << 8, 65535);
  const std::size_t second = 2 + 5 + 65535;
  EXPECT_EQ(z[second], 1);
  EXPECT_EQ(z[second + 1] | z[second + 2] << 8, 1);
  // The complement of the length 1 in 16 bits.
  EXPECT_EQ(z[second + 3] | z[second + 4] << 8, 0xFFFE);
}

TEST(Png, AnEmptyImageStillHasOneFinalBlock) {
  // With no rows there is not even a filter byte: the block has length 0 and the Adler-32 of
  // nothing is 1.
  const auto z = idat(assets::encodePng({}, 4, 0));
  const std::vector<std::uint8_t> want = {0x78, 0x01, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01};
  EXPECT_EQ(z, want);
}

TEST(Png, AShortInputIsRefusedAndWritesNothing) {
  const auto path = test_support::scratchPath("short", ".png").string();
  // A file left by an earlier run would make the check for "nothing written" fail.
  std::filesystem::remove(path);
  // 2 x 2 pixels need 12 bytes; 11 are refused, while the 17 below are accepted and the surplus is
  // allowed.
  EXPECT_FALSE(assets::writePng(path, std::vector<std::uint8_t>(2 * 2 * 3 - 1, 0), 2, 2));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(assets::writePng(path, std::vector<std::uint8_t>(2 * 2 * 3 + 5, 0), 2, 2));
  EXPECT_TRUE(std::filesystem::exists(path));
  std::filesystem::remove(path);
  // Three bytes are enough for one pixel, so only the missing folder can cause this failure.
  EXPECT_FALSE(assets::writePng("/nonexistent/folder/x.png", {1, 2, 3}, 1, 1));
}

TEST(Png, ChecksumsMatchTheirStandards) {
  const std::string text = "123456789";
  EXPECT_EQ(assets::crc32(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 0xCBF43926u);
  EXPECT_EQ(assets::adler32(reinterpret_cast<const std::uint8_t*>("Wikipedia"), 9), 0x11E60398u);
}

}  // namespace
