/*
 * Resolves the running program's path through the /proc/self/exe link once and derives both
 * folders from it; after a failed read, exePath and exeDir stay empty.
 */
#include "platform/program_folder.h"

#include <system_error>

namespace platform {

std::filesystem::path exePath() {
  static const std::filesystem::path path = [] {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : p;
  }();
  return path;
}

std::filesystem::path exeDir() {
  static const std::filesystem::path dir = exePath().parent_path();
  return dir;
}

std::filesystem::path screenshotDir() { return exeDir() / "screenshots"; }

}  // namespace platform
