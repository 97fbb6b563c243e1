#pragma once
// Stands in for the system report's DXGI, EnumDisplayDevices, GetDpiForSystem
// and GetKeyboardLayoutName queries with the Vulkan devices, the X server's
// RandR outputs, its Xft.dpi resource and its XKB rule names. Leaves out:
// Wayland sessions without X, where only the Vulkan devices are listed.
#include "platform/system_report.h"

namespace platform {

// What this machine's graphics driver and display say; every source is
// optional and a failing one leaves its lines out.
GraphicsReport queryGraphicsReport();

}  // namespace platform
