#pragma once
// The thin layer under the renderer: instance, surface, GPU, device, queues,
// memory allocator and command pool; the swapchain with its views; the ring
// of frames in flight. Failures the game can't go on from throw
// std::runtime_error with short fixed messages.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "render/gpu_memory.h"
#include "render/gpu_types.h"

struct GLFWwindow;

namespace render {

struct VkCoreConfig {
  const char* appName = "vkcore app";
  bool enableValidation = false;
  std::vector<const char*> deviceExtensions{VK_KHR_SWAPCHAIN_EXTENSION_NAME};
  bool fillModeNonSolid = false;
};

struct VkCore {
  VkInstance instance = VK_NULL_HANDLE;
  VkDebugUtilsMessengerEXT debugMessenger = VK_NULL_HANDLE;
  VkSurfaceKHR surface = VK_NULL_HANDLE;
  VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
  VkDevice device = VK_NULL_HANDLE;
  VkQueue graphicsQueue = VK_NULL_HANDLE;
  VkQueue presentQueue = VK_NULL_HANDLE;
  std::uint32_t graphicsFamily = 0;
  std::uint32_t presentFamily = 0;
  GpuAllocator* allocator = nullptr;
  VkCommandPool commandPool = VK_NULL_HANDLE;
  bool fillModeNonSolidAvailable = false;

  void init(GLFWwindow* window, const VkCoreConfig& config);
  void destroy();

  VkCommandBuffer beginOneShot();
  // Returns once the GPU has run the commands; throws when it could not.
  void submitOneShot(VkCommandBuffer cmd);

  // Resources (all on the main thread; uploads wait for the GPU).
  void createBuffer(std::uint64_t size, VkBufferUsageFlags usage, std::uint32_t allocFlags, VkBuffer* buffer,
                    MemoryAllocation** allocation, AllocationInfo* info);
  void destroyBuffer(GpuBuffer& buffer);
  GpuImage createImage(const ImageDesc& desc);
  VkImageView createImageView(VkImage image, VkFormat format, VkImageAspectFlags aspect, std::uint32_t mipLevels);
  void destroyImage(GpuImage& image);
  VkShaderModule createShaderModule(const std::vector<char>& code);
  void uploadImage(const GpuImage& image, const void* bytes, std::uint64_t byteCount, std::uint32_t bytesPerTexel);
  void uploadBuffer(const void* bytes, std::uint64_t byteCount, VkBufferUsageFlags usage, VkBuffer* buffer,
                    MemoryAllocation** allocation);
  VkPipeline createPipeline(const PipelineDesc& desc);
};

struct Swapchain {
  VkSwapchainKHR swapchain = VK_NULL_HANDLE;
  VkFormat format = VK_FORMAT_UNDEFINED;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  VkPresentModeKHR presentMode = VK_PRESENT_MODE_FIFO_KHR;
  std::vector<VkImage> images;
  std::vector<VkImageView> views;
  // The images can be copied from (screenshots); not every surface allows it.
  bool transferSource = false;
  // Images of our own instead of a VkSwapchainKHR (swapchain stays null),
  // one a frame in flight: linear, in memory the CPU reads, for a device
  // that draws on the CPU to show through window::WindowPixels. Each image's
  // rows start `rowPitch` bytes apart at `pixels[i]`.
  bool ownImages = false;
  std::vector<MemoryAllocation*> ownMemory;
  std::vector<const std::uint8_t*> pixels;
  std::uint32_t rowPitch = 0;

