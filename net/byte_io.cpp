/*
 * Turns values into little-endian bytes and back. Vectors, cells and strings are built from the
 * simpler puts and land in one growing vector with no tags or padding, so a reader must ask for
 * the same fields in the same order. On the way back the numeric reads go through take, which
 * moves the cursor only when enough bytes are left. A failed read clears ok but does not block
 * later ones: a smaller read may still succeed, so the values count only if ok holds at the end.
 */
#include "net/byte_io.h"

#include <cmath>
#include <cstring>

namespace net {

// [SECTION] Writer

void Writer::putU16(std::uint16_t v) {
  bytes.push_back(static_cast<std::uint8_t>(v));
  bytes.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Writer::putU32(std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void Writer::putU64(std::uint64_t v) {
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void Writer::putF32(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  putU32(bits);
}

void Writer::putVec3(const glm::vec3& v) {
  putF32(v.x);
  putF32(v.y);
  putF32(v.z);
}

void Writer::putCell(const glm::ivec3& c) {
  putI32(c.x);
  putI32(c.y);
  putI32(c.z);
}

void Writer::putBytes(const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  bytes.insert(bytes.end(), p, p + size);
}

void Writer::writeString(std::string_view text) {
  // The cap keeps the u16 count equal to the bytes that follow: uncapped, a length of 65,536 would
  // be written as 0 and the reader would take the text for the next fields.
  const std::size_t n = text.size() < 65535 ? text.size() : 65535;
  putU16(static_cast<std::uint16_t>(n));
  putBytes(text.data(), n);
}

void Writer::writeItemCounts(const game::ItemCounts& counts) {
  // No count goes in front, so both sides must agree on the array's length.
  for (std::uint16_t c : counts.count) putU16(c);
}

void Writer::putCode(std::string_view code) {
  for (std::size_t i = 0; i < 3; ++i) putU8(i < code.size() ? static_cast<std::uint8_t>(code[i]) : 0);
}

void Writer::putAddress(const ENetAddress& address) {
  // ENet keeps the host in network order already: its bytes in memory are a.b.c.d.
  putBytes(&address.host, 4);
  putU16(address.port);
}

// [SECTION] Reader

bool Reader::take(std::size_t n, const std::uint8_t** at) {
  // Written as a subtraction so a huge n cannot wrap the sum.
  if (n > size_ - pos_) {
    ok = false;
    return false;
  }
  *at = data_ + pos_;
  pos_ += n;
  return true;
}

std::uint8_t Reader::readU8() {
  const std::uint8_t* p;
  return take(1, &p) ? p[0] : 0;
}

std::uint16_t Reader::readU16() {
  const std::uint8_t* p;
  if (!take(2, &p)) return 0;
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t Reader::readU32() {
  const std::uint8_t* p;
  if (!take(4, &p)) return 0;
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint64_t Reader::readU64() {
  const std::uint8_t* p;
  if (!take(8, &p)) return 0;
  std::uint64_t v = 0;
  // Starts at the highest byte, which came last, so each shift leaves room for the next lower one.
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

float Reader::readF32() {
  const std::uint8_t* p;
  if (!take(4, &p)) return 0.0f;
  float v;
  std::memcpy(&v, p, 4);  // the game only runs on little-endian machines
  return v;
}

glm::vec3 Reader::readVec3() {
  // All twelve bytes or none, so a short vector does not move the cursor.
  if (remaining() < 12) {
    ok = false;
    return glm::vec3(0.0f);
  }
  glm::vec3 v;
  v.x = readF32();
  v.y = readF32();
  v.z = readF32();
  return v;
}

glm::ivec3 Reader::readCell() {
  if (remaining() < 12) {
    ok = false;
    return glm::ivec3(0);
  }
  glm::ivec3 c;
  c.x = readI32();
  c.y = readI32();
  c.z = readI32();
  return c;
}

bool Reader::readBytes(void* out, std::size_t size) {
  const std::uint8_t* p;
  if (!take(size, &p)) return false;
  if (size) std::memcpy(out, p, size);
  return true;
}

std::string Reader::readString() {
  const std::uint16_t n = readU16();
  std::string text;
  if (!ok) return text;
  // The bytes that are there are kept, then the read fails.
  const std::size_t have = n < remaining() ? n : remaining();
  text.assign(reinterpret_cast<const char*>(data_ + pos_), have);
  // Moves the cursor itself rather than through take, so a cut-off string leaves it at the end: a
  // count of 10 with 4 bytes left gives those 4 and clears ok.
  pos_ += have;
  if (have < n) ok = false;
  return text;
}

game::ItemCounts Reader::readItemCounts() {
  game::ItemCounts counts;
  for (std::uint16_t& c : counts.count) c = readU16();
  return counts;
}

std::string Reader::readCode() {
  char code[3] = {0, 0, 0};
  if (!readBytes(code, 3)) return std::string();
  // The explicit length keeps zero bytes that would otherwise end the text early.
  return std::string(code, 3);
}

ENetAddress Reader::readAddress() {
  ENetAddress address{};
  // Host and port together are six bytes; checking first avoids an address with a host but no
  // port.
  if (remaining() < 6) {
    ok = false;
    return address;
  }
  readBytes(&address.host, 4);
  address.port = readU16();
  return address;
}

float Reader::readFiniteF32() {
  // Unlike a short read, a non-finite value has already moved the cursor by four bytes.
  const float v = readF32();
  if (!std::isfinite(v)) {
    ok = false;
    return 0.0f;
  }
  return v;
}

glm::vec3 Reader::readFiniteVec3() {
  const glm::vec3 v = readVec3();
  if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
    ok = false;
    return glm::vec3(0.0f);
  }
  return v;
}

}  // namespace net
