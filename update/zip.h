#pragma once
// The update archive reader: one-disk zip files without Zip64, entries
// stored or deflated, no encryption. Every entry's name is checked before
// anything is written, and its CRC-32 after it is unpacked.
#include <cstdint>
#include <filesystem>
#include <istream>
#include <string>
#include <vector>

namespace update {

struct ZipEntry {
  std::string name;  // backslashes turned into "/"
  std::uint32_t crc32 = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t uncompressedSize = 0;
  std::uint64_t localHeaderOffset = 0;
  std::uint16_t method = 0;
  std::uint16_t flags = 0;  // bit 0: encrypted
};

// Caps that keep a hostile archive from filling the disk or the folder: the
// sum of the entries' unpacked sizes and the number of entries.
struct ZipLimits {
  std::uint64_t maxTotalBytes = 4ull << 30;
  std::uint64_t maxEntries = 20000;
};

// Reads the central directory in its order; false with the reason.
bool readZipDirectory(const std::filesystem::path& archive, std::vector<ZipEntry>& entries,
                      std::string& error);

// Unpacks every entry under `destination`, streaming each one to its file.
// Stops at the first failure; what was written before stays, the failing
// entry's own file is removed.
bool extractZip(const std::filesystem::path& archive, const std::filesystem::path& destination,
                std::string& error, const ZipLimits& limits = ZipLimits());

// A name that may be joined under a folder: not empty, not absolute, no ":",
// no NUL, no empty, "." or ".." part before the last, and a last part that is
// neither "." nor ".." (it may be empty: a folder entry).
bool isSafeRelativePath(const std::string& name);

std::uint32_t crc32(const void* data, std::uint64_t size);
// Continues a CRC-32: start from 0, feed pieces in order.
std::uint32_t crc32Update(std::uint32_t crc, const void* data, std::uint64_t size);

bool readAt(std::istream& in, std::uint64_t offset, void* buffer, std::uint64_t count);
std::uint16_t readU16(const unsigned char* p);
std::uint32_t readU32(const unsigned char* p);

// A path's UTF-8 text with "/" between folders, as error texts show it.
std::string pathText(const std::filesystem::path& path);

}  // namespace update
