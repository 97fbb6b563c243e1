// Stands in for the Win32 system queries (cpuid, GlobalMemoryStatusEx,
// GetSystemPowerStatus, GetDiskFreeSpaceExW) with /proc, sysinfo and statvfs.
// Leaves out: DXGI adapters and display modes (the renderer logs its device),
// DPI and the keyboard layout, which have no window-free query here.
#include "platform/system_report.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <thread>

#include "platform/log.h"
#include "platform/program_folder.h"

namespace platform {
namespace {

std::string trimmed(const std::string& s) {
  const std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  const std::size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

std::string readFirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace

std::string gigabytesText(std::uint64_t bytes) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(bytes) / 1073741824.0);
  return buf;
}

std::string cpuBrand() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("model name", 0) == 0) {
      const std::size_t colon = line.find(':');
      if (colon != std::string::npos) return trimmed(line.substr(colon + 1));
    }
  }
  return "unknown";
}

void cpuCoreCounts(int& cores, int& threads) {
  threads = static_cast<int>(std::thread::hardware_concurrency());
  std::set<std::pair<std::string, std::string>> physical;
  std::ifstream in("/proc/cpuinfo");
  std::string line, package, core;
  while (std::getline(in, line)) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = trimmed(line.substr(0, colon));
    const std::string value = trimmed(line.substr(colon + 1));
    if (key == "physical id") package = value;
    if (key == "core id") {
      core = value;
      physical.insert({package, core});
    }
  }
  cores = physical.empty() ? threads : static_cast<int>(physical.size());
}

std::string powerStatusText() {
  const std::string online = readFirstLine("/sys/class/power_supply/AC/online");
  std::string text = online == "1" ? "mains" : online == "0" ? "battery" : "mains unknown";
  const std::string capacity = readFirstLine("/sys/class/power_supply/BAT0/capacity");
  if (capacity.empty()) {
    text += ", no battery";
  } else {
    text += ", battery " + capacity + "%";
  }
  return text;
}

std::string systemReportText(const std::vector<std::string>& args) {
  std::ostringstream o;
  int cores = 0, threads = 0;
  cpuCoreCounts(cores, threads);
  o << "CPU: " << cpuBrand() << " (" << cores << " cores, " << threads << " threads)\n";
  struct sysinfo si {};
  if (::sysinfo(&si) == 0) {
    const std::uint64_t unit = si.mem_unit ? si.mem_unit : 1;
    o << "RAM: " << gigabytesText(si.totalram * unit) << " GB, "
      << gigabytesText((si.freeram + si.bufferram) * unit) << " GB free\n";
  }
  o << "Power: " << powerStatusText() << "\n";
  struct statvfs fs {};
  if (::statvfs(exeDir().c_str(), &fs) == 0) {
    o << "Disk " << exeDir().string() << ": "
      << gigabytesText(static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize) << " GB free\n";
  }
  o << "Arguments:";
  if (args.empty()) o << " (none)";
  // Arguments are the caller's text: a newline in one must not forge a line.
  for (const auto& a : args) o << " " << printableText(a);
  o << "\n";
  return o.str();
}

void printSystemReport(const std::vector<std::string>& args) {
  std::cout << systemReportText(args);
  std::cout.flush();
}

}  // namespace platform
