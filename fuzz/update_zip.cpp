// Arbitrary bytes as an update archive: the reader never crashes or hangs,
// and whatever it unpacks stays inside the destination folder.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "update/zip.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path work = fs::temp_directory_path() / ("orvane_fuzz_zip_" + std::to_string(::getpid()));
  std::error_code ec;
  fs::remove_all(work, ec);
  fs::create_directories(work / "out", ec);
  {
    std::ofstream out(work / "in.zip", std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::string error;
  // Small caps: a fuzzed archive may ask for gigabytes.
  const bool ok = update::extractZip(work / "in.zip", work / "out", error, {.maxTotalBytes = 1 << 20, .maxEntries = 64});
  if (!ok && error.empty()) __builtin_trap();
  for (const auto& entry : fs::directory_iterator(work, ec)) {
    const std::string name = entry.path().filename().string();
    if (name != "in.zip" && name != "out") __builtin_trap();  // something landed outside
  }
  for (const auto& entry : fs::recursive_directory_iterator(work / "out", ec)) {
    if (fs::is_symlink(entry.symlink_status())) __builtin_trap();
  }
  fs::remove_all(work, ec);
  return 0;
}
