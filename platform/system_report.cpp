// Stands in for the Win32 system queries (cpuid, GlobalMemoryStatusEx,
// GetSystemPowerStatus, GetDiskFreeSpaceExW, GetUserDefaultLocaleName) with
// /proc, sysinfo, statvfs and the environment; the adapters, displays, DPI
// and keyboard layout come in from platform/gfx/graphics_report.cpp.
// Leaves out: the battery-saver flag, which Linux does not report this way.
#include "platform/system_report.h"

#include <cstdio>
#include <cstdlib>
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

// Strips spaces and tabs only, and a text of nothing else comes back empty, so the keys and values
// split at a colon compare cleanly.
std::string trimmed(const std::string& s) {
  const std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  const std::size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// A file that cannot be opened gives an empty line rather than an error, and powerStatusText reads
// that as "not there".
std::string readFirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace

// Divides by 2^30, so these are binary gigabytes with one decimal: 1610612736 bytes gives "1.5".
std::string gigabytesText(std::uint64_t bytes) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(bytes) / 1073741824.0);
  return buf;
}

std::string cpuBrand() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    // rfind with position 0 can match only at the start of the line, which makes it a prefix test.
    if (line.rfind("model name", 0) == 0) {
      const std::size_t colon = line.find(':');
      if (colon != std::string::npos) return trimmed(line.substr(colon + 1));
    }
  }
  return "unknown";
}

// Counts cores as distinct pairs of package and core number. Hardware threads of one core repeat
// the same pair and the set merges them: eight processor entries over four core ids in one package
// give 4 cores.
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
    // The package is remembered until the next "physical id" line, so the pair is right only while
    // that line comes before "core id" in each processor's block.
    if (key == "physical id") package = value;
    if (key == "core id") {
      core = value;
      physical.insert({package, core});
    }
  }
  // Without any "core id" line the thread count stands in for the core count. It can be 0, since
  // hardware_concurrency may return 0 when it cannot tell.
  cores = physical.empty() ? threads : static_cast<int>(physical.size());
}

std::string powerStatusText() {
  // Only the supply named AC is asked. A missing file yields neither "1" nor "0" and so ends as
  // "mains unknown".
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

std::string adapterLine(int index, const std::string& name, std::uint64_t dedicatedBytes, std::uint32_t vendorId,
                        std::uint32_t v) {
  char driver[48];
  if (vendorId == 0x10DE) {
    // NVIDIA packs 10.8.8.6 bits.
    std::snprintf(driver, sizeof driver, "%u.%u.%u.%u", v >> 22, (v >> 14) & 0xFFu, (v >> 6) & 0xFFu, v & 0x3Fu);
  } else {
    // Splits the number into 10, 10 and 12 bits: 96473092 is 23 << 22 plus 1 << 12 plus 4 and
    // prints as "23.1.4".
    std::snprintf(driver, sizeof driver, "%u.%u.%u", v >> 22, (v >> 12) & 0x3FFu, v & 0xFFFu);
  }
  return "GPU " + std::to_string(index) + ": " + printableText(name) + ", " + gigabytesText(dedicatedBytes) +
         " GB, driver " + driver;
}

std::string displayLine(const std::string& name, int width, int height, int refreshHz, int x, int y,
                        bool primary) {
  std::string line = "Display " + printableText(name) + ": " + std::to_string(width) + "x" + std::to_string(height);
  if (refreshHz > 0) line += " at " + std::to_string(refreshHz) + " Hz";
  line += ", at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
  if (primary) line += ", primary";
  return line;
}

// The first usable Xft.dpi line wins; one with an unusable value is passed over and the search
// goes on.
int dpiFromResources(const std::string& resources) {
  std::istringstream in(resources);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos || trimmed(line.substr(0, colon)) != "Xft.dpi") continue;
    const std::string value = trimmed(line.substr(colon + 1));
    char* end = nullptr;
    const double dpi = std::strtod(value.c_str(), &end);
    // An unchanged end pointer means no number was read. The range test also turns away NaN and
    // infinity before the cast to int, and adding 0.5 rounds, so "96.5" gives 97.
    if (end != value.c_str() && dpi >= 1 && dpi <= 10000) return static_cast<int>(dpi + 0.5);
  }
  return 0;
}

