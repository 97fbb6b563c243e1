// The GPU's time to shade a screen of lit rock at 1280x720: a gallery of
// bumpy rock with a coal seam in its far wall and iron on its floor, under a
// headlamp and a lamp, as at a coal face. The times are the renderer's own
// regions (every frame timed): "world_ms" is the rock's shading, "depth_ms"
// its depth pre-pass. ORVANE_BENCH_SHADERS names another shader folder, so
// two builds' shaders are measured by one program, one after the other.
// ORVANE_BENCH_SHOT names a PNG for the last frame's picture, for comparing
// the two builds' pictures too.
// On a device that draws on the CPU, "cpu_ms" is the processor time the
// whole program spends a frame, which a machine busy with other work
// disturbs far less than the times on the clock.
// BM_CoalFaceUnshaded draws the same gallery with a world shader that
// interpolates the real one's inputs and shades nothing: the frame less its
// shading. The shaded frame less that is what the shading costs; at one
// quad a face, where each pixel is shaded about once, it is the least any
// way of drawing the same picture with the same shader can spend on it (a
// pass that shades each pixel once after the triangles have laid down what
// it needs, say, saves at most the difference to the finer galleries, and
// pays for writing and reading that again on top).
// Run under a display:
//   xvfb-run -a -s '-screen 0 1280x720x24' build/bench/bench_rock_shading
#include <benchmark/benchmark.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/gfx/window.h"
#include "render/renderer.h"

