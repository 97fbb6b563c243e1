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

// Absent is an answer; any other failure of the test (a folder that can't be
// read) is passed on rather than taken for "absent".
bool fileExists(const std::filesystem::path& p) {
  std::error_code ec;
  const auto st = std::filesystem::status(p, ec);
  if (st.type() == std::filesystem::file_type::not_found) return false;
  if (ec) throw std::filesystem::filesystem_error("asset path", p, ec);
  return true;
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
  // Linux has no system copy of the interface fonts at a fixed path, so the
  // fallback the build copies beside the program (DejaVu Sans) comes first,
  // then the development folder's copy, unchecked: the font loader reports it.
  const std::filesystem::path shipped = platform::exeDir() / "assets" / "fonts" / "ui_fallback.ttf";
  if (fileExists(shipped)) return shipped.string();
  return (developmentAssets() / "fonts" / "ui_fallback.ttf").string();
}

}  // namespace assets
