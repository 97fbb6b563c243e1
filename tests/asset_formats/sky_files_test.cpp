// The Milky Way map (SKM1) and star catalogue (STR1) files: layouts pinned
// byte by byte, every refusal with its message and a reset output, and
// stored counts held against the file's real size before anything is
// allocated.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "asset_formats/asset_file.h"
#include "asset_formats/sky_files.h"

namespace {

// The process id keeps test processes running at the same time from sharing a file.
std::string tempFile(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("sky_files_") + name + std::to_string(::getpid())))
      .string();
}

// Builds the bytes by shifting, so the expected layout is low byte first on any host: 16385
// becomes 01 40 00 00.
std::string u32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}
// Copies the float's bits unchanged, so NaN and inexact values such as 0.6 also compare byte for
// byte.
std::string f32(float f) {
  std::uint32_t v = 0;
  std::memcpy(&v, &f, 4);
  return u32(v);
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(SkyMapFile, TheWriterLaysOutMagicSizesAndPixels) {
  assets::SkyMap map;
  map.width = 2;
  map.height = 3;
  map.mipCount = 2;
  // Level 0 is 2 x 3 = 6 bytes and level 1 halves to 1 x 1, which makes 7.
  map.pixels = {1, 2, 3, 4, 5, 6, 7};
  const std::string path = tempFile("layout.skm");
  ASSERT_TRUE(assets::writeSkyMap(path, map, nullptr));
  EXPECT_EQ(readAll(path), std::string("SKM1") + u32(2) + u32(3) + u32(2) + std::string("\1\2\3\4\5\6\7", 7));
  assets::SkyMap back;
  ASSERT_TRUE(assets::readSkyMap(path, back, nullptr));
  EXPECT_EQ(back.pixels, map.pixels);
  // The argument is a number of levels, not a level index: the result is the total size of that
  // many levels from the largest down.
  EXPECT_EQ(back.pixelCount(0), 0u);
  EXPECT_EQ(back.pixelCount(1), 6u);
  EXPECT_EQ(back.pixelCount(2), 7u);
  EXPECT_EQ(back.pixelCount(9), 7u) << "past the chain: the whole size";
  std::filesystem::remove(path);
}

TEST(SkyMapFile, AFullChainOfAWideMapAndASinglePixel) {
  // Twelve levels from 4096 x 2048 to 2 x 1 add up to 11184810, and the height stays at 1 for the
  // last 1 x 1 level.
  EXPECT_EQ(assets::mipChainPixels(4096, 2048, 13), 11184811u);
  const std::string path = tempFile("one.skm");
  // The temporary stream closes at the end of this statement, so the bytes are on disk before the
  // read.
  std::ofstream(path, std::ios::binary) << "SKM1" << u32(1) << u32(1) << u32(1) << "x";
  assets::SkyMap map;
  ASSERT_TRUE(assets::readSkyMap(path, map, nullptr));
  EXPECT_EQ(map.pixels, std::vector<std::uint8_t>{'x'});
  std::filesystem::remove(path);
}

TEST(SkyMapFile, DamagedFilesAreRefusedWithTheirReason) {
  // A 4 x 2 map with 3 mips holds 8 + 2 + 1 = 11 pixels, so the cases below with 10 and 12 bytes
  // miss by one on either side.
  const std::string head = std::string("SKM1") + u32(4) + u32(2);
  // Each case passes the checks that come before the one it names. The huge map has a valid size
  // and a valid count of 15 mips, so only the comparison with the bytes present can refuse it.
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"wrong magic", "SKM2" + u32(1) + u32(1) + u32(1) + "x", "not an SKM1 file"},
      {"cut header", head, "truncated header"},
      {"zero width", std::string("SKM1") + u32(0) + u32(2) + u32(1), "bad size"},
      {"too tall", std::string("SKM1") + u32(2) + u32(16385) + u32(1), "bad size"},
      {"no mips", head + u32(0), "bad mip count"},
      {"one mip too many", std::string("SKM1") + u32(4096) + u32(2048) + u32(14), "bad mip count"},
      {"cut pixels", head + u32(3) + std::string(10, 'a'), "truncated pixels"},
      {"a huge map in a few bytes", std::string("SKM1") + u32(16384) + u32(16384) + u32(15) + "abc",
       "truncated pixels"},
      {"trailing byte", head + u32(3) + std::string(12, 'a'), "extra bytes after the pixels"},
  };
  for (const Case& c : cases) {
    // Filled with old values first, so the checks below show that a failed parse clears the
    // output.
    assets::SkyMap map;
    map.width = 9;
    map.pixels = {1};
    std::string error;
    EXPECT_FALSE(assets::parseSkyMap(c.bytes, map, &error)) << c.what;
    EXPECT_EQ(error, c.message) << c.what;
    EXPECT_EQ(map.width, 0u) << c.what;
    EXPECT_TRUE(map.pixels.empty()) << c.what;
  }
  std::string error;
  assets::SkyMap map;
  EXPECT_FALSE(assets::readSkyMap(tempFile("missing.skm"), map, &error));
  EXPECT_EQ(error, "can't open");
}

