// A night frame in the open air with the Milky Way's generated stars: the
// whole frame's wall time (record, submit, present and wait, so the GPU's
// work counts) and the GPU time of the sky region, with the catalogue alone
// and with 1.5 million generated stars, at 1280 x 720. Uses the program
// folder's star catalogue and Milky Way map (made by the build).
// Run under a display: xvfb-run -a -s '-screen 0 1280x720x24' build/bench/bench_sky_frame
#include <benchmark/benchmark.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <glm/gtc/matrix_transform.hpp>

#include <memory>

#include "asset_formats/sky_files.h"
#include "platform/gfx/window.h"
#include "render/renderer.h"

namespace {

const std::string kProgram = ORVANE_PROGRAM_DIR;

struct Rig {
  Rig() {
    window::WindowConfig c;
    c.title = "sky benchmark";
    c.width = 1280;
    c.height = 720;
    c.takeFocus = false;
    window.create(c);
    renderer.vsync = false;
    renderer.init(window, kProgram + "/shaders", "", false, kProgram + "/assets/skyline.txt");
    renderer.timedFrameEvery = 1;  // the sky's region of every frame
    assets::readStarCatalogue(kProgram + "/data/bright_stars.str1", catalogue, nullptr);
    haveMap = assets::readSkyMap(kProgram + "/data/milky_way.skm", map, nullptr);
  }
  ~Rig() {
    renderer.shutdown();
    window.destroy();
  }
  void rebuildSky(std::uint32_t limit) {
    vkDeviceWaitIdle(renderer.core.device);
    renderer.sky.destroy(renderer.core);
    render::PipelineDesc base;
    base.layout = renderer.frameLayout;
    base.colorFormat = renderer.swapchain.format;
    base.depthFormat = VK_FORMAT_D32_SFLOAT;
    renderer.sky.init(renderer.core, base, kProgram + "/shaders", catalogue, haveMap ? &map : nullptr, limit);
  }
  window::Window window;
  render::Renderer renderer;
  assets::StarCatalogue catalogue;
  assets::SkyMap map;
  bool haveMap = false;
};

void BM_NightSkyFrame(benchmark::State& state) {
  static std::unique_ptr<Rig> rig = std::make_unique<Rig>();
  rig->rebuildSky(static_cast<std::uint32_t>(state.range(0)));
  if (state.range(0) > 0 && !rig->haveMap) {
    state.SkipWithError("no Milky Way map in the program folder");
    return;
  }
  render::Scene s;
  s.hours = 0.5f;
  s.eye = glm::vec3(0, 1.6f, 0);
  // Facing the galactic centre's side of the southern sky, a little up.
  s.view = glm::lookAt(s.eye, s.eye + glm::vec3(-0.6f, 0.45f, 0.65f), glm::vec3(0, 1, 0));
  s.proj = glm::perspective(glm::radians(75.0f), 16.0f / 9.0f, 0.05f, 2000.0f);
  s.proj[1][1] *= -1.0f;
  double skyGpu = 0, frameGpu = 0;
  int timed = 0;
  for (auto _ : state) {
    glfwPollEvents();
    rig->renderer.drawFrame(rig->window, s);
    if (rig->renderer.stats.gpuValid) {
      skyGpu += rig->renderer.stats.regionMs[5];
      frameGpu += rig->renderer.stats.gpuFrameMs;
      ++timed;
    }
  }
  vkDeviceWaitIdle(rig->renderer.core.device);
  state.counters["stars"] = rig->renderer.sky.starCount;
  state.counters["sky_gpu_ms"] = timed ? skyGpu / timed : 0.0;
  state.counters["frame_gpu_ms"] = timed ? frameGpu / timed : 0.0;
}
// Lavapipe draws on the CPU: a handful of frames is enough to see the cost.
BENCHMARK(BM_NightSkyFrame)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_NightSkyFrame)->Arg(1500000)->Unit(benchmark::kMillisecond)->Iterations(12);

}  // namespace
