// The zip reader on archives written byte by byte: what unpacks, and every
// refusal with its text, with nothing of a refused entry left on disk.
#include <gtest/gtest.h>

#include "support/child_process.h"
#include "update/zip.h"
#include "update/zip_fixture.h"

// Answers and limits are written with designated initializers that leave
// the other members at their defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

namespace fs = std::filesystem;
using zip_fixture::Entry;

// Hand-made raw deflate streams of "hello": one stored block, and zlib's
// fixed-Huffman block.
const std::string kStoredBlockHello = std::string("\x01\x05\x00\xfa\xff", 5) + "hello";
// The length is given because the stream ends in a zero byte, where a plain C string would stop.
const std::string kFixedHuffmanHello("\xcb\x48\xcd\xc9\xc9\x07\x00", 7);

// The archive and the output folder lie side by side in the temporary folder. An entry that
// climbed out with "../" would land next to them, where EntryRefusals looks for it.
class ZipTest : public ::testing::Test {
protected:
  test_support::TempFolder temp{"zip_test"};
  fs::path archive() const { return temp.path() / "a.zip"; }
  fs::path out() const { return temp.path() / "out"; }

  // Overwrites the last archive, so one test can call this repeatedly. The output folder isn't
  // cleared here.
  bool extract(const std::string& bytes, std::string& error, const update::ZipLimits& limits = update::ZipLimits()) {
    zip_fixture::writeFile(archive(), bytes);
    return update::extractZip(archive(), out(), error, limits);
  }
  // Expects a refusal and hands back its text, so callers can compare the exact message in one
  // line.
  std::string failure(const std::string& bytes, const update::ZipLimits& limits = update::ZipLimits()) {
    std::string error;
    EXPECT_FALSE(extract(bytes, error, limits));
    return error;
  }
};

TEST(ZipCrc, StandardValues) {
  EXPECT_EQ(update::crc32("", 0), 0u);
  EXPECT_EQ(update::crc32("hello", 5), 0x3610a686u);
  EXPECT_EQ(update::crc32("123456789", 9), 0xCBF43926u);
  // A finished CRC can be passed back in to go on: four bytes and then five give the same value as
  // all nine at once.
  const std::uint32_t first = update::crc32Update(0, "1234", 4);
  EXPECT_EQ(update::crc32Update(first, "56789", 5), 0xCBF43926u);
}

TEST(ZipNames, SafeAndUnsafe) {
  // Backslashes count as separators, so "a\..\b" is refused like "a/../b", and a colon is refused
  // wherever it stands. The last name gets its length explicitly, or it would end at its zero byte
  // and be just "a".
  for (const std::string& name : std::vector<std::string>{"../x", "a/../b", "a//b", "./x", "/x", "\\x", "C:x", "a:b", ".", "..", "", "a/./b",
                                 "a\\..\\b", "a/..", std::string("a\0b", 3)}) {
    EXPECT_FALSE(update::isSafeRelativePath(name)) << name;
  }
  // Only a whole piece of "." or ".." is refused, so "..c" and "..." pass. A slash at the end
  // names a folder.
  for (const std::string& name : std::vector<std::string>{"a/b/c.txt", "a/b/", "a.b/..c", "x", "...", "a\\b"}) {
    EXPECT_TRUE(update::isSafeRelativePath(name)) << name;
  }
}

