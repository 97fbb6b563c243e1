#pragma once
// Number conversions of the command line and settings.txt. They behave as
// std::stoi / std::stoull / std::stof (leading blanks skipped, text after
// the number ignored) in the C locale, and throw std::invalid_argument
// ("invalid stoi argument", ...) or std::out_of_range ("stoi argument out of
// range", ...) with the same texts on every platform, since those texts are
// what a player sees in the fatal-error report.
#include <cstdint>
#include <string>

namespace app {

int parseStoi(const std::string& text);
std::uint64_t parseStoull(const std::string& text);
float parseStof(const std::string& text);

}  // namespace app