  void create(VkCore& core, GLFWwindow* window, bool vsync, bool preferSrgb);
  // False, with nothing made, when the device can't draw into such images
  // in the format the surface would take.
  bool createOwn(VkCore& core, GLFWwindow* window, std::uint32_t count, bool preferSrgb);
  void destroy(VkCore& core);
};

struct FrameContext {
  VkCommandBuffer cmd = VK_NULL_HANDLE;
  // Submitted just before `cmd`: the frame's copies (uploads, timestamps).
  // A device that draws on the CPU (lavapipe) waits for all earlier work at
  // a barrier that is neither first nor last in its command buffer; the
  // copies' barrier comes last here, and the frame's own first in `cmd`.
  VkCommandBuffer copies = VK_NULL_HANDLE;
  std::uint32_t frameIndex = 0;
  std::uint32_t imageIndex = 0;
  VkFence fence = VK_NULL_HANDLE;
  double fenceWaitSeconds = 0;
};

class WindowPresenter;

struct FrameRing {
  std::vector<VkCommandBuffer> commandBuffers;
  std::vector<VkCommandBuffer> copyBuffers;  // FrameContext::copies
  std::vector<VkSemaphore> imageAvailable;
  std::vector<VkFence> inFlight;
  std::vector<VkSemaphore> renderFinished;  // one per swapchain image
  std::uint32_t current = 0;
  std::uint32_t acquiredImage = 0;
  // On a device that draws on the CPU a present waits until the queue has
  // finished all its work, so presenting a frame as soon as it is submitted
  // leaves the CPU idle for the whole of it. With this set, a frame is
  // presented when the next one is submitted, just before it: the CPU builds
  // and records the next frame while this one is drawn.
  bool presentLate = false;
  // The submitted frame whose present is still to come (presentLate only).
  bool presentWaiting = false;
  std::uint32_t waitingImage = 0;
  VkSwapchainKHR waitingSwapchain = VK_NULL_HANDLE;
  // With the swapchain's own images: frame slot i draws into image i and
  // the presenter shows it once its fence is signalled; nothing is acquired
  // or presented through Vulkan.
  WindowPresenter* presenter = nullptr;

  void create(VkCore& core, const Swapchain& swapchain, std::uint32_t frames);
  void recreateImageSemaphores(VkCore& core, const Swapchain& swapchain);
  void destroy(VkCore& core);
  bool begin(VkCore& core, Swapchain& swapchain, FrameContext& out);
  // Submits the frame and presents it, or with presentLate presents the
  // frame before it and keeps this one's present waiting, or hands it to the
  // presenter. The result is the present's that was made (VK_SUCCESS when
  // none was).
  VkResult end(VkCore& core, const Swapchain& swapchain);
  // Presents the waiting frame, if any: before the swapchain is rebuilt or
  // the device shuts down, so its semaphore is waited on and the image given
  // back. Results other than failures are the caller's to act on.
  VkResult presentWaitingFrame(VkCore& core);
  std::uint32_t count() const { return static_cast<std::uint32_t>(commandBuffers.size()); }
};

// Start-up and swapchain helpers.
bool validationLayerAvailable();
struct QueueFamilies {
  std::optional<std::uint32_t> graphics;
  std::optional<std::uint32_t> present;
};
// The walk over a device's families; `canPresent(i)` answers for family i.
QueueFamilies pickQueueFamilies(const std::vector<VkQueueFamilyProperties>& families,
                                const std::vector<bool>& canPresent);
QueueFamilies findQueueFamilies(VkPhysicalDevice device, VkSurfaceKHR surface);
struct SurfaceSupport {
  VkSurfaceCapabilitiesKHR capabilities{};
  std::vector<VkSurfaceFormatKHR> formats;
  std::vector<VkPresentModeKHR> presentModes;
};
SurfaceSupport querySurfaceSupport(VkPhysicalDevice device, VkSurfaceKHR surface);
bool deviceSupportsExtensions(VkPhysicalDevice device, const std::vector<const char*>& required);
std::uint64_t scorePhysicalDevice(VkPhysicalDevice device, VkSurfaceKHR surface,
                                  const std::vector<const char*>& required);
VkSurfaceFormatKHR chooseSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& formats, bool preferSrgb);
VkPresentModeKHR choosePresentMode(const std::vector<VkPresentModeKHR>& modes, bool vsync);
VkExtent2D chooseExtent(const VkSurfaceCapabilitiesKHR& caps, int framebufferWidth, int framebufferHeight);
std::uint32_t chooseImageCount(const VkSurfaceCapabilitiesKHR& caps);
const char* presentModeLabel(VkPresentModeKHR mode);
VKAPI_ATTR VkBool32 VKAPI_CALL debugCallback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                             VkDebugUtilsMessageTypeFlagsEXT types,
                                             const VkDebugUtilsMessengerCallbackDataEXT* data, void* user);
// Validation messages printed since start (tests fail on any).
std::uint64_t validationMessageCount();
VkSemaphore createSemaphore(VkDevice device);
// Throws `message` unless `result` is success: one-shot submits and waits
// that fail must not pass as finished uploads.
void checkResult(VkResult result, const char* message);
// A result by its name ("VK_ERROR_DEVICE_LOST"); one this build does not
// know as "VkResult " and its number.
std::string resultName(VkResult result);
// The message a one-shot submission throws for its three results (end,
// submit, wait: the first that failed), or null when all succeeded.
const char* oneShotFailure(VkResult end, VkResult submit, VkResult wait);

}  // namespace render
