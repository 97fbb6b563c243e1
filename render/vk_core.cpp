// The Vulkan core: instance, device and queues, the swapchain, the frames in
// flight and one-shot command buffers.
//
// [SECTION] Validation messages
// [SECTION] Device choice helpers
// [SECTION] Core start-up and shut-down
// [SECTION] One-shot command buffers
// [SECTION] Swapchain
// [SECTION] Frame ring
#include "render/vk_core.h"

#include "render/window_presenter.h"

#define GLFW_INCLUDE_VULKAN
#include <GLFW/glfw3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <iostream>
#include <set>
#include <stdexcept>

namespace render {

// ---------------------------------------------------------------------------
// [SECTION] Validation messages
// ---------------------------------------------------------------------------

namespace {
// Atomic because the layer calls back on whichever thread made the Vulkan call.
std::atomic<std::uint64_t> validationMessages{0};
constexpr const char* kValidationLayer = "VK_LAYER_KHRONOS_validation";
}  // namespace

// A running total since the program started: destroying and starting a core again does not set it
// back to zero.
std::uint64_t validationMessageCount() { return validationMessages.load(); }

// Every warning and error is printed and counted; none is filtered, so the
// tests that run with the layer fail on the first one.
VKAPI_ATTR VkBool32 VKAPI_CALL debugCallback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                             VkDebugUtilsMessageTypeFlagsEXT, const VkDebugUtilsMessengerCallbackDataEXT* data,
                                             void*) {
  if (severity & (VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT)) {
    validationMessages.fetch_add(1);
    std::cerr << "[validation] " << (data && data->pMessage ? data->pMessage : "") << "\n";
  }
  // VK_FALSE lets the Vulkan call that raised the message carry on; VK_TRUE would abort it.
  return VK_FALSE;
}

// Anything but VK_SUCCESS throws, and that includes positive status codes such as
// VK_SUBOPTIMAL_KHR. Acquire and present can return those in normal use, so they test their
// results themselves.
void checkResult(VkResult result, const char* message) {
  if (result != VK_SUCCESS) throw std::runtime_error(message);
}

// Turns a result into its enumerator's own spelling through the macro's stringizing. An alias that
// shares a listed value cannot be added, because it would repeat a case label and fail to compile.
// Values outside the list come back as their number.
std::string resultName(VkResult result) {
  switch (result) {
#define ORVANE_RESULT(name) \
  case name: return #name;
    ORVANE_RESULT(VK_SUCCESS)
    ORVANE_RESULT(VK_NOT_READY)
    ORVANE_RESULT(VK_TIMEOUT)
    ORVANE_RESULT(VK_EVENT_SET)
    ORVANE_RESULT(VK_EVENT_RESET)
    ORVANE_RESULT(VK_INCOMPLETE)
    ORVANE_RESULT(VK_ERROR_OUT_OF_HOST_MEMORY)
    ORVANE_RESULT(VK_ERROR_OUT_OF_DEVICE_MEMORY)
    ORVANE_RESULT(VK_ERROR_INITIALIZATION_FAILED)
    ORVANE_RESULT(VK_ERROR_DEVICE_LOST)
    ORVANE_RESULT(VK_ERROR_MEMORY_MAP_FAILED)
    ORVANE_RESULT(VK_ERROR_LAYER_NOT_PRESENT)
    ORVANE_RESULT(VK_ERROR_EXTENSION_NOT_PRESENT)
    ORVANE_RESULT(VK_ERROR_FEATURE_NOT_PRESENT)
    ORVANE_RESULT(VK_ERROR_INCOMPATIBLE_DRIVER)
    ORVANE_RESULT(VK_ERROR_TOO_MANY_OBJECTS)
    ORVANE_RESULT(VK_ERROR_FORMAT_NOT_SUPPORTED)
    ORVANE_RESULT(VK_ERROR_FRAGMENTED_POOL)
    ORVANE_RESULT(VK_ERROR_UNKNOWN)
    ORVANE_RESULT(VK_ERROR_OUT_OF_POOL_MEMORY)
    ORVANE_RESULT(VK_ERROR_INVALID_EXTERNAL_HANDLE)
    ORVANE_RESULT(VK_ERROR_FRAGMENTATION)
    ORVANE_RESULT(VK_ERROR_INVALID_OPAQUE_CAPTURE_ADDRESS)
    ORVANE_RESULT(VK_PIPELINE_COMPILE_REQUIRED)
    ORVANE_RESULT(VK_ERROR_SURFACE_LOST_KHR)
    ORVANE_RESULT(VK_ERROR_NATIVE_WINDOW_IN_USE_KHR)
    ORVANE_RESULT(VK_SUBOPTIMAL_KHR)
    ORVANE_RESULT(VK_ERROR_OUT_OF_DATE_KHR)
    ORVANE_RESULT(VK_ERROR_INCOMPATIBLE_DISPLAY_KHR)
    ORVANE_RESULT(VK_ERROR_VALIDATION_FAILED_EXT)
    ORVANE_RESULT(VK_ERROR_INVALID_SHADER_NV)
#undef ORVANE_RESULT
    default: return "VkResult " + std::to_string(static_cast<int>(result));
  }
}

// Makes a binary semaphore, the default kind when no type is chained on. The caller owns it and
// must destroy it; the frame ring does so for the ones it keeps.
VkSemaphore createSemaphore(VkDevice device) {
  VkSemaphoreCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
  VkSemaphore s = VK_NULL_HANDLE;
  checkResult(vkCreateSemaphore(device, &info, nullptr, &s), "failed to create semaphore");
  return s;
}

// ---------------------------------------------------------------------------
// [SECTION] Device choice helpers
// ---------------------------------------------------------------------------

bool validationLayerAvailable() {
  // The usual Vulkan pair of calls: the first, without an array, gives the count, and the second
  // fills an array of that size. init asks here first because creating an instance with a layer
  // that is not installed fails.
  std::uint32_t n = 0;
  vkEnumerateInstanceLayerProperties(&n, nullptr);
  std::vector<VkLayerProperties> layers(n);
  vkEnumerateInstanceLayerProperties(&n, layers.data());
  for (const auto& l : layers) {
    if (std::strcmp(l.layerName, kValidationLayer) == 0) return true;
  }
  return false;
}

