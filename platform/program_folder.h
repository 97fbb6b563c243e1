#pragma once
// Stands in for GetModuleFileNameW: the folder of the running program, read
// from /proc/self/exe once. Leaves out: the 260-character limit.
#include <filesystem>
#include <string>

namespace platform {

// The folder holding the running program (read once, then cached).
std::filesystem::path exeDir();
// exeDir() / "screenshots"; not created here.
std::filesystem::path screenshotDir();
// The program's full path.
std::filesystem::path exePath();

}  // namespace platform
