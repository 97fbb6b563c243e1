#pragma once
// Ordering of version texts: a dotted core compared part by part (numbers as
// numbers), a pre-release after the first "-" ranking below the plain
// release, build text after the first "+" ignored. Texts of any other shape
// are still ordered, by runs of digits and of other bytes.
#include <string>
#include <utility>
#include <vector>

namespace update {

// -1: a is older than b, 0: same rank, 1: a is newer.
int compareVersions(const std::string& a, const std::string& b);

std::pair<std::string, std::string> splitVersion(const std::string& text);  // (core, pre-release)
std::vector<std::string> splitDots(const std::string& text);
std::vector<std::string> splitRuns(const std::string& text);
bool allDigits(const std::string& text);
int compareDigits(const std::string& x, const std::string& y);
int compareRuns(const std::string& x, const std::string& y);

}  // namespace update
