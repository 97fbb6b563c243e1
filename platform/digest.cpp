// Stands in for BCrypt's SHA-256 and signature verification: OpenSSL EVP.
// Leaves out: algorithm providers other than the default one.
#include "platform/digest.h"

#include <openssl/evp.h>

namespace platform {

Sha256Context::Sha256Context() {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // When initialisation fails the context is freed and the pointer nulled, so `ctx_` holds either
  // null or a context ready for data.
  if (ctx && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) {
    EVP_MD_CTX_free(ctx);
    ctx = nullptr;
  }
  ctx_ = ctx;
}

Sha256Context::~Sha256Context() { release(); }

void Sha256Context::release() {
  if (ctx_) EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_));
  ctx_ = nullptr;
}

void Sha256Context::add(const void* data, std::size_t size) {
  if (ctx_ && size > 0) EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), data, size);
}

bool Sha256Context::finish(unsigned char out[32]) {
  if (!ctx_) return false;
  unsigned int length = 0;
  const bool ok = EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), out, &length) == 1 && length == 32;
  // The context goes whether or not the digest came out, so one object gives at most one digest: a
  // second finish returns false.
  release();
  return ok;
}

bool verifyEd25519(const unsigned char publicKey[32], const void* message, std::size_t size,
                   const unsigned char signature[64]) {
  EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey, 32);
  if (!key) return false;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  bool ok = false;
  // Ed25519 does its own hashing, so no digest is named here and the message must go in as one
  // piece below.
  if (ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1) {
    ok = EVP_DigestVerify(ctx, signature, 64, static_cast<const unsigned char*>(message), size) == 1;
  }
  // This accepts null, so a failed allocation needs no branch of its own.
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(key);
  return ok;
}

}  // namespace platform
