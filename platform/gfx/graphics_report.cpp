// The graphics half of the system report: Vulkan devices and the X display.
// Leaves out: Wayland sessions without X (no display, DPI or layout lines).
#include "platform/gfx/graphics_report.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/extensions/Xrandr.h>
#include <vulkan/vulkan.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/gfx/vulkan_drivers.h"

namespace platform {
namespace {

// Every device the loader finds; the software rasterizer is skipped as the
// system's software adapter is, though its index still counts.
std::vector<std::string> vulkanAdapterLines() {
  std::vector<std::string> lines;
  VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
  app.pApplicationName = "Orvane system report";
  app.apiVersion = VK_API_VERSION_1_0;
  VkInstanceCreateInfo info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
  info.pApplicationInfo = &app;
  // A throw-away instance for the list of devices, destroyed below.
  VkInstance instance = VK_NULL_HANDLE;
  if (vkCreateInstance(&info, nullptr, &instance) != VK_SUCCESS) return lines;
  keepVulkanDriversLoaded();
  std::uint32_t count = 0;
  vkEnumeratePhysicalDevices(instance, &count, nullptr);
  std::vector<VkPhysicalDevice> devices(count);
  if (count > 0 && vkEnumeratePhysicalDevices(instance, &count, devices.data()) >= VK_SUCCESS) {
    devices.resize(count);
    for (std::uint32_t i = 0; i < devices.size(); ++i) {
      VkPhysicalDeviceProperties props{};
      vkGetPhysicalDeviceProperties(devices[i], &props);
      if (props.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU) continue;
      VkPhysicalDeviceMemoryProperties memory{};
      vkGetPhysicalDeviceMemoryProperties(devices[i], &memory);
      std::uint64_t dedicated = 0;
      // Device-local heaps are the card's own memory; an integrated adapter
      // reports the share of system memory it may use.
      for (std::uint32_t h = 0; h < memory.memoryHeapCount; ++h)
        if (memory.memoryHeaps[h].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) dedicated += memory.memoryHeaps[h].size;
      lines.push_back(adapterLine(static_cast<int>(i), props.deviceName, dedicated, props.vendorID,
                                  props.driverVersion));
    }
  }
  vkDestroyInstance(instance, nullptr);
  return lines;
}

int refreshOf(const XRRScreenResources* res, RRMode id) {
  for (int m = 0; m < res->nmode; ++m) {
    const XRRModeInfo& mode = res->modes[m];
    if (mode.id != id) continue;
    double lines = mode.vTotal;
    if (mode.modeFlags & RR_DoubleScan) lines *= 2;
    if (mode.modeFlags & RR_Interlace) lines /= 2;
    if (mode.hTotal == 0 || lines <= 0) return 0;
    return static_cast<int>(std::lround(mode.dotClock / (mode.hTotal * lines)));
  }
  return 0;
}

void addDisplays(Display* d, GraphicsReport& report) {
  int eventBase = 0, errorBase = 0;
  const bool randr = XRRQueryExtension(d, &eventBase, &errorBase) != 0;
  for (int s = 0; s < ScreenCount(d); ++s) {
    const Window root = RootWindow(d, s);
    const std::size_t before = report.displays.size();
    if (randr) {
      if (XRRScreenResources* res = XRRGetScreenResourcesCurrent(d, root)) {
        const RROutput primary = XRRGetOutputPrimary(d, root);
        for (int o = 0; o < res->noutput; ++o) {
          XRROutputInfo* output = XRRGetOutputInfo(d, res, res->outputs[o]);
          if (output == nullptr) continue;
          if (output->connection == RR_Connected && output->crtc != 0) {
            if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(d, res, output->crtc)) {
              if (crtc->mode != 0) {
                report.displays.push_back(displayLine(std::string(output->name, output->nameLen),
                                                      static_cast<int>(crtc->width), static_cast<int>(crtc->height),
                                                      refreshOf(res, crtc->mode), crtc->x, crtc->y,
                                                      res->outputs[o] == primary));
              }
              XRRFreeCrtcInfo(crtc);
            }
          }
          XRRFreeOutputInfo(output);
        }
        XRRFreeScreenResources(res);
      }
    }
    // Without RandR (or outputs) the screen itself is the display.
    if (report.displays.size() == before) {
      report.displays.push_back(displayLine(std::string(DisplayString(d)) + "." + std::to_string(s),
                                            DisplayWidth(d, s), DisplayHeight(d, s), 0, 0, 0, s == DefaultScreen(d)));
    }
  }
}

int displayDpi(Display* d) {
  XrmInitialize();
  if (const char* resources = XResourceManagerString(d)) {
    if (const int dpi = dpiFromResources(resources); dpi > 0) return dpi;
  }
  // The server's own idea: pixels over millimetres of the default screen.
  const int s = DefaultScreen(d);
  const int mm = DisplayWidthMM(d, s);
  if (mm <= 0) return 0;
  return static_cast<int>(std::lround(DisplayWidth(d, s) * 25.4 / mm));
}

std::string keyboardLayout(Display* d) {
  const Atom names = XInternAtom(d, "_XKB_RULES_NAMES", True);
  if (names == None) return {};
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, DefaultRootWindow(d), names, 0, 1024, False, XA_STRING, &type, &format, &items, &after,
                         &data) != Success ||
      data == nullptr) {
    return {};
  }
  const std::string ruleNames(reinterpret_cast<const char*>(data), format == 8 ? items : 0);
  XFree(data);
  XkbStateRec state{};
  const int group = XkbGetState(d, XkbUseCoreKbd, &state) == Success ? state.group : 0;
  return keyboardLayoutFromRuleNames(ruleNames, group);
}

}  // namespace

GraphicsReport queryGraphicsReport() {
  GraphicsReport report;
  report.adapters = vulkanAdapterLines();
  // The connection is kept for the rest of the run, never closed. An X
  // server whose last client leaves resets itself, and a connection made in
  // that moment is refused: when the game is a headless server's only client,
  // closing this one made the window's own connection, a moment later, fail
  // now and then ("glfwInit failed").
  static Display* const d = XOpenDisplay(nullptr);
  if (d != nullptr) {
    addDisplays(d, report);
    report.dpi = displayDpi(d);
    report.keyboardLayout = keyboardLayout(d);
  }
  return report;
}

}  // namespace platform
