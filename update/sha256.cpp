/*
 * Hashes data in memory or a whole file with the platform's SHA-256 and converts between bytes and
 * hex. fileSha256 feeds a Sha256 block by block, and finishHex writes the result through toHex. A
 * digest that fails shows up as an empty string at the end, not as an error from add.
 */
#include "update/sha256.h"

#include <fstream>
#include <vector>

namespace update {

void Sha256::add(const void* data, std::uint64_t size) {
  // The provider takes at most 1 GiB a call.
  constexpr std::uint64_t kPiece = 0x40000000ull;
  const unsigned char* p = static_cast<const unsigned char*>(data);
  // 2.5 GiB goes in as pieces of 1, 1 and 0.5 GiB.
  while (digest_.usable() && size > 0) {
    const std::uint64_t n = size < kPiece ? size : kPiece;
    digest_.add(p, static_cast<std::size_t>(n));
    p += n;
    size -= n;
  }
}

std::string Sha256::finishHex() {
  unsigned char out[32] = {};
  if (!digest_.finish(out)) return {};
  return toHex(out, sizeof out);
}

bool fileSha256(const std::filesystem::path& path, std::string& hex, std::uint64_t& size) {
  hex.clear();
  size = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  Sha256 digest;
  std::vector<char> buffer(262144);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // The last read usually comes up short and sets the fail bit, yet its bytes still count, so
    // gcount decides and not the stream's state.
    const std::streamsize n = in.gcount();
    if (n <= 0) break;
    digest.add(buffer.data(), static_cast<std::uint64_t>(n));
    size += static_cast<std::uint64_t>(n);
  }
  // Reaching the end also sets the fail bit, so only bad() marks a real read error.
  if (in.bad()) return false;
  hex = digest.finishHex();
  return !hex.empty();
}

std::string toHex(const unsigned char* data, std::size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    // High half first: 0xAF gives "af".
    text += kDigits[data[i] >> 4];
    text += kDigits[data[i] & 15];
  }
  return text;
}

bool fromHex(const std::string& text, unsigned char* out, std::size_t size) {
  if (text.size() != size * 2) return false;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < size; ++i) {
    const int hi = digit(text[2 * i]), lo = digit(text[2 * i + 1]);
    // Bytes before the bad digit are already in `out`, so its content is of use only on true.
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<unsigned char>(hi * 16 + lo);
  }
  return true;
}

}  // namespace update
