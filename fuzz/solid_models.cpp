// Arbitrary bytes as an FMS solid model set: refused or read without reading past them or
// sizing anything by a count the bytes cannot hold.
#include <cstdint>
#include <sstream>
#include <string>

#include "asset_formats/further_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);
  assets::SolidModelSet out;
  std::string error;
  assets::readSolidModelSet(in, out, &error);
  return 0;
}
