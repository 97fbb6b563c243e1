#pragma once
// The renderer. Until the Vulkan core is built it opens nothing, draws
// nothing and reports every screenshot as failed.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace window { class Window; }

namespace render {

struct FrameStats {
  double fenceWaitMs = 0, acquireMs = 0, recordMs = 0, submitMs = 0;
  std::uint64_t chunkVertices = 0, otherVertices = 0;
  int chunkMeshes = 0, pointLights = 0, spotLights = 0;
  bool gpuTimesValid = false;
  double gpuFrameMs = 0, gpuIdleMs = -1;
  double passMs[9] = {};
  std::uint32_t width = 0, height = 0;
};

const char* passName(int index);

struct Scene {};

class Renderer {
public:
  void init(window::Window& window, const std::string& shaderDir, const std::string& fontPath,
            bool validation, const std::string& skylinePath);
  void drawFrame(const Scene& scene);
  void shutdown();
  void requestScreenshot(const std::string& path) { pendingScreenshot = path; }
  void removeMesh(int slot) { (void)slot; }
  std::string memoryReport() const { return "no GPU memory in use"; }

  std::function<std::string(const std::string&)> textFilter;
  bool vsyncWanted = true;
  bool swapchainDirty = false;
  std::string pendingScreenshot;
  std::string lastScreenshotPath;
  bool lastScreenshotOk = false;
  FrameStats stats;
};

}  // namespace render