TEST_F(ZipTest, StoredDeflatedAndFoldersUnpack) {
  Entry local = zip_fixture::stored("extra/local.txt", "local");
  local.localExtra = std::string(9, 'L');  // the local lengths decide where the data is
  // The local extra field has 9 bytes and this one 3. A reader that used the central length would
  // start the data 6 bytes too early.
  local.centralExtra = std::string(3, 'C');
  local.comment = "a comment";
  const std::string big(300000, 'q');
  // So compressible that the last input piece is used up while output is
  // still pending.
  const std::string zeros(262207, '\0');
  const std::vector<Entry> entries = {
      zip_fixture::stored("orvane", "#!/bin/sh\n"),
      zip_fixture::deflated("data/hello.txt", "hello", kFixedHuffmanHello),
      zip_fixture::deflated("data/stored_block.txt", "hello", kStoredBlockHello),
      zip_fixture::deflated("data\\win\\back.txt", "slashes"),
      zip_fixture::deflated("empty.txt", ""),
      zip_fixture::deflated("big.bin", big),
      zip_fixture::deflated("zeros.bin", zeros),
      zip_fixture::stored("folder/", ""),
      local,
  };
  std::string error;
  ASSERT_TRUE(extract(zip_fixture::build(entries, {.comment = "archive comment"}), error)) << error;
  EXPECT_EQ(zip_fixture::readFile(out() / "orvane"), "#!/bin/sh\n");
  EXPECT_EQ(zip_fixture::readFile(out() / "data/hello.txt"), "hello");
  EXPECT_EQ(zip_fixture::readFile(out() / "data/stored_block.txt"), "hello");
  // The entry was named with backslashes and must still end up in nested folders.
  EXPECT_EQ(zip_fixture::readFile(out() / "data/win/back.txt"), "slashes");
  EXPECT_TRUE(fs::is_regular_file(out() / "empty.txt"));
  EXPECT_EQ(fs::file_size(out() / "empty.txt"), 0u);
  EXPECT_EQ(zip_fixture::readFile(out() / "big.bin"), big);
  EXPECT_EQ(zip_fixture::readFile(out() / "zeros.bin"), zeros);
  EXPECT_TRUE(fs::is_directory(out() / "folder"));
  EXPECT_EQ(zip_fixture::readFile(out() / "extra/local.txt"), "local");

  // Reads the archive that extract() left on disk, this time without unpacking it.
  std::vector<update::ZipEntry> dir;
  ASSERT_TRUE(update::readZipDirectory(archive(), dir, error));
  ASSERT_EQ(dir.size(), entries.size());
  // The directory keeps the archive's order, and its names already have forward slashes.
  EXPECT_EQ(dir[3].name, "data/win/back.txt");
  EXPECT_EQ(dir[1].method, 8);
  EXPECT_EQ(dir[1].crc32, 0x3610a686u);
  EXPECT_EQ(dir[1].compressedSize, 7u);
  EXPECT_EQ(dir[1].uncompressedSize, 5u);
}

TEST_F(ZipTest, AnEmptyArchiveCreatesTheFolder) {
  std::string error;
  // Such an archive is only the 22-byte end record. It is a success with nothing to unpack, not an
  // error.
  ASSERT_TRUE(extract(zip_fixture::build({}), error)) << error;
  EXPECT_TRUE(fs::is_directory(out()));
  EXPECT_TRUE(fs::is_empty(out()));
}

TEST_F(ZipTest, TheEndRecordNearestTheEndIsTaken) {
  // A comment that holds an end record of its own (0 entries), 22 bytes
  // before the end: that one is read, not the real one.
  std::string fake;
  // The signature's 4 bytes and 18 zeros make a complete record of 22 bytes. Its comment length is
  // zero although 22 bytes follow, so the search must accept a record that doesn't reach the end
  // of the file.
  zip_fixture::le32(fake, 0x06054B50);
  fake += std::string(18, '\0');
  const std::string bytes =
      zip_fixture::build({zip_fixture::stored("a.txt", "a")}, {.comment = fake + std::string(22, 'x')});
  zip_fixture::writeFile(archive(), bytes);
  std::vector<update::ZipEntry> dir;
  std::string error;
  ASSERT_TRUE(update::readZipDirectory(archive(), dir, error)) << error;
  // The real record would have given one entry.
  EXPECT_TRUE(dir.empty());
}

