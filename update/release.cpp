/*
 * Fetches release.json, turns it into a checked Release and verifies the signature over it.
 * fetchRelease settles the feed address and downloads the text, then readRelease parses it, checks
 * the required members and makes the archive's address absolute. Reading does not look into the
 * signature's validity: that takes a separate call to releaseSignatureValid, which rebuilds the
 * signed bytes from the Release's own fields.
 */
#include "update/release.h"

#include <cmath>

#include "platform/digest.h"
#include "update/http.h"
#include "update/json.h"
#include "update/sha256.h"

namespace update {
namespace {

const char* const kMissing = "release.json: no version, update_url, size or sha256";

bool hasControlByte(const std::string& text) {
  for (const char c : text) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return true;
  }
  return false;
}

bool isHexDigest(const std::string& text) {
  if (text.size() != 64) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// A missing member and one of another type both give "", so the check for required members catches
// both.
std::string stringMember(const JsonObject& o, const char* key) {
  const auto it = o.find(key);
  return it != o.end() && it->second.kind == JsonKind::String ? it->second.text : std::string();
}

}  // namespace

bool readRelease(const std::string& json, const std::string& base, Release& out, std::string& error) {
  out = Release();
  JsonObject o;
  std::string reason;
  if (!parseJsonObject(json, o, &reason)) {
    error = "release.json: " + reason;
    return false;
  }
  out.version = stringMember(o, "version");
  out.file = stringMember(o, "file");
  out.sha256 = stringMember(o, "sha256");
  // Must come before isHexDigest, which takes lower case only; the signed text also uses the
  // digest in this form.
  for (char& c : out.sha256) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  out.notes = stringMember(o, "notes");
  out.update_url = stringMember(o, "update_url");
  out.signature = stringMember(o, "signature");

  // The size must be a whole number of bytes that a double holds exactly.
  bool sizeGood = false;
  const auto size = o.find("size");
  if (size != o.end() && size->second.kind == JsonKind::Number) {
    const double v = size->second.number;
    // The upper bound is 2 to the 53rd. A size of 0 or 1.5 is refused, and the finite check comes
    // before the cast.
    if (std::isfinite(v) && v >= 1.0 && v <= 9007199254740992.0 && std::floor(v) == v) {
      out.size = static_cast<std::uint64_t>(v);
      sizeGood = true;
    }
  }
  if (out.version.empty() || out.update_url.empty() || !isHexDigest(out.sha256) || !sizeGood) {
    error = kMissing;
    return false;
  }
  // These texts reach the screen, the log and the file system.
  for (const std::string* t : {&out.version, &out.file, &out.update_url, &out.signature}) {
    if (hasControlByte(*t)) {
      error = "release.json: a text holds a control character";
      return false;
    }
  }
  if (out.update_url.rfind("http://", 0) != 0 && out.update_url.rfind("https://", 0) != 0) {
    std::string rest = out.update_url;
    if (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
    out.update_url = base + "/" + rest;
  }
  // Tested after the join, so given and joined addresses meet the same rule.
  if (!isTrustedUpdateUrl(out.update_url)) {
    error = "release.json: the archive is not on a secure address (" + urlForText(out.update_url) + ")";
    return false;
  }
  return true;
}

bool fetchRelease(const std::string& feedBase, Release& out, std::string& error,
                  const std::atomic<bool>* cancel) {
  out = Release();
  std::string base = feedBase;
  while (!base.empty() && base.back() == '/') base.pop_back();
  const std::string url = base + "/release.json";
  if (!isTrustedUpdateUrl(url)) {
    error = "not a secure address: " + urlForText(url);
    return false;
  }
  std::string body;
  if (!httpGetString(url, body, error, kReleaseJsonLimit, cancel)) return false;
  return readRelease(body, base, out, error);
}

// The signature covers these exact bytes, so a change in order, line ends or number format makes
// existing signatures fail.
std::string releaseSignedText(const Release& r) {
  return "orvane-release\n" + r.version + "\n" + std::to_string(r.size) + "\n" + r.sha256 + "\n";
}

bool releaseSignatureValid(const Release& release, const std::string& publicKeyHex) {
  unsigned char key[32], signature[64];
  // A release without a signature has "" here, which fails the length check in fromHex and so
  // counts as not valid.
  if (!fromHex(publicKeyHex, key, sizeof key) || !fromHex(release.signature, signature, sizeof signature)) {
    return false;
  }
  const std::string text = releaseSignedText(release);
  return platform::verifyEd25519(key, text.data(), text.size(), signature);
}

}  // namespace update
