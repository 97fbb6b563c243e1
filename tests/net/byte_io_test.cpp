/*
 * Checks the byte reader and writer by round trips and by input that ends too soon. A Writer
 * appends to its byte vector; a Reader walks a range of bytes with a position and an ok flag. Once
 * a read fails, ok stays false, so a caller can read a whole record and test the flag once at the
 * end. Fixed-size reads that fall short consume nothing, whereas strings and item counts keep what
 * did arrive.
 */
#include "net/byte_io.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(ByteReader, ShortReadYieldsZeroKeepsPositionAndStaysFailed) {
  const std::uint8_t data[] = {0x11, 0x22, 0x33};
  net::Reader r(data, sizeof data);
  EXPECT_EQ(r.readU32(), 0u);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.position(), 0u);
  // The next byte is still there to read, but the failure sticks.
  EXPECT_EQ(r.readU8(), 0x11);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.position(), 1u);
}

TEST(ByteReader, EveryReadStopsAtTheEnd) {
  const std::uint8_t data[] = {1, 2, 3, 4, 5};
  struct Case {
    const char* name;
    std::size_t skip;  // bytes consumed before the read
    void (*read)(net::Reader&);
  };
  const Case cases[] = {
      {"u16 at last byte", 4, [](net::Reader& r) { EXPECT_EQ(r.readU16(), 0); }},
      {"u64", 0, [](net::Reader& r) { EXPECT_EQ(r.readU64(), 0u); }},
      {"f32", 2, [](net::Reader& r) { EXPECT_EQ(r.readF32(), 0.0f); }},
      {"vec3", 0, [](net::Reader& r) { EXPECT_EQ(r.readVec3(), glm::vec3(0.0f)); }},
      {"cell", 0, [](net::Reader& r) { EXPECT_EQ(r.readCell(), glm::ivec3(0)); }},
      {"bytes", 1, [](net::Reader& r) {
         std::uint8_t out[8] = {};
         EXPECT_FALSE(r.readBytes(out, 5));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    net::Reader r(data, sizeof data);
    std::uint8_t skipped[8];
    // With a skip of 0 this also requires an empty read to succeed.
    ASSERT_TRUE(r.readBytes(skipped, c.skip));
    c.read(r);
    EXPECT_FALSE(r.ok);
    // A vec3 needs 12 bytes and finds 5: its first float would fit, yet the position must not move
    // at all.
    EXPECT_EQ(r.position(), c.skip);
  }
}

TEST(ByteWriter, PrimitivesAreLittleEndianAndReadBack) {
  net::Writer w;
  w.putU8(0xAB);
  w.putU16(0x1234);
  w.putI16(-2);
  w.putU32(0xDEADBEEF);
  w.putI32(-5);
  w.putU64(0x0102030405060708ull);
  w.putF32(1.5f);
  w.putVec3({1.0f, -2.0f, 3.25f});
  w.putCell({-128, -320, 127});
  ASSERT_EQ(w.size(), 1u + 2 + 2 + 4 + 4 + 8 + 4 + 12 + 12);
  EXPECT_EQ(w.bytes[1], 0x34);
  EXPECT_EQ(w.bytes[2], 0x12);
  EXPECT_EQ(w.bytes[13], 0x08);  // u64 starts at 13, low byte first

  net::Reader r(w.bytes);
  EXPECT_EQ(r.readU8(), 0xAB);
  EXPECT_EQ(r.readU16(), 0x1234);
  EXPECT_EQ(r.readI16(), -2);
  EXPECT_EQ(r.readU32(), 0xDEADBEEFu);
  EXPECT_EQ(r.readI32(), -5);
  EXPECT_EQ(r.readU64(), 0x0102030405060708ull);
  EXPECT_EQ(r.readF32(), 1.5f);
  EXPECT_EQ(r.readVec3(), glm::vec3(1.0f, -2.0f, 3.25f));
  EXPECT_EQ(r.readCell(), glm::ivec3(-128, -320, 127));
  EXPECT_TRUE(r.ok);
  // Reading in the order of writing has to use up all 49 bytes; a wrong width in either class
  // would show here.
  EXPECT_TRUE(r.atEnd());
}

TEST(ByteText, LongTextIsCutAt65535Bytes) {
  net::Writer w;
  std::string text(70000, 'x');
  // Marks the last byte that survives the cut, so losing one byte too many would show in the
  // comparison.
  text[65534] = 'y';
  w.writeString(text);
  ASSERT_EQ(w.size(), 2u + 65535u);
  EXPECT_EQ(w.bytes[0], 0xFF);
  EXPECT_EQ(w.bytes[1], 0xFF);
  net::Reader r(w.bytes);
  const std::string back = r.readString();
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(back, text.substr(0, 65535));
}

TEST(ByteText, CountPastTheEndKeepsWhatIsThereThenFails) {
  // The count says 10 in two bytes, low byte first, but only three characters follow.
  const std::uint8_t data[] = {10, 0, 'a', 'b', 'c'};
  net::Reader r(data, sizeof data);
  EXPECT_EQ(r.readString(), "abc");
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.atEnd());
}

TEST(ByteItemCounts, WrittenAs28BytesInKindOrder) {
  game::ItemCounts counts;
  counts[game::ItemKind::Coal] = 3;
  counts[game::ItemKind::HayTorch] = 1;
  net::Writer w;
  w.writeItemCounts(counts);
  ASSERT_EQ(w.size(), 28u);
  // Each count takes two bytes, so kind k starts at byte 2k: Coal, kind 1, at 2 and HayTorch, kind
  // 13, at 26.
  std::vector<std::uint8_t> expected(28, 0);
  expected[2] = 3;
  expected[26] = 1;
  EXPECT_EQ(w.bytes, expected);
  net::Reader r(w.bytes);
  EXPECT_EQ(r.readItemCounts(), counts);
  EXPECT_TRUE(r.ok);
}

TEST(ByteItemCounts, ShortRecordLeavesMissingCountsZero) {
  // Kind 0 reads 0 and kind 1 reads 7. The lone 9 is half a count and is dropped, so the total is
  // 7 and not 16.
  const std::uint8_t data[] = {0, 0, 7, 0, 9};
  net::Reader r(data, sizeof data);
  const game::ItemCounts counts = r.readItemCounts();
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(counts[1], 7);
  EXPECT_EQ(counts.total(), 7u);
}

TEST(ByteFinite, NonFiniteFloatsAndVectorsFailTheRead) {
  const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity()};
  for (float b : bad) {
    net::Writer w;
    w.putF32(b);
    w.putVec3({1.0f, b, 2.0f});
    net::Reader one(w.bytes);
    EXPECT_EQ(one.readFiniteF32(), 0.0f);
    EXPECT_FALSE(one.ok);
    // Starts past the 4-byte float, so the failure comes from the vector alone. One bad component
    // zeroes all three.
    net::Reader vec(w.bytes.data() + 4, 12);
    EXPECT_EQ(vec.readFiniteVec3(), glm::vec3(0.0f));
    EXPECT_FALSE(vec.ok);
  }
  net::Writer w;
  // Huge but finite values pass: the check is not one of range.
  w.putVec3({1.0f, -1e30f, 0.0f});
  net::Reader r(w.bytes);
  EXPECT_EQ(r.readFiniteVec3(), glm::vec3(1.0f, -1e30f, 0.0f));
  EXPECT_TRUE(r.ok);
}

TEST(ByteReader, ReserveBoundNeverExceedsWhatTheBytesHold) {
  std::vector<std::uint8_t> data(100);
  net::Reader r(data);
  // 100 bytes hold 16 whole records of 6, however many the count claims, so a false count cannot
  // force a huge reservation. A record size of 0 gives 0 instead of a division by zero.
  EXPECT_EQ(r.reserveBound(0xFFFFFFFFu, 6), 16u);
  EXPECT_EQ(r.reserveBound(3, 6), 3u);
  EXPECT_EQ(r.reserveBound(10, 0), 0u);
}

}  // namespace
