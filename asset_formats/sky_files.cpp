/*
 * Reads and writes sky maps and star catalogues, with one parser per format shared by the file and
 * in-memory entry points. Each parser resets the output, checks the magic and header, compares the
 * size they imply with the bytes left, reads the body and insists that the stream ends there. Only
 * then does it fill the output, so a failure at any step leaves the reset state. The writers lay
 * out fields in the order the parsers read them, so the two must change together.
 */
#include "asset_formats/sky_files.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "asset_formats/asset_file.h"

namespace assets {
namespace {

bool badSize(std::uint32_t w, std::uint32_t h) { return w == 0 || h == 0 || w > kMaxSkyMapSide || h > kMaxSkyMapSide; }

bool readSkyMapFrom(std::istream& in, SkyMap& out, std::string* error) {
  out = SkyMap{};
  if (!checkMagic(in, "SKM1")) return fail(error, "not an SKM1 file");
  std::uint32_t w = 0, h = 0, mips = 0;
  readU32(in, w);
  readU32(in, h);
  readU32(in, mips);
  // A stream stays failed after its first bad read, so one test covers all three fields.
  if (in.fail()) return fail(error, "truncated header");
  if (badSize(w, h)) return fail(error, "bad size");
  if (mips == 0 || mips > fullMipCount(w, h)) return fail(error, "bad mip count");
  // At one byte a pixel, the pixel count of the whole mip chain is also its byte count.
  const std::uint64_t bytes = mipChainPixels(w, h, mips);
  // The stored sizes decide the allocation, so they are held against what
  // the file really has first.
  if (bytesLeft(in) < bytes) return fail(error, "truncated pixels");
  std::vector<std::uint8_t> pixels(bytes);
  in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(bytes));
  if (static_cast<std::uint64_t>(in.gcount()) != bytes) return fail(error, "truncated pixels");
  if (in.peek() != std::char_traits<char>::eof()) return fail(error, "extra bytes after the pixels");
  out.width = w;
  out.height = h;
  out.mipCount = mips;
  out.pixels = std::move(pixels);
  return true;
}

bool readStarsFrom(std::istream& in, StarCatalogue& out, std::string* error) {
  out = StarCatalogue{};
  if (!checkMagic(in, "STR1")) return fail(error, "not an STR1 file");
  std::uint32_t count = 0;
  float epoch = 0;
  readU32(in, count);
  readF32(in, epoch);
  if (in.fail()) return fail(error, "truncated header");
  if (count > kMaxStars) return fail(error, "bad star count");
  // Widened before multiplying; at the limit of 10000000 stars this is 160000000 bytes.
  const std::uint64_t bytes = static_cast<std::uint64_t>(count) * sizeof(Star);
  if (bytesLeft(in) < bytes) return fail(error, "truncated stars");
  std::vector<Star> stars(count);
  for (Star& s : stars) {
    readF32(in, s.rightAscension);
    readF32(in, s.declination);
    readF32(in, s.magnitude);
    readF32(in, s.colorIndex);
  }
  if (in.fail()) return fail(error, "truncated stars");
  if (in.peek() != std::char_traits<char>::eof()) return fail(error, "extra bytes after the stars");
  for (const Star& s : stars) {
    const bool finite = std::isfinite(s.rightAscension) && std::isfinite(s.declination) &&
                        std::isfinite(s.magnitude) && std::isfinite(s.colorIndex);
    // A NaN would pass the declination comparison, so finiteness is tested separately. The bound
    // lies just above pi/2, which lets a star exactly at a pole through.
    if (!finite || std::fabs(s.declination) > 1.5708f) return fail(error, "bad star");
  }
  out.epoch = epoch;
  out.stars = std::move(stars);
  return true;
}

}  // namespace

std::uint64_t SkyMap::pixelCount(std::uint32_t n) const {
  // Level counts past the end are clamped: with 3 mips, n = 5 counts as 3 and gives the size of
  // the whole chain. Level n therefore occupies the bytes from pixelCount(n) up to pixelCount(n +
  // 1).
  return mipChainPixels(width, height, n < mipCount ? n : mipCount);
}

bool readSkyMap(const std::string& path, SkyMap& out, std::string* error) {
  // Reset here as well, because a failed open returns before the parser runs.
  out = SkyMap{};
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(error, "can't open");
  return readSkyMapFrom(in, out, error);
}

bool parseSkyMap(const std::string& bytes, SkyMap& out, std::string* error) {
  std::istringstream in(bytes, std::ios::binary);
  return readSkyMapFrom(in, out, error);
}

bool writeSkyMap(const std::string& path, const SkyMap& map, std::string* error) {
  // The same size and mip rules as the reader's, checked before the file is opened: opening
  // truncates, so a refused map leaves an existing file untouched.
  if (badSize(map.width, map.height)) return fail(error, "bad size");
  if (map.mipCount == 0 || map.mipCount > fullMipCount(map.width, map.height)) return fail(error, "bad mip count");
  if (map.pixels.size() != mipChainPixels(map.width, map.height, map.mipCount)) {
    return fail(error, "byte count doesn't match its size and mips");
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return fail(error, "can't write");
  out.write("SKM1", 4);
  writeU32(out, map.width);
  writeU32(out, map.height);
  writeU32(out, map.mipCount);
  out.write(reinterpret_cast<const char*>(map.pixels.data()), static_cast<std::streamsize>(map.pixels.size()));
  out.flush();
  if (!out.good()) return fail(error, "write failed");
  return true;
}

bool readStarCatalogue(const std::string& path, StarCatalogue& out, std::string* error) {
  out = StarCatalogue{};
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(error, "can't open");
  return readStarsFrom(in, out, error);
}

bool parseStarCatalogue(const std::string& bytes, StarCatalogue& out, std::string* error) {
  std::istringstream in(bytes, std::ios::binary);
  return readStarsFrom(in, out, error);
}

bool writeStarCatalogue(const std::string& path, const StarCatalogue& catalogue, std::string* error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return fail(error, "can't write");
  out.write("STR1", 4);
  // The count precedes the records because the parser sizes its vector from it.
  writeU32(out, static_cast<std::uint32_t>(catalogue.stars.size()));
  writeF32(out, catalogue.epoch);
  for (const Star& s : catalogue.stars) {
    writeF32(out, s.rightAscension);
    writeF32(out, s.declination);
    writeF32(out, s.magnitude);
    writeF32(out, s.colorIndex);
  }
  out.flush();
  if (!out.good()) return fail(error, "write failed");
  return true;
}

}  // namespace assets
