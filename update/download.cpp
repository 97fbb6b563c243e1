/*
 * Streams a release's archive to disk and decides whether it may be kept. The signature and the
 * address are checked before any request; then httpGet feeds a sink that counts, hashes and writes
 * each block. The count and the digest are compared with the release once the transfer has ended,
 * and a target that was opened but not accepted is removed. verifyArchive repeats the size and
 * hash check from the file itself, independently of the download's running digest.
 */
#include "update/download.h"

#include <fstream>

#include "update/http.h"
#include "update/sha256.h"
#include "update/zip.h"

namespace update {

DownloadResult download(const Release& release, const std::filesystem::path& target, std::string& error,
                        const DownloadProgress& progress, const std::atomic<bool>* cancel,
                        const std::string& updateKey) {
  // Downloaded code runs: only what the maker signed is fetched at all.
  if (!releaseSignatureValid(release, updateKey)) {
    error = "release.json's signature doesn't match the update key";
    return DownloadResult::Damaged;
  }
  if (!isTrustedUpdateUrl(release.update_url)) {
    error = "not a secure address: " + urlForText(release.update_url);
    return DownloadResult::Failed;
  }
  std::error_code ec;
  // A failure here isn't reported on its own: without the folder, opening the target below fails
  // and gives the error.
  std::filesystem::create_directories(target.parent_path(), ec);
  Sha256 digest;
  std::uint64_t written = 0;
  bool tooBig = false;
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (!out) {
    error = "can't write " + pathText(target);
    return DownloadResult::Failed;
  }
  auto sink = [&](const unsigned char* data, std::uint64_t size) {
    written += size;
    // Tested before the write, so the file never grows past the release's size: with 1000
    // announced and 900 written, a block of 200 makes the count 1100 and is dropped whole.
    if (written > release.size) {
      tooBig = true;
      error = "the download is bigger than release.json says";
      return false;
    }
    digest.add(data, size);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) {
      error = "can't write " + pathText(target) + " (disk full?)";
      return false;
    }
    return true;
  };
  HttpProgress onProgress;
  if (progress) {
    // A total of 0 means the server gave no length; the release's size stands in, so the caller
    // still has something to measure against.
    onProgress = [&](std::uint64_t done, std::uint64_t total) { progress(done, total == 0 ? release.size : total); };
  }
  const bool fetched = httpGet(release.update_url, sink, error, onProgress, cancel);
  // Closing flushes what the stream still buffers, so a full disk may show only now. The state is
  // read after it for that reason.
  out.close();
  const bool closed = !out.fail();

  auto discard = [&](DownloadResult result) {
    std::filesystem::remove(target, ec);
    return result;
  };
  if (fetched && !tooBig) {
    if (!closed) {
      error = "can't write " + pathText(target) + " (disk full?)";
      return discard(DownloadResult::Failed);
    }
    // Only a short file gets here, since the sink has already stopped a long one.
    if (written != release.size) {
      error = "size " + std::to_string(written) + " bytes, release.json says " + std::to_string(release.size);
      return discard(DownloadResult::Damaged);
    }
    const std::string hex = digest.finishHex();
    if (hex != release.sha256) {
      error = "SHA-256 " + hex + " doesn't match release.json's " + release.sha256;
      return discard(DownloadResult::Damaged);
    }
    return DownloadResult::Ok;
  }
  // Too many bytes count as a bad archive; a lost connection, a cancel or a failed write is
  // Failed. The error text was set by the sink or by httpGet.
  return discard(tooBig ? DownloadResult::Damaged : DownloadResult::Failed);
}

bool verifyArchive(const std::filesystem::path& archive, const Release& release, std::string& error) {
  std::string hex;
  std::uint64_t size = 0;
  if (!fileSha256(archive, hex, size)) {
    error = "can't read " + pathText(archive);
    return false;
  }
  if (size != release.size || hex != release.sha256) {
    error = "the downloaded archive changed on disk";
    return false;
  }
  return true;
}

}  // namespace update