// Prefers one family that can both draw and present, which spares the swapchain sharing its images
// between families. Until one turns up, each later match replaces the earlier one: with family 0
// graphics only, 1 present only and 2 both, the answer is 2 and 2. A role without a match stays
// unset.
QueueFamilies pickQueueFamilies(const std::vector<VkQueueFamilyProperties>& families,
                                const std::vector<bool>& canPresent) {
  QueueFamilies q;
  for (std::uint32_t i = 0; i < families.size(); ++i) {
    const bool graphics = families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT;
    const bool present = i < canPresent.size() && canPresent[i];
    if (graphics) q.graphics = i;
    if (present) q.present = i;
    // Without this stop, a later family with only one of the two abilities would overwrite half of
    // the shared pair.
    if (graphics && present) break;
  }
  return q;
}

// Whether a family can present depends on the surface as well as the device, so it is asked for
// each family index and kept in a list parallel to the families.
QueueFamilies findQueueFamilies(VkPhysicalDevice device, VkSurfaceKHR surface) {
  std::uint32_t n = 0;
  vkGetPhysicalDeviceQueueFamilyProperties(device, &n, nullptr);
  std::vector<VkQueueFamilyProperties> families(n);
  vkGetPhysicalDeviceQueueFamilyProperties(device, &n, families.data());
  std::vector<bool> present(n, false);
  for (std::uint32_t i = 0; i < n; ++i) {
    // Starts as no, so a query that writes nothing counts the family as unable to present.
    VkBool32 ok = VK_FALSE;
    vkGetPhysicalDeviceSurfaceSupportKHR(device, i, surface, &ok);
    present[i] = ok == VK_TRUE;
  }
  return pickQueueFamilies(families, present);
}

// Capabilities are read afresh on each call, because the current extent follows the window's size.
// Swapchain creation therefore asks again instead of reusing what the device choice saw.
SurfaceSupport querySurfaceSupport(VkPhysicalDevice device, VkSurfaceKHR surface) {
  SurfaceSupport s;
  vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device, surface, &s.capabilities);
  std::uint32_t n = 0;
  vkGetPhysicalDeviceSurfaceFormatsKHR(device, surface, &n, nullptr);
  s.formats.resize(n);
  vkGetPhysicalDeviceSurfaceFormatsKHR(device, surface, &n, s.formats.data());
  n = 0;
  vkGetPhysicalDeviceSurfacePresentModesKHR(device, surface, &n, nullptr);
  s.presentModes.resize(n);
  vkGetPhysicalDeviceSurfacePresentModesKHR(device, surface, &n, s.presentModes.data());
  return s;
}

bool deviceSupportsExtensions(VkPhysicalDevice device, const std::vector<const char*>& required) {
  std::uint32_t n = 0;
  vkEnumerateDeviceExtensionProperties(device, nullptr, &n, nullptr);
  std::vector<VkExtensionProperties> offered(n);
  vkEnumerateDeviceExtensionProperties(device, nullptr, &n, offered.data());
  // Strings rather than pointers, so that names compare by their text. Every extension offered is
  // struck off, and what remains is what the device lacks; an empty requirement is met by any
  // device.
  std::set<std::string> missing(required.begin(), required.end());
  for (const auto& e : offered) missing.erase(e.extensionName);
  return missing.empty();
}

// Zero means unusable; anything above it ranks the usable devices. A discrete GPU with a 16384
// image limit scores 26384, an integrated one with the same limit 16384. The checks here must
// cover whatever init later switches on without asking again.
std::uint64_t scorePhysicalDevice(VkPhysicalDevice device, VkSurfaceKHR surface,
                                  const std::vector<const char*>& required) {
  const QueueFamilies q = findQueueFamilies(device, surface);
  if (!q.graphics || !q.present) return 0;
  if (!deviceSupportsExtensions(device, required)) return 0;
  VkPhysicalDeviceProperties props{};
  vkGetPhysicalDeviceProperties(device, &props);
  // Comes before the feature query below, whose 1.3 structure means something only to a device of
  // that version.
  if (props.apiVersion < VK_API_VERSION_1_3) return 0;
  VkPhysicalDeviceVulkan13Features f13{};
  f13.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES;
  VkPhysicalDeviceFeatures2 f2{};
  f2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
  f2.pNext = &f13;
  vkGetPhysicalDeviceFeatures2(device, &f2);
  // init enables both of these unconditionally, and device creation fails when asked for a feature
  // the device lacks. Submission goes through vkQueueSubmit2, which needs synchronization2.
  if (!f13.dynamicRendering || !f13.synchronization2) return 0;
  const SurfaceSupport s = querySurfaceSupport(device, surface);
  if (s.formats.empty() || s.presentModes.empty()) return 0;
  std::uint64_t score = props.limits.maxImageDimension2D;
  if (props.deviceType == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU) score += 10000;
  return score;
}

// Looks for 8-bit BGRA in the sRGB colour space. With the SRGB format the device encodes linear
// shader output as it writes; with UNORM the shader's values are stored as they are. When the
// wanted pair is missing, the surface's first format is taken, so callers must read the format
// from the result and not assume it.
VkSurfaceFormatKHR chooseSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& formats, bool preferSrgb) {
  const VkFormat want = preferSrgb ? VK_FORMAT_B8G8R8A8_SRGB : VK_FORMAT_B8G8R8A8_UNORM;
  for (const auto& f : formats) {
    if (f.format == want && f.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) return f;
  }
  return formats.empty() ? VkSurfaceFormatKHR{VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}
                         : formats.front();
}

// FIFO is the one mode Vulkan requires every surface to offer, so it is the fallback that needs no
// lookup. With vsync the relaxed form is preferred: it shows a frame that missed its refresh at
// once instead of holding it for the next. Without vsync, immediate goes before mailbox.
VkPresentModeKHR choosePresentMode(const std::vector<VkPresentModeKHR>& modes, bool vsync) {
  auto has = [&](VkPresentModeKHR m) { return std::find(modes.begin(), modes.end(), m) != modes.end(); };
  if (vsync) return has(VK_PRESENT_MODE_FIFO_RELAXED_KHR) ? VK_PRESENT_MODE_FIFO_RELAXED_KHR : VK_PRESENT_MODE_FIFO_KHR;
  if (has(VK_PRESENT_MODE_IMMEDIATE_KHR)) return VK_PRESENT_MODE_IMMEDIATE_KHR;
  if (has(VK_PRESENT_MODE_MAILBOX_KHR)) return VK_PRESENT_MODE_MAILBOX_KHR;
  return VK_PRESENT_MODE_FIFO_KHR;
}

