// Arbitrary bytes as an image file for the image library: decoded or
// refused, never sized by a header that claims more than 16384 squared.
#include <cstdint>
#include <string>
#include <vector>

#include "asset_formats/further_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  assets::Image image;
  std::string error;
  if (assets::decodeImage("fuzz", bytes, image, &error) &&
      image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
    __builtin_trap();
  }
  return 0;
}