TEST_F(ZipTest, DirectoryRefusals) {
  std::string error;
  EXPECT_FALSE(update::extractZip(temp.path() / "missing.zip", out(), error));
  EXPECT_EQ(error, "can't open " + (temp.path() / "missing.zip").generic_string());

  const std::string good = zip_fixture::build({zip_fixture::stored("a.txt", "a")});
  std::string badCentral = good;
  // Spoils the first byte of the directory's signature and leaves the rest of the archive as it
  // was.
  badCentral[badCentral.find(std::string("PK\x01\x02", 4))] = 'X';
  // The length becomes 127 for a name of five bytes.
  std::string shortName = good;
  // The central header's name length (offset 28) made to run past the end.
  shortName[good.find(std::string("PK\x01\x02", 4)) + 28] = '\x7f';
  // An end record takes at least 22 bytes, so 21 is too short to search, while 22 zero bytes are
  // searched and hold no signature. 0xFFFF and 0xFFFFFFFF are the values by which zip points to a
  // Zip64 record. With a count of 2 and one header, the second header would have to be read where
  // the directory has already ended.
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"21 bytes", std::string(21, '\0'), "not a zip archive"},
      {"22 zero bytes", std::string(22, '\0'), "not a zip archive (no central directory)"},
      {"Zip64 count", zip_fixture::build({}, {.count = 0xFFFF}), "unsupported zip (Zip64 or damaged)"},
      {"Zip64 offset", zip_fixture::build({}, {.directoryOffset = 0xFFFFFFFF}), "unsupported zip (Zip64 or damaged)"},
      {"directory past the end", zip_fixture::build({}, {.directoryOffset = 1000}), "unsupported zip (Zip64 or damaged)"},
      {"more entries than headers", zip_fixture::build({zip_fixture::stored("a", "a")}, {.count = 2}),
       "zip: damaged central directory"},
      {"wrong central signature", badCentral, "zip: damaged central directory"},
      {"name past the directory", shortName, "zip: damaged central directory"},
  };
  for (const Case& c : cases) EXPECT_EQ(failure(c.bytes), c.error) << c.name;
}

