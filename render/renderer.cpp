/*
 * Draws nothing: start-up and shut-down are empty, and a frame only answers a waiting screenshot
 * request, as failed.
 */
#include "render/renderer.h"

namespace render {

const char* passName(int index) {
  static const char* const names[] = {"uploads", "depth", "world", "snow", "props",
                                      "sky", "mountains", "haze", "HUD"};
  // The bound 9 must match the list's length; -1 or 9 gives "?".
  return index >= 0 && index < 9 ? names[index] : "?";
}

void Renderer::init(window::Window&, const std::string&, const std::string&, bool, const std::string&) {}

void Renderer::drawFrame(const Scene&) {
  if (!pendingScreenshot.empty()) {
    // Copied before the clear below, which keeps the next frame from answering the same request
    // again.
    lastScreenshotPath = pendingScreenshot;
    lastScreenshotOk = false;
    pendingScreenshot.clear();
  }
}

void Renderer::shutdown() {}

}  // namespace render