VkExtent2D chooseExtent(const VkSurfaceCapabilitiesKHR& caps, int framebufferWidth, int framebufferHeight) {
  // A width of 0xFFFFFFFF is Vulkan's sign that the surface takes its size from the swapchain. Any
  // other value is the size the swapchain should have, and the framebuffer size is then ignored.
  if (caps.currentExtent.width != 0xFFFFFFFFu) return caps.currentExtent;
  // Negative sizes are raised to 0 before the cast, which would otherwise turn them into huge
  // unsigned numbers. The clamp then brings the size into the surface's range: 5000 wide with a
  // limit of 4096 becomes 4096.
  VkExtent2D e{static_cast<std::uint32_t>(std::max(framebufferWidth, 0)),
               static_cast<std::uint32_t>(std::max(framebufferHeight, 0))};
  e.width = std::clamp(e.width, caps.minImageExtent.width, caps.maxImageExtent.width);
  e.height = std::clamp(e.height, caps.minImageExtent.height, caps.maxImageExtent.height);
  return e;
}

// One more than the minimum, so that drawing need not wait for the driver to give an image back. A
// maximum of 0 means no limit: minimum 2 with maximum 0 gives 3, minimum 2 with maximum 2 stays at
// 2.
std::uint32_t chooseImageCount(const VkSurfaceCapabilitiesKHR& caps) {
  std::uint32_t n = caps.minImageCount + 1;
  if (caps.maxImageCount != 0 && caps.maxImageCount < n) n = caps.maxImageCount;
  return n;
}

// Wording for the log. A mode without a case of its own is printed as FIFO, so a new mode in
// choosePresentMode needs its label here.
const char* presentModeLabel(VkPresentModeKHR mode) {
  switch (mode) {
    case VK_PRESENT_MODE_MAILBOX_KHR: return "MAILBOX";
    case VK_PRESENT_MODE_FIFO_RELAXED_KHR: return "FIFO_RELAXED (adaptive vsync)";
    case VK_PRESENT_MODE_IMMEDIATE_KHR: return "IMMEDIATE (no vsync)";
    default: return "FIFO";
  }
}

// ---------------------------------------------------------------------------
// [SECTION] Core start-up and shut-down
// ---------------------------------------------------------------------------

