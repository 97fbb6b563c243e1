#pragma once
// SHA-256 of an update archive, fed piece by piece as it streams in, written
// as 64 lower-case hex digits.
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/digest.h"

namespace update {

class Sha256 {
public:
  void add(const void* data, std::uint64_t size);
  // The digest as 64 lower-case hex digits, or "" when the digest could not
  // be computed. Called once.
  std::string finishHex();
  void close() { digest_.release(); }

private:
  platform::Sha256Context digest_;
};

// The digest and size of a file on disk, read in pieces; false when the file
// can't be read whole.
bool fileSha256(const std::filesystem::path& path, std::string& hex, std::uint64_t& size);

// Bytes as lower-case hex, and hex back to bytes (false on a bad digit or a
// length other than 2 x size).
std::string toHex(const unsigned char* data, std::size_t size);
bool fromHex(const std::string& text, unsigned char* out, std::size_t size);

}  // namespace update
