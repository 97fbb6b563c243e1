// SHA-256 against the published FIPS 180-4 examples, hex helpers, and the
// Ed25519 check against RFC 8032's first test vector.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/digest.h"
#include "update/sha256.h"

namespace {

// Hashes fixed texts in one piece and in two, then checks hex conversion and a signature. A hasher
// takes its bytes through add and gives its digest once through finishHex; after that, or after
// close, it gives the empty text. The signature test needs fromHex to fill its key and signature
// first.
std::string sha(const std::string& text) {
  update::Sha256 d;
  d.add(text.data(), text.size());
  return d.finishHex();
}

TEST(Sha256, PublishedVectors) {
  EXPECT_EQ(sha(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // 56 bytes: with the padding byte and the 8-byte length that makes 65, so the padding spills
  // into a second 64-byte block.
  EXPECT_EQ(sha("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(sha("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrs"
                "mnopqrstnopqrstu"),
            "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1");
  // Exactly 15625 blocks of 64 bytes, so the padding fills a block of its own.
  EXPECT_EQ(sha(std::string(1000000, 'a')), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, PiecesGiveTheSameDigest) {
  const std::string text = "The quick brown fox jumps over the lazy dog";
  // Cuts at 0 and 43 make one of the two adds empty; 1 and 20 split inside a block.
  for (std::size_t cut : {std::size_t(0), std::size_t(1), std::size_t(20), text.size()}) {
    update::Sha256 d;
    d.add(text.data(), cut);
    d.add(text.data() + cut, text.size() - cut);
    EXPECT_EQ(d.finishHex(), "d7a8fbb307d7809469ca9abcb0082e4f8d5651e46d3cdb762d02d0bf37c9e592") << cut;
  }
}

TEST(Sha256, AClosedDigestGivesTheEmptyText) {
  update::Sha256 d;
  d.close();
  d.add("abc", 3);
  EXPECT_EQ(d.finishHex(), "");
  update::Sha256 once;
  EXPECT_EQ(once.finishHex().size(), 64u);
  EXPECT_EQ(once.finishHex(), "") << "a second finish must not pass for a digest";
}

TEST(Hex, RoundTripAndRefusals) {
  const unsigned char bytes[] = {0x00, 0x7f, 0x80, 0xff};
  EXPECT_EQ(update::toHex(bytes, 4), "007f80ff");
  unsigned char back[4];
  EXPECT_TRUE(update::fromHex("007F80ff", back, 4));
  EXPECT_EQ(0, std::memcmp(back, bytes, 4));
  // Seven digits can't fill four bytes; the next case has eight, but g isn't a hex digit.
  EXPECT_FALSE(update::fromHex("007f80f", back, 4));
  EXPECT_FALSE(update::fromHex("007f80fg", back, 4));
}

TEST(Ed25519, Rfc8032FirstVector) {
  unsigned char key[32], signature[64];
  ASSERT_TRUE(update::fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", key, 32));
  ASSERT_TRUE(update::fromHex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b",
                              signature, 64));
  EXPECT_TRUE(platform::verifyEd25519(key, "", 0, signature));
  EXPECT_FALSE(platform::verifyEd25519(key, "x", 1, signature));
  // One flipped bit must be enough to refuse the signature that passed above.
  signature[10] ^= 1;
  EXPECT_FALSE(platform::verifyEd25519(key, "", 0, signature));
}

}  // namespace