void VkCore::init(GLFWwindow* window, const VkCoreConfig& config) {
  // Builds the core in order of dependence: instance, surface, device, queues, allocator, command
  // pool. Failures throw partway and leave the handles made so far in the fields, with those whose
  // creation failed here set back to null; destroy tests its handles and can release what there
  // is. A missing validation layer is only reported.
  bool validation = false;
  if (config.enableValidation) {
    validation = validationLayerAvailable();
    if (!validation) std::cerr << "Validation layer not found; continuing without it.\n";
  }

  VkApplicationInfo app{};
  app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
  app.pApplicationName = config.appName;
  app.applicationVersion = VK_MAKE_VERSION(0, 1, 0);
  app.pEngineName = "None";
  app.engineVersion = VK_MAKE_VERSION(0, 1, 0);
  // The highest version the program will use. The dynamic rendering and synchronization 2 calls
  // are core functions from 1.3 on, which is also what the device score demands.
  app.apiVersion = VK_API_VERSION_1_3;

  std::uint32_t glfwCount = 0;
  // The array belongs to GLFW and must not be freed. It names the surface extensions this platform
  // needs, without which the window surface further down could not be created.
  const char** glfwExtensions = glfwGetRequiredInstanceExtensions(&glfwCount);
  std::vector<const char*> extensions(glfwExtensions, glfwExtensions + glfwCount);
  if (validation) extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);

  // Filled in once and used twice: chained to the instance's create info, and again for the
  // messenger that lives as long as the instance.
  VkDebugUtilsMessengerCreateInfoEXT messengerInfo{};
  messengerInfo.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
  messengerInfo.messageSeverity =
      VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
  messengerInfo.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                              VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                              VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
  messengerInfo.pfnUserCallback = debugCallback;

  VkInstanceCreateInfo ici{};
  ici.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
  ici.pApplicationInfo = &app;
  ici.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
  ici.ppEnabledExtensionNames = extensions.data();
  if (validation) {
    ici.enabledLayerCount = 1;
    ici.ppEnabledLayerNames = &kValidationLayer;
    // A messenger needs an instance to exist, so it cannot report on the instance's own creation
    // and destruction. This chained copy covers those two calls.
    ici.pNext = &messengerInfo;
  }
  if (vkCreateInstance(&ici, nullptr, &instance) != VK_SUCCESS) {
    instance = VK_NULL_HANDLE;
    throw std::runtime_error("vkCreateInstance failed");
  }
  std::cout << "Vulkan instance created" << (validation ? " (validation enabled)" : "") << "\n";

  if (validation) {
    // The function belongs to an extension and has to be looked up through the instance. If the
    // lookup fails, start-up goes on with the messenger handle unset.
    auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(instance, "vkCreateDebugUtilsMessengerEXT"));
    if (create) create(instance, &messengerInfo, nullptr, &debugMessenger);
  }

  // Has to come before the devices are scored, since whether a device qualifies depends on its
  // being able to present to this very surface.
  if (glfwCreateWindowSurface(instance, window, nullptr, &surface) != VK_SUCCESS) {
    surface = VK_NULL_HANDLE;
    throw std::runtime_error("failed to create window surface");
  }

  std::uint32_t n = 0;
  vkEnumeratePhysicalDevices(instance, &n, nullptr);
  if (n == 0) throw std::runtime_error("no Vulkan-capable GPU found");
  std::vector<VkPhysicalDevice> devices(n);
  vkEnumeratePhysicalDevices(instance, &n, devices.data());
  std::cout << "GPUs:\n";
  // Starting at 0 with a strict comparison rules out unsuitable devices, which score 0, and keeps
  // the earlier of two equal scores. A best still at 0 after the loop therefore means that none
  // qualified.
  std::uint64_t best = 0;
  for (VkPhysicalDevice d : devices) {
    VkPhysicalDeviceProperties p{};
    vkGetPhysicalDeviceProperties(d, &p);
    const std::uint64_t score = scorePhysicalDevice(d, surface, config.deviceExtensions);
    std::cout << "  " << p.deviceName << " (Vulkan " << VK_API_VERSION_MAJOR(p.apiVersion) << "."
              << VK_API_VERSION_MINOR(p.apiVersion) << "." << VK_API_VERSION_PATCH(p.apiVersion) << ")"
              << (score == 0 ? " - not suitable" : "") << "\n";
    if (score > best) {
      best = score;
      physicalDevice = d;
    }
  }
  if (best == 0) throw std::runtime_error("no suitable GPU found");
  VkPhysicalDeviceProperties chosen{};
  vkGetPhysicalDeviceProperties(physicalDevice, &chosen);
  std::cout << "Using: " << chosen.deviceName << "\n";

  // The optionals are read without a test because a device with either family missing scored 0 and
  // could not have been chosen.
  const QueueFamilies q = findQueueFamilies(physicalDevice, surface);
  graphicsFamily = *q.graphics;
  presentFamily = *q.present;
  std::cout << "Queue families: graphics=" << graphicsFamily << " present=" << presentFamily << "\n";

  // The queue infos hold a pointer to this value, so it has to stay alive until the device has
  // been created.
  const float priority = 1.0f;
  std::vector<VkDeviceQueueCreateInfo> queues;
  // Vulkan wants each family named once in the device's queue list, and the set drops the
  // duplicate: families 0 and 0 give one entry, 0 and 2 give two.
  for (std::uint32_t family : std::set<std::uint32_t>{graphicsFamily, presentFamily}) {
    VkDeviceQueueCreateInfo qi{};
    qi.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    qi.queueFamilyIndex = family;
    qi.queueCount = 1;
    qi.pQueuePriorities = &priority;
    queues.push_back(qi);
  }

  VkPhysicalDeviceVulkan13Features f13{};
  f13.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES;
  f13.synchronization2 = VK_TRUE;
  f13.dynamicRendering = VK_TRUE;
  // Part of every 1.3 device: lets the one vertex shader of the scene feed
  // fragment shaders that read only some of its outputs (the HUD reads no
  // world position).
  {
    VkPhysicalDeviceVulkan13Features has{};
    has.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES;
    VkPhysicalDeviceFeatures2 f2{};
    f2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
    f2.pNext = &has;
    vkGetPhysicalDeviceFeatures2(physicalDevice, &f2);
    // Copied from what the device reports instead of being set outright, so that device creation
    // does not fail where it is absent.
    f13.maintenance4 = has.maintenance4;
  }
  // Every feature starts switched off. Non-solid fill is turned on only when the config asks for
  // it and the device has it, and the outcome is kept in fillModeNonSolidAvailable so that a
  // refusal can be told from a grant.
  VkPhysicalDeviceFeatures base{};
  if (config.fillModeNonSolid) {
    VkPhysicalDeviceFeatures has{};
    vkGetPhysicalDeviceFeatures(physicalDevice, &has);
    base.fillModeNonSolid = has.fillModeNonSolid;
    fillModeNonSolidAvailable = has.fillModeNonSolid == VK_TRUE;
  }
  VkDeviceCreateInfo dci{};
  dci.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
  // The 1.3 features travel in the chain and the basic ones through pEnabledFeatures. Vulkan
  // allows this mix as long as no VkPhysicalDeviceFeatures2 is in the chain; adding one means
  // moving the basic features into it.
  dci.pNext = &f13;
  dci.queueCreateInfoCount = static_cast<std::uint32_t>(queues.size());
  dci.pQueueCreateInfos = queues.data();
  dci.pEnabledFeatures = &base;
  // The memory budget, where the device reports it, keeps the allocator
  // within what the driver can really give.
  std::vector<const char*> deviceExtensionList = config.deviceExtensions;
  // The same flag decides whether the extension is enabled and what the allocator is told, so the
  // two agree. The extension is optional, which is why it is looked for here and is not part of
  // the device's score.
  bool memoryBudget = false;
  {
    std::uint32_t count = 0;
    vkEnumerateDeviceExtensionProperties(physicalDevice, nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> available(count);
    vkEnumerateDeviceExtensionProperties(physicalDevice, nullptr, &count, available.data());
    for (const VkExtensionProperties& e : available) {
      if (std::strcmp(e.extensionName, VK_EXT_MEMORY_BUDGET_EXTENSION_NAME) == 0) memoryBudget = true;
    }
    if (memoryBudget) deviceExtensionList.push_back(VK_EXT_MEMORY_BUDGET_EXTENSION_NAME);
  }
  dci.enabledExtensionCount = static_cast<std::uint32_t>(deviceExtensionList.size());
  dci.ppEnabledExtensionNames = deviceExtensionList.data();
  if (vkCreateDevice(physicalDevice, &dci, nullptr, &device) != VK_SUCCESS) {
    device = VK_NULL_HANDLE;
    throw std::runtime_error("vkCreateDevice failed");
  }
  // Index 0 is the only queue requested from each family. When both families are the same, the two
  // handles name the same queue.
  vkGetDeviceQueue(device, graphicsFamily, 0, &graphicsQueue);
  vkGetDeviceQueue(device, presentFamily, 0, &presentQueue);
  std::cout << "Logical device created\n";

  // Made after the device, which it allocates from, and owned by the core, which deletes it in
  // destroy.
  allocator = new GpuAllocator();
  if (!allocator->init(physicalDevice, device, memoryBudget)) throw std::runtime_error("failed to create VMA allocator");

  VkCommandPoolCreateInfo pi{};
  pi.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
  // Lets single command buffers be reset. The frame ring resets each slot's two buffers on their
  // own while other slots may still be running; without the flag only the whole pool could be
  // reset.
  pi.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
  // Buffers from this pool may only go to queues of the graphics family, which is where the
  // one-shot and frame submissions send them.
  pi.queueFamilyIndex = graphicsFamily;
  if (vkCreateCommandPool(device, &pi, nullptr, &commandPool) != VK_SUCCESS) {
    commandPool = VK_NULL_HANDLE;
    throw std::runtime_error("failed to create command pool");
  }
}

