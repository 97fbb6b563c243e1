// [SECTION] the updater's threads   [SECTION] check   [SECTION] download and install
#include "update/updater.h"

#include <chrono>
#include <exception>

#include "update/download.h"
#include "update/install.h"
#include "update/version.h"
#include "update/zip.h"

namespace update {

Updater::Updater(std::string feed, std::string version, std::filesystem::path exe, UpdaterOptions opts)
    : feedBase(std::move(feed)),
      currentVersion(std::move(version)),
      exePath(std::move(exe)),
      exeDir(exePath.parent_path()),
      options(std::move(opts)) {
  // An install cut off by a crash or a kill is finished or put back before
  // anything else looks at the folder.
  if (options.installAllowed) recoverInstall(exeDir, recoveryReport_);
  cleanupThread = std::thread([this] {
    for (int attempt = 0; attempt < 40; ++attempt) {
      if (stopCleanup) return;
      try {
        if (cleanUpBackups(exeDir)) return;
      } catch (const std::exception&) {
        return;  // a clean-up that throws is retried at the next start
      }
      for (int i = 0; i < 25 && !stopCleanup; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
}

Updater::~Updater() {
  stopCleanup = true;
  cancelRequested = true;
  if (worker.joinable()) worker.join();
  if (cleanupThread.joinable()) cleanupThread.join();
}

Release Updater::release() const {
  std::lock_guard<std::mutex> lock(mutex);
  return lastRelease;
}

std::string Updater::error() const {
  std::lock_guard<std::mutex> lock(mutex);
  return lastError;
}

void Updater::fail(std::int32_t newState, const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    lastError = text;
  }
  state = newState;
}

// [SECTION] the updater's threads ---------------------------------------------
// A body that throws fails the updater, never the game.
template <class Body> void Updater::startWorker(Body body) {
  if (worker.joinable()) worker.join();
  cancelRequested = false;
  worker = std::thread([this, body] {
    const std::int32_t failState = state == Checking ? CheckFailed : Failed;
    try {
      (this->*body)();
    } catch (const std::exception& e) {
      fail(failState, std::string("the updater stopped: ") + e.what());
    } catch (...) {
      fail(failState, "the updater stopped");
    }
  });
}

// [SECTION] check ---------------------------------------------------------------

void Updater::startCheck() {
  const std::int32_t s = state;
  if (s == Checking || s == Downloading || s == Installing || s == Installed) return;
  state = Checking;
  startWorker(&Updater::doCheck);
}

void Updater::doCheck() {
  Release r;
  std::string text;
  if (!fetchRelease(feedBase, r, text, &cancelRequested)) {
    fail(CheckFailed, text);
    return;
  }
  const bool newer = compareVersions(r.version, currentVersion) > 0;
  {
    std::lock_guard<std::mutex> lock(mutex);
    lastRelease = r;
    lastError.clear();
  }
  state = newer ? Available : UpToDate;
}

// [SECTION] download and install ------------------------------------------------

void Updater::startUpdate() {
  const std::int32_t s = state;
  if (!(s == Available || (s == Failed && !release().version.empty()))) return;
  stopCleanup = true;
  if (cleanupThread.joinable()) cleanupThread.join();
  state = Downloading;
  progress = 0.0f;
  startWorker(&Updater::doUpdate);
}

void Updater::doUpdate() {
  const Release r = release();
  // The local name is always our own, whatever the feed calls the file.
  const std::filesystem::path archive = exeDir / kUpdateFolder / "update.zip";
  std::string text;
  auto onProgress = [this](std::uint64_t done, std::uint64_t total) {
    progress = total == 0 ? 0.0f : static_cast<float>(static_cast<double>(done) / static_cast<double>(total));
  };
  const DownloadResult result = download(r, archive, text, onProgress, &cancelRequested, options.updateKey);
  if (result != DownloadResult::Ok) {
    if (cancelRequested) {
      state = Available;
      return;
    }
    fail(Failed, result == DownloadResult::Damaged ? "the download was damaged (" + text + ")" : text);
    return;
  }
  std::error_code ec;
  if (!options.installAllowed) {
    std::filesystem::remove(archive, ec);
    fail(Failed, "the update was downloaded and verified, but this copy has no manifest.txt and installs nothing");
    return;
  }
  state = Installing;
  // The file could have changed since it was hashed as it arrived.
  if (!verifyArchive(archive, r, text) || !install(archive, exeDir, exePath.filename().string(), text, options.installHooks)) {
    std::filesystem::remove(archive, ec);
    fail(Failed, text);
    return;
  }
  state = Installed;
}

}  // namespace update
