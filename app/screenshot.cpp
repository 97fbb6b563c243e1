// App: F12 screenshots. Only a free file name is chosen here; the renderer
// writes the next drawn frame there and the frame step reports the result.
#include <ctime>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "app/app.h"
#include "platform/program_folder.h"

namespace {

// True when nothing is at `p`; an unreadable folder counts as taken so the
// name search never loops on a test that keeps failing.
bool freeName(const std::filesystem::path& p, bool& failed) {
  std::error_code ec;
  const auto st = std::filesystem::symlink_status(p, ec);
  if (st.type() == std::filesystem::file_type::not_found) return true;
  if (ec) failed = true;
  return false;
}

}  // namespace

std::string screenshotFileName(const std::filesystem::path& folder, const std::string& stamp) {
  std::string base = "orvane_" + stamp;
  for (int n = 2;; ++n) {
    bool failed = false;
    const std::filesystem::path candidate = folder / (base + ".png");
    if (freeName(candidate, failed)) return candidate.string();
    if (failed) return {};
    base = "orvane_" + stamp + "_" + std::to_string(n);
  }
}

void App::requestScreenshot() {
  const std::filesystem::path folder = platform::screenshotDir();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  char stamp[32] = {};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
  const std::string path = screenshotFileName(folder, stamp);
  if (path.empty()) {
    std::cerr << "screenshot: can't look into " << folder.string() << "\n";
    return;
  }
  renderer.requestScreenshot(path);
}
