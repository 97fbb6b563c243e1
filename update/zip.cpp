// The zip reader: the directory, the name test, the CRC-32 and the unpacking.
// Deflate data is inflated by zlib a piece at a time straight into the file,
// so an entry is never held whole in memory.
#include "update/zip.h"

#include <zlib.h>

#include <fstream>
#include <memory>

#include "core/crc32.h"

namespace update {
namespace {

constexpr std::uint32_t kEndSignature = 0x06054B50;
constexpr std::uint32_t kCentralSignature = 0x02014B50;
constexpr std::uint32_t kLocalSignature = 0x04034B50;
constexpr std::uint64_t kEndRecordSize = 22;
// The end record is followed by a comment whose length field has 16 bits, so the record starts
// within this many bytes of the file's end.
constexpr std::uint64_t kLargestTail = 22 + 65535;
constexpr std::uint64_t kLargestEntry = 0x7FFFFFFF;
constexpr std::size_t kPiece = 262144;

// Returns false so that a caller can set the reason and leave in one statement.
bool fail(std::string& error, std::string text) {
  error = std::move(text);
  return false;
}

// Streams one entry's data to `out`, checking the length against the
// directory's and computing the CRC; returns the failure text or "".
std::string unpackEntry(std::istream& in, std::uint64_t dataOffset, const ZipEntry& e,
                        std::ostream& out, std::uint32_t& crc) {
  crc = 0;
  std::vector<unsigned char> input(kPiece);
  std::uint64_t left = e.compressedSize;
  in.clear();
  in.seekg(static_cast<std::streamoff>(dataOffset));
  auto readPiece = [&](std::size_t want) -> bool {
    in.read(reinterpret_cast<char*>(input.data()), static_cast<std::streamsize>(want));
    return static_cast<std::size_t>(in.gcount()) == want;
  };

  // Stored bytes are copied as they are. extractZip has already refused a stored entry whose two
  // sizes differ, so no output length is checked here.
  if (e.method == 0) {
    while (left > 0) {
      const std::size_t n = left < kPiece ? static_cast<std::size_t>(left) : kPiece;
      if (!readPiece(n)) return "zip: " + e.name + " is cut short";
      crc = crc32Update(crc, input.data(), n);
      out.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(n));
      left -= n;
    }
    return {};
  }

  // Deflate. An empty entry inflates nothing; its CRC alone decides.
  if (e.uncompressedSize == 0) return {};
  const std::string wontDecompress = "zip: " + e.name + " won't decompress";
  z_stream z{};
  // Negative window bits select raw deflate: zip entries carry no zlib header or checksum trailer,
  // and inflate would reject them if it expected one.
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return wontDecompress;
  // Frees zlib's state on each return below. It is set up only after inflateInit2 succeeded.
  std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&z, inflateEnd);
  std::vector<unsigned char> output(kPiece);
  std::uint64_t produced = 0;
  for (;;) {
    // With the input all read, inflate is still called: it may hold output
    // that did not fit the last time.
    if (z.avail_in == 0 && left > 0) {
      const std::size_t n = left < kPiece ? static_cast<std::size_t>(left) : kPiece;
      if (!readPiece(n)) return "zip: " + e.name + " is cut short";
      left -= n;
      z.next_in = input.data();
      z.avail_in = static_cast<uInt>(n);
    }
    // The whole output buffer is offered again each turn, because the previous turn's bytes are
    // already written. An entry that unpacks to 600000 bytes therefore needs at least three turns
    // of up to 262144.
    z.next_out = output.data();
    z.avail_out = static_cast<uInt>(output.size());
    const int rc = inflate(&z, Z_NO_FLUSH);
    // Z_BUF_ERROR only says that this call could make no progress. It isn't fatal while more input
    // can still be read, so the test at the end of the loop decides.
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return wontDecompress;
    const std::size_t got = output.size() - z.avail_out;
    produced += got;
    // More than the directory says is a bomb or damage: stop before writing it.
    if (produced > e.uncompressedSize) return wontDecompress;
    crc = crc32Update(crc, output.data(), got);
    out.write(reinterpret_cast<const char*>(output.data()), static_cast<std::streamsize>(got));
    if (rc == Z_STREAM_END) return produced == e.uncompressedSize ? std::string() : wontDecompress;
    // No progress with no input left: the stream never ended.
    if (rc == Z_BUF_ERROR && got == 0 && (z.avail_in != 0 || left == 0)) return wontDecompress;
  }
}

}  // namespace

std::string pathText(const std::filesystem::path& path) { return path.generic_string(); }

std::uint32_t crc32Update(std::uint32_t crc, const void* data, std::uint64_t size) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  // In pieces the size type of the shared CRC can hold.
  while (size > 0) {
    // 2.5 GiB goes in as 1 GiB, 1 GiB and 0.5 GiB, each piece continuing from the CRC so far.
    const std::size_t n = static_cast<std::size_t>(size < (1ull << 30) ? size : (1ull << 30));
    crc = app::crc32(p, n, crc);
    p += n;
    size -= n;
  }
  return crc;
}

