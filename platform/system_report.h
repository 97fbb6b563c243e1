#pragma once
// The machine description every log starts with.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

void printSystemReport(const std::vector<std::string>& args);
std::string systemReportText(const std::vector<std::string>& args);
void cpuCoreCounts(int& cores, int& threads);
std::string cpuBrand();
std::string powerStatusText();
std::string gigabytesText(std::uint64_t bytes);

}  // namespace platform
