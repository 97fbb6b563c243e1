#pragma once
// The one byte writer and reader of the game: every save file, record and
// network message is a flat little-endian byte string built by net::Writer
// and taken apart by net::Reader.
//
// The reader checks before it reads: a read that would pass the end yields
// zero (or an empty value), leaves the position where it was and clears ok
// for good. Callers read a whole record, then test ok once.
#include <enet/enet.h>
#include <glm/vec3.hpp>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "world/item_counts.h"

namespace net {

class Writer {
public:
  std::vector<std::uint8_t> bytes;

  void putU8(std::uint8_t v) { bytes.push_back(v); }
  void putFlag(bool v) { bytes.push_back(v ? 1 : 0); }
  void putU16(std::uint16_t v);
  void putI16(std::int16_t v) { putU16(static_cast<std::uint16_t>(v)); }
  void putU32(std::uint32_t v);
  void putI32(std::int32_t v) { putU32(static_cast<std::uint32_t>(v)); }
  void putU64(std::uint64_t v);
  void putF32(float v);
  void putVec3(const glm::vec3& v);
  // A cell triple: three i32.
  void putCell(const glm::ivec3& c);
  void putBytes(const void* data, std::size_t size);
  // u16 byte count, then the bytes; a longer text keeps its first 65,535 bytes.
  void writeString(std::string_view text);
  // 14 u16 in item kind order.
  void writeItemCounts(const game::ItemCounts& counts);
  // The join-code datagrams' fields: a code is exactly three bytes (0 for a
  // missing character); an address is the IPv4 host's four bytes in network
  // order, then the port as u16.
  void putCode(std::string_view code);
  void putAddress(const ENetAddress& address);

  std::size_t size() const { return bytes.size(); }
};

class Reader {
public:
  Reader() = default;
  Reader(const void* data, std::size_t size)
      : data_(static_cast<const std::uint8_t*>(data)), size_(size) {}
  explicit Reader(const std::vector<std::uint8_t>& bytes) : Reader(bytes.data(), bytes.size()) {}

  bool ok = true;

  std::size_t position() const { return pos_; }
  std::size_t size() const { return size_; }
  std::size_t remaining() const { return size_ - pos_; }
  bool atEnd() const { return pos_ == size_; }

  std::uint8_t readU8();
  bool readFlag() { return readU8() != 0; }
  std::uint16_t readU16();
  std::int16_t readI16() { return static_cast<std::int16_t>(readU16()); }
  std::uint32_t readU32();
  std::int32_t readI32() { return static_cast<std::int32_t>(readU32()); }
  std::uint64_t readU64();
  float readF32();
  glm::vec3 readVec3();
  glm::ivec3 readCell();
  // Copies size bytes out; on a short read copies nothing.
  bool readBytes(void* out, std::size_t size);
  std::string readString();
  game::ItemCounts readItemCounts();
  // The three bytes of a join code as they came, zeros included.
  std::string readCode();
  ENetAddress readAddress();

  // Floats and vectors that positions, speeds and times come from: a NaN or
  // an infinity fails the read like running out of bytes does (yields 0,
  // clears ok), so a damaged file or a hostile peer cannot put one into the
  // world. Every record that carries positions reads them through these.
  float readFiniteF32();
  glm::vec3 readFiniteVec3();

  // In-place forms of the same reads.
  void read(std::uint8_t& v) { v = readU8(); }
  void read(std::uint16_t& v) { v = readU16(); }
  void read(std::int16_t& v) { v = readI16(); }
  void read(std::uint32_t& v) { v = readU32(); }
  void read(std::int32_t& v) { v = readI32(); }
  void read(std::uint64_t& v) { v = readU64(); }
  void read(float& v) { v = readF32(); }
  void read(glm::vec3& v) { v = readVec3(); }
  void read(bool& v) { v = readFlag(); }
  void readFinite(float& v) { v = readFiniteF32(); }
  void readFinite(glm::vec3& v) { v = readFiniteVec3(); }

  // How many records of recordSize bytes a count read from the input may
  // reserve room for: never more than the bytes left could hold, so a
  // damaged count cannot make a huge allocation.
  std::size_t reserveBound(std::uint64_t count, std::size_t recordSize) const {
    const std::uint64_t fit = recordSize == 0 ? 0 : remaining() / recordSize;
    return static_cast<std::size_t>(count < fit ? count : fit);
  }

private:
  // True (and the cursor advanced past n bytes) when n bytes are left.
  bool take(std::size_t n, const std::uint8_t** at);

  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t pos_ = 0;
};

}  // namespace net