TEST_F(ZipTest, EntryRefusals) {
  Entry encrypted = zip_fixture::stored("secret.txt", "s");
  // Bit 0 of the flags marks an encrypted entry.
  encrypted.flags = 1;
  encrypted.method = 12;  // encryption is named first, whatever the method
  Entry method12 = zip_fixture::stored("b.txt", "b");
  method12.method = 12;
  Entry tooBig = zip_fixture::stored("huge.bin", "h");
  // This is 2 GiB, one more than a signed 32-bit number holds. The data is a single byte, so the
  // claimed size alone brings the refusal.
  tooBig.uncompressedSize = 0x80000000u;
  Entry badLocal = zip_fixture::stored("l.txt", "l");
  // Offset 1 lies inside the first entry's local header, where no signature starts.
  badLocal.offsetOverride = 1;
  Entry farLocal = zip_fixture::stored("far.txt", "f");
  // So near the top of 32 bits that adding the 30-byte local header would wrap round to 14 in
  // 32-bit arithmetic and look like a place inside the file.
  farLocal.offsetOverride = 0xFFFFFFF0u;
  Entry cut = zip_fixture::stored("cut.txt", "cut");
  // Both sizes agree, so only the missing bytes can give the entry away.
  cut.compressedSize = cut.uncompressedSize = 5000;
  Entry badDeflate = zip_fixture::deflated("bad.txt", "hello", std::string("\xff\xff\xff\xff", 4));
  Entry badCrc = zip_fixture::stored("crc.txt", "crc");
  badCrc.crc ^= 1;
  Entry sizesDiffer = zip_fixture::stored("sizes.txt", "sizes");
  // The five stored bytes and their CRC are right; the differing size is enough for the damage
  // message.
  sizesDiffer.uncompressedSize = 4;
  Entry deflateCrc = zip_fixture::deflated("dcrc.txt", "hello", kFixedHuffmanHello);
  deflateCrc.crc = 0;
  Entry emptyBadCrc = zip_fixture::deflated("e.txt", "");
  // The CRC of no bytes is 0, so 7 is wrong: an empty file is checked as well.
  emptyBadCrc.crc = 7;
  // A bomb: a megabyte of zeros said to be a thousand bytes.
  Entry bomb = zip_fixture::deflated("bomb.bin", std::string(1 << 20, '\0'));
  // Unpacking must stop at the declared 1000 bytes instead of writing out all 1048576.
  bomb.uncompressedSize = 1000;
  Entry shortStream = zip_fixture::deflated("short.txt", "hello", kFixedHuffmanHello);
  // The stream ends properly after 5 bytes, 4 fewer than declared, and that is refused too.
  shortStream.uncompressedSize = 9;
  // Streams that stop before their end block, small and past one piece.
  Entry openStream = zip_fixture::deflated("open.txt", "hello", kFixedHuffmanHello.substr(0, 4));
  const std::string zeros(262207, '\0');
  const std::string zerosStream = zip_fixture::deflateRaw(zeros);
  Entry openZeros = zip_fixture::deflated("open.bin", zeros, zerosStream.substr(0, zerosStream.size() - 2));

  struct Case {
    Entry entry;
    std::string error;
  } cases[] = {
      {zip_fixture::stored("../evil.txt", "e"), "zip: unsafe name ../evil.txt"},
      {zip_fixture::stored("C:evil.txt", "e"), "zip: unsafe name C:evil.txt"},
      {encrypted, "zip: secret.txt is encrypted"},
      {method12, "zip: b.txt uses an unsupported compression (12)"},
      {tooBig, "zip: huge.bin is too big"},
      {badLocal, "zip: damaged entry l.txt"},
      {farLocal, "zip: damaged entry far.txt"},
      {cut, "zip: cut.txt is cut short"},
      {badDeflate, "zip: bad.txt won't decompress"},
      {badCrc, "zip: crc.txt is damaged (CRC)"},
      {sizesDiffer, "zip: sizes.txt is damaged (CRC)"},
      {deflateCrc, "zip: dcrc.txt is damaged (CRC)"},
      {emptyBadCrc, "zip: e.txt is damaged (CRC)"},
      {bomb, "zip: bomb.bin won't decompress"},
      {shortStream, "zip: short.txt won't decompress"},
      {openStream, "zip: open.txt won't decompress"},
      {openZeros, "zip: open.bin won't decompress"},
  };
  for (const Case& c : cases) {
    // Clears the files of the case before, so the checks below see only what this archive wrote.
    fs::remove_all(out());
    // A good entry first: it stays; the refused one leaves no file.
    EXPECT_EQ(failure(zip_fixture::build({zip_fixture::stored("first.txt", "1"), c.entry})), c.error);
    EXPECT_TRUE(fs::exists(out() / "first.txt")) << c.error;
    // Keeps what follows the last slash or colon, so "../evil.txt" and "C:evil.txt" both give
    // "evil.txt". With neither in the name, find_last_of() returns npos, which plus 1 wraps to 0
    // and keeps the whole name.
    const std::string clean = c.entry.name.substr(c.entry.name.find_last_of("/:") + 1);
    EXPECT_FALSE(fs::exists(out() / clean)) << c.error;
    // This is where "../evil.txt" would have gone, one level above the output folder.
    EXPECT_FALSE(fs::exists(temp.path() / "evil.txt")) << c.error;
  }
}

TEST_F(ZipTest, CapsOnTotalSizeAndEntries) {
  // Three entries of 4 bytes make 12, so a cap of 11 is just too low.
  const std::string three = zip_fixture::build(
      {zip_fixture::stored("a", "aaaa"), zip_fixture::stored("b", "bbbb"), zip_fixture::stored("c", "cccc")});
  EXPECT_EQ(failure(three, {.maxTotalBytes = 11, .maxEntries = 100}),
            "zip: the archive unpacks to 12 bytes, more than 11");
  EXPECT_EQ(failure(three, {.maxTotalBytes = 100, .maxEntries = 2}), "zip: too many entries (3)");
  EXPECT_FALSE(fs::exists(out() / "a")) << "the caps are checked before anything is written";
  std::string error;
  // Both caps are inclusive: exactly 12 bytes and exactly 3 entries pass.
  EXPECT_TRUE(extract(three, error, {.maxTotalBytes = 12, .maxEntries = 3})) << error;
}

TEST_F(ZipTest, AnUnwritableTargetIsReported) {
  // A folder of that name makes opening the file fail even for a user whom file permissions don't
  // stop.
  fs::create_directories(out() / "blocked.txt");  // a folder where the file goes
  EXPECT_EQ(failure(zip_fixture::build({zip_fixture::stored("blocked.txt", "x")})),
            "can't write " + (out() / "blocked.txt").generic_string() + " (disk full?)");
}

}  // namespace
