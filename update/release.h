#pragma once
// The release description, release.json, beneath the game's web page: what
// version is offered, where its archive lies, its size and SHA-256, and the
// maker's Ed25519 signature over those.
#include <atomic>
#include <cstdint>
#include <string>

namespace update {

// The game's web page without its scheme; the built-in feed is beneath it.
inline constexpr const char* kWebPageAddress = "orvane.net/games/orvane";
inline constexpr const char* kBuiltInFeed = "https://orvane.net/games/orvane";
// release.json is small; anything bigger than this is not one.
inline constexpr std::uint64_t kReleaseJsonLimit = 1048576;

struct Release {
  std::string version;
  std::string file;       // the archive's name on the server; not used for the local file
  std::string sha256;     // 64 lower-case hex digits
  std::string notes;
  std::string update_url; // absolute
  std::uint64_t size = 0;
  std::string signature;  // 128 hex digits: Ed25519 over releaseSignedText
};

// Fetches base + "/release.json" and reads it. On false `error` says why.
// The fetch stops when `cancel` is set.
bool fetchRelease(const std::string& feedBase, Release& out, std::string& error,
                  const std::atomic<bool>* cancel = nullptr);

// Reads a fetched release.json against its feed base (trailing slashes
// already removed): steps after the fetch, exposed for tests.
bool readRelease(const std::string& json, const std::string& base, Release& out, std::string& error);

// The bytes the maker signs: the version, the size and the digest.
std::string releaseSignedText(const Release& release);

// True when the release's signature is valid under the public key (64 hex
// digits).
bool releaseSignatureValid(const Release& release, const std::string& publicKeyHex);

}  // namespace update
