// Stands in for Windows keeping a driver mapped: the drivers and layers the
// Vulkan loader opened are marked never to be unloaded. Leaves out: nothing.
#include "platform/gfx/vulkan_drivers.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>

namespace platform {

int keepVulkanDriversLoaded() {
  std::vector<std::string> names;
  ::dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* out) {
        const char* path = info->dlpi_name;
        const char* slash = path ? std::strrchr(path, '/') : nullptr;
        const char* file = slash ? slash + 1 : path;
        if (file && (std::strncmp(file, "libvulkan_", 10) == 0 || std::strncmp(file, "libVkLayer", 10) == 0)) {
          static_cast<std::vector<std::string>*>(out)->push_back(path);
        }
        return 0;
      },
      &names);
  int kept = 0;
  for (const std::string& name : names) {
    // NOLOAD finds the loaded module; NODELETE keeps it past every dlclose.
    if (::dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) ++kept;
  }
  return kept;
}

}  // namespace platform
