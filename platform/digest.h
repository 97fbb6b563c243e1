#pragma once
// Stands in for the BCrypt provider the updater uses: a running SHA-256
// digest and an Ed25519 signature check, both through OpenSSL's libcrypto.
// Leaves out: every other algorithm, and key storage (keys are given as bytes).
#include <cstddef>
#include <cstdint>

namespace platform {

// One running SHA-256. An object whose context could not be made is
// unusable: add does nothing and finish fails.
class Sha256Context {
public:
  Sha256Context();
  ~Sha256Context();
  Sha256Context(const Sha256Context&) = delete;
  Sha256Context& operator=(const Sha256Context&) = delete;

  bool usable() const { return ctx_ != nullptr; }
  void add(const void* data, std::size_t size);
  // Writes the 32-byte digest; false when unusable or already finished.
  bool finish(unsigned char out[32]);
  void release();

private:
  void* ctx_ = nullptr;
};

// True when `signature` (64 bytes) is a valid Ed25519 signature of the
// message under the 32-byte public key.
bool verifyEd25519(const unsigned char publicKey[32], const void* message, std::size_t size,
                   const unsigned char signature[64]);

}  // namespace platform
