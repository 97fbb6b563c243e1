#pragma once
// Shows the frames of a device that draws on the CPU without its swapchain:
// each frame is drawn into an image of its own that the CPU can read, and a
// thread of this presenter waits for the frame's fence and copies the image
// into the window (window::WindowPixels). Meanwhile the device's one queue
// goes on with the next frame; through the swapchain, it would be held until
// the copy was done, and its rasteriser threads would stand idle.
#include <vulkan/vulkan.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace window {
class WindowPixels;
}

namespace render {

class WindowPresenter {
public:
  // `slots` images, one a frame in flight.
  WindowPresenter(VkDevice device, std::unique_ptr<window::WindowPixels> pixels, std::uint32_t slots);
  ~WindowPresenter();
  WindowPresenter(const WindowPresenter&) = delete;
  WindowPresenter& operator=(const WindowPresenter&) = delete;

  // Shows slot `slot`'s image once `fence` is signalled. The slot must not
  // be drawn into again before waitForSlot(slot) has returned.
  void show(std::uint32_t slot, VkFence fence, const std::uint8_t* pixels, std::uint32_t width,
            std::uint32_t height, std::uint32_t pitch);
  // Returns once the slot's image is neither waited for nor being copied.
  void waitForSlot(std::uint32_t slot);
  // Returns once every image handed over is shown (or failed).
  void drain();
  // Frames copied into the window so far, and whether a copy has failed.
  std::uint64_t shown() const;
  bool failed() const;
  window::WindowPixels& pixels() { return *windowPixels; }

private:
  struct Job {
    bool pending = false;
    VkFence fence = VK_NULL_HANDLE;
    const std::uint8_t* pixels = nullptr;
    std::uint32_t width = 0, height = 0, pitch = 0;
    std::uint64_t order = 0;
  };
  void run();

  VkDevice device;
  std::unique_ptr<window::WindowPixels> windowPixels;
  mutable std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable done;
  std::vector<Job> jobs;
  std::uint64_t nextOrder = 0;
  std::uint64_t shownCount = 0;
  bool copyFailed = false;
  bool stopping = false;
  std::thread thread;
};

}  // namespace render