std::uint32_t crc32(const void* data, std::uint64_t size) { return crc32Update(0, data, size); }

// Zip fields are little-endian and may start at odd addresses, so they are put together byte by
// byte, whatever the host's byte order or alignment rules.
std::uint16_t readU16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t readU32(const unsigned char* p) {
  // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
  // shifted into the sign bit.
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool readAt(std::istream& in, std::uint64_t offset, void* buffer, std::uint64_t count) {
  // A short read leaves the stream's fail bit set, and a seek would then do nothing. Clearing
  // first lets one stream serve further reads.
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset));
  if (!in) return false;
  in.read(static_cast<char*>(buffer), static_cast<std::streamsize>(count));
  // Fewer bytes than asked for count as failure, as with an offset past the end. A count of zero
  // succeeds, which lets an archive with an empty directory through.
  return static_cast<std::uint64_t>(in.gcount()) == count;
}

bool isSafeRelativePath(const std::string& name) {
  if (name.empty()) return false;
  if (name[0] == '/' || name[0] == '\\') return false;
  // A NUL would cut the name short when it reaches the file system.
  if (name.find(':') != std::string::npos || name.find('\0') != std::string::npos) return false;
  std::size_t start = 0;
  for (;;) {
    // Both separators cut, since a backslash also divides folders on Windows: "a\../b" gives "a"
    // and then "..", which is refused.
    const std::size_t cut = name.find_first_of("/\\", start);
    const std::string part = name.substr(start, cut == std::string::npos ? std::string::npos : cut - start);
    if (cut == std::string::npos) return part != "." && part != "..";
    if (part.empty() || part == "." || part == "..") return false;
    start = cut + 1;
  }
}

// Finds the end record from the back of the file, then walks the directory it points to. On a
// failure partway, `entries` keeps what was parsed until then, so use it only after true.
bool readZipDirectory(const std::filesystem::path& archive, std::vector<ZipEntry>& entries,
                      std::string& error) {
  entries.clear();
  std::ifstream in(archive, std::ios::binary);
  if (!in) return fail(error, "can't open " + pathText(archive));
  in.seekg(0, std::ios::end);
  const std::streamoff end = in.tellg();
  if (end < 0) return fail(error, "not a zip archive");
  const std::uint64_t fileSize = static_cast<std::uint64_t>(end);
  const std::uint64_t tailSize = fileSize < kLargestTail ? fileSize : kLargestTail;
  std::vector<unsigned char> tail(static_cast<std::size_t>(tailSize));
  // The size test comes first: with fewer than 22 bytes the subtraction below would wrap around.
  if (tailSize < kEndRecordSize || !readAt(in, fileSize - tailSize, tail.data(), tailSize)) {
    return fail(error, "not a zip archive");
  }
  // Searches backwards because the comment's length isn't known yet. In a 100-byte file without a
  // comment the record is found at once at 78; a 10-byte comment moves it to 68. `at` is unsigned,
  // so zero is tested before the decrement.
  std::uint64_t at = tailSize - kEndRecordSize;
  for (;; --at) {
    if (readU32(&tail[at]) == kEndSignature) break;
    if (at == 0) return fail(error, "not a zip archive (no central directory)");
  }
  const unsigned char* record = &tail[at];
  const std::uint32_t count = readU16(record + 10);
  const std::uint64_t dirSize = readU32(record + 12);
  const std::uint64_t dirOffset = readU32(record + 16);
  // All-ones fields are how Zip64 marks values kept elsewhere. The range test also bounds the
  // allocation below by the file's own size.
  if (count == 0xFFFF || dirOffset == 0xFFFFFFFFull || dirOffset + dirSize > fileSize) {
    return fail(error, "unsupported zip (Zip64 or damaged)");
  }
  std::vector<unsigned char> dir(static_cast<std::size_t>(dirSize));
  if (!readAt(in, dirOffset, dir.data(), dirSize)) return fail(error, "zip: can't read the central directory");

  std::uint64_t p = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    // The last entry's extra and comment lengths were added unchecked, so p may lie past the end;
    // testing that first keeps the unsigned subtraction from wrapping.
    if (p > dirSize || dirSize - p < 46) return fail(error, "zip: damaged central directory");
    const unsigned char* h = &dir[static_cast<std::size_t>(p)];
    if (readU32(h) != kCentralSignature) return fail(error, "zip: damaged central directory");
    ZipEntry e;
    e.flags = readU16(h + 8);
    e.method = readU16(h + 10);
    e.crc32 = readU32(h + 16);
    e.compressedSize = readU32(h + 20);
    e.uncompressedSize = readU32(h + 24);
    const std::uint64_t n = readU16(h + 28), extra = readU16(h + 30), comment = readU16(h + 32);
    e.localHeaderOffset = readU32(h + 42);
    // The name's length comes from the archive, so it is bounded before the name is copied.
    if (p + 46 + n > dirSize) return fail(error, "zip: damaged central directory");
    e.name.assign(reinterpret_cast<const char*>(h + 46), static_cast<std::size_t>(n));
    // Done here so that extractZip recognises a folder entry by "/" alone.
    for (char& c : e.name) {
      if (c == '\\') c = '/';
    }
    entries.push_back(std::move(e));
    // The next header follows the 46 fixed bytes and three variable fields: a 9-byte name with no
    // extra or comment moves p by 55.
    p += 46 + n + extra + comment;
  }
  return true;
}

