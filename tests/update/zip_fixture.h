/*
 * Builds zip archives in memory, so that a test controls each header field. stored() and
 * deflated() make entries whose method, CRC and sizes agree with their content; a test may then
 * change a field to make the header lie. build() writes what it is given without checking it: the
 * entries first, then the central directory gathered alongside, then the end record. writeFile()
 * and readFile() carry whole files between strings and the disk.
 */
#pragma once
// Zip archives for the updater's tests, written byte by byte from the
// format's tables: local headers, the central directory, the end record.
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "update/zip.h"

namespace zip_fixture {

struct Entry {
  std::string name;
  std::string data;            // as stored in the archive
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  // The sizes are written as they stand and not taken from data, so a test can claim more or less
  // than is there.
  std::uint32_t compressedSize = 0;
  std::uint32_t uncompressedSize = 0;
  std::uint16_t flags = 0;
  std::string localExtra, centralExtra, comment;
  std::uint32_t offsetOverride = 0xFFFFFFFF;  // else the real offset
};

// Low byte first, as zip wants it. Bits above the sixteenth are dropped.
inline void le16(std::string& s, std::uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
// The low half goes first: 0x04034B50 becomes the bytes 50 4B 03 04, which begin with "PK".
inline void le32(std::string& s, std::uint32_t v) {
  le16(s, v & 0xFFFF);
  le16(s, v >> 16);
}

// A stored entry with the right CRC and sizes.
inline Entry stored(const std::string& name, const std::string& content) {
  Entry e;
  e.name = name;
  e.data = content;
  e.crc = update::crc32(content.data(), content.size());
  e.compressedSize = e.uncompressedSize = static_cast<std::uint32_t>(content.size());
  return e;
}

// Raw deflate of `content` by zlib (for big or random data).
inline std::string deflateRaw(const std::string& content) {
  z_stream z{};
  // Negative window bits make zlib write a bare deflate stream without its own header and
  // checksum, which is the form a zip entry holds.
  deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // deflateBound() gives room for the worst case, so the single deflate() call with Z_FINISH can
  // complete. The string is cut to the real length afterwards.
  std::string out(deflateBound(&z, static_cast<uLong>(content.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
  z.avail_in = static_cast<uInt>(content.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A deflated entry: `data` is the raw deflate stream of `content`.
inline Entry deflated(const std::string& name, const std::string& content, const std::string& data) {
  Entry e;
  e.name = name;
  e.data = data;
  // Method 8 is deflate in the zip format; 0 is stored.
  e.method = 8;
  // The CRC covers the unpacked content, not the compressed bytes.
  e.crc = update::crc32(content.data(), content.size());
  e.compressedSize = static_cast<std::uint32_t>(data.size());
  e.uncompressedSize = static_cast<std::uint32_t>(content.size());
  return e;
}
inline Entry deflated(const std::string& name, const std::string& content) {
  return deflated(name, content, deflateRaw(content));
}

// Negative means "work it out". The fields are 64 bits wide so that 0xFFFFFFFF can still be passed
// as a real value.
struct EndRecord {
  std::int64_t count = -1;            // else the entries' count
  std::int64_t directoryOffset = -1;  // else the real one
  std::string comment;
};

inline std::string build(const std::vector<Entry>& entries, const EndRecord& end = EndRecord()) {
  std::string zip, dir;
  for (const Entry& e : entries) {
    // Taken before the local header is written, so the directory points at the header's signature.
    const std::uint32_t offset = static_cast<std::uint32_t>(zip.size());
    le32(zip, 0x04034B50);
    le16(zip, 20);
    le16(zip, e.flags);
    le16(zip, e.method);
    le16(zip, 0);
    le16(zip, 0);
    le32(zip, e.crc);
    le32(zip, e.compressedSize);
    le32(zip, e.uncompressedSize);
    le16(zip, static_cast<std::uint32_t>(e.name.size()));
    le16(zip, static_cast<std::uint32_t>(e.localExtra.size()));
    zip += e.name + e.localExtra + e.data;

    le32(dir, 0x02014B50);
    le16(dir, 20);
    le16(dir, 20);
    le16(dir, e.flags);
    le16(dir, e.method);
    le16(dir, 0);
    le16(dir, 0);
    le32(dir, e.crc);
    le32(dir, e.compressedSize);
    le32(dir, e.uncompressedSize);
    le16(dir, static_cast<std::uint32_t>(e.name.size()));
    // This length is separate from the local header's, and the two may differ, so a reader must
    // take the data's start from the local one.
    le16(dir, static_cast<std::uint32_t>(e.centralExtra.size()));
    le16(dir, static_cast<std::uint32_t>(e.comment.size()));
    le16(dir, 0);
    le16(dir, 0);
    le32(dir, 0);
    le32(dir, e.offsetOverride != 0xFFFFFFFF ? e.offsetOverride : offset);
    dir += e.name + e.centralExtra + e.comment;
  }
  const std::uint32_t dirOffset = static_cast<std::uint32_t>(zip.size());
  zip += dir;
  const std::uint32_t count = end.count >= 0 ? static_cast<std::uint32_t>(end.count)
                                             : static_cast<std::uint32_t>(entries.size());
  le32(zip, 0x06054B50);
  le16(zip, 0);
  le16(zip, 0);
  // Written twice: the entries on this disk and the entries in all, which are the same in a
  // one-part archive.
  le16(zip, count);
  le16(zip, count);
  le32(zip, static_cast<std::uint32_t>(dir.size()));
  le32(zip, end.directoryOffset >= 0 ? static_cast<std::uint32_t>(end.directoryOffset) : dirOffset);
  le16(zip, static_cast<std::uint32_t>(end.comment.size()));
  zip += end.comment;
  return zip;
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  // Creates missing parent folders, so tests can write nested paths directly.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace zip_fixture
