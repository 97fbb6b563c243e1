// Arbitrary bytes as an SMC model file: the reader must refuse or read them
// without reading past them, allocating what a damaged header claims, or
// leaving a half model behind.
#include <cstdint>
#include <sstream>
#include <string>

#include "asset_formats/model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);
  assets::Model model;
  std::string error;
  const bool ok = assets::readModel(in, model, &error);
  if (!ok && !(model.vertices.empty() && model.indices.empty() && model.boxes.empty() && model.groups.empty())) {
    __builtin_trap();
  }
  if (ok && !assets::validateModel(model, nullptr)) __builtin_trap();
  if (ok) {
    for (std::uint32_t index : model.indices) {
      if (index >= model.vertices.size()) __builtin_trap();
    }
  }
  return 0;
}
