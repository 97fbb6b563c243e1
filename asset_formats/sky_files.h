#pragma once
// The night sky's two files: the Milky Way map (SKM1, one byte a pixel with
// its mip chain) and the bright-star catalogue (STR1, four floats a star).
// Readers leave the output in its reset state on failure and say why.
#include <cstdint>
#include <string>
#include <vector>

namespace assets {

struct SkyMap {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t mipCount = 0;
  std::vector<std::uint8_t> pixels;  // level 0 first, each level row by row from the top

  // Byte offset where level n starts (the whole chain when n covers it).
  std::uint64_t pixelCount(std::uint32_t n) const;
};

struct Star {
  float rightAscension = 0;  // radians
  float declination = 0;     // radians
  float magnitude = 0;
  float colorIndex = 0;      // B-V
};
static_assert(sizeof(Star) == 16);

struct StarCatalogue {
  float epoch = 2000.0f;
  std::vector<Star> stars;
};

constexpr std::uint32_t kMaxSkyMapSide = 16384;
constexpr std::uint32_t kMaxStars = 10'000'000;

bool readSkyMap(const std::string& path, SkyMap& out, std::string* error);
bool writeSkyMap(const std::string& path, const SkyMap& map, std::string* error);
bool readStarCatalogue(const std::string& path, StarCatalogue& out, std::string* error);
bool writeStarCatalogue(const std::string& path, const StarCatalogue& catalogue, std::string* error);

// The same readers over bytes in memory (the fuzz targets drive these).
bool parseSkyMap(const std::string& bytes, SkyMap& out, std::string* error);
bool parseStarCatalogue(const std::string& bytes, StarCatalogue& out, std::string* error);

}  // namespace assets
