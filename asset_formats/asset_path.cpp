#include "asset_formats/asset_path.h"

#include <filesystem>
#include <system_error>

#include "platform/program_folder.h"

namespace assets {
namespace {

// Fixed when the program is built; used only when that folder exists, so an
// installed copy never depends on where it was built or on the working folder.
const std::filesystem::path& developmentAssets() {
  static const std::filesystem::path dir = ORVANE_SOURCE_ASSETS;
  return dir;
}

bool fileExists(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::exists(p, ec);
}

}  // namespace

std::string assetRoot() {
  if (fileExists(developmentAssets())) return developmentAssets().string();
  return (platform::exeDir() / "assets").string();
}

std::string assetPath(const std::string& relative) {
  const std::filesystem::path dev = developmentAssets() / relative;
  if (fileExists(dev)) return dev.string();
  return (platform::exeDir() / "assets" / relative).string();
}

std::string uiFontPath() {
  // Segoe UI and Consolas are Windows fonts; the build copies DejaVu Sans into
  // the program folder's assets as the fallback, which is what Linux uses.
  const std::filesystem::path shipped = platform::exeDir() / "assets" / "fonts" / "ui_fallback.ttf";
  if (fileExists(shipped)) return shipped.string();
  return assetPath("fonts/ui_fallback.ttf");
}

}  // namespace assets
