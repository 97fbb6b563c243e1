#pragma once
// Starting the freshly installed version in place of this one.
#include <filesystem>
#include <string>
#include <vector>

namespace update {

// The command line with "--just-updated" added once.
std::vector<std::string> restartArguments(std::vector<std::string> args);

// Starts exePath with this process's own arguments plus "--just-updated".
// False with "can't start the new version (error N)".
bool restart(const std::filesystem::path& exePath, std::string& error);

}  // namespace update
