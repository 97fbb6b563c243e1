/*
 * Makes a fresh Ed25519 key pair, fills in a release from an archive's bytes and writes it out as
 * JSON. The signature is computed from the finished version, size and digest, and the JSON writer
 * copies it without signing again, so a test that changes a member afterwards gets a release with
 * an outdated signature. Checks have to use the public key of the same key object.
 */
#pragma once
// A release signing key made for the test run, and release.json texts
// signed with it, for the updater's tests.
#include <openssl/evp.h>

#include <memory>
#include <string>

#include "update/json.h"
#include "update/release.h"
#include "update/sha256.h"

namespace release_fixture {

class TestKey {
public:
  TestKey() {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY_keygen(ctx, &key_);
    EVP_PKEY_CTX_free(ctx);
    unsigned char pub[32];
    std::size_t len = sizeof pub;
    EVP_PKEY_get_raw_public_key(key_, pub, &len);
    publicHex = update::toHex(pub, len);
  }
  ~TestKey() { EVP_PKEY_free(key_); }
  // The object owns the key, and a copy would free it a second time.
  TestKey(const TestKey&) = delete;
  TestKey& operator=(const TestKey&) = delete;

  // Ed25519 takes the whole message in one call and no separate digest, hence the null arguments.
  // The 64 bytes become 128 hex digits.
  std::string signHex(const std::string& message) const {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_);
    unsigned char sig[64];
    std::size_t len = sizeof sig;
    EVP_DigestSign(ctx, sig, &len, reinterpret_cast<const unsigned char*>(message.data()), message.size());
    EVP_MD_CTX_free(ctx);
    return update::toHex(sig, len);
  }

  std::string publicHex;

private:
  EVP_PKEY* key_ = nullptr;
};

inline std::string sha256Hex(const std::string& bytes) {
  update::Sha256 d;
  d.add(bytes.data(), bytes.size());
  return d.finishHex();
}

// A release of `archive` at `url`, signed with `key`.
inline update::Release signedRelease(const std::string& version, const std::string& archive, const std::string& url,
                                     const TestKey& key) {
  update::Release r;
  r.version = version;
  r.file = "orvane-" + version + ".zip";
  r.sha256 = sha256Hex(archive);
  r.size = archive.size();
  r.update_url = url;
  // Comes last, because the signed text is built from the members set above.
  r.signature = key.signHex(update::releaseSignedText(r));
  return r;
}

inline std::string releaseJson(const update::Release& r) {
  return "{\"version\": " + update::jsonQuote(r.version) + ", \"file\": " + update::jsonQuote(r.file) +
         ", \"sha256\": " + update::jsonQuote(r.sha256) + ", \"size\": " + std::to_string(r.size) +
         ", \"update_url\": " + update::jsonQuote(r.update_url) + ", \"notes\": \"fixes\", \"signature\": " +
         update::jsonQuote(r.signature) + "}";
}

}  // namespace release_fixture