TEST(SkyMapFile, TheWriterRefusesWhatItCannotStore) {
  // 4 x 4 allows 3 levels, 16 + 4 + 1 = 21 bytes. Four levels are refused even with 21 bytes, and
  // three levels with 20 bytes fail on the byte count.
  struct Case {
    std::uint32_t w, h, mips;
    std::size_t bytes;
    const char* message;
  } cases[] = {{0, 1, 1, 0, "bad size"},
               {16385, 1, 1, 16385, "bad size"},
               {4, 4, 4, 21, "bad mip count"},
               {4, 4, 3, 20, "byte count doesn't match its size and mips"}};
  for (const Case& c : cases) {
    assets::SkyMap map;
    map.width = c.w;
    map.height = c.h;
    map.mipCount = c.mips;
    map.pixels.resize(c.bytes);
    std::string error;
    EXPECT_FALSE(assets::writeSkyMap(tempFile("refused.skm"), map, &error));
    EXPECT_EQ(error, c.message);
  }
}

TEST(StarCatalogueFile, TheWriterLaysOutCountEpochAndStars) {
  assets::StarCatalogue cat;
  cat.epoch = 2000.0f;
  cat.stars = {{1.5f, -0.25f, 2.0f, 0.6f}};
  const std::string path = tempFile("layout.str1");
  ASSERT_TRUE(assets::writeStarCatalogue(path, cat, nullptr));
  // A 12-byte header of magic, count and epoch, then 16 bytes for each star with declination as
  // the second float.
  EXPECT_EQ(readAll(path), std::string("STR1") + u32(1) + f32(2000.0f) + f32(1.5f) + f32(-0.25f) + f32(2.0f) + f32(0.6f));
  assets::StarCatalogue back;
  ASSERT_TRUE(assets::readStarCatalogue(path, back, nullptr));
  EXPECT_EQ(back.stars.size(), 1u);
  EXPECT_EQ(back.stars[0].declination, -0.25f);
  std::filesystem::remove(path);
}

// One 16-byte record; the last two floats are fixed because the cases vary only right ascension
// and declination.
std::string star(float ra, float dec) { return f32(ra) + f32(dec) + f32(3.0f) + f32(0.5f); }

TEST(StarCatalogueFile, DamagedCataloguesAreRefusedWithTheirReason) {
  const std::string head1 = std::string("STR1") + u32(1) + f32(2000.0f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The order of checks is pinned too. Ten million stars is the highest count allowed, so that
  // case gets as far as the size check, where 160,000,000 claimed bytes meet 16. The record with
  // declination 1.6 and a stray byte must report the extra bytes, so the size is settled before
  // star values are looked at.
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"wrong magic", std::string("STR2") + u32(0) + f32(2000.0f), "not an STR1 file"},
      {"cut header", std::string("STR1") + u32(0) + "ab", "truncated header"},
      {"too many stars", std::string("STR1") + u32(10000001) + f32(2000.0f), "bad star count"},
      {"ten million claimed in one record", std::string("STR1") + u32(10000000) + f32(2000.0f) + star(0, 0),
       "truncated stars"},
      {"cut star", head1 + star(0, 0).substr(0, 12), "truncated stars"},
      {"trailing bytes before a bad star", head1 + star(0, 1.6f) + "z", "extra bytes after the stars"},
      {"declination past the pole", head1 + star(0, 1.5709f), "bad star"},
      {"NaN right ascension", head1 + star(nan, 0), "bad star"},
  };
  for (const Case& c : cases) {
    // Three stars and another epoch go in, so an empty list and epoch 2000 afterwards prove the
    // reset.
    assets::StarCatalogue cat;
    cat.stars.resize(3);
    cat.epoch = 1950.0f;
    std::string error;
    EXPECT_FALSE(assets::parseStarCatalogue(c.bytes, cat, &error)) << c.what;
    EXPECT_EQ(error, c.message) << c.what;
    EXPECT_TRUE(cat.stars.empty()) << c.what;
    EXPECT_EQ(cat.epoch, 2000.0f) << c.what;
  }
}

TEST(StarCatalogueFile, TheEdgesThatRead) {
  assets::StarCatalogue cat;
  // A count of 0 is valid: the 12-byte header alone is a whole file, and its epoch is kept.
  ASSERT_TRUE(assets::parseStarCatalogue(std::string("STR1") + u32(0) + f32(1991.25f), cat, nullptr));
  EXPECT_TRUE(cat.stars.empty());
  EXPECT_EQ(cat.epoch, 1991.25f);
  // 1.5708 lies slightly above half of pi (1.570796), so the limit must leave room for a rounded
  // pole; 1.5709 is refused above.
  ASSERT_TRUE(assets::parseStarCatalogue(std::string("STR1") + u32(1) + f32(2000.0f) + star(6.2f, 1.5708f), cat, nullptr));
  EXPECT_EQ(cat.stars.size(), 1u);
}

}  // namespace
