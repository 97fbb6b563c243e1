// The --update-test tool: what an installed copy's check would do, written
// as one JSON line to a report file. It installs and starts nothing.
#include <fstream>

#include "platform/process.h"
#include "update/download.h"
#include "update/json.h"
#include "update/updater.h"
#include "update/version.h"

namespace update {

// Runs the check and a trial download, with the outcome in `result`: error, up_to_date, downloaded
// or rejected. The return value tells only whether the report was written, so a failed check still
// returns 0.
int selfTest(const std::string& feed, const std::string& reportPath, const std::string& currentVersion,
             const std::string& updateKey) {
  std::string offered, result, detail;
  Release release;
  if (!fetchRelease(feed, release, detail)) {
    result = "error";
  } else {
    offered = release.version;
    if (compareVersions(offered, currentVersion) <= 0) {
      result = "up_to_date";
      detail = offered + " is not newer than " + currentVersion;
    } else {
      // The process id in the name keeps two tests running at once out of each other's folder.
      const std::filesystem::path folder =
          platform::temporaryFolder() / ("orvane_update_test_" + std::to_string(platform::processId()));
      std::error_code ec;
      // Clears what an earlier process with the same id may have left; a failure here is ignored.
      std::filesystem::remove_all(folder, ec);
      const DownloadResult r = download(release, folder / "update.bin", detail, DownloadProgress(), nullptr, updateKey);
      if (r == DownloadResult::Ok) {
        result = "downloaded";
        detail = std::to_string(release.size) + " bytes, SHA-256 OK";
      } else {
        // Only a damaged download counts as rejected; `detail` holds the reason that download
        // gave.
        result = r == DownloadResult::Damaged ? "rejected" : "error";
      }
      std::filesystem::remove_all(folder, ec);
    }
  }
  std::ofstream out(std::filesystem::path(reportPath), std::ios::binary | std::ios::trunc);
  if (!out) return 1;
  out << "{\"current\": " << jsonQuote(currentVersion) << ", \"offered\": " << jsonQuote(offered)
      << ", \"result\": " << jsonQuote(result) << ", \"detail\": " << jsonQuote(detail) << "}\n";
  // Closing flushes the buffered text, so a failed write shows in the check below.
  out.close();
  return out.fail() ? 1 : 0;
}

}  // namespace update
