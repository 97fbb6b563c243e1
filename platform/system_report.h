#pragma once
// The machine description every log starts with.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// What only a display and the graphics driver can tell (found by
// queryGraphicsReport in platform/gfx, so this file stays window-free).
struct GraphicsReport {
  std::vector<std::string> adapters;  // whole "GPU i: ..." lines, without "\n"
  std::vector<std::string> displays;  // whole "Display ...: ..." lines
  int dpi = 0;                        // 0: unknown, the line is left out
  std::string keyboardLayout;         // empty: "unknown"
};

void printSystemReport(const std::vector<std::string>& args, const GraphicsReport& graphics = {});
std::string systemReportText(const std::vector<std::string>& args, const GraphicsReport& graphics = {});
void cpuCoreCounts(int& cores, int& threads);
std::string cpuBrand();
std::string powerStatusText();
std::string gigabytesText(std::uint64_t bytes);

// The pieces of the graphics lines, kept here so they are tested without a
// driver or a display.
// "GPU i: name, N GB, driver a.b.c[.d]": the driver version in the vendor's
// own packing (NVIDIA's four parts, everyone else's Vulkan major.minor.patch).
std::string adapterLine(int index, const std::string& name, std::uint64_t dedicatedBytes, std::uint32_t vendorId,
                        std::uint32_t driverVersion);
// "Display name: WxH at R Hz, at (x, y)[, primary]"; the rate is left out
// when the server does not give one (0).
std::string displayLine(const std::string& name, int width, int height, int refreshHz, int x, int y,
                        bool primary);
// The "Xft.dpi" value of an X resource database text, 0 when it has none.
int dpiFromResources(const std::string& resources);
// The layout of the active group from the X keyboard's rule names (rules,
// model, layouts, variants, options, NUL-separated): "us", "de(nodeadkeys)".
std::string keyboardLayoutFromRuleNames(const std::string& ruleNames, int group);
// The user's locale name from the environment (LC_ALL, LC_MESSAGES, LANG,
// the first one set and not empty), "C" without one.
std::string localeName(const std::function<const char*(const char*)>& environment);

}  // namespace platform