// Releases things in the reverse of their dependence: what lives on the device, the device, then
// what lives on the instance. The GPU must be idle, and the swapchain and frame ring must be
// destroyed first, since they need the device, pool and allocator. The final assignment drops the
// stale handles and the deleted allocator's pointer.
void VkCore::destroy() {
  if (commandPool) vkDestroyCommandPool(device, commandPool, nullptr);
  if (allocator) {
    allocator->destroy();
    delete allocator;
  }
  if (device) vkDestroyDevice(device, nullptr);
  // Kept until the device is gone, so that messages about objects left alive on it are still
  // reported, and removed before the instance it belongs to.
  if (debugMessenger) {
    auto destroyMessenger = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
    if (destroyMessenger) destroyMessenger(instance, debugMessenger, nullptr);
  }
  if (surface) vkDestroySurfaceKHR(instance, surface, nullptr);
  if (instance) vkDestroyInstance(instance, nullptr);
  *this = VkCore{};
}

// ---------------------------------------------------------------------------
// [SECTION] One-shot command buffers
// ---------------------------------------------------------------------------

VkCommandBuffer VkCore::beginOneShot() {
  // Returns a buffer already recording. It has to be handed to submitOneShot, which ends, runs and
  // frees it; a buffer that does not get there stays allocated until the pool is destroyed.
  VkCommandBufferAllocateInfo ai{};
  ai.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
  ai.commandPool = commandPool;
  ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  ai.commandBufferCount = 1;
  VkCommandBuffer cmd = VK_NULL_HANDLE;
  checkResult(vkAllocateCommandBuffers(device, &ai, &cmd), "failed to allocate one-shot commands");
  VkCommandBufferBeginInfo bi{};
  bi.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
  bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  const VkResult r = vkBeginCommandBuffer(cmd, &bi);
  if (r != VK_SUCCESS) {
    // After the throw the caller has no handle to free, so the buffer is given back here.
    vkFreeCommandBuffers(device, commandPool, 1, &cmd);
    throw std::runtime_error("failed to begin one-shot commands");
  }
  return cmd;
}

namespace {

// One command buffer on a queue through synchronisation 2, waiting on and
// signalling at most one semaphore each.
VkResult submitCommands(VkQueue queue, VkCommandBuffer cmd, VkSemaphore wait, VkPipelineStageFlags2 waitStage,
                        VkSemaphore signal, VkPipelineStageFlags2 signalStage, VkFence fence,
                        VkCommandBuffer before = VK_NULL_HANDLE) {
  // Both semaphore infos are filled in even when their handle is null; the counts below are then 0
  // and Vulkan does not read them. A null fence is allowed too and means that nothing is signalled
  // on completion.
  VkSemaphoreSubmitInfo waitInfo{};
  waitInfo.sType = VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO;
  waitInfo.semaphore = wait;
  waitInfo.stageMask = waitStage;
  VkSemaphoreSubmitInfo signalInfo{};
  signalInfo.sType = VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO;
  signalInfo.semaphore = signal;
  signalInfo.stageMask = signalStage;
  VkCommandBufferSubmitInfo cbi[2]{};
  for (VkCommandBufferSubmitInfo& c : cbi) c.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO;
  std::uint32_t buffers = 0;
  // Goes ahead of the main buffer in the same submit, so barriers recorded at its end also hold
  // for the commands of the main one. Without it the main buffer moves to index 0 and the count is
  // 1.
  if (before) cbi[buffers++].commandBuffer = before;
  cbi[buffers++].commandBuffer = cmd;
  VkSubmitInfo2 si{};
  si.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO_2;
  si.waitSemaphoreInfoCount = wait ? 1 : 0;
  si.pWaitSemaphoreInfos = &waitInfo;
  si.commandBufferInfoCount = buffers;
  si.pCommandBufferInfos = cbi;
  si.signalSemaphoreInfoCount = signal ? 1 : 0;
  si.pSignalSemaphoreInfos = &signalInfo;
  return vkQueueSubmit2(queue, 1, &si, fence);
}

}  // namespace

// Names the earliest step that failed, or returns null when all three succeeded. The order
// matters: after a failed step the later results were not obtained and are not success either, so
// testing them first would blame the wrong step.
const char* oneShotFailure(VkResult end, VkResult submit, VkResult wait) {
  if (end != VK_SUCCESS) return "failed to record one-shot commands";
  if (submit != VK_SUCCESS) return "failed to submit one-shot commands";
  if (wait != VK_SUCCESS) return "failed to wait for one-shot commands";
  return nullptr;
}

void VkCore::submitOneShot(VkCommandBuffer cmd) {
  // An upload whose submit or wait failed has not happened: say so instead
  // of letting the caller free its staging memory and draw garbage.
  const VkResult end = vkEndCommandBuffer(cmd);
  // Neither value is success, so a step skipped because of an earlier failure cannot pass for one
  // that worked.
  VkResult submit = VK_NOT_READY, wait = VK_NOT_READY;
  if (end == VK_SUCCESS) {
    submit = submitCommands(graphicsQueue, cmd, VK_NULL_HANDLE, 0, VK_NULL_HANDLE, 0, VK_NULL_HANDLE);
    // Waits for everything on the graphics queue, not just this buffer, so a one-shot during play
    // also stalls for the frames in flight. Once it succeeds, the command buffer and the caller's
    // staging memory are no longer in use.
    if (submit == VK_SUCCESS) wait = vkQueueWaitIdle(graphicsQueue);
  }
  // Comes before the throw, so the buffer is given back on the failing paths as well.
  vkFreeCommandBuffers(device, commandPool, 1, &cmd);
  if (const char* failure = oneShotFailure(end, submit, wait)) throw std::runtime_error(failure);
}

// ---------------------------------------------------------------------------
// [SECTION] Swapchain
// ---------------------------------------------------------------------------

