// The CPU side of one frame with a cave's worth of chunk meshes: 640 mesh
// slots drawn, a few replaced every frame (uploads), dug cells queued, the
// uniform block filled, the lights sorted and the HUD converted. The time
// reported is the renderer's own recordMs: from the end of begin (after the
// fence wait) to the start of submit, so the GPU's speed does not count.
// Run under a display: xvfb-run -a build/bench/bench_draw_frame
#include <benchmark/benchmark.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <memory>

#include "platform/gfx/window.h"
#include "render/renderer.h"

namespace {

// A small lump of cave wall: a bumpy quad patch of `quads` x `quads`.
std::vector<render::StaticVertex> chunkMesh(int index, int quads) {
  std::vector<render::StaticVertex> v;
  const glm::vec3 origin(static_cast<float>(index % 20) * 4.0f - 40.0f, -4.0f - static_cast<float>(index / 160) * 4.0f,
                         static_cast<float>((index / 20) % 8) * -4.0f - 5.0f);
  for (int i = 0; i < quads; ++i) {
    for (int j = 0; j < quads; ++j) {
      auto p = [&](int a, int b) {
        return origin + glm::vec3(a * 0.5f, 0.2f * std::sin(static_cast<float>(a * 3 + b)), b * 0.5f);
      };
      const glm::vec3 q[4] = {p(i, j), p(i + 1, j), p(i + 1, j + 1), p(i, j + 1)};
      for (int k : {0, 1, 2, 0, 2, 3}) v.push_back({q[k], glm::vec3(0, 1, 0), glm::vec3(0.45f, 0.4f, 0.36f)});
    }
  }
  return v;
}

struct Rig {
  Rig() {
    window::WindowConfig c;
    c.title = "draw_frame benchmark";
    c.width = 320;
    c.height = 180;
    c.takeFocus = false;
    window.create(c);
    renderer.vsync = false;
    renderer.init(window, std::string(ORVANE_PROGRAM_DIR) + "/shaders", "", false, "");
    for (int i = 0; i < 640; ++i) slots.push_back(renderer.addMesh(chunkMesh(i, 8)));
    const int size[3] = {256, 64, 256}, origin[3] = {-128, -64, -128};
    renderer.resetOccupancy(size, origin, std::vector<std::uint8_t>(256 * 64 * 256 * 2, 255), 0.5f);
    for (int i = 0; i < 200; ++i) {
      renderer.addRect(hud, static_cast<float>(i % 20) * 12.0f, static_cast<float>(i / 20) * 12.0f, 10, 10,
                       glm::vec4(1, 1, 1, 0.5f));
    }
    lit = chunkMesh(0, 20);
  }
  ~Rig() {
    renderer.shutdown();
    window.destroy();
  }
  window::Window window;
  render::Renderer renderer;
  std::vector<std::int32_t> slots;
  std::vector<render::UiVertex> hud;
  std::vector<render::StaticVertex> lit;
};

void BM_DrawFrame640Slots(benchmark::State& state) {
  static std::unique_ptr<Rig> rig = std::make_unique<Rig>();
  render::Scene s;
  s.eye = glm::vec3(0, 0, 0);
  s.view = glm::lookAt(s.eye, glm::vec3(0, -2, -10), glm::vec3(0, 1, 0));
  s.proj = glm::perspective(glm::radians(75.0f), 16.0f / 9.0f, 0.05f, 500.0f);
  s.proj[1][1] *= -1.0f;
  s.visibleSlots = rig->slots;
  for (int i = 0; i < 12; ++i) {
    s.lights.push_back({glm::vec3(static_cast<float>(i) * 3.0f - 18.0f, -3, -10), glm::vec3(1, 0.7f, 0.4f), 2, 8});
  }
  s.spotLights.push_back({s.eye, glm::vec3(0, -0.2f, -1), glm::vec3(1), 3, 0.9f, 0.12f});
  s.litVertices = &rig->lit;
  s.uiVertices = &rig->hud;
  const auto replacement = chunkMesh(7, 8);
  int frame = 0;
  double fence = 0, submit = 0;
  for (auto _ : state) {
    // Four chunks re-meshed and a handful of cells dug, as while digging.
    for (int k = 0; k < 4; ++k) rig->renderer.updateMesh(rig->slots[(frame * 4 + k) % 640], replacement);
    for (int k = 0; k < 64; ++k) {
      const int cell[3] = {k, -10, frame % 100};
      rig->renderer.queueOccupancyTexel(cell, 0, 0);
    }
    glfwPollEvents();
    rig->renderer.drawFrame(rig->window, s);
    state.SetIterationTime(rig->renderer.stats.recordMs / 1000.0);
    fence += rig->renderer.stats.fenceWaitMs;
    submit += rig->renderer.stats.submitMs;
    ++frame;
  }
  state.counters["chunks"] = rig->renderer.stats.chunksDrawn;
  state.counters["fence_ms"] = benchmark::Counter(fence / static_cast<double>(frame));
  state.counters["submit_ms"] = benchmark::Counter(submit / static_cast<double>(frame));
}
BENCHMARK(BM_DrawFrame640Slots)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(3.0);

}  // namespace
