#pragma once
// Stands in for the Win32 process calls the updater uses: the process's own
// command line and id, the temporary-files folder, and starting a program.
// Leaves out: window and console flags of a new process.
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// The arguments this process was started with, its program name first.
std::vector<std::string> ownCommandLine();
int processId();
std::filesystem::path temporaryFolder();

// Starts `program` with `args` (args[0] is its name) in this process's
// environment and folder, inheriting no descriptor but standard input,
// output and error. False with the system's error number.
bool startProcess(const std::filesystem::path& program, const std::vector<std::string>& args, int* errorNumber);

}  // namespace platform