// With layouts "us,de" and variants ",nodeadkeys", group 0 gives "us" and group 1 gives
// "de(nodeadkeys)".
std::string keyboardLayoutFromRuleNames(const std::string& ruleNames, int group) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  // The test is <= so that a text ending in NUL still yields its last, empty field; the break ends
  // the loop once no NUL is left.
  while (start <= ruleNames.size()) {
    const std::size_t nul = ruleNames.find('\0', start);
    fields.push_back(ruleNames.substr(start, nul == std::string::npos ? std::string::npos : nul - start));
    if (nul == std::string::npos) break;
    start = nul + 1;
  }
  // Picks item i of a comma-separated list by skipping i commas. A list that is too short gives an
  // empty string, so a missing variant simply drops the brackets.
  auto part = [](const std::string& list, int i) {
    std::size_t b = 0;
    for (int k = 0; k < i; ++k) {
      b = list.find(',', b);
      if (b == std::string::npos) return std::string();
      ++b;
    }
    const std::size_t e = list.find(',', b);
    return list.substr(b, e == std::string::npos ? std::string::npos : e - b);
  };
  if (fields.size() < 3 || group < 0) return {};
  const std::string layout = part(fields[2], group);
  const std::string variant = fields.size() > 3 ? part(fields[3], group) : std::string();
  if (layout.empty()) return {};
  return printableText(variant.empty() ? layout : layout + "(" + variant + ")");
}

// The lookup is passed in, so a caller can supply its own environment. A variable that is set but
// empty counts as unset and the next name is tried.
std::string localeName(const std::function<const char*(const char*)>& environment) {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = environment(name);
    if (value && *value) return printableText(value);
  }
  return "C";
}

// Builds the whole report as one string. A failed memory or disk query drops its own line and
// leaves the rest intact.
std::string systemReportText(const std::vector<std::string>& args, const GraphicsReport& graphics) {
  std::ostringstream o;
  int cores = 0, threads = 0;
  cpuCoreCounts(cores, threads);
  o << "CPU: " << cpuBrand() << " (" << cores << " cores, " << threads << " threads)\n";
  struct sysinfo si {};
  if (::sysinfo(&si) == 0) {
    // sysinfo gives its amounts in units of mem_unit bytes; a unit of 0 is taken as 1. The 64-bit
    // type keeps the products below from being cut to 32 bits.
    const std::uint64_t unit = si.mem_unit ? si.mem_unit : 1;
    o << "RAM: " << gigabytesText(si.totalram * unit) << " GB, "
      << gigabytesText((si.freeram + si.bufferram) * unit) << " GB free\n";
  }
  for (const std::string& line : graphics.adapters) o << line << "\n";
  for (const std::string& line : graphics.displays) o << line << "\n";
  if (graphics.dpi > 0) o << "DPI: " << graphics.dpi << "\n";
  o << "Power: " << powerStatusText() << "\n";
  o << "Keyboard layout: " << (graphics.keyboardLayout.empty() ? "unknown" : graphics.keyboardLayout)
    << ", locale: " << localeName([](const char* name) { return std::getenv(name); }) << "\n";
  struct statvfs fs {};
  if (::statvfs(exeDir().c_str(), &fs) == 0) {
    // f_bavail counts blocks of f_frsize bytes open to ordinary users; it is widened before
    // multiplying so that large disks do not overflow.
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

void printSystemReport(const std::vector<std::string>& args, const GraphicsReport& graphics) {
  std::cout << systemReportText(args, graphics);
  std::cout.flush();
}

}  // namespace platform
