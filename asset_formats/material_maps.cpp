/*
 * Reads, checks and writes a material: a tile size, then colour, normal and roughness maps told
 * apart only by their order in the stream. Reading fills a local value and hands it over only once
 * validateMaterialMaps has passed and the stream has ended, so a failed read leaves the caller
 * with defaults. Writing runs the same validation before it produces a byte. readMap and writeMap
 * share one five-number header and must change together.
 */
#include "asset_formats/material_maps.h"

#include <fstream>
#include <sstream>

#include "asset_formats/asset_file.h"

namespace assets {
namespace {

constexpr std::uint32_t kMaxSide = 16384;
// Halving 16384 (2 to the 14th) down to 1 gives 15 levels, the longest chain kMaxSide allows.
constexpr std::uint32_t kMaxMips = 15;

bool knownFormat(std::uint32_t f) { return f == 1 || f == 4 || f == 5; }

bool readMap(std::istream& in, BlockMap& map, std::string* error) {
  std::uint32_t header[5] = {};
  for (auto& v : header) {
    if (!readU32(in, v)) return fail(error, "truncated map header");
  }
  map.format = header[0];
  map.width = header[1];
  map.height = header[2];
  map.mipCount = header[3];
  const std::uint32_t byteCount = header[4];
  if (!knownFormat(map.format)) return fail(error, "unknown block format");
  // The range tests come first, so bcChainBytes only sees sizes within the limits. The stored byte
  // count must equal its result, which bounds the resize below.
  if (map.width < 1 || map.width > kMaxSide || map.height < 1 || map.height > kMaxSide || map.mipCount < 1 ||
      map.mipCount > kMaxMips || byteCount != bcChainBytes(map.format, map.width, map.height, map.mipCount)) {
    return fail(error, "bad map size");
  }
  // A damaged header can ask for hundreds of megabytes: make sure the file
  // holds them before allocating anything.
  if (bytesLeft(in) < byteCount) return fail(error, "truncated blocks");
  map.blocks.resize(byteCount);
  in.read(reinterpret_cast<char*>(map.blocks.data()), byteCount);
  if (static_cast<std::uint64_t>(in.gcount()) != byteCount) return fail(error, "truncated blocks");
  return true;
}

bool validateMap(const BlockMap& map, const char* name, std::uint32_t wantFormat, bool fullChain,
                 std::string* error) {
  const std::string n = name;
  if (map.format != wantFormat) return fail(error, n + ": wrong format (color BC1, normal BC5, roughness BC4)");
  if (map.width < 1 || map.width > kMaxSide || map.height < 1 || map.height > kMaxSide) {
    return fail(error, n + ": bad size");
  }
  const std::uint32_t full = fullMipCount(map.width, map.height);
  if (map.mipCount < 1 || map.mipCount > full) return fail(error, n + ": bad mip count");
  // The message can name the colour map outright because no other map is validated with fullChain
  // set.
  if (fullChain && map.mipCount != full) return fail(error, "color: needs its full mip chain (down to 1x1)");
  if (map.blocks.size() != bcChainBytes(map.format, map.width, map.height, map.mipCount)) {
    return fail(error, n + ": byte count doesn't match its size and mips");
  }
  return true;
}

void writeMap(std::ostream& out, const BlockMap& map) {
  writeU32(out, map.format);
  writeU32(out, map.width);
  writeU32(out, map.height);
  writeU32(out, map.mipCount);
  writeU32(out, static_cast<std::uint32_t>(map.blocks.size()));
  out.write(reinterpret_cast<const char*>(map.blocks.data()), static_cast<std::streamsize>(map.blocks.size()));
}

}  // namespace

bool readMaterialMaps(const std::string& path, MaterialMaps& out, std::string* error) {
  out = MaterialMaps{};
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(error, "can't open");
  return readMaterialMaps(in, out, error);
}

bool readMaterialMaps(std::istream& in, MaterialMaps& out, std::string* error) {
  out = MaterialMaps{};
  if (!checkMagic(in, "MAT1")) return fail(error, "not a MAT1 file");
  MaterialMaps read;
  if (!readF32(in, read.tileSize)) return fail(error, "truncated header");
  // Maps stored in the wrong order still parse here; the format check in validateMaterialMaps then
  // refuses them.
  for (BlockMap* map : {&read.color, &read.normal, &read.roughness}) {
    if (!readMap(in, *map, error)) return false;
  }
  if (!validateMaterialMaps(read, error)) return false;
  if (in.peek() != std::char_traits<char>::eof()) return fail(error, "extra bytes after the maps");
  out = std::move(read);
  return true;
}

bool validateMaterialMaps(const MaterialMaps& maps, std::string* error) {
  // Negating the accepted range also refuses NaN, for which both comparisons are false.
  if (!(maps.tileSize > 0.0f && maps.tileSize <= 1000.0f)) return fail(error, "tile size must be > 0 m (and <= 1000)");
  return validateMap(maps.color, "color", 1, true, error) && validateMap(maps.normal, "normal", 5, false, error) &&
         validateMap(maps.roughness, "roughness", 4, false, error);
}

bool writeMaterialMaps(const std::string& path, const MaterialMaps& maps, std::string* error) {
  if (!validateMaterialMaps(maps, error)) return false;
  std::ostringstream out(std::ios::binary);
  out.write("MAT1", 4);
  writeF32(out, maps.tileSize);
  writeMap(out, maps.color);
  writeMap(out, maps.normal);
  writeMap(out, maps.roughness);
  return writeAssetFile(path, out.str(), error, "can't write", "write failed");
}

std::uint32_t blockVkFormat(std::uint32_t format) {
  constexpr std::uint32_t kBc1RgbSrgb = 132, kBc4Unorm = 139, kBc5Unorm = 141;
  // The sRGB code makes sampling return linear colour, while normals and roughness are plain
  // numbers and stay UNORM. Any format other than 1 and 4 gets the BC5 code, so an unknown one is
  // not reported here.
  if (format == 1) return kBc1RgbSrgb;
  if (format == 4) return kBc4Unorm;
  return kBc5Unorm;
}

}  // namespace assets
