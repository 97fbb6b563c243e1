#pragma once
// Screenshots as PNG: uncompressed (stored deflate blocks), which every PNG
// reader accepts and which needs no compression library.
#include <cstdint>
#include <string>
#include <vector>

namespace assets {

// RGB rows from the top, width x 3 bytes each. False when the input is
// shorter than width x height x 3 or the file can't be written.
bool writePng(const std::string& path, const std::vector<std::uint8_t>& rgb, std::uint32_t width,
              std::uint32_t height);

// The pieces, for tests and for anything else that builds PNG bytes.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0);
std::uint32_t adler32(const std::uint8_t* data, std::size_t size);
void appendU32BE(std::vector<std::uint8_t>& out, std::uint32_t v);
void appendPngChunk(std::vector<std::uint8_t>& out, const char type[4], const std::vector<std::uint8_t>& data);
// The whole file in memory; empty when the input is too short.
std::vector<std::uint8_t> encodePng(const std::vector<std::uint8_t>& rgb, std::uint32_t width, std::uint32_t height);

}  // namespace assets
