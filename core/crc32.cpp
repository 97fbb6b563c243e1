/*
 * Computes the checksum a byte at a time, using a 256-entry table built on first use in place of
 * eight single-bit steps for each input byte.
 */
#include "core/crc32.h"

#include <array>

namespace app {
namespace {

const std::array<std::uint32_t, 256>& crcTable() {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

}  // namespace

std::uint32_t crc32(const void* data, std::size_t size, std::uint32_t crc) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  // Undoes the final complement of the previous call, so a chained call resumes from the raw
  // register.
  std::uint32_t c = crc ^ 0xFFFFFFFFu;
  const auto& t = crcTable();
  for (std::size_t i = 0; i < size; ++i) c = t[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

}  // namespace app