namespace {

// One face of the gallery: `steps` x `steps` quads with a little relief;
// ore (its normals five times their length) where `ore` says, in the
// tint and richness given.
template <typename OreAt>
void face(std::vector<render::StaticVertex>& v, glm::vec3 o, glm::vec3 u, glm::vec3 w, glm::vec3 n, int steps,
          OreAt ore) {
  for (int i = 0; i < steps; ++i) {
    for (int j = 0; j < steps; ++j) {
      auto p = [&](int a, int b) {
        const float fa = static_cast<float>(a) / static_cast<float>(steps);
        const float fb = static_cast<float>(b) / static_cast<float>(steps);
        const float bump = 0.12f * std::sin(fa * 23.0f + fb * 7.0f) * std::sin(fb * 17.0f + fa * 3.0f);
        return o + u * fa + w * fb + n * bump;
      };
      const glm::vec3 q[4] = {p(i, j), p(i + 1, j), p(i + 1, j + 1), p(i, j + 1)};
      const glm::vec3 centre = (q[0] + q[2]) * 0.5f;
      glm::vec3 colour(0.45f, 0.4f, 0.35f), normal = n;
      float tint = 0.0f;
      if (ore(centre, tint)) {
        normal *= 5.0f;
        colour = glm::vec3(tint, 0.0f, 0.8f);
      }
      for (int k : {0, 1, 2, 0, 2, 3}) v.push_back({q[k], normal, colour});
    }
  }
}

std::vector<render::StaticVertex> gallery(int steps) {
  std::vector<render::StaticVertex> v;
  const float h = 2.5f, far = -14.0f, len = 16.0f;
  auto none = [](const glm::vec3&, float&) { return false; };
  auto coal = [](const glm::vec3& c, float& tint) {
    tint = 0.2f;
    return std::fabs(c.y - 0.3f) < 0.9f + 0.3f * std::sin(c.x * 1.7f);
  };
  auto iron = [](const glm::vec3& c, float& tint) {
    tint = 0.6f;
    return std::fabs(c.x + 0.4f * c.z) < 0.5f;
  };
  face(v, {-h, -h, far}, {2 * h, 0, 0}, {0, 0, len}, {0, 1, 0}, steps, iron);   // floor
  face(v, {-h, h, far}, {2 * h, 0, 0}, {0, 0, len}, {0, -1, 0}, steps, none);   // ceiling
  face(v, {-h, -h, far}, {2 * h, 0, 0}, {0, 2 * h, 0}, {0, 0, 1}, steps, coal);  // the coal face
  face(v, {-h, -h, far}, {0, 0, len}, {0, 2 * h, 0}, {1, 0, 0}, steps, none);   // left
  face(v, {h, -h, far}, {0, 0, len}, {0, 2 * h, 0}, {-1, 0, 0}, steps, coal);   // right
  return v;
}

// The program's shaders, or the other folder ORVANE_BENCH_SHADERS names.
std::string shaderFolder() {
  const char* other = std::getenv("ORVANE_BENCH_SHADERS");
  return other && *other ? other : std::string(ORVANE_PROGRAM_DIR) + "/shaders";
}

// Those shaders with the unshaded world shader in place of world.frag, in a
// folder of their own (removed when the program ends).
struct UnshadedFolder {
  UnshadedFolder() {
    namespace fs = std::filesystem;
    path = fs::temp_directory_path() / ("unshaded_world" + std::to_string(::getpid()));
    fs::create_directories(path);
    for (const auto& entry : fs::directory_iterator(shaderFolder()))
      fs::copy_file(entry.path(), path / entry.path().filename(), fs::copy_options::overwrite_existing);
    fs::copy_file(ORVANE_UNSHADED_WORLD, path / "world.frag.spv", fs::copy_options::overwrite_existing);
  }
  ~UnshadedFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};

struct Rig {
  explicit Rig(const std::string& shaders) {
    window::WindowConfig c;
    c.title = "rock shading benchmark";
    c.width = 1280;
    c.height = 720;
    c.takeFocus = false;
    window.create(c);
    renderer.vsync = false;
    renderer.init(window, shaders, "", false, "");
    renderer.timedFrameEvery = 1;
    renderer.lightPipelinesAtOnce = true;
  }
  // The gallery with its faces in `steps` x `steps` quads, made once.
  std::int32_t gallerySlot(int steps) {
    auto [at, added] = slots.try_emplace(steps, -1);
    if (added) at->second = renderer.addMesh(gallery(steps));
    return at->second;
  }
  ~Rig() {
    renderer.shutdown();
    window.destroy();
  }
  window::Window window;
  render::Renderer renderer;
  std::map<int, std::int32_t> slots;
};

// The frames of one gallery; `shoot`: the last one's picture goes where
// ORVANE_BENCH_SHOT says.
void drawCoalFace(benchmark::State& state, const std::unique_ptr<Rig>& rig, bool shoot) {
  render::Scene s;
  s.eye = glm::vec3(0.3f, 0.2f, 1.0f);
  s.view = glm::lookAt(s.eye, glm::vec3(0.0f, -0.3f, -14.0f), glm::vec3(0, 1, 0));
  s.proj = glm::perspective(glm::radians(75.0f), 16.0f / 9.0f, 0.05f, 200.0f);
  s.proj[1][1] *= -1.0f;
  s.aboveGround = 0.0f;
  s.fogColor = glm::vec3(0.01f, 0.012f, 0.015f);
  s.fogDensity = 0.04f;
  s.caveAmbient = glm::vec3(0.03f);
  s.visibleSlots = {rig->gallerySlot(static_cast<int>(state.range(0)))};
  s.lights.push_back({glm::vec3(1.2f, -0.8f, -6.0f), glm::vec3(1.0f, 0.62f, 0.3f), 2.5f, 9.0f});
  s.spotLights.push_back({s.eye, glm::vec3(-0.05f, -0.1f, -1.0f), glm::vec3(1.0f, 0.95f, 0.85f), 3.0f, 0.9f, 0.12f});
  // The copies of the world pipeline are made in the first frames.
  for (int i = 0; i < 4; ++i) {
    glfwPollEvents();
    rig->renderer.drawFrame(rig->window, s);
  }
  double world = 0, depth = 0;
  int timed = 0, frames = 0;
  auto cpuSeconds = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  };
  const double cpuStart = cpuSeconds();
  for (auto _ : state) {
    glfwPollEvents();
    rig->renderer.drawFrame(rig->window, s);
    ++frames;
    const render::FrameStats& st = rig->renderer.stats;
    if (!st.gpuValid) {
      state.SetIterationTime(0.0);
      continue;
    }
    state.SetIterationTime(st.gpuFrameMs / 1000.0);
    world += st.regionMs[2];
    depth += st.regionMs[1];
    ++timed;
  }
  state.counters["cpu_ms"] = benchmark::Counter((cpuSeconds() - cpuStart) * 1000.0 / frames);
  if (const char* shot = std::getenv("ORVANE_BENCH_SHOT"); shoot && shot && *shot) {
    rig->renderer.requestScreenshot(shot);
    glfwPollEvents();
    rig->renderer.drawFrame(rig->window, s);
    glfwPollEvents();
    rig->renderer.drawFrame(rig->window, s);
  }
  if (timed > 0) {
    state.counters["world_ms"] = benchmark::Counter(world / timed);
    state.counters["depth_ms"] = benchmark::Counter(depth / timed);
  }
}

void BM_ShadeCoalFace(benchmark::State& state) {
  static std::unique_ptr<Rig> rig = std::make_unique<Rig>(shaderFolder());
  drawCoalFace(state, rig, true);
}

void BM_CoalFaceUnshaded(benchmark::State& state) {
  static UnshadedFolder folder;
  static std::unique_ptr<Rig> rig = std::make_unique<Rig>(folder.path.string());
  drawCoalFace(state, rig, false);
}

// 48 quads along each side of a face; 8: the same walls in triangles 36
// times larger; 1: each face two triangles. A CPU device shades all the
// pixels of every block of the screen that a triangle touches, covered or
// not, so the smaller the triangles the more each pixel costs.
BENCHMARK(BM_ShadeCoalFace)->Arg(48)->Arg(8)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4.0);
BENCHMARK(BM_CoalFaceUnshaded)->Arg(48)->Arg(8)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4.0);

}  // namespace