bool extractZip(const std::filesystem::path& archive, const std::filesystem::path& destination,
                std::string& error, const ZipLimits& limits) {
  std::vector<ZipEntry> entries;
  if (!readZipDirectory(archive, entries, error)) return false;
  if (entries.size() > limits.maxEntries) {
    return fail(error, "zip: too many entries (" + std::to_string(entries.size()) + ")");
  }
  // The directory's sizes bound what unpacking writes (an entry that inflates
  // to more than its size fails), so their sum caps the whole archive.
  std::uint64_t total = 0;
  // The directory holds fewer than 65535 entries of under 4 GiB each, so this sum can't overflow
  // 64 bits.
  for (const ZipEntry& e : entries) total += e.uncompressedSize;
  if (total > limits.maxTotalBytes) {
    return fail(error, "zip: the archive unpacks to " + std::to_string(total) + " bytes, more than " +
                           std::to_string(limits.maxTotalBytes));
  }

  std::ifstream in(archive, std::ios::binary);
  if (!in) return fail(error, "can't open " + pathText(archive));
  in.seekg(0, std::ios::end);
  const std::uint64_t fileSize = static_cast<std::uint64_t>(in.tellg());
  std::error_code ec;
  // An error isn't reported here; it shows when a file below the folder can't be opened.
  std::filesystem::create_directories(destination, ec);

  for (const ZipEntry& e : entries) {
    // Must come before the join and before back(), which is undefined on an empty name; this test
    // refuses empty ones.
    if (!isSafeRelativePath(e.name)) return fail(error, "zip: unsafe name " + e.name);
    const std::filesystem::path target = destination / std::filesystem::path(e.name);
    if (e.name.back() == '/') {
      std::filesystem::create_directories(target, ec);
      continue;
    }
    if (e.flags & 1) return fail(error, "zip: " + e.name + " is encrypted");
    if (e.method != 0 && e.method != 8) {
      return fail(error, "zip: " + e.name + " uses an unsupported compression (" + std::to_string(e.method) + ")");
    }
    if (e.uncompressedSize > kLargestEntry || e.compressedSize > kLargestEntry) {
      return fail(error, "zip: " + e.name + " is too big");
    }
    // The local header repeats the name and extra fields with lengths of its own, so the data's
    // start is worked out from it and not from the directory. A header at 1000 with an 8-byte name
    // and no extra puts the data at 1038.
    unsigned char local[30];
    if (!readAt(in, e.localHeaderOffset, local, sizeof local) || readU32(local) != kLocalSignature) {
      return fail(error, "zip: damaged entry " + e.name);
    }
    // All in 64 bits: the 32-bit fields can't overflow the sum.
    const std::uint64_t dataOffset = e.localHeaderOffset + 30 + readU16(local + 26) + readU16(local + 28);
    if (dataOffset + e.compressedSize > fileSize) return fail(error, "zip: " + e.name + " is cut short");
    // A stored entry whose sizes differ can't be right, whatever its bytes.
    if (e.method == 0 && e.compressedSize != e.uncompressedSize) {
      return fail(error, "zip: " + e.name + " is damaged (CRC)");
    }

    std::filesystem::create_directories(target.parent_path(), ec);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    std::uint32_t crc = 0;
    // From here on failures are collected instead of returned, so that they all pass through the
    // removal of the partial file below.
    std::string problem;
    if (!out) {
      problem = "can't write " + pathText(target) + " (disk full?)";
    } else {
      problem = unpackEntry(in, dataOffset, e, out, crc);
    }
    // The CRC is compared only when unpacking succeeded, so the first reason is the one reported.
    if (problem.empty() && crc != e.crc32) problem = "zip: " + e.name + " is damaged (CRC)";
    if (out) out.close();
    // unpackEntry doesn't check its writes, and closing flushes what is still buffered, so a
    // failed write of either kind is noticed here.
    if (problem.empty() && !out) problem = "can't write " + pathText(target) + " (disk full?)";
    if (!problem.empty()) {
      std::filesystem::remove(target, ec);
      return fail(error, problem);
    }
  }
  return true;
}

}  // namespace update
