#pragma once
// Fetching an update archive into a file while counting, hashing and
// reporting it, then checking it against its release description. A file
// that fails a check is deleted.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "update/release.h"

namespace update {

enum class DownloadResult { Ok = 0, Damaged = 1, Failed = 2 };

using DownloadProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Refuses a release whose signature is not valid under `updateKey` before
// anything is fetched (Damaged); then streams the archive to `target`.
DownloadResult download(const Release& release, const std::filesystem::path& target, std::string& error,
                        const DownloadProgress& progress, const std::atomic<bool>* cancel,
                        const std::string& updateKey);

// The archive on disk checked again against the release: its size and
// SHA-256. False with the reason.
bool verifyArchive(const std::filesystem::path& archive, const Release& release, std::string& error);

}  // namespace update
