#pragma once
// CRC-32 of IEEE 802.3, zip and PNG: reflected polynomial 0xEDB88320,
// initial value 0xFFFFFFFF, final complement.
#include <cstddef>
#include <cstdint>

namespace app {

// The CRC of the bytes, continuing from `crc` (0 to start), so pieces fed in
// order give the CRC of the whole.
std::uint32_t crc32(const void* data, std::size_t size, std::uint32_t crc = 0);

}  // namespace app
