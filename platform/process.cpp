// Stands in for GetCommandLineW, GetCurrentProcessId, GetTempPathW and
// CreateProcessW: /proc/self/cmdline and posix_spawn.
// Leaves out: the Windows command-line quoting rules (arguments stay a list).
#include "platform/process.h"

#include <spawn.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

extern char** environ;

namespace platform {

std::vector<std::string> ownCommandLine() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    args.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

int processId() { return static_cast<int>(::getpid()); }

std::filesystem::path temporaryFolder() {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::temp_directory_path(ec);
  return ec ? std::filesystem::path("/tmp") : p;
}

bool startProcess(const std::filesystem::path& program, const std::vector<std::string>& args, int* errorNumber) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Sockets, the log file and every other descriptor stay with this process.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    if (errorNumber) *errorNumber = rc;
    return false;
  }
  return true;
}

}  // namespace platform
