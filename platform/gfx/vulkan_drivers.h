#pragma once
// Stands in for nothing on Windows, where a driver stays mapped: the Vulkan
// loader here unloads the drivers it opened when the instance goes, and the
// leak checker at exit then finds the blocks they still held with nobody
// left pointing at them (and no module to name). Leaves out: nothing.
namespace platform {

// Keeps every Vulkan driver and layer loaded now mapped until the process
// ends; call once the instance exists. Returns how many were kept.
int keepVulkanDriversLoaded();

}  // namespace platform
