// Night frames in the open air with the Milky Way's generated stars: the
// whole frame's wall time (record, submit, present and wait, so the GPU's
// work counts) and the GPU time of the sky region, with the catalogue alone
// and with 1.5 million generated stars, at 1280 x 720, from the town's eye
// with the game's field of view. The views: the town's frame a little
// before midnight (the moon setting), straight up and along the Milky Way
// in the dark hours, the galactic centre's side of the southern sky, and
// dusk, when the Milky Way's stars are coming out (few of them show yet).
// `stars_drawn` is the number of stars the culling hands the GPU a frame.
// Uses the program folder's star catalogue and Milky Way map (made by the
// build).
//
// Run under a display: xvfb-run -a -s '-screen 0 1280x720x24' build/bench/bench_sky_frame
// With ORVANE_SKY_SHOTS set to a folder, the last frame of each view is
// written there as <view>-<stars>.png, for comparing two builds pixel by
// pixel.
#include <benchmark/benchmark.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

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
    if (limit == builtFor) return;
    vkDeviceWaitIdle(renderer.core.device);
    renderer.sky.destroy(renderer.core);
    render::PipelineDesc base;
    base.layout = renderer.frameLayout;
    base.colorFormat = renderer.swapchain.format;
    base.depthFormat = VK_FORMAT_D32_SFLOAT;
    renderer.sky.init(renderer.core, base, kProgram + "/shaders", catalogue, haveMap ? &map : nullptr, limit);
    builtFor = limit;
  }
  window::Window window;
  render::Renderer renderer;
  assets::StarCatalogue catalogue;
  assets::SkyMap map;
  bool haveMap = false;
  std::uint32_t builtFor = ~0u;
};

struct View {
  const char* name;
  float hours;
  float yaw, pitch;  // the game's look angles (radians)
};
// The game's sky (latitude, day of year, the faintest magnitude and the
// Milky Way's brightness are the scene's defaults) with its clock stopped.
const View kViews[] = {
    {"town", 23.95f, 0.6f, -0.1f},           // the town's frame: the moon setting
    {"overhead", 0.5f, 0.0f, 1.5707f},       // dark sky, straight up
    {"milky_way", 2.0f, 1.0f, 0.9f},         // dark sky, along the band
    {"galactic_centre", 0.5f, 2.4f, 0.45f},  // dark sky, the southern band a little up
    {"dusk", 17.25f, 1.0f, 0.9f},            // along the band while its stars come out
};

render::Scene sceneOf(const View& v) {
  render::Scene s;
  s.hours = v.hours;
  s.eye = glm::vec3(0, 1.6f, 0);
  const glm::vec3 look(-std::sin(v.yaw) * std::cos(v.pitch), std::sin(v.pitch), -std::cos(v.yaw) * std::cos(v.pitch));
  const glm::vec3 up = std::fabs(look.y) > 0.99f ? glm::vec3(0, 0, -1) : glm::vec3(0, 1, 0);
  s.view = glm::lookAt(s.eye, s.eye + look, up);
  s.proj = glm::perspective(glm::radians(75.0f), 16.0f / 9.0f, 0.05f, 2000.0f);
  s.proj[1][1] *= -1.0f;
  return s;
}

void BM_NightSkyFrame(benchmark::State& state) {
  static std::unique_ptr<Rig> rig = std::make_unique<Rig>();
  const auto limit = static_cast<std::uint32_t>(state.range(0));
  const View& view = kViews[state.range(1)];
  state.SetLabel(view.name);
  rig->rebuildSky(limit);
  if (limit > 0 && !rig->haveMap) {
    state.SkipWithError("no Milky Way map in the program folder");
    return;
  }
  const render::Scene s = sceneOf(view);
  // Two frames first, so the timed ones read GPU times of this view.
  for (int i = 0; i < 2; ++i) {
    glfwPollEvents();
    rig->renderer.drawFrame(rig->window, s);
  }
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
  std::uint64_t drawn = 0;
  for (const auto& range : rig->renderer.sky.visibleRanges) drawn += range.second;
  if (const char* shots = std::getenv("ORVANE_SKY_SHOTS")) {
    rig->renderer.requestScreenshot(std::string(shots) + "/" + view.name + "-" + std::to_string(limit) + ".png");
    glfwPollEvents();
    rig->renderer.drawFrame(rig->window, s);
  }
  vkDeviceWaitIdle(rig->renderer.core.device);
  state.counters["stars"] = rig->renderer.sky.starCount;
  state.counters["stars_drawn"] = static_cast<double>(drawn);
  state.counters["ranges"] = static_cast<double>(rig->renderer.sky.visibleRanges.size());
  state.counters["sky_gpu_ms"] = timed ? skyGpu / timed : 0.0;
  state.counters["frame_gpu_ms"] = timed ? frameGpu / timed : 0.0;
}
// Lavapipe draws on the CPU: a handful of frames is enough to see the cost.
BENCHMARK(BM_NightSkyFrame)->Args({0, 0})->Args({0, 1})->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_NightSkyFrame)
    ->Args({1500000, 0})
    ->Args({1500000, 1})
    ->Args({1500000, 2})
    ->Args({1500000, 3})
    ->Args({1500000, 4})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace
