// Arbitrary bytes as a Milky Way map file: the reader must refuse or accept
// them without reading past the end or allocating more than the bytes can
// hold, and what it accepts must be a whole mip chain.
#include <cstdint>
#include <string>

#include "asset_formats/asset_file.h"
#include "asset_formats/sky_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  assets::SkyMap map;
  std::string error;
  const bool ok = assets::parseSkyMap(std::string(reinterpret_cast<const char*>(data), size), map, &error);
  if (ok && map.pixels.size() != assets::mipChainPixels(map.width, map.height, map.mipCount)) __builtin_trap();
  if (ok && map.pixels.size() + 16 != size) __builtin_trap();
  if (!ok && (!map.pixels.empty() || error.empty())) __builtin_trap();
  return 0;
}