void Swapchain::create(VkCore& core, GLFWwindow* window, bool vsync, bool preferSrgb) {
  // Any earlier swapchain must be destroyed before this runs: no old one is passed to the driver,
  // and the list of views is merely emptied, which would lose handles still in it.
  const SurfaceSupport s = querySurfaceSupport(core.physicalDevice, core.surface);
  const VkSurfaceFormatKHR sf = chooseSurfaceFormat(s.formats, preferSrgb);
  presentMode = choosePresentMode(s.presentModes, vsync);
  int fw = 0, fh = 0;
  glfwGetFramebufferSize(window, &fw, &fh);
  const VkExtent2D extent = chooseExtent(s.capabilities, fw, fh);
  // Copying out of the images is optional for a surface, so it is requested only where supported.
  // The flag records whether the images may be used as a copy source.
  transferSource = s.capabilities.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_SRC_BIT;

  VkSwapchainCreateInfoKHR ci{};
  ci.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
  ci.surface = core.surface;
  // This is a minimum and the driver may make more images, which is why the real count is read
  // back after creation.
  ci.minImageCount = chooseImageCount(s.capabilities);
  ci.imageFormat = sf.format;
  ci.imageColorSpace = sf.colorSpace;
  ci.imageExtent = extent;
  ci.imageArrayLayers = 1;
  ci.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | (transferSource ? VK_IMAGE_USAGE_TRANSFER_SRC_BIT : 0);
  const std::uint32_t families[2] = {core.graphicsFamily, core.presentFamily};
  // Images drawn by one family and presented by another are shared concurrently, which avoids
  // recording ownership transfers between the two. With a single family exclusive use is enough,
  // and it is often faster.
  if (core.graphicsFamily != core.presentFamily) {
    ci.imageSharingMode = VK_SHARING_MODE_CONCURRENT;
    ci.queueFamilyIndexCount = 2;
    ci.pQueueFamilyIndices = families;
  } else {
    ci.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
  }
  ci.preTransform = s.capabilities.currentTransform;
  ci.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
  ci.presentMode = presentMode;
  // The driver may skip pixels hidden behind other windows, so what a presented image holds there
  // cannot be relied on.
  ci.clipped = VK_TRUE;
  if (vkCreateSwapchainKHR(core.device, &ci, nullptr, &swapchain) != VK_SUCCESS) {
    swapchain = VK_NULL_HANDLE;
    throw std::runtime_error("vkCreateSwapchainKHR failed");
  }
  std::uint32_t n = 0;
  vkGetSwapchainImagesKHR(core.device, swapchain, &n, nullptr);
  images.resize(n);
  vkGetSwapchainImagesKHR(core.device, swapchain, &n, images.data());
  format = sf.format;
  width = extent.width;
  height = extent.height;
  std::cout << "Swapchain created: " << width << "x" << height << ", " << n << " images, present mode "
            << presentModeLabel(presentMode) << "\n";
  views.clear();
  for (VkImage image : images) views.push_back(core.createImageView(image, format, VK_IMAGE_ASPECT_COLOR_BIT, 1));
  std::cout << "Image views created: " << views.size() << "\n";
}

// Makes ordinary images in mapped memory instead of a swapchain, for a presenter that copies them
// into the window. Returns false when the surface, format or size does not allow it. The frame
// ring uses its slot number as the image index here, so count must be at least the number of its
// slots.
bool Swapchain::createOwn(VkCore& core, GLFWwindow* window, std::uint32_t count, bool preferSrgb) {
  const SurfaceSupport s = querySurfaceSupport(core.physicalDevice, core.surface);
  if (s.formats.empty()) return false;
  const VkSurfaceFormatKHR sf = chooseSurfaceFormat(s.formats, preferSrgb);
  // The window takes blue, green, red and a spare byte.
  if (sf.format != VK_FORMAT_B8G8R8A8_SRGB && sf.format != VK_FORMAT_B8G8R8A8_UNORM) return false;
  VkFormatProperties fp{};
  vkGetPhysicalDeviceFormatProperties(core.physicalDevice, sf.format, &fp);
  const VkFormatFeatureFlags needed = VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT | VK_FORMAT_FEATURE_TRANSFER_SRC_BIT;
  // Support is checked for linear tiling in particular, because many devices can draw only to
  // optimally tiled images.
  if ((fp.linearTilingFeatures & needed) != needed) return false;
  int fw = 0, fh = 0;
  glfwGetFramebufferSize(window, &fw, &fh);
  const VkExtent2D extent = chooseExtent(s.capabilities, fw, fh);
  // A window without area has no image to make; Vulkan does not accept an extent of 0.
  if (extent.width == 0 || extent.height == 0) return false;
  format = sf.format;
  width = extent.width;
  height = extent.height;
  presentMode = VK_PRESENT_MODE_IMMEDIATE_KHR;
  transferSource = true;
  // Set before the first image is made, so that the destroy call after a failure halfway releases
  // the images through the allocator.
  ownImages = true;
  rowPitch = 0;
  bool ok = true;
  for (std::uint32_t i = 0; i < count && ok; ++i) {
    VkImageCreateInfo ci{};
    ci.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    ci.imageType = VK_IMAGE_TYPE_2D;
    ci.format = format;
    ci.extent = {width, height, 1};
    ci.mipLevels = 1;
    ci.arrayLayers = 1;
    ci.samples = VK_SAMPLE_COUNT_1_BIT;
    // Linear tiling lays the pixels out in rows that the CPU can read; the optimal layout is
    // private to the driver.
    ci.tiling = VK_IMAGE_TILING_LINEAR;
    ci.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    ci.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    ci.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // Kept mapped: the presenter reads the frames from there.
    VkImage image = VK_NULL_HANDLE;
    MemoryAllocation* memory = nullptr;
    if (core.allocator->createImage(ci, kAllocMapped | kAllocHostRandomRead, &image, &memory) != VK_SUCCESS ||
        !memory->mapped) {
      // An image that was created but has no mapped address is of no use to the presenter. It is
      // not in the lists yet, so the clean-up below would miss it.
      if (image) core.allocator->destroyImage(image, memory);
      ok = false;
      break;
    }
    // Images, memory, pixels and views are filled in step, so one index finds the parts of the
    // same image in each list.
    images.push_back(image);
    ownMemory.push_back(memory);
    VkImageSubresource sub{VK_IMAGE_ASPECT_COLOR_BIT, 0, 0};
    VkSubresourceLayout layout{};
    // Rows may be padded, so readers must step by the row pitch and not by width times 4. At 1366
    // pixels a row holds 5464 bytes, but a device that aligns rows to 256 reports 5632. One pitch
    // serves for all the images because they are created alike.
    vkGetImageSubresourceLayout(core.device, image, &sub, &layout);
    rowPitch = static_cast<std::uint32_t>(layout.rowPitch);
    pixels.push_back(static_cast<const std::uint8_t*>(memory->mapped) + layout.offset);
    views.push_back(core.createImageView(image, format, VK_IMAGE_ASPECT_COLOR_BIT, 1));
  }
  if (!ok) {
    destroy(core);
    return false;
  }
  // The usual two lines (the images are the swapchain's own, shown as soon
  // as drawn), and how the frames reach the window.
  std::cout << "Swapchain created: " << width << "x" << height << ", " << images.size() << " images, present mode "
            << presentModeLabel(presentMode) << "\n";
  std::cout << "Image views created: " << views.size() << "\n";
  std::cout << "Frames drawn into " << images.size() << " images of their own, " << width << "x" << height
            << ", and copied into the window\n";
  return true;
}

