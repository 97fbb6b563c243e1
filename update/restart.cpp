/*
 * Starts the program again with this process's own command line, marked with a flag that shows it
 * follows an update.
 */
#include "update/restart.h"

#include <algorithm>

#include "platform/process.h"

namespace update {

std::vector<std::string> restartArguments(std::vector<std::string> args) {
  if (args.empty()) args.push_back("orvane");
  // The search skips the program name; the line above makes sure there is one, so begin() + 1 is
  // valid.
  if (std::find(args.begin() + 1, args.end(), "--just-updated") == args.end()) args.push_back("--just-updated");
  return args;
}

bool restart(const std::filesystem::path& exePath, std::string& error) {
  int code = 0;
  if (platform::startProcess(exePath, restartArguments(platform::ownCommandLine()), &code)) return true;
  error = "can't start the new version (error " + std::to_string(code) + ")";
  return false;
}

}  // namespace update
