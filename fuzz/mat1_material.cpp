// Arbitrary bytes as a MAT1 material file: refused or read whole, never
// sized by what a damaged header claims.
#include <cstdint>
#include <sstream>
#include <string>

#include "asset_formats/material_maps.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);
  assets::MaterialMaps maps;
  std::string error;
  if (assets::readMaterialMaps(in, maps, &error) && !assets::validateMaterialMaps(maps, nullptr)) __builtin_trap();
  return 0;
}