// The GPU must have finished with the images. Views go before the images they look at. An ordinary
// swapchain owns its images, so they are only forgotten here and go with it; images made by
// createOwn are handed back to the allocator one by one.
void Swapchain::destroy(VkCore& core) {
  for (VkImageView v : views) vkDestroyImageView(core.device, v, nullptr);
  views.clear();
  if (ownImages) {
    for (std::size_t i = 0; i < images.size(); ++i)
      core.allocator->destroyImage(images[i], i < ownMemory.size() ? ownMemory[i] : nullptr);
    ownMemory.clear();
    pixels.clear();
    ownImages = false;
  }
  images.clear();
  // Null when the images came from createOwn. Clearing the handle afterwards lets destroy be
  // called again without harm.
  if (swapchain) vkDestroySwapchainKHR(core.device, swapchain, nullptr);
  swapchain = VK_NULL_HANDLE;
}

// ---------------------------------------------------------------------------
// [SECTION] Frame ring
// ---------------------------------------------------------------------------

void FrameRing::create(VkCore& core, const Swapchain& swapchain, std::uint32_t frames) {
  // A ring of no slots would leave begin and end with nothing to index, so at least one is made.
  if (frames == 0) frames = 1;
  commandBuffers.resize(frames);
  VkCommandBufferAllocateInfo ai{};
  ai.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
  ai.commandPool = core.commandPool;
  ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  ai.commandBufferCount = frames;
  // Each slot has two command buffers: one for copies and one for drawing, submitted together with
  // the copies first.
  copyBuffers.resize(frames);
  if (vkAllocateCommandBuffers(core.device, &ai, commandBuffers.data()) != VK_SUCCESS) {
    commandBuffers.clear();
    copyBuffers.clear();
    throw std::runtime_error("failed to allocate command buffers");
  }
  if (vkAllocateCommandBuffers(core.device, &ai, copyBuffers.data()) != VK_SUCCESS) {
    // The first set did get allocated and must be given back. The lists are emptied as well, so
    // that a later destroy does not free those buffers a second time.
    vkFreeCommandBuffers(core.device, core.commandPool, frames, commandBuffers.data());
    commandBuffers.clear();
    copyBuffers.clear();
    throw std::runtime_error("failed to allocate command buffers");
  }
  for (std::uint32_t i = 0; i < frames; ++i) {
    imageAvailable.push_back(createSemaphore(core.device));
    VkFenceCreateInfo fi{};
    fi.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    // begin waits on the slot's fence before anything has been submitted with it. Made
    // unsignalled, it would block the first frame forever, as that wait has no time limit.
    fi.flags = VK_FENCE_CREATE_SIGNALED_BIT;
    VkFence f = VK_NULL_HANDLE;
    checkResult(vkCreateFence(core.device, &fi, nullptr, &f), "failed to create fence");
    inFlight.push_back(f);
  }
  current = 0;
  recreateImageSemaphores(core, swapchain);
}

// These semaphores go by image and not by slot: a slot's fence does not tell when the present has
// finished with its semaphore, but getting the same image again does. With 2 slots and 3 images
// there are 3. Call it after each swapchain rebuild, with the GPU idle and any held frame already
// presented, since that frame waits on one of the semaphores destroyed here.
void FrameRing::recreateImageSemaphores(VkCore& core, const Swapchain& swapchain) {
  for (VkSemaphore s : renderFinished) vkDestroySemaphore(core.device, s, nullptr);
  renderFinished.clear();
  for (std::size_t i = 0; i < swapchain.images.size(); ++i) renderFinished.push_back(createSemaphore(core.device));
}

// No frame may be in flight, and the core's command pool must still exist for the buffers to be
// freed. A frame still held back for presenting is dropped, not shown.
void FrameRing::destroy(VkCore& core) {
  for (VkSemaphore s : renderFinished) vkDestroySemaphore(core.device, s, nullptr);
  for (VkSemaphore s : imageAvailable) vkDestroySemaphore(core.device, s, nullptr);
  for (VkFence f : inFlight) vkDestroyFence(core.device, f, nullptr);
  if (!commandBuffers.empty()) {
    vkFreeCommandBuffers(core.device, core.commandPool, static_cast<std::uint32_t>(commandBuffers.size()),
                         commandBuffers.data());
  }
  if (!copyBuffers.empty()) {
    vkFreeCommandBuffers(core.device, core.commandPool, static_cast<std::uint32_t>(copyBuffers.size()),
                         copyBuffers.data());
  }
  copyBuffers.clear();
  renderFinished.clear();
  imageAvailable.clear();
  inFlight.clear();
  commandBuffers.clear();
  current = 0;
  presentWaiting = false;
}

