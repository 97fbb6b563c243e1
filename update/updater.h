#pragma once
// The self-updater: checks the release feed on a thread of its own, offers a
// newer version, downloads, verifies and installs it on request, and keeps
// its state for the menus. A second thread clears the backups of the last
// update at start.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "update/install.h"
#include "update/release.h"

namespace update {

// The update check tool: writes the one-line JSON report to reportPath;
// 0 when written, 1 when not.
int selfTest(const std::string& feed, const std::string& reportPath, const std::string& currentVersion,
             const std::string& updateKey);

struct UpdaterOptions {
  std::string updateKey;       // 64 hex digits: the key release.json must be signed with
  bool installAllowed = true;  // false: download and verify, never install over the folder
  const InstallHooks* installHooks = nullptr;  // tests: fail or stop the install at a file
};

class Updater {
public:
  enum State : std::int32_t {
    Idle = 0,
    Checking = 1,
    CheckFailed = 2,
    UpToDate = 3,
    Available = 4,
    Downloading = 5,
    Installing = 6,
    Installed = 7,
    Failed = 8,
  };

  Updater(std::string feedBase, std::string currentVersion, std::filesystem::path exePath,
          UpdaterOptions options = UpdaterOptions());
  ~Updater();
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  void startCheck();
  void startUpdate();
  void cancel() { cancelRequested = true; }
  Release release() const;
  std::string error() const;
  // What the start-up recovery of a cut-off install did ("" for nothing).
  const std::string& recoveryReport() const { return recoveryReport_; }
  const std::filesystem::path& programPath() const { return exePath; }

  std::atomic<std::int32_t> state{Idle};
  std::atomic<float> progress{0.0f};

private:
  void doCheck();
  void doUpdate();
  void fail(std::int32_t newState, const std::string& text);
  template <class Body> void startWorker(Body body);

  std::string feedBase;
  std::string currentVersion;
  std::filesystem::path exePath;
  std::filesystem::path exeDir;
  UpdaterOptions options;
  std::atomic<bool> cancelRequested{false};
  mutable std::mutex mutex;
  Release lastRelease;
  std::string lastError;
  std::string recoveryReport_;
  std::thread worker;
  std::thread cleanupThread;
  std::atomic<bool> stopCleanup{false};
};

}  // namespace update
