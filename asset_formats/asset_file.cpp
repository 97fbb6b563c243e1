/*
 * Reads and writes the basic values of binary asset files and works out how much data a texture's
 * mip chain holds. Numbers are stored lowest byte first, whatever the machine's own order, and
 * floats travel as their 32-bit patterns through the integer functions. Read errors stay in the
 * stream, so a caller can test each result or the stream after several reads. Finished files go
 * out in one piece through the platform's atomic replace.
 */
#include "asset_formats/asset_file.h"

#include <cstring>

#include "platform/files.h"

namespace assets {
namespace {

// Each byte is widened before its shift, since a plain int could overflow at 24 bits. Bytes 01 02
// 00 00 give 513.
std::uint32_t fromLittleEndian(const unsigned char b[4]) {
  return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
         static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

}  // namespace

bool checkMagic(std::istream& in, const char magic[4]) {
  char got[4] = {};
  in.read(got, 4);
  return in.gcount() == 4 && std::memcmp(got, magic, 4) == 0;
}

// A short read returns false and leaves the missing bytes as 0. Reading exactly the last four
// bytes still succeeds.
bool readU32(std::istream& in, std::uint32_t& out) {
  unsigned char b[4] = {};
  in.read(reinterpret_cast<char*>(b), 4);
  out = fromLittleEndian(b);
  return in.good();
}

bool readI32(std::istream& in, std::int32_t& out) {
  std::uint32_t u = 0;
  const bool ok = readU32(in, u);
  out = static_cast<std::int32_t>(u);
  return ok;
}

bool readF32(std::istream& in, float& out) {
  std::uint32_t u = 0;
  const bool ok = readU32(in, u);
  // Copies the bits, where a cast would convert the number: 0x3F800000 becomes 1.0.
  std::memcpy(&out, &u, 4);
  return ok;
}

// Gives no result, so check the stream afterwards; components after a failed read are 0.
void readVec3(std::istream& in, float out[3]) {
  for (int i = 0; i < 3; ++i) readF32(in, out[i]);
}

void writeU32(std::ostream& out, std::uint32_t v) {
  const char b[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                     static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
  out.write(b, 4);
}

void writeF32(std::ostream& out, float v) {
  std::uint32_t u = 0;
  std::memcpy(&u, &v, 4);
  writeU32(out, u);
}

// Always false, so callers can return it directly. `error` may be null, or the very string passed
// as the message.
bool fail(std::string* error, const std::string& message) {
  if (error && error != &message) *error = message;
  return false;
}

bool writeAssetFile(const std::string& path, const std::string& bytes, std::string* error,
                    const std::string& cantOpen, const std::string& failed) {
  const platform::ReplaceResult result = platform::replaceFileAtomically(path, bytes.data(), bytes.size());
  if (result.ok()) return true;
  // Only a temporary file that can't be created gives the cantOpen text; every other failed step
  // gives the other.
  return fail(error, result.failedStep == platform::ReplaceResult::CreateTemporary ? cantOpen : failed);
}

std::uint64_t bytesLeft(std::istream& in) {
  const auto here = in.tellg();
  if (here < 0) return 0;
  in.seekg(0, std::ios::end);
  const auto end = in.tellg();
  // Puts the read position back, so the caller can go on reading.
  in.seekg(here);
  return end > here ? static_cast<std::uint64_t>(end - here) : 0;
}

// Counts halvings down to 1: 256x64 gives 9 levels, and 0x0 gives 1.
std::uint32_t fullMipCount(std::uint32_t width, std::uint32_t height) {
  std::uint32_t largest = width > height ? width : height;
  std::uint32_t levels = 1;
  while (largest > 1) {
    largest /= 2;
    ++levels;
  }
  return levels;
}

std::uint64_t mipChainPixels(std::uint32_t width, std::uint32_t height, std::uint32_t levels) {
  std::uint64_t total = 0;
  std::uint32_t w = width, h = height;
  for (std::uint32_t i = 0; i < levels; ++i) {
    total += static_cast<std::uint64_t>(w) * h;
    // A side stops at 1 while the other shrinks: 4x1 with 3 levels is 4 + 2 + 1 = 7 pixels.
    w = w / 2 > 0 ? w / 2 : 1;
    h = h / 2 > 0 ? h / 2 : 1;
  }
  return total;
}

std::uint32_t bcBlockBytes(std::uint32_t format) { return format == 5 ? 16 : 8; }

// Sides round up to whole 4x4 blocks, widened first so the +3 can't wrap. A 5x5 level takes 2x2
// blocks.
std::uint64_t bcLevelBytes(std::uint32_t format, std::uint32_t width, std::uint32_t height) {
  const std::uint64_t bw = (static_cast<std::uint64_t>(width) + 3) / 4;
  const std::uint64_t bh = (static_cast<std::uint64_t>(height) + 3) / 4;
  return bcBlockBytes(format) * bw * bh;
}

// Levels under 4x4 still cost a full block: 8x8 in format 5 with 4 levels is 64 + 16 + 16 + 16 =
// 112 bytes.
std::uint64_t bcChainBytes(std::uint32_t format, std::uint32_t width, std::uint32_t height, std::uint32_t levels) {
  std::uint64_t total = 0;
  std::uint32_t w = width, h = height;
  for (std::uint32_t i = 0; i < levels; ++i) {
    total += bcLevelBytes(format, w, h);
    w = w / 2 > 0 ? w / 2 : 1;
    h = h / 2 > 0 ? h / 2 : 1;
  }
  return total;
}

}  // namespace assets