bool FrameRing::begin(VkCore& core, Swapchain& swapchain, FrameContext& out) {
  // Measured across both waits below, so with a presenter the reported time includes its copy into
  // the window as well as the GPU's work.
  const auto t0 = std::chrono::steady_clock::now();
  // The slot's image is still being copied into the window until this.
  if (presenter) presenter->waitForSlot(current);
  // Once this returns, the slot's last submission is done, so its command buffers can be reset and
  // its acquire semaphore used again.
  checkResult(vkWaitForFences(core.device, 1, &inFlight[current], VK_TRUE, UINT64_MAX),
              "failed to wait for the frame");
  const auto t1 = std::chrono::steady_clock::now();
  VkResult r = VK_SUCCESS;
  // With a presenter there is no swapchain to ask: slot and image share a number, and the waits
  // above have already freed both.
  if (presenter)
    acquiredImage = current;
  else
    r = vkAcquireNextImageKHR(core.device, swapchain.swapchain, UINT64_MAX, imageAvailable[current], VK_NULL_HANDLE,
                              &acquiredImage);
  // Out of date: the fence stays signalled, so the next begin after the
  // rebuild does not wait for a frame that never ran.
  if (r == VK_ERROR_OUT_OF_DATE_KHR) return false;
  // Suboptimal still delivers an image and signals the semaphore, so the frame is drawn as usual.
  // Giving up here would leave a signalled semaphore that nothing waits on.
  if (r != VK_SUCCESS && r != VK_SUBOPTIMAL_KHR) throw std::runtime_error("failed to acquire swapchain image");
  // From here on the frame has to reach end: only its submit signals this fence again, and without
  // it the next begin on this slot would wait forever.
  vkResetFences(core.device, 1, &inFlight[current]);
  VkCommandBuffer cmd = commandBuffers[current];
  VkCommandBuffer copies = copyBuffers[current];
  vkResetCommandBuffer(cmd, 0);
  vkResetCommandBuffer(copies, 0);
  VkCommandBufferBeginInfo bi{};
  bi.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
  bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  checkResult(vkBeginCommandBuffer(copies, &bi), "failed to begin command buffer");
  checkResult(vkBeginCommandBuffer(cmd, &bi), "failed to begin command buffer");
  // Both buffers are handed out already recording, and end closes both. Work put into copies runs
  // ahead of cmd whichever was recorded first.
  out.cmd = cmd;
  out.copies = copies;
  out.frameIndex = current;
  out.imageIndex = acquiredImage;
  out.fence = inFlight[current];
  out.fenceWaitSeconds = std::chrono::duration<double>(t1 - t0).count();
  return true;
}

namespace {

// Queues the image for display once its semaphore is signalled. Suboptimal and out of date are
// returned, since they call for a new swapchain and not for an abort; other failures throw.
VkResult present(VkQueue queue, VkSemaphore wait, VkSwapchainKHR swapchain, std::uint32_t image) {
  VkPresentInfoKHR pi{};
  pi.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
  pi.waitSemaphoreCount = 1;
  pi.pWaitSemaphores = &wait;
  pi.swapchainCount = 1;
  pi.pSwapchains = &swapchain;
  pi.pImageIndices = &image;
  const VkResult r = vkQueuePresentKHR(queue, &pi);
  if (r == VK_SUCCESS || r == VK_SUBOPTIMAL_KHR || r == VK_ERROR_OUT_OF_DATE_KHR) return r;
  throw std::runtime_error("failed to present swapchain image");
}

}  // namespace

// Presents the frame that end held back, if there is one, and otherwise reports success. Must run
// before its swapchain or semaphore is destroyed, as both were only noted by handle or index.
VkResult FrameRing::presentWaitingFrame(VkCore& core) {
  if (!presentWaiting) return VK_SUCCESS;
  // Cleared before the call, so a present that throws is not tried a second time.
  presentWaiting = false;
  return present(core.presentQueue, renderFinished[waitingImage], waitingSwapchain, waitingImage);
}

// Closes and submits the frame that begin opened, then moves to the next slot. It relies on
// current and acquiredImage as begin left them, so the two must be called in pairs.
VkResult FrameRing::end(VkCore& core, const Swapchain& chain) {
  VkCommandBuffer cmd = commandBuffers[current];
  VkCommandBuffer copies = copyBuffers[current];
  checkResult(vkEndCommandBuffer(copies), "failed to record command buffer");
  checkResult(vkEndCommandBuffer(cmd), "failed to record command buffer");
  if (presenter) {
    // Nothing to wait for before drawing, nothing to signal: the presenter
    // waits for the fence.
    checkResult(submitCommands(core.graphicsQueue, cmd, VK_NULL_HANDLE, 0, VK_NULL_HANDLE, 0, inFlight[current], copies),
                "failed to submit draw commands");
    // The pixels stay in use after this returns. begin waits on the presenter for this slot before
    // drawing into the same image again.
    presenter->show(current, inFlight[current], chain.pixels[current], chain.width, chain.height, chain.rowPitch);
    current = (current + 1) % count();
    return VK_SUCCESS;
  }
  const VkSwapchainKHR swapchain = chain.swapchain;
  // The frame before goes first: presented after this frame's submit, it
  // would wait for this frame too.
  const VkResult earlier = presentWaitingFrame(core);
  // Only writing colour waits for the image to be available; copies and vertex work can start
  // earlier. The finished semaphore is signalled after all commands, so any work recorded after
  // the drawing is complete before the image is shown.
  checkResult(submitCommands(core.graphicsQueue, cmd, imageAvailable[current], VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT,
                             renderFinished[acquiredImage], VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, inFlight[current],
                             copies),
              "failed to submit draw commands");
  // Moved on before presenting, so that a present that throws or reports out of date still leaves
  // the ring at the next slot. What follows must therefore index by acquiredImage and not by
  // current.
  current = (current + 1) % count();
  if (presentLate) {
    presentWaiting = true;
    waitingImage = acquiredImage;
    waitingSwapchain = swapchain;
    // In late mode the result is that of the frame before: ending frame 5 presents frame 4 and
    // holds 5 back, so an out-of-date swapchain is reported one frame later than usual. The first
    // frame has none before it and returns success.
    return earlier;
  }
  return present(core.presentQueue, renderFinished[acquiredImage], swapchain, acquiredImage);
}

}  // namespace render
