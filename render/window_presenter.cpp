#include "render/window_presenter.h"

#include <iostream>

#include "platform/gfx/window_pixels.h"

namespace render {

WindowPresenter::WindowPresenter(VkDevice device_, std::unique_ptr<window::WindowPixels> pixels, std::uint32_t slots)
    : device(device_), windowPixels(std::move(pixels)), jobs(slots == 0 ? 1 : slots) {
  thread = std::thread([this] { run(); });
}

WindowPresenter::~WindowPresenter() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    stopping = true;
  }
  wake.notify_all();
  if (thread.joinable()) thread.join();
}

void WindowPresenter::show(std::uint32_t slot, VkFence fence, const std::uint8_t* pixels, std::uint32_t width,
                           std::uint32_t height, std::uint32_t pitch) {
  if (slot >= jobs.size()) return;
  {
    std::unique_lock<std::mutex> lock(mutex);
    // The caller waited for the slot before drawing into it again; a slot
    // handed over twice waits for its first copy all the same.
    done.wait(lock, [&] { return !jobs[slot].pending; });
    jobs[slot] = Job{true, fence, pixels, width, height, pitch, nextOrder++};
  }
  wake.notify_all();
}

void WindowPresenter::waitForSlot(std::uint32_t slot) {
  if (slot >= jobs.size()) return;
  std::unique_lock<std::mutex> lock(mutex);
  done.wait(lock, [&] { return !jobs[slot].pending; });
}

void WindowPresenter::drain() {
  std::unique_lock<std::mutex> lock(mutex);
  done.wait(lock, [&] {
    for (const Job& j : jobs) {
      if (j.pending) return false;
    }
    return true;
  });
}

std::uint64_t WindowPresenter::shown() const {
  std::lock_guard<std::mutex> lock(mutex);
  return shownCount;
}

bool WindowPresenter::failed() const {
  std::lock_guard<std::mutex> lock(mutex);
  return copyFailed;
}

void WindowPresenter::run() {
  for (;;) {
    std::size_t slot = 0;
    Job job;
    {
      std::unique_lock<std::mutex> lock(mutex);
      // The oldest frame handed over goes first; at shut-down the frames
      // still waiting are shown before the thread ends.
      auto oldest = [&] {
        std::size_t best = jobs.size();
        for (std::size_t i = 0; i < jobs.size(); ++i) {
          if (jobs[i].pending && (best == jobs.size() || jobs[i].order < jobs[best].order)) best = i;
        }
        return best;
      };
      wake.wait(lock, [&] { return stopping || oldest() < jobs.size(); });
      slot = oldest();
      if (slot == jobs.size()) return;
      job = jobs[slot];
    }
    // Waiting on a fence from a second thread is allowed; the ring resets
    // it only after waitForSlot, once this copy is done.
    const VkResult waited = vkWaitForFences(device, 1, &job.fence, VK_TRUE, UINT64_MAX);
    bool ok = false;
    if (waited == VK_SUCCESS) ok = windowPixels->put(job.pixels, job.width, job.height, job.pitch);
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (ok) {
        ++shownCount;
      } else if (!copyFailed) {
        copyFailed = true;
        std::cerr << "renderer: a frame could not be copied into the window; later frames are not shown\n";
      }
      jobs[slot].pending = false;
    }
    done.notify_all();
  }
}

}  // namespace render
