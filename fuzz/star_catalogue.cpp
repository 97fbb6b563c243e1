// Arbitrary bytes as a star catalogue file: refused with a reason or read
// whole, never past the end and never with a count the bytes can't hold.
#include <cmath>
#include <cstdint>
#include <string>

#include "asset_formats/sky_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  assets::StarCatalogue catalogue;
  std::string error;
  const bool ok =
      assets::parseStarCatalogue(std::string(reinterpret_cast<const char*>(data), size), catalogue, &error);
  if (ok && catalogue.stars.size() * 16 + 12 != size) __builtin_trap();
  if (ok) {
    for (const auto& s : catalogue.stars) {
      if (!std::isfinite(s.declination) || std::fabs(s.declination) > 1.5708f) __builtin_trap();
    }
  }
  if (!ok && (!catalogue.stars.empty() || error.empty())) __builtin_trap();
  return 0;
}
