#pragma once
// What every binary asset file of the game shares: a four-byte magic,
// little-endian numbers without padding, the error convention of the readers
// and writers (bool result, optional message), and mip-chain sizes.
#include <cstdint>
#include <istream>
#include <string>

namespace assets {

// True when four bytes could be read and equal `magic`.
bool checkMagic(std::istream& in, const char magic[4]);
// Four little-endian bytes into `out`; true while the stream is good.
bool readU32(std::istream& in, std::uint32_t& out);
bool readI32(std::istream& in, std::int32_t& out);
bool readF32(std::istream& in, float& out);
// Twelve bytes; the caller checks the stream afterwards.
void readVec3(std::istream& in, float out[3]);
void writeU32(std::ostream& out, std::uint32_t v);
void writeF32(std::ostream& out, float v);

// Stores `message` in `error` (when given and not the message itself) and
// answers false, so a reader can `return fail(error, "...")`.
bool fail(std::string* error, const std::string& message);

// Writes a whole file through "<path>.tmp" and a rename, so a failed or cut
// write never leaves a half file at `path`. `cantOpen` is the message when
// the temporary can't be made, `failed` when writing or renaming fails.
bool writeAssetFile(const std::string& path, const std::string& bytes, std::string* error,
                    const std::string& cantOpen, const std::string& failed);

// Bytes left between the read position and the end of a seekable stream;
// readers compare a stored count against it before they allocate.
std::uint64_t bytesLeft(std::istream& in);

// Mip chains halve each side, rounding down, never below 1.
std::uint32_t fullMipCount(std::uint32_t width, std::uint32_t height);
std::uint64_t mipChainPixels(std::uint32_t width, std::uint32_t height, std::uint32_t levels);
// Block-compressed levels: 4 x 4 texel blocks of 8 bytes (codes 1 and 4) or
// 16 bytes (code 5).
std::uint32_t bcBlockBytes(std::uint32_t format);
std::uint64_t bcLevelBytes(std::uint32_t format, std::uint32_t width, std::uint32_t height);
std::uint64_t bcChainBytes(std::uint32_t format, std::uint32_t width, std::uint32_t height, std::uint32_t levels);

}  // namespace assets
