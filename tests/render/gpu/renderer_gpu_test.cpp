// The renderer on a real Vulkan device (lavapipe under Xvfb) with the
// validation layer on: every test fails on any validation message. Windows
// are small and runs short, because lavapipe draws on the CPU.
#include <gtest/gtest.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <latch>
#include <set>
#include <thread>

#include "platform/gfx/window.h"
#include "platform/gfx/window_pixels.h"
#include "asset_formats/asset_file.h"
#include "asset_formats/material_maps.h"
#include "render/gpu_resources.h"
#include "render/renderer.h"
#include "support/capture.h"
#include "support/stored_png.h"
#include "support/test_window.h"

namespace {

using test_support::Picture;
using test_support::readStoredPng;

const std::string kShaders = std::string(ORVANE_PROGRAM_DIR) + "/shaders";

int srgbByte(float linear) {
  const float s = linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
  return static_cast<int>(std::lround(s * 255.0f));
}

void expectColour(const std::array<int, 3>& got, const glm::vec3& linear, const char* what) {
  EXPECT_NEAR(got[0], srgbByte(linear.r), 2) << what;
  EXPECT_NEAR(got[1], srgbByte(linear.g), 2) << what;
  EXPECT_NEAR(got[2], srgbByte(linear.b), 2) << what;
}

// A box of rock around the origin, seen from inside, with a little relief.
std::vector<render::StaticVertex> rockRoom(float half, const glm::vec3& colour, float depth = 1.0f) {
  std::vector<render::StaticVertex> v;
  auto quad = [&](glm::vec3 o, glm::vec3 u, glm::vec3 w, glm::vec3 n) {
    const int steps = 8;
    for (int i = 0; i < steps; ++i) {
      for (int j = 0; j < steps; ++j) {
        auto p = [&](int a, int b) {
          const float fa = static_cast<float>(a) / steps, fb = static_cast<float>(b) / steps;
          const float bump = 0.15f * std::sin(fa * 9.0f + fb * 5.0f) * std::sin(fb * 7.0f);
          return o + u * fa + w * fb + n * bump;
        };
        const glm::vec3 q[4] = {p(i, j), p(i + 1, j), p(i + 1, j + 1), p(i, j + 1)};
        for (int k : {0, 1, 2, 0, 2, 3}) v.push_back({q[k], n, colour});
      }
    }
  };
  // `depth` stretches the room along -z into a gallery.
  const float h = half, far = -h * (2.0f * depth - 1.0f), len = 2.0f * h * depth;
  quad({-h, -h, far}, {2 * h, 0, 0}, {0, 0, len}, {0, 1, 0});   // floor
  quad({-h, h, far}, {2 * h, 0, 0}, {0, 0, len}, {0, -1, 0});   // ceiling
  quad({-h, -h, far}, {2 * h, 0, 0}, {0, 2 * h, 0}, {0, 0, 1});  // far wall
  quad({-h, -h, h}, {2 * h, 0, 0}, {0, 2 * h, 0}, {0, 0, -1});   // near wall
  quad({-h, -h, far}, {0, 0, len}, {0, 2 * h, 0}, {1, 0, 0});   // left
  quad({h, -h, far}, {0, 0, len}, {0, 2 * h, 0}, {-1, 0, 0});   // right
  return v;
}

// Ground that rolls along z and x around the origin, lifted by `lift`, its
// triangles facing up.
std::vector<render::StaticVertex> rollingSurface(float half, int steps, float lift, float amplitude) {
  std::vector<render::StaticVertex> v;
  auto at = [&](int i, int j) {
    const float x = -half + 2.0f * half * static_cast<float>(i) / steps;
    const float z = -half + 2.0f * half * static_cast<float>(j) / steps;
    return glm::vec3(x, lift + amplitude * std::sin(0.9f * z) * std::cos(0.4f * x), z);
  };
  for (int i = 0; i < steps; ++i) {
    for (int j = 0; j < steps; ++j) {
      const glm::vec3 q[4] = {at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)};
      const glm::vec3 n = glm::normalize(glm::cross(q[1] - q[0], q[3] - q[0]));
      for (int k : {0, 1, 2, 0, 2, 3}) v.push_back({q[k], n, glm::vec3(0.35f, 0.3f, 0.25f)});
    }
  }
  return v;
}

class RendererOnGpu : public ::testing::Test {
protected:
  RendererOnGpu() : window(test_support::sharedWindow("renderer test")) {}
  void SetUp() override {
    glfwSetWindowSize(window.glfw(), 320, 240);
    test_support::waitForFramebuffer(window, 320, 240);
    startMessages = render::validationMessageCount();
    test_support::CaptureStream out(std::cout);
    renderer.init(window, kShaders, "", true, "");
    startLog = out.text();
  }
  void TearDown() override {
    renderer.shutdown();
    EXPECT_EQ(render::validationMessageCount(), startMessages) << "validation messages (see the error stream)";
  }

  render::Scene cameraScene() const {
    render::Scene s;
    s.eye = glm::vec3(0.0f, 0.0f, 3.0f);
    s.view = glm::lookAt(s.eye, glm::vec3(0.0f, -0.5f, -4.0f), glm::vec3(0, 1, 0));
    s.proj = glm::perspective(glm::radians(75.0f), 320.0f / 240.0f, 0.05f, 200.0f);
    s.proj[1][1] *= -1.0f;
    s.aboveGround = 0.0f;
    s.fogColor = glm::vec3(0.01f, 0.012f, 0.015f);
    s.fogDensity = 0.04f;
    return s;
  }

  void frame(const render::Scene& scene) {
    glfwPollEvents();
    renderer.drawFrame(window, scene);
  }

  std::string tempPng(const char* name) const {
    return (std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(::getpid()) + ".png")).string();
  }

  // The scene's frame as its screenshot shows it, through a temporary file
  // of that name, removed again.
  Picture shoot(const render::Scene& scene, const char* name) {
    const std::string path = tempPng(name);
    frame(scene);
    renderer.requestScreenshot(path);
    frame(scene);
    Picture pic;
    EXPECT_TRUE(renderer.lastScreenshotOk && readStoredPng(path, pic));
    std::filesystem::remove(path);
    return pic;
  }

  window::Window& window;
  render::Renderer renderer;
  std::uint64_t startMessages = 0;
  std::string startLog;
};

TEST_F(RendererOnGpu, StartUpLogsTimestampsAndEveryHeapAndShutDownLeavesNothing) {
  EXPECT_NE(startLog.find("GPU timestamps: yes, "), std::string::npos) << startLog;
  const auto& props = renderer.core.allocator->memory().properties();
  for (std::uint32_t i = 0; i < props.memoryHeapCount; ++i) {
    EXPECT_NE(startLog.find("Memory heap " + std::to_string(i) + ": "), std::string::npos) << startLog;
  }
  EXPECT_NE(renderer.memoryReport().find("vertex buffers 0 MB in video memory, 0 MB in system memory; heaps 0 ("),
            std::string::npos)
      << renderer.memoryReport();
  renderer.addMesh(rockRoom(2.0f, glm::vec3(0.5f)));
  frame(cameraScene());
  // Every object and every piece of memory is gone after shut-down; the
  // validation layer reports any object left alive when the device goes.
  renderer.shutdown();
  EXPECT_FALSE(renderer.initialised());
  EXPECT_TRUE(renderer.meshSlots.empty());
  EXPECT_TRUE(renderer.retired.empty());
  EXPECT_EQ(renderer.allocationsLeftAtShutdown, 0u);
}

TEST_F(RendererOnGpu, ThreeHundredFramesWithAResizeAndAVsyncToggle) {
  const int room = renderer.addMesh(rockRoom(3.0f, glm::vec3(0.45f, 0.42f, 0.4f)));
  std::vector<int> chunks;
  for (int i = 0; i < 12; ++i) chunks.push_back(renderer.addMesh(rockRoom(0.3f, glm::vec3(0.6f, 0.3f, 0.2f))));
  std::vector<render::StaticVertex> lit = rockRoom(0.2f, glm::vec3(0.8f)), haze;
  for (const auto& v : rockRoom(0.5f, glm::vec3(0.5f))) haze.push_back({v.position, glm::vec3(0.2f, 0.1f, 0.3f), v.color});
  std::vector<render::UiVertex> hud;
  renderer.addRect(hud, 10, 10, 50, 8, glm::vec4(1, 1, 1, 0.8f));
  const int size[3] = {16, 16, 16}, origin[3] = {-8, -8, -8};
  EXPECT_THROW(renderer.resetOccupancy(size, origin, std::vector<std::uint8_t>(16 * 16 * 16, 255), 0.5f),
               std::runtime_error);
  renderer.resetOccupancy(size, origin, std::vector<std::uint8_t>(16 * 16 * 16 * 2, 255), 0.5f);
  for (int frameNo = 0; frameNo < 300; ++frameNo) {
    render::Scene s = cameraScene();
    s.visibleSlots = chunks;
    s.visibleSlots.insert(s.visibleSlots.begin(), room);
    s.visibleSlots.push_back(-1);
    s.visibleSlots.push_back(9999);
    s.lights.push_back({glm::vec3(std::sin(frameNo * 0.05f), 0.5f, -1.0f), glm::vec3(1.0f, 0.7f, 0.4f), 2.0f, 8.0f});
    s.spotLights.push_back({s.eye, glm::vec3(0, -0.2f, -1), glm::vec3(1.0f, 0.95f, 0.85f), 3.0f, 0.9f, 0.12f});
    s.litVertices = &lit;
    s.hazeVertices = &haze;
    s.uiVertices = &hud;
    // Dig: a few cells change each frame, one of them twice.
    const int cell[3] = {frameNo % 8, 0, 1};
    renderer.queueOccupancyTexel(cell, 0, 0);
    renderer.queueOccupancyTexel(cell, 1, 0);
    if (frameNo % 25 == 0) renderer.updateMesh(chunks[(frameNo / 25) % chunks.size()], rockRoom(0.3f, glm::vec3(0.3f)));
    if (frameNo == 140) {
      glfwSetWindowSize(window.glfw(), 400, 260);
      for (int i = 0; i < 20; ++i) {
        glfwPollEvents();
        int w = 0, h = 0;
        window.framebufferSize(w, h);
        if (w == 400) break;
      }
    }
    if (frameNo == 200) renderer.setVsync(false);
    if (frameNo == 250) renderer.setVsync(true);
    frame(s);
    ASSERT_EQ(render::validationMessageCount(), startMessages) << "at frame " << frameNo;
  }
  EXPECT_EQ(renderer.stats.width, 400u);
  EXPECT_EQ(renderer.stats.chunksDrawn, 13);
  EXPECT_TRUE(renderer.occupancyQueue.empty());
}

TEST_F(RendererOnGpu, GpuTimesForTheNineRegionsTwoUsesOfTheFirstFramesSlotOn) {
  renderer.addMesh(rockRoom(2.0f, glm::vec3(0.5f)));
  render::Scene s = cameraScene();
  s.visibleSlots = {0};
  // Copied out at the slot's next use, read at the one after.
  const std::uint32_t first = 2 * renderer.frames.count() + 1;
  for (std::uint32_t i = 1; i < first; ++i) {
    frame(s);
    EXPECT_FALSE(renderer.stats.gpuValid) << "frame " << i;
  }
  frame(s);
  ASSERT_TRUE(renderer.stats.gpuValid);
  double sum = 0;
  for (double ms : renderer.stats.regionMs) {
    EXPECT_GE(ms, 0.0);
    EXPECT_LT(ms, 10000.0);
    sum += ms;
  }
  EXPECT_NEAR(sum, renderer.stats.gpuFrameMs, 1e-6);
  EXPECT_GT(renderer.stats.regionMs[2], 0.0) << "the world region drew a room";
}

TEST_F(RendererOnGpu, OnlyTheTimedFramesReportGpuTimesAndTheirIdleTimeIsKnown) {
  renderer.addMesh(rockRoom(2.0f, glm::vec3(0.5f)));
  render::Scene s = cameraScene();
  s.visibleSlots = {0};
  // A frame's times are copied out at its slot's next use and read at the
  // use after, `lag` frames on; frames 1, 1 + every, ... are timed.
  const int lag = 2 * static_cast<int>(renderer.frames.count());
  struct Case {
    std::uint32_t every;
    std::vector<int> valid;  // the frames (from 1) that report GPU times
  };
  const Case cases[] = {{1, {}}, {16, {1 + lag, 17 + lag, 33 + lag}}};
  for (const Case& c : cases) {
    SCOPED_TRACE("timed every " + std::to_string(c.every));
    renderer.shutdown();
    renderer.init(window, kShaders, "", true, "");
    renderer.addMesh(rockRoom(2.0f, glm::vec3(0.5f)));
    renderer.timedFrameEvery = c.every;
    std::vector<int> valid;
    for (int frameNo = 1; frameNo <= 40; ++frameNo) {
      frame(s);
      const render::FrameStats& st = renderer.stats;
      if (!st.gpuValid) continue;
      valid.push_back(frameNo);
      double sum = 0;
      for (double ms : st.regionMs) sum += ms;
      EXPECT_NEAR(sum, st.gpuFrameMs, 1e-6) << "frame " << frameNo;
      EXPECT_GT(st.regionMs[2], 0.0) << "frame " << frameNo << ": the world region drew a room";
      // The frame before a timed one wrote its last timestamp all the same.
      if (frameNo > 1 + lag) EXPECT_GE(st.gpuIdleMs, 0.0) << "frame " << frameNo;
    }
    std::vector<int> expected = c.valid;
    if (c.every == 1) {
      for (int frameNo = 1 + lag; frameNo <= 40; ++frameNo) expected.push_back(frameNo);
    }
    EXPECT_EQ(valid, expected);
  }
}

TEST_F(RendererOnGpu, FramesShownEachWaySurviveAResizeAndAVsyncToggle) {
  // This machine's device draws on the CPU, so the renderer copies its
  // frames into the window itself unless told otherwise, and through the
  // swapchain presents them late unless told otherwise; all three are run.
  EXPECT_TRUE(renderer.swapchain.ownImages);
  EXPECT_NE(renderer.windowPresenter, nullptr);
  EXPECT_FALSE(renderer.frames.presentLate);
  EXPECT_EQ(renderer.frames.count(), 3u);
  EXPECT_EQ(renderer.swapchain.images.size(), 3u);
  EXPECT_NE(startLog.find("Swapchain created: 320x240, 3 images, present mode IMMEDIATE (no vsync)\n"
                         "Image views created: 3\n"
                         "Frames drawn into 3 images of their own, 320x240, and copied into the window\n"),
            std::string::npos)
      << startLog;
  enum class Way { OwnCopies, SwapchainLate, SwapchainAtOnce };
  for (const Way way : {Way::OwnCopies, Way::SwapchainLate, Way::SwapchainAtOnce}) {
    const bool own = way == Way::OwnCopies, late = way == Way::SwapchainLate;
    SCOPED_TRACE(own ? "own copies" : late ? "presented late" : "presented at once");
    renderer.shutdown();
    glfwSetWindowSize(window.glfw(), 320, 240);
    test_support::waitForFramebuffer(window, 320, 240);
    renderer.copyFramesIntoWindow = own;
    renderer.init(window, kShaders, "", true, "");
    EXPECT_EQ(renderer.swapchain.ownImages, own);
    EXPECT_EQ(renderer.swapchain.swapchain == VK_NULL_HANDLE, own);
    EXPECT_EQ(renderer.frames.count(), own ? 3u : 2u);
    if (!own) {
      EXPECT_TRUE(renderer.frames.presentLate) << "the swapchain presents late on a CPU device";
      renderer.frames.presentLate = late;
    }
    const int room = renderer.addMesh(rockRoom(2.0f, glm::vec3(0.5f)));
    render::Scene s = cameraScene();
    s.visibleSlots = {room};
    for (int frameNo = 0; frameNo < 30; ++frameNo) {
      if (frameNo == 10) {
        glfwSetWindowSize(window.glfw(), 400, 260);
        test_support::waitForFramebuffer(window, 400, 260);
      }
      if (frameNo == 20) renderer.setVsync(!renderer.vsync);
      frame(s);
      ASSERT_EQ(render::validationMessageCount(), startMessages) << "at frame " << frameNo;
      // The frame just drawn waits for the next one's submit to be shown.
      EXPECT_EQ(renderer.frames.presentWaiting, late) << "at frame " << frameNo;
      EXPECT_EQ(renderer.swapchain.ownImages, own) << "at frame " << frameNo;
    }
    EXPECT_EQ(renderer.stats.width, 400u);
    const Picture shown = shoot(s, "orvane_late_");
    EXPECT_EQ(shown.width, 400);
    if (own) {
      renderer.windowPresenter->drain();
      EXPECT_GE(renderer.windowPresenter->shown(), 30u);
      EXPECT_FALSE(renderer.windowPresenter->failed());
    }
  }
  renderer.copyFramesIntoWindow = true;
  glfwSetWindowSize(window.glfw(), 320, 240);
  test_support::waitForFramebuffer(window, 320, 240);
}

TEST_F(RendererOnGpu, TheWindowOnScreenShowsTheFrameTheSameWhetherCopiedByUsOrPresented) {
  // A lit room with the HUD over it. Copied into the window by the renderer
  // itself, the window must hold the frame's very pixels, as its screenshot
  // reads them, and the same pixels as through the swapchain's present.
  std::vector<render::UiVertex> hud;
  renderer.addRect(hud, 20, 20, 90, 40, glm::vec4(0.9f, 0.4f, 0.1f, 1.0f));
  // Only a window on the screen holds pixels to read back, and frames put
  // before the server has mapped it are lost: wait until it reads.
  window.show();
  std::string why;
  std::unique_ptr<window::WindowPixels> look = window::WindowPixels::open(window.glfw(), &why);
  ASSERT_NE(look, nullptr) << why;
  std::string probe;
  for (int i = 0; i < 500 && !look->read(1, 1, probe); ++i) {
    glfwPollEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(probe.empty()) << "the window never came on the screen";
  std::string inWindow[2];
  for (const bool own : {true, false}) {
    SCOPED_TRACE(own ? "own copies" : "through the swapchain");
    renderer.shutdown();
    renderer.copyFramesIntoWindow = own;
    renderer.init(window, kShaders, "", true, "");
    const int room = renderer.addMesh(rockRoom(2.0f, glm::vec3(0.6f, 0.5f, 0.4f)));
    render::Scene s = cameraScene();
    s.visibleSlots = {room};
    s.uiVertices = &hud;
    s.lights = {{glm::vec3(0.3f, 0.4f, 1.0f), glm::vec3(1.0f, 0.8f, 0.6f), 2.0f, 6.0f}};
    // The same frame over and over, so whichever is shown last is the one.
    for (int i = 0; i < 6; ++i) frame(s);
    const Picture shot = shoot(s, "orvane_window_");
    for (int i = 0; i < 2; ++i) frame(s);
    if (own) {
      renderer.windowPresenter->drain();
    } else {
      renderer.frames.presentWaitingFrame(renderer.core);
      vkDeviceWaitIdle(renderer.core.device);
      // The swapchain hands its last image to the X server over GLFW's
      // connection without waiting for it to be drawn; a round trip there
      // does, before another connection reads the window.
      XSync(glfwGetX11Display(), False);
    }
    ASSERT_TRUE(look->read(320, 240, inWindow[own ? 0 : 1]));
    const std::string& pixels = inWindow[own ? 0 : 1];
    ASSERT_EQ(pixels.size(), 320u * 240u * 4u);
    ASSERT_EQ(shot.width, 320);
    int differing = 0;
    for (int y = 0; y < 240; ++y) {
      for (int x = 0; x < 320; ++x) {
        const auto* px = reinterpret_cast<const std::uint8_t*>(pixels.data()) + (y * 320 + x) * 4;
        const std::array<int, 3> rgb = shot.at(x, y);
        if (px[2] != rgb[0] || px[1] != rgb[1] || px[0] != rgb[2]) ++differing;
      }
    }
    EXPECT_EQ(differing, 0) << "pixels of the window unlike the frame's screenshot";
  }
  EXPECT_TRUE(inWindow[0] == inWindow[1]) << "the window differs between our copies and the swapchain's present";
  renderer.copyFramesIntoWindow = true;
}

TEST_F(RendererOnGpu, AScreenshotHoldsTheFrameThatAskedForIt) {
  // Each frame draws its own colour; the file must show the frame of the
  // request, read back after that frame's own fence, with red and blue in
  // their places on a BGRA swapchain.
  const glm::vec3 colours[4] = {{0.9f, 0.1f, 0.05f}, {0.05f, 0.8f, 0.1f}, {0.1f, 0.2f, 0.9f}, {0.85f, 0.42f, 0.12f}};
  const std::string path = tempPng("orvane_shot_"), replaced = tempPng("orvane_replaced_");
  for (int i = 0; i < 4; ++i) {
    std::vector<render::UiVertex> hud;
    renderer.addRect(hud, 40, 30, 100, 60, glm::vec4(colours[i], 1.0f));
    render::Scene s;
    s.aboveGround = 0.0f;  // underground: no sky behind the rectangle
    s.uiVertices = &hud;
    if (i == 2) {
      // A second request before the frame is drawn replaces the first.
      renderer.requestScreenshot(replaced);
      renderer.requestScreenshot(path);
    }
    frame(s);
  }
  EXPECT_FALSE(std::filesystem::exists(replaced));
  EXPECT_TRUE(renderer.lastScreenshotOk);
  EXPECT_EQ(renderer.lastScreenshotPath, path);
  EXPECT_TRUE(renderer.screenshotPath.empty());
  Picture pic;
  ASSERT_TRUE(readStoredPng(path, pic));
  EXPECT_EQ(pic.width, renderer.swapchain.width);
  expectColour(pic.at(90, 60), colours[2], "inside the rectangle");
  expectColour(pic.at(5, 5), glm::vec3(0.0f), "outside it, the clear colour");
  std::filesystem::remove(path);
}

TEST_F(RendererOnGpu, AFailedScreenshotIsReportedAsFailed) {
  // A swapchain whose images can't be copied refuses the request; a file
  // that can't be written fails after the readback. Either way the path is
  // still printed, the request is used up and the result says it failed.
  // A swapchain format other than four 8-bit channels can't be read back
  // into the four-byte texels of the readback and is refused as well.
  const VkFormat real = renderer.swapchain.format;
  struct Case {
    const char* name;
    bool transferSource;
    VkFormat format;
    std::string path;
  } cases[] = {
      {"images can't be copied", false, real, tempPng("orvane_refused_")},
      {"16-bit float pixels", true, VK_FORMAT_R16G16B16A16_SFLOAT, tempPng("orvane_wide_")},
      {"file can't be written", true, real, tempPng("orvane_no_such_folder_") + "/shot.png"},
  };
  for (const Case& c : cases) {
    renderer.swapchain.transferSource = c.transferSource;
    renderer.swapchain.format = c.format;
    renderer.lastScreenshotOk = true;
    renderer.requestScreenshot(c.path);
    std::string printed;
    {
      test_support::CaptureStream out(std::cout);
      frame(render::Scene{});
      printed = out.text();
    }
    EXPECT_FALSE(renderer.lastScreenshotOk) << c.name;
    EXPECT_EQ(renderer.lastScreenshotPath, c.path) << c.name;
    EXPECT_NE(printed.find("screenshot: " + c.path + "\n"), std::string::npos) << c.name << ": " << printed;
    EXPECT_TRUE(renderer.screenshotPath.empty()) << c.name;
    EXPECT_FALSE(std::filesystem::exists(c.path)) << c.name;
  }
}

// A material with full mip chains, written and loaded as the tool loader does.
std::string writeMaterial(const std::string& path, std::uint32_t normalFormat, float tile) {
  auto map = [](std::uint32_t format, std::uint32_t side, std::uint32_t mips) {
    assets::BlockMap m;
    m.format = format;
    m.width = m.height = side;
    m.mipCount = mips;
    m.blocks.resize(static_cast<std::size_t>(assets::bcChainBytes(format, side, side, mips)));
    for (std::size_t i = 0; i < m.blocks.size(); ++i) m.blocks[i] = static_cast<std::uint8_t>(i * 37 + 11);
    return m;
  };
  assets::MaterialMaps maps;
  maps.tileSize = tile;
  maps.color = map(1, 64, 7);
  maps.normal = map(normalFormat, 64, 4);
  maps.roughness = map(4, 32, 1);  // one level: a one-level image
  std::string error;
  // A BC4-sized normal map can only be written past the validator, by hand.
  if (normalFormat != 5) {
    std::ofstream out(path, std::ios::binary);
    out.write("MAT1", 4);
    assets::writeF32(out, tile);
    for (const auto* m : {&maps.color, &maps.normal, &maps.roughness}) {
      for (std::uint32_t v : {m->format, m->width, m->height, m->mipCount, static_cast<std::uint32_t>(m->blocks.size())}) {
        assets::writeU32(out, v);
      }
      out.write(reinterpret_cast<const char*>(m->blocks.data()), static_cast<std::streamsize>(m->blocks.size()));
    }
    return path;
  }
  EXPECT_TRUE(assets::writeMaterialMaps(path, maps, &error)) << error;
  return path;
}

TEST_F(RendererOnGpu, MaterialsUploadEveryMipLevelAndRefuseShortMaps) {
  const std::string good = writeMaterial(tempPng("orvane_mat_") + ".mat", 5, 0.001f);
  std::string error;
  ASSERT_TRUE(renderer.loadMaterial(0, good, &error)) << error;
  EXPECT_FLOAT_EQ(renderer.material.tileSize, 0.01f);
  EXPECT_EQ(renderer.material.color.mipLevels, 7u);
  EXPECT_EQ(renderer.material.normal.mipLevels, 4u);
  EXPECT_EQ(renderer.material.roughness.mipLevels, 1u);
  // Draw with it for a few frames: sampling levels that were never moved
  // out of their undefined layout would be reported by the validation layer.
  std::vector<render::StaticVertex> props = rockRoom(0.5f, glm::vec3(0.8f));
  render::Scene s = cameraScene();
  s.propVertices = &props;
  s.propRanges.push_back({0, static_cast<std::uint32_t>(props.size()), glm::vec4(1)});
  s.propRanges.push_back({0, static_cast<std::uint32_t>(props.size()) + 1, glm::vec4(1)});  // past the end: skipped
  for (int i = 0; i < 3; ++i) frame(s);

  // Loading over a loaded slot replaces its images (an old one left alive
  // would be reported when the device goes); a tile of 2 m stays 2 m.
  const std::string again = writeMaterial(tempPng("orvane_mat_again_") + ".mat", 5, 2.0f);
  ASSERT_TRUE(renderer.loadMaterial(0, again, &error)) << error;
  EXPECT_FLOAT_EQ(renderer.material.tileSize, 2.0f);
  frame(s);

  // A normal map stored as BC4 is refused whole (the reader's message), and
  // the slot is left empty.
  const std::string shortNormal = writeMaterial(tempPng("orvane_mat_bc4_") + ".mat", 4, 2.0f);
  EXPECT_FALSE(renderer.loadMaterial(0, shortNormal, &error));
  EXPECT_EQ(error, "normal: wrong format (color BC1, normal BC5, roughness BC4)");
  EXPECT_FLOAT_EQ(renderer.material.tileSize, 0.0f);
  EXPECT_FALSE(renderer.loadMaterial(0, "/no/such/material.mat", &error));
  EXPECT_EQ(error, "can't open");
  renderer.clearMaterial(0);  // an empty slot: defaults again, nothing destroyed
  frame(s);
  std::filesystem::remove(good);
  std::filesystem::remove(again);
  std::filesystem::remove(shortNormal);
}

TEST_F(RendererOnGpu, ReplacedMeshesOutliveTheFramesInFlightAndTheGroundMapKeepsItsSize) {
  const int slot = renderer.addMesh(rockRoom(1.0f, glm::vec3(0.5f)));
  render::Scene s = cameraScene();
  s.visibleSlots = {slot};
  frame(s);
  const VkBuffer first = renderer.meshSlots[slot].buffer;
  renderer.updateMesh(slot, rockRoom(1.0f, glm::vec3(0.3f)));
  const std::uint64_t retiredAt = renderer.frameCounter;
  auto alive = [&] {
    for (const auto& r : renderer.retired) {
      if (r.buffer.buffer == first) return true;
    }
    return false;
  };
  // Frames in flight and one more: three through the swapchain, four with
  // this machine's own copies into the window (three frames in flight).
  const std::uint64_t lives = renderer.framesInFlight + 1;
  EXPECT_EQ(lives, renderer.swapchain.ownImages ? 4u : 3u);
  for (std::uint64_t i = 1; i <= lives + 1; ++i) {
    frame(s);
    EXPECT_EQ(alive(), renderer.frameCounter < retiredAt + lives) << "frame " << renderer.frameCounter;
  }

  // A frame's list ring starts at 64 KiB, is kept while a request fits and
  // grows by half again past it; the ring it replaces is retired, because
  // the GPU may still read it.
  struct Request {
    std::uint64_t bytes, size;
    bool replaced;
  } requests[] = {{1000, 65536, true}, {65536, 65536, false}, {65537, 98305, true}};
  for (const Request& r : requests) {
    const VkBuffer before = renderer.frameRings[1][5].buffer;
    const std::size_t retiredBefore = renderer.retired.size();
    renderer.ensureFrameBuffer(1, 5, r.bytes);
    EXPECT_EQ(renderer.frameRings[1][5].size, r.size) << r.bytes;
    EXPECT_EQ(renderer.frameRings[1][5].buffer != before, r.replaced) << r.bytes;
    EXPECT_EQ(renderer.retired.size(), retiredBefore + (r.replaced && before != VK_NULL_HANDLE ? 1 : 0)) << r.bytes;
  }

  renderer.setGroundMap(64, 160.25f, std::vector<std::uint8_t>(16383, 255));
  EXPECT_EQ(renderer.groundMap.image, VK_NULL_HANDLE);
  renderer.setGroundMap(64, 160.25f, std::vector<std::uint8_t>(16384, 200));
  const VkImage ground = renderer.groundMap.image;
  ASSERT_NE(ground, VK_NULL_HANDLE);
  renderer.setGroundMap(64, 100.0f, std::vector<std::uint8_t>(16384, 100));
  EXPECT_EQ(renderer.groundMap.image, ground);
  EXPECT_FLOAT_EQ(renderer.groundExtent, 100.0f);
  s.snowSlot = slot;
  frame(s);
}

// A small box of rock (a crate, its faces inward) moved to `at`.
std::vector<render::StaticVertex> crate(const glm::vec3& at, const glm::vec3& colour) {
  std::vector<render::StaticVertex> v;
  for (auto c : rockRoom(0.35f, colour)) {
    c.position += at;
    v.push_back(c);
  }
  return v;
}

TEST_F(RendererOnGpu, LitRockInLamplight) {
  // Not a pixel-exact check: the lamp side of the room must be brighter than
  // the far dark, and the fog must swallow the distance. The picture is kept
  // in the build folder for a look.
  renderer.addMesh(rockRoom(3.0f, glm::vec3(0.42f, 0.38f, 0.34f), 6.0f));
  std::vector<render::StaticVertex> ore;
  for (auto v : rockRoom(0.35f, glm::vec3(0.75f, 0.45f, 0.2f))) {
    v.position += glm::vec3(1.2f, -2.4f, -1.5f);
    v.normal *= 9.0f;
    ore.push_back(v);
  }
  const int lump = renderer.addMesh(ore);
  render::Scene s = cameraScene();
  s.visibleSlots = {0, lump};
  s.lights.push_back({glm::vec3(1.5f, -1.0f, -1.0f), glm::vec3(1.0f, 0.62f, 0.3f), 3.0f, 9.0f});
  s.spotLights.push_back({s.eye, glm::vec3(0.1f, -0.35f, -1.0f), glm::vec3(1.0f, 0.95f, 0.85f), 2.5f, 0.92f, 0.12f});
  s.lights.push_back({glm::vec3(-1.5f, -1.5f, -16.0f), glm::vec3(1.0f, 0.55f, 0.25f), 3.0f, 10.0f});  // a torch far down the gallery
  std::vector<render::UiVertex> hud;
  renderer.addRect(hud, 160 - 9, 119, 18, 2, glm::vec4(1, 1, 1, 0.85f));
  renderer.addRect(hud, 159, 120 - 9, 2, 18, glm::vec4(1, 1, 1, 0.85f));
  s.uiVertices = &hud;
  const std::string path = std::string(ORVANE_PROGRAM_DIR) + "/../render_look.png";
  frame(s);
  renderer.requestScreenshot(path);
  frame(s);
  ASSERT_TRUE(renderer.lastScreenshotOk);
  Picture pic;
  ASSERT_TRUE(readStoredPng(path, pic));
  auto luma = [&](std::uint32_t x, std::uint32_t y) {
    const auto c = pic.at(x, y);
    return c[0] + c[1] + c[2];
  };
  long total = 0;
  for (std::uint32_t y = 0; y < pic.height; y += 4) {
    for (std::uint32_t x = 0; x < pic.width; x += 4) total += luma(x, y);
  }
  EXPECT_GT(total, 0) << "the room is lit";
  EXPECT_GT(luma(260, 150), luma(40, 30)) << "the lamp side is brighter than the dark corner";
}

}  // namespace

// While the window is minimised no frame is drawn; replacing one mesh again
// and again must free each buffer no recorded frame used, not pile them up.
TEST_F(RendererOnGpu, MeshUpdatesWithoutFramesHoldMemoryFlat) {
  const int slot = renderer.addMesh(rockRoom(1.0f, glm::vec3(0.5f)));
  render::Scene s = cameraScene();
  s.visibleSlots = {slot};
  frame(s);
  auto allocated = [&] {
    VkDeviceSize bytes = 0;
    const render::GpuMemory& mem = renderer.core.allocator->memory();
    for (std::uint32_t h = 0; h < mem.properties().memoryHeapCount; ++h) bytes += mem.heapUse(h).allocationBytes;
    return bytes;
  };
  std::vector<render::StaticVertex> big;
  for (int i = 0; i < 400; ++i) {
    const auto room = rockRoom(1.0f + 0.001f * static_cast<float>(i), glm::vec3(0.5f));
    big.insert(big.end(), room.begin(), room.end());
  }
  renderer.updateMesh(slot, big);  // the drawn buffer is retired: a frame may still read it
  const VkDeviceSize afterFirst = allocated();
  const std::size_t retiredAfterFirst = renderer.retired.size();
  for (int i = 0; i < 200; ++i) renderer.updateMesh(slot, big);
  EXPECT_EQ(allocated(), afterFirst);
  EXPECT_EQ(renderer.retired.size(), retiredAfterFirst);
  EXPECT_EQ(renderer.pendingUploads.size(), 1u);
  // Removing the slot before a frame frees its buffer at once too.
  renderer.removeMesh(slot);
  EXPECT_LT(allocated(), afterFirst);
  EXPECT_TRUE(renderer.pendingUploads.empty());
  frame(s);
}

namespace {

// Mesh slots are drawn one-sided: a wall shows from the side its normals
// face, whichever way its corners were listed, and not from behind; the
// moving lists show from both sides.
TEST_F(RendererOnGpu, MeshSlotsShowTheSideTheirNormalsFace) {
  // A bright wall across the view at z = -2, its corners listed clockwise
  // and counter-clockwise in turn.
  auto wall = [](float normalZ) {
    std::vector<render::StaticVertex> v;
    const glm::vec3 n(0, 0, normalZ), c(0.9f, 0.9f, 0.9f);
    const glm::vec3 q[4] = {{-6, -6, -2}, {6, -6, -2}, {6, 6, -2}, {-6, 6, -2}};
    for (int k : {0, 1, 2}) v.push_back({q[k], n, c});
    for (int k : {0, 3, 2}) v.push_back({q[k], n, c});
    return v;
  };
  render::Scene s = cameraScene();
  s.caveAmbient = glm::vec3(0.5f);
  s.fogDensity = 0.0f;
  auto centreLuma = [&](const render::Scene& scene) {
    const Picture pic = shoot(scene, "one_sided");
    if (pic.width == 0) return 0;
    const auto px = pic.at(pic.width / 2, pic.height / 2);
    return px[0] + px[1] + px[2];
  };
  const int towardEye = renderer.addMesh(wall(1.0f));
  const int away = renderer.addMesh(wall(-1.0f));
  s.visibleSlots = {towardEye};
  EXPECT_GT(centreLuma(s), 30) << "seen from the side it faces";
  s.visibleSlots = {away};
  EXPECT_EQ(centreLuma(s), 0) << "seen from behind";
  const std::vector<render::StaticVertex> list = wall(-1.0f);
  s.visibleSlots = {};
  s.litVertices = &list;
  EXPECT_GT(centreLuma(s), 30) << "a moving list is two-sided";
}

TEST_F(RendererOnGpu, TheLitGlowAndGuardianListsShareOneIndexRingAndShowAsEachAlone) {
  // Three crates apart on the screen, one in each list: drawn in one frame
  // each shows just as it does alone, so no list is drawn with another's
  // indices or corners.
  // The lists' triangles come in different orders, so their indices differ.
  const std::vector<render::StaticVertex> lit = crate({-1.6f, -0.8f, -3.0f}, {0.7f, 0.5f, 0.3f});
  std::vector<render::StaticVertex> glow = crate({0.0f, -0.8f, -3.0f}, {0.2f, 0.6f, 0.3f});
  std::reverse(glow.begin(), glow.end());
  std::vector<render::StaticVertex> guardian = crate({1.6f, -0.8f, -3.0f}, {0.3f, 0.3f, 0.8f});
  std::rotate(guardian.begin(), guardian.begin() + 3 * 100, guardian.end());
  const std::vector<render::StaticVertex> none;
  render::Scene s = cameraScene();
  s.caveAmbient = glm::vec3(0.4f);
  s.fogDensity = 0.0f;
  auto withLists = [&](const std::vector<render::StaticVertex>& a, const std::vector<render::StaticVertex>& b,
                       const std::vector<render::StaticVertex>& c, const char* name) {
    s.litVertices = &a;
    s.glowVertices = &b;
    s.guardianVertices = &c;
    return shoot(s, name);
  };
  const Picture all = withLists(lit, glow, guardian, "lists_all");
  EXPECT_EQ(renderer.listCornersSubmitted, lit.size() + glow.size() + guardian.size());
  const Picture alone[3] = {withLists(lit, none, none, "lists_lit"), withLists(none, glow, none, "lists_glow"),
                            withLists(none, none, guardian, "lists_guardian")};
  ASSERT_GT(all.width, 0u);
  std::size_t shown[3] = {0, 0, 0}, differ = 0;
  for (std::uint32_t y = 0; y < all.height; ++y) {
    for (std::uint32_t x = 0; x < all.width; ++x) {
      std::array<int, 3> expected = {0, 0, 0};
      for (int k = 0; k < 3; ++k) {
        const auto px = alone[k].at(x, y);
        if (px[0] + px[1] + px[2] == 0) continue;
        expected = px;
        ++shown[k];
      }
      if (all.at(x, y) != expected) ++differ;
    }
  }
  for (int k = 0; k < 3; ++k) EXPECT_GT(shown[k], 200u) << "list " << k << " shows alone";
  EXPECT_EQ(differ, 0u);
}

TEST_F(RendererOnGpu, KeptPartsOfTheMovingListsRedrawWhatChangedInEveryFrameSlot) {
  // Two crates as two parts of the lit list. The frames switch between
  // variants, one crate changed at a time, so that each frame slot's ring
  // sometimes still holds a part's corners and sometimes an older copy:
  // every frame shows just what its list holds, as the same list drawn
  // from scratch does, and only a part that changed is indexed again.
  const std::vector<render::StaticVertex> left = crate({-0.9f, -0.8f, -3.0f}, {0.7f, 0.5f, 0.3f});
  const std::vector<render::StaticVertex> leftMoved = crate({-1.3f, -0.6f, -3.0f}, {0.7f, 0.5f, 0.3f});
  const std::vector<render::StaticVertex> right = crate({0.9f, -0.8f, -3.0f}, {0.2f, 0.6f, 0.3f});
  const std::vector<render::StaticVertex> rightRed = crate({0.9f, -0.8f, -3.0f}, {0.8f, 0.1f, 0.1f});
  struct Variant {
    const char* name;
    std::vector<render::StaticVertex> list;
    std::vector<std::uint32_t> parts;
  };
  auto variant = [](const char* name, const std::vector<render::StaticVertex>& a,
                    const std::vector<render::StaticVertex>& b) {
    Variant v{name, a, {0, static_cast<std::uint32_t>(a.size())}};
    v.list.insert(v.list.end(), b.begin(), b.end());
    return v;
  };
  const Variant variants[] = {variant("both as they were", left, right), variant("the right crate red", left, rightRed),
                              variant("the left crate moved", leftMoved, right)};
  render::Scene s = cameraScene();
  s.caveAmbient = glm::vec3(0.4f);
  s.fogDensity = 0.0f;
  auto show = [&](const Variant& v) {
    s.litVertices = &v.list;
    s.litParts = v.parts;
  };
  // Each variant from scratch: nothing kept, no ring holding anything.
  auto forget = [&] {
    for (auto& cache : renderer.listCaches) cache.clear();
    for (auto& slot : renderer.listRingCopies)
      for (auto& copies : slot) copies.clear();
  };
  std::vector<std::vector<std::uint8_t>> expected;
  for (const Variant& v : variants) {
    forget();
    show(v);
    expected.push_back(shoot(s, "kept_lists_fresh").rgb);
    ASSERT_FALSE(expected.back().empty());
  }
  EXPECT_NE(expected[0], expected[1]);
  EXPECT_NE(expected[0], expected[2]);
  EXPECT_NE(expected[1], expected[2]);

  struct Step {
    int variant;
    std::size_t indexed;  // parts indexed anew for the frame
  };
  const Step steps[] = {{0, 2}, {0, 0}, {1, 1}, {1, 0}, {0, 1}, {2, 1}, {2, 0}, {2, 0}, {1, 2}, {0, 1}, {0, 0}};
  // Then the same with the right crate held where a source keeps its
  // drawing, under the drawing's stamp, rather than copied into the list.
  const std::uint64_t rightStamps[] = {render::newPartStamp(), render::newPartStamp()};  // as it was, red
  std::vector<render::StaticVertex> alone;
  auto showHeld = [&](int which) {
    const Variant& v = variants[which];
    const std::uint32_t at = v.parts[1];
    alone.assign(v.list.begin(), v.list.begin() + at);
    s.litVertices = &alone;
    s.litParts = v.parts;
    s.litStamps = {0, rightStamps[which == 1 ? 1 : 0]};
    s.litHeld = {{at, v.list.data() + at, static_cast<std::uint32_t>(v.list.size() - at)}};
  };
  const std::string path = tempPng("kept_lists");
  for (bool held : {false, true}) {
    forget();
    for (std::size_t i = 0; i < std::size(steps); ++i) {
      const Step& step = steps[i];
      SCOPED_TRACE(std::string(held ? "held, " : "") + "frame " + std::to_string(i) + ", " +
                   variants[step.variant].name);
      if (held) {
        showHeld(step.variant);
      } else {
        show(variants[step.variant]);
      }
      renderer.requestScreenshot(path);
      frame(s);
      EXPECT_EQ(renderer.listPartsIndexed, step.indexed);
      Picture pic;
      ASSERT_TRUE(renderer.lastScreenshotOk && readStoredPng(path, pic));
      EXPECT_TRUE(pic.rgb == expected[static_cast<std::size_t>(step.variant)]) << "the frame shows its own list";
    }
  }
  s.litStamps.clear();
  s.litHeld.clear();
  std::filesystem::remove(path);
}

TEST_F(RendererOnGpu, TheFarSidesOfClosedShapesLeftOutChangeNoPixel) {
  // Boxes turned every way in the lit list, some wound against their
  // normals, one the eye stands in, one the near plane cuts, the walls of a
  // room seen from outside (their normals inwards) and a lone card: with
  // the far sides of the closed boxes left out, fewer corners reach the
  // device and the picture stays the same to the last bit.
  auto box = [](const glm::mat4& m, const glm::vec3& half, const glm::vec3& colour, bool rewound, bool inwards) {
    glm::vec3 corner[8];
    for (int i = 0; i < 8; ++i) {
      corner[i] = glm::vec3(m * glm::vec4(i & 1 ? half.x : -half.x, i & 2 ? half.y : -half.y, i & 4 ? half.z : -half.z, 1));
    }
    // Each face's corners counter-clockwise seen from outside, and its normal.
    const int faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    const glm::vec3 normals[6] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    std::vector<render::StaticVertex> v;
    for (int f = 0; f < 6; ++f) {
      const glm::vec3 n = glm::normalize(glm::mat3(m) * normals[f]) * (inwards ? -1.0f : 1.0f);
      for (int k : {0, 1, 2, 0, 2, 3}) v.push_back({corner[faces[f][k]], n, colour});
      if (rewound) std::swap(v[v.size() - 5], v[v.size() - 4]);
    }
    return v;
  };
  std::vector<render::StaticVertex> list;
  auto add = [&](const std::vector<render::StaticVertex>& more) { list.insert(list.end(), more.begin(), more.end()); };
  for (int i = 0; i < 24; ++i) {
    const float fi = static_cast<float>(i);
    glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(-2.4f + 0.45f * static_cast<float>(i % 12), -0.9f + 0.9f * static_cast<float>(i / 12), -3.5f - 0.3f * static_cast<float>(i % 5)));
    m = glm::rotate(m, 0.7f * fi, glm::normalize(glm::vec3(std::sin(fi), 1.0f, std::cos(2.0f * fi))));
    add(box(m, glm::vec3(0.12f + 0.02f * static_cast<float>(i % 4)), glm::vec3(0.2f + 0.03f * fi, 0.5f, 0.7f - 0.02f * fi), i % 3 == 0, false));
  }
  add(box(glm::translate(glm::mat4(1.0f), glm::vec3(1.2f, 0.2f, -2.2f)), glm::vec3(0.3f), glm::vec3(0.7f, 0.6f, 0.2f), false, true));
  const std::vector<render::StaticVertex> open = box(glm::translate(glm::mat4(1.0f), glm::vec3(-1.0f, 0.4f, -2.0f)), glm::vec3(0.25f), glm::vec3(0.3f, 0.7f, 0.3f), false, false);
  list.insert(list.end(), open.begin(), open.begin() + 6);  // a card: one face alone
  // Just ahead of the eye (at z 3, looking down -z), a box whose near face
  // the near plane cuts away, opening its inside to view.
  add(box(glm::translate(glm::mat4(1.0f), glm::vec3(0.35f, -0.25f, 2.54f)), glm::vec3(0.2f, 0.2f, 0.44f),
          glm::vec3(0.3f, 0.3f, 0.6f), false, false));
  std::vector<render::StaticVertex> standingIn = list;
  const std::vector<render::StaticVertex> around =
      box(glm::translate(glm::mat4(1.0f), glm::vec3(0.1f, 0.0f, 3.1f)), glm::vec3(0.5f, 0.4f, 0.6f),
          glm::vec3(0.6f, 0.3f, 0.3f), false, false);
  standingIn.insert(standingIn.end(), around.begin(), around.end());
  struct Case {
    const char* name;
    const std::vector<render::StaticVertex>* list;
  };
  for (const Case& c : {Case{"among the boxes", &list}, Case{"standing in a box", &standingIn}}) {
    SCOPED_TRACE(c.name);
    render::Scene s = cameraScene();
    s.caveAmbient = glm::vec3(0.2f);
    s.lights.push_back({glm::vec3(0.5f, 1.0f, 0.0f), glm::vec3(1.0f, 0.8f, 0.6f), 3.0f, 12.0f});
    s.litVertices = c.list;
    auto shot = [&](bool drop, const char* name) {
      renderer.dropHiddenFaces = drop;
      frame(s);  // seen unchanged again: its shapes are found
      const Picture pic = shoot(s, name);
      return std::make_pair(pic.rgb, renderer.listCornersSubmitted);
    };
    const auto whole = shot(false, "faces_whole");
    const auto dropped = shot(true, "faces_dropped");
    ASSERT_FALSE(whole.first.empty());
    EXPECT_LT(dropped.second, whole.second * 3 / 4) << "the far sides are left out";
    std::size_t differ = 0;
    for (std::size_t i = 0; i < whole.first.size(); ++i) differ += whole.first[i] != dropped.first[i];
    EXPECT_EQ(differ, 0u) << "the same picture";
    std::set<std::uint32_t> shades;
    for (std::size_t i = 0; i + 2 < whole.first.size(); i += 3)
      shades.insert(whole.first[i] << 16 | whole.first[i + 1] << 8 | whole.first[i + 2]);
    EXPECT_GT(shades.size(), 50u) << "much to see";
  }
  renderer.dropHiddenFaces = true;
}

// The frame leaves out the clusters of a slot's triangles that face away
// from the eye or lie beside the view, and, seen from above, those under
// closed ground: fewer corners reach the device and the picture stays the
// same to the last bit.
TEST_F(RendererOnGpu, PipelinesMadeForTheFramesLightsDrawTheSamePicture) {
  // A lit room with a drift of snow on its floor, and a crate in each moving
  // list and in the prop batch (every draw mode, each with its own copy of
  // the world pipeline), under lamps and headlamps in the numbers the copies
  // are made for, and beyond.
  const int room = renderer.addMesh(rockRoom(3.0f, glm::vec3(0.42f, 0.38f, 0.34f), 6.0f));
  auto crateAt = [](const glm::vec3& at, const glm::vec3& colour) {
    std::vector<render::StaticVertex> out;
    for (auto v : rockRoom(0.4f, colour)) {
      v.position += at;
      out.push_back(v);
    }
    return out;
  };
  std::vector<render::StaticVertex> crate = crateAt(glm::vec3(0.8f, -1.5f, -4.0f), glm::vec3(0.6f, 0.45f, 0.25f));
  std::vector<render::StaticVertex> glowing = crateAt(glm::vec3(-1.4f, -1.6f, -4.5f), glm::vec3(0.5f, 0.3f, 0.1f));
  std::vector<render::StaticVertex> guardian = crateAt(glm::vec3(-0.3f, 0.6f, -5.0f), glm::vec3(0.3f, 0.5f, 0.6f));
  std::vector<render::StaticVertex> prop = crateAt(glm::vec3(1.6f, 0.4f, -4.5f), glm::vec3(0.8f));
  // A prop's colour is its position in its own space.
  for (auto& v : prop) v.color = v.position - glm::vec3(1.6f, 0.4f, -4.5f);
  std::vector<render::StaticVertex> drift;
  for (auto v : rollingSurface(1.5f, 12, 0.3f, 0.25f)) {
    v.position += glm::vec3(-0.5f, -2.9f, -4.0f);
    drift.push_back(v);
  }
  const int snow = renderer.addMesh(drift);
  // Rock deep enough that the ground map never colours it, one slot with
  // ore in it and one without, and a ledge high enough that it does.
  std::vector<render::StaticVertex> deepRock, deepOre;
  for (auto v : rollingSurface(1.0f, 8, 0.0f, 0.3f)) {
    v.position += glm::vec3(1.2f, -2.6f, -3.0f);
    deepRock.push_back(v);
    v.position.x -= 2.6f;
    if (v.position.z > -3.2f) {
      v.normal *= 5.0f;
      v.color = glm::vec3(0.6f, 0.5f, 1.0f);
    }
    deepOre.push_back(v);
  }
  std::vector<render::StaticVertex> ledge;
  for (auto v : rollingSurface(0.9f, 6, 0.0f, 0.1f)) {
    v.position += glm::vec3(0.2f, -0.6f, -2.5f);
    ledge.push_back(v);
  }
  const int rockSlot = renderer.addMesh(deepRock), oreSlot = renderer.addMesh(deepOre);
  const int ledgeSlot = renderer.addMesh(ledge);
  ASSERT_EQ(renderer.meshLayouts[rockSlot].holds, 0);
  ASSERT_EQ(renderer.meshLayouts[oreSlot].holds, render::kMeshOre);
  ASSERT_EQ(renderer.meshLayouts[ledgeSlot].holds, render::kMeshGround);
  std::vector<std::uint8_t> ground(64 * 64 * 4);
  for (std::size_t i = 0; i < ground.size(); ++i) ground[i] = static_cast<std::uint8_t>(i * 37 % 251);
  renderer.setGroundMap(64, 8.0f, ground);
  const render::Light lamps[3] = {{glm::vec3(1.5f, -1.0f, -1.0f), glm::vec3(1.0f, 0.62f, 0.3f), 3.0f, 9.0f},
                                  {glm::vec3(-2.0f, 0.5f, -5.0f), glm::vec3(0.3f, 0.5f, 1.0f), 2.0f, 7.0f},
                                  {glm::vec3(0.0f, -2.0f, -9.0f), glm::vec3(1.0f, 1.0f, 0.8f), 2.5f, 8.0f}};
  const render::SpotLight headlamps[2] = {
      {glm::vec3(0.0f), glm::vec3(0.1f, -0.35f, -1.0f), glm::vec3(1.0f, 0.95f, 0.85f), 2.5f, 0.92f, 0.12f},
      {glm::vec3(1.0f, 0.0f, -1.0f), glm::vec3(-0.3f, -0.2f, -1.0f), glm::vec3(0.9f, 1.0f, 0.8f), 2.0f, 0.9f, 0.12f}};
  struct Case {
    const char* name;
    int lamps, headlamps;
    bool unlitNearest;  // a lamp with no light nearest the eye: an empty entry before a lit one
    render::LightsInUse inUse;
  };
  const Case cases[] = {{"none", 0, 0, false, {0, 0}},
                        {"a lamp and a headlamp", 1, 1, false, {1, 1}},
                        {"two of each", 2, 2, false, {2, 2}},
                        {"an empty entry first", 1, 0, true, {2, 0}},
                        {"more lamps than a copy is made for", 3, 1, false, {3, 1}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    render::Scene s = cameraScene();
    s.visibleSlots = {rockSlot, oreSlot, ledgeSlot, room};
    s.snowSlot = snow;
    s.litVertices = &crate;
    s.glowVertices = &glowing;
    s.guardianVertices = &guardian;
    s.propVertices = &prop;
    s.propRanges.push_back({0, static_cast<std::uint32_t>(prop.size()), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f)});
    if (k.unlitNearest) s.lights.push_back({s.eye + glm::vec3(0.0f, 0.0f, -0.5f), glm::vec3(1.0f), 0.0f, 9.0f});
    for (int i = 0; i < k.lamps; ++i) s.lights.push_back(lamps[i]);
    for (int i = 0; i < k.headlamps; ++i) {
      s.spotLights.push_back(headlamps[i]);
      s.spotLights.back().position += s.eye;
    }
    auto shot = [&](bool copies) {
      renderer.lightPipelinesUsed = copies;
      renderer.lightPipelinesAtOnce = true;
      return shoot(s, copies ? "lights_copy" : "lights_plain").rgb;
    };
    const std::vector<std::uint8_t> plain = shot(false);
    const std::vector<std::uint8_t> copy = shot(true);
    EXPECT_TRUE(renderer.lightsNow == k.inUse) << renderer.lightsNow.points << " " << renderer.lightsNow.spots;
    const bool madeFor = k.inUse.points <= render::Renderer::kLightPipelineMost &&
                         k.inUse.spots <= render::Renderer::kLightPipelineMost;
    if (madeFor) {
      // Each draw's copy, for its mode and what its mesh holds: the rock of
      // each kind, the lit and glowing crates deep down, the guardian's
      // crate high up, the props (anything) and the snow.
      const auto& made = renderer.lightPipelines[k.inUse.points][k.inUse.spots];
      const std::pair<int, int> used[] = {{0, 0}, {0, render::kMeshOre}, {0, render::kMeshGround}, {1, 0},
                                          {2, render::kMeshGround}, {3, render::kMeshAnything}, {4, 0}};
      for (const auto& [mode, holds] : used)
        EXPECT_NE(made[mode][holds], VK_NULL_HANDLE) << "mode " << mode << " holding " << holds;
    }
    ASSERT_FALSE(plain.empty());
    EXPECT_TRUE(copy == plain) << "the same picture";
  }
  renderer.lightPipelinesUsed = true;
  renderer.lightPipelinesAtOnce = false;
}

// The rock's shading shares the work of its lattice noise between corners
// and between the grain and its steps; its pictures must be the ones the
// noise's corner-by-corner definition gives, to the last bit: bare rock, ore
// veins and lumps of each tint, the town's ground and the snow, lit each way,
// through the copies of the world pipeline and through the plain one.
TEST_F(RendererOnGpu, TheRockLooksAsItsNoiseDefinedCornerByCornerMakesIt) {
  namespace fs = std::filesystem;
  // The program's shaders with the world shader built on the definition.
  const fs::path defined = fs::temp_directory_path() / ("rock_defined" + std::to_string(::getpid()));
  fs::create_directories(defined);
  for (const auto& entry : fs::directory_iterator(kShaders))
    fs::copy_file(entry.path(), defined / entry.path().filename(), fs::copy_options::overwrite_existing);
  fs::copy_file(ORVANE_ROCK_REFERENCE, defined / "world.frag.spv", fs::copy_options::overwrite_existing);

  std::vector<render::StaticVertex> ore;
  struct Vein {
    glm::vec3 at;
    float kind;       // the normal's length: 5 a vein, 9 a lump
    glm::vec3 colour;  // tint, face shade, richness
  };
  const Vein veins[] = {{{-2.4f, -2.7f, -3.0f}, 5.0f, {0.2f, 0.0f, 0.3f}},  {{-1.2f, -2.7f, -3.6f}, 5.0f, {0.6f, 0.5f, 1.4f}},
                        {{0.0f, -2.7f, -4.2f}, 5.0f, {1.0f, 0.0f, 2.5f}},   {{1.2f, -2.7f, -3.6f}, 9.0f, {0.2f, 0.75f, 0.8f}},
                        {{2.4f, -2.7f, -3.0f}, 9.0f, {0.6f, 1.0f, 0.0f}}};
  for (const Vein& vein : veins) {
    for (auto v : rollingSurface(0.5f, 6, 0.0f, 0.2f)) {
      v.position += vein.at;
      v.normal *= vein.kind;
      v.color = vein.colour;
      ore.push_back(v);
    }
  }
  std::vector<render::StaticVertex> ledge, drift;
  for (auto v : rollingSurface(0.9f, 6, 0.0f, 0.1f)) {
    v.position += glm::vec3(0.2f, -0.6f, -2.5f);
    ledge.push_back(v);
  }
  for (auto v : rollingSurface(1.2f, 10, 0.3f, 0.25f)) {
    v.position += glm::vec3(-1.6f, -2.9f, -6.0f);
    drift.push_back(v);
  }
  std::vector<std::uint8_t> ground(64 * 64 * 4);
  for (std::size_t i = 0; i < ground.size(); ++i) ground[i] = static_cast<std::uint8_t>(i * 53 % 251);
  const render::Light lamps[3] = {{glm::vec3(1.5f, -1.0f, -1.0f), glm::vec3(1.0f, 0.62f, 0.3f), 3.0f, 9.0f},
                                  {glm::vec3(-2.0f, -2.0f, -3.5f), glm::vec3(0.3f, 0.5f, 1.0f), 2.0f, 7.0f},
                                  {glm::vec3(0.0f, -2.0f, -9.0f), glm::vec3(1.0f, 1.0f, 0.8f), 2.5f, 8.0f}};
  const render::SpotLight headlamps[2] = {
      {glm::vec3(0.0f), glm::vec3(0.1f, -0.45f, -1.0f), glm::vec3(1.0f, 0.95f, 0.85f), 2.5f, 0.92f, 0.12f},
      {glm::vec3(1.0f, 0.0f, -1.0f), glm::vec3(-0.3f, -0.3f, -1.0f), glm::vec3(0.9f, 1.0f, 0.8f), 2.0f, 0.9f, 0.12f}};
  struct Case {
    const char* name;
    int lamps, headlamps;
    bool copies;
  };
  const Case cases[] = {{"the ambient light alone", 0, 0, true},
                        {"a lamp and a headlamp", 1, 1, true},
                        {"two of each through the plain pipeline", 2, 2, false},
                        {"more lamps than a copy is made for", 3, 1, true}};
  auto pictures = [&] {
    const int room = renderer.addMesh(rockRoom(3.0f, glm::vec3(0.42f, 0.38f, 0.34f), 4.0f));
    const int oreSlot = renderer.addMesh(ore), ledgeSlot = renderer.addMesh(ledge), snow = renderer.addMesh(drift);
    renderer.setGroundMap(64, 8.0f, ground);
    renderer.lightPipelinesAtOnce = true;
    std::vector<std::vector<std::uint8_t>> out;
    for (const Case& k : cases) {
      render::Scene s = cameraScene();
      s.visibleSlots = {oreSlot, ledgeSlot, room};
      s.snowSlot = snow;
      s.caveAmbient = glm::vec3(0.3f);
      for (int i = 0; i < k.lamps; ++i) s.lights.push_back(lamps[i]);
      for (int i = 0; i < k.headlamps; ++i) {
        s.spotLights.push_back(headlamps[i]);
        s.spotLights.back().position += s.eye;
      }
      renderer.lightPipelinesUsed = k.copies;
      out.push_back(shoot(s, "rock_noise").rgb);
    }
    renderer.lightPipelinesUsed = true;
    renderer.lightPipelinesAtOnce = false;
    return out;
  };
  const std::vector<std::vector<std::uint8_t>> shipped = pictures();
  renderer.shutdown();
  renderer.init(window, defined.string(), "", true, "");
  const std::vector<std::vector<std::uint8_t>> byDefinition = pictures();
  fs::remove_all(defined);
  ASSERT_EQ(shipped.size(), byDefinition.size());
  for (std::size_t i = 0; i < shipped.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    ASSERT_FALSE(shipped[i].empty());
    // The grain shows: far more shades than the flat colours drawn.
    std::set<std::uint32_t> shades;
    for (std::size_t b = 0; b + 2 < shipped[i].size(); b += 3)
      shades.insert(shipped[i][b] << 16 | shipped[i][b + 1] << 8 | shipped[i][b + 2]);
    EXPECT_GT(shades.size(), 300u);
    EXPECT_TRUE(shipped[i] == byDefinition[i]) << "the same picture";
  }
}

TEST_F(RendererOnGpu, CopiesOfTheWorldPipelineAreMadeAsideWhileFramesDrawWithThePlainOne) {
  // Under two lamps and a headlamp, a pair no earlier frame of this device
  // has asked for: the first frame draws with the plain pipeline and the
  // copies come on their own threads; once they are there, the frames draw
  // with them, and the picture never changes.
  const int room = renderer.addMesh(rockRoom(3.0f, glm::vec3(0.42f, 0.38f, 0.34f), 6.0f));
  render::Scene s = cameraScene();
  s.visibleSlots = {room};
  s.lights.push_back({glm::vec3(1.5f, -1.0f, -1.0f), glm::vec3(1.0f, 0.62f, 0.3f), 3.0f, 9.0f});
  s.lights.push_back({glm::vec3(-2.0f, 0.5f, -5.0f), glm::vec3(0.3f, 0.5f, 1.0f), 2.0f, 7.0f});
  s.spotLights.push_back({s.eye, glm::vec3(0.1f, -0.35f, -1.0f), glm::vec3(1.0f, 0.95f, 0.85f), 2.5f, 0.92f, 0.12f});
  const int holds = renderer.meshLayouts[room].holds;
  VkPipeline& copy = renderer.lightPipelines[2][1][0][holds];
  ASSERT_EQ(copy, VK_NULL_HANDLE);
  const std::vector<std::uint8_t> first = shoot(s, "aside_first").rgb;
  EXPECT_TRUE(renderer.lightsNow == (render::LightsInUse{2, 1}));
  EXPECT_TRUE(renderer.lightPipelineMaking[2][1][0][holds].valid() || copy != VK_NULL_HANDLE) << "the copy is on its way";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (copy == VK_NULL_HANDLE && std::chrono::steady_clock::now() < until) frame(s);
  ASSERT_NE(copy, VK_NULL_HANDLE) << "the copy came";
  const std::vector<std::uint8_t> later = shoot(s, "aside_later").rgb;
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(later == first) << "the same picture";
}

TEST_F(RendererOnGpu, ShadersLoadedOnManyThreadsAtOnceAreEachNamedAfterTheirFile) {
  // The world pipeline's copies load their shaders on threads of their own,
  // several at once and beside the main thread: every module keeps the name
  // of its file, for the message of a pipeline that fails, and loading them
  // side by side harms no other.
  const char* const files[] = {"mesh.vert.spv", "world.frag.spv", "depth.vert.spv", "ui.frag.spv", "haze.frag.spv"};
  constexpr int kThreads = 8, kEach = 128;
  std::vector<std::vector<std::pair<VkShaderModule, std::string>>> loaded(kThreads);
  std::vector<std::string> errors(kThreads);
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      try {
        for (int i = 0; i < kEach; ++i) {
          const char* file = files[(t + i) % std::size(files)];
          loaded[t].emplace_back(render::loadShader(renderer.core, kShaders, file), file);
        }
      } catch (const std::exception& e) {
        errors[t] = e.what();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  std::set<VkShaderModule> distinct;
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(errors[t], "") << "thread " << t;
    for (const auto& [module, file] : loaded[t]) {
      EXPECT_EQ(render::shaderNameOf(module), file) << "thread " << t;
      distinct.insert(module);
    }
  }
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads * kEach)) << "each load its own module";
  for (const auto& each : loaded)
    for (const auto& [module, file] : each) vkDestroyShaderModule(renderer.core.device, module, nullptr);
}

TEST_F(RendererOnGpu, ARendererShutDownWhileItsPipelineCopiesAreMadeWaitsForThemAndLeavesNothing) {
  // Frames whose lamps and headlamps change every frame, with draws of every
  // mode: each frame starts a copy of the world pipeline per draw for a pair
  // of lights no frame had before, on threads of their own, while the
  // copies of the frames before are still being made. The renderer is shut
  // down at once after: it waits for every copy still on its way and
  // destroys each, and the validation layer sees no object left when the
  // device goes (checked as the test ends).
  const int room = renderer.addMesh(rockRoom(3.0f, glm::vec3(0.42f, 0.38f, 0.34f), 6.0f));
  std::vector<render::StaticVertex> drift;
  for (auto v : rollingSurface(1.5f, 8, 0.3f, 0.25f)) {
    v.position += glm::vec3(-0.5f, -2.9f, -4.0f);
    drift.push_back(v);
  }
  const int snow = renderer.addMesh(drift);
  auto crateAt = [](const glm::vec3& at) {
    std::vector<render::StaticVertex> out;
    for (auto v : rockRoom(0.4f, glm::vec3(0.6f, 0.45f, 0.25f))) {
      v.position += at;
      out.push_back(v);
    }
    return out;
  };
  const std::vector<render::StaticVertex> lit = crateAt(glm::vec3(0.8f, -1.5f, -4.0f));
  const std::vector<render::StaticVertex> glowing = crateAt(glm::vec3(-1.4f, -1.6f, -4.5f));
  const std::vector<render::StaticVertex> guardian = crateAt(glm::vec3(-0.3f, 0.6f, -5.0f));
  const std::vector<render::StaticVertex> prop = crateAt(glm::vec3(1.6f, 0.4f, -4.5f));
  const render::Light lamps[2] = {{glm::vec3(1.5f, -1.0f, -1.0f), glm::vec3(1.0f, 0.62f, 0.3f), 3.0f, 9.0f},
                                  {glm::vec3(-2.0f, 0.5f, -5.0f), glm::vec3(0.3f, 0.5f, 1.0f), 2.0f, 7.0f}};
  const render::SpotLight headlamps[2] = {
      {glm::vec3(0.0f), glm::vec3(0.1f, -0.35f, -1.0f), glm::vec3(1.0f, 0.95f, 0.85f), 2.5f, 0.92f, 0.12f},
      {glm::vec3(1.0f, 0.0f, -1.0f), glm::vec3(-0.3f, -0.2f, -1.0f), glm::vec3(0.9f, 1.0f, 0.8f), 2.0f, 0.9f, 0.12f}};
  const int holds = renderer.meshLayouts[room].holds;
  for (int points = 0; points <= render::Renderer::kLightPipelineMost; ++points) {
    for (int spots = 0; spots <= render::Renderer::kLightPipelineMost; ++spots) {
      render::Scene s = cameraScene();
      s.visibleSlots = {room};
      s.snowSlot = snow;
      s.litVertices = &lit;
      s.glowVertices = &glowing;
      s.guardianVertices = &guardian;
      s.propVertices = &prop;
      s.propRanges.push_back({0, static_cast<std::uint32_t>(prop.size()), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f)});
      for (int i = 0; i < points; ++i) s.lights.push_back(lamps[i]);
      for (int i = 0; i < spots; ++i) {
        s.spotLights.push_back(headlamps[i]);
        s.spotLights.back().position += s.eye;
      }
      frame(s);
      ASSERT_TRUE(renderer.lightsNow == (render::LightsInUse{points, spots}));
      EXPECT_TRUE(renderer.lightPipelineMaking[points][spots][0][holds].valid() ||
                  renderer.lightPipelines[points][spots][0][holds] != VK_NULL_HANDLE)
          << points << " lamps, " << spots << " headlamps: the rock's copy is on its way";
    }
  }
  renderer.shutdown();
  EXPECT_FALSE(renderer.initialised());
  for (int points = 0; points <= render::Renderer::kLightPipelineMost; ++points)
    for (int spots = 0; spots <= render::Renderer::kLightPipelineMost; ++spots)
      for (int mode = 0; mode < render::Renderer::kDrawModes; ++mode)
        for (int held = 0; held <= render::kMeshAnything; ++held) {
          EXPECT_FALSE(renderer.lightPipelineMaking[points][spots][mode][held].valid());
          EXPECT_EQ(renderer.lightPipelines[points][spots][mode][held], VK_NULL_HANDLE);
        }
  EXPECT_EQ(renderer.allocationsLeftAtShutdown, 0u);
}

TEST_F(RendererOnGpu, GroundLeftOutUnderTheSnowChangesNoPixel) {
  // Flat ground in 8 m clusters with a patch of snow 0.3 m deep over the
  // middle of its far half, and a crate on the snow. From above, the
  // clusters the snow hides from the eye are left out; the picture stays
  // the same to the byte. From an eye lower than the snow's top nothing
  // is left out.
  const int ground = renderer.addMesh(rollingSurface(12.0f, 48, 0.0f, 0.0f));
  std::vector<render::StaticVertex> snow = rollingSurface(8.0f, 32, 0.3f, 0.0f);
  for (auto& v : snow) {
    v.position += glm::vec3(0.0f, 0.0f, -6.0f);
    v.color = glm::vec3(1.0f);
  }
  render::PreparedMesh prepared;
  render::prepareMesh(snow, prepared);
  const int snowSlot = renderer.addPreparedMesh(prepared);
  renderer.setSnowCover(snowSlot, render::buildSnowCover(prepared.mesh));
  std::vector<render::StaticVertex> crate;
  for (auto v : rockRoom(0.5f, glm::vec3(0.6f, 0.45f, 0.25f))) {
    v.position += glm::vec3(1.5f, 0.8f, -8.0f);
    crate.push_back(v);
  }
  render::Scene s = cameraScene();
  s.aboveGround = 1.0f;
  s.hours = 12.0f;
  s.visibleSlots = {ground};
  s.snowSlot = snowSlot;
  s.litVertices = &crate;
  struct Case {
    const char* name;
    glm::vec3 eye;
    bool leftOut;
  };
  for (const Case& c : {Case{"from above", glm::vec3(0.0f, 4.0f, 8.0f), true},
                        Case{"from lower than the snow's top", glm::vec3(0.0f, 0.2f, 8.0f), false}}) {
    SCOPED_TRACE(c.name);
    s.eye = c.eye;
    s.view = glm::lookAt(s.eye, glm::vec3(0.0f, 0.0f, -6.0f), glm::vec3(0, 1, 0));
    renderer.cullUnderSnow = false;
    const Picture whole = shoot(s, "snow_cull_off");
    EXPECT_EQ(renderer.cornersUnderSnow, 0u);
    renderer.cullUnderSnow = true;
    const Picture culled = shoot(s, "snow_cull_on");
    EXPECT_EQ(renderer.cornersUnderSnow > 0, c.leftOut);
    ASSERT_FALSE(whole.rgb.empty());
    EXPECT_TRUE(culled.rgb == whole.rgb) << "the same picture";
  }
  // A new mesh in the snow's slot drops its cover until it is given again.
  renderer.updatePreparedMesh(snowSlot, prepared);
  EXPECT_TRUE(renderer.meshLayouts[snowSlot].snowCover.empty());
}

TEST_F(RendererOnGpu, FromAboveTheGroundTheChunksAndSnowLeftOutOfTheDepthPassChangeNoPixel) {
  // Rolling ground whose crests hide the troughs behind them (the world pass
  // then meets some of its pixels twice), snow over part of it that rolls
  // too (its near drifts hide its far ones) and dips under the ground at one
  // end, a crate in the moving list standing on it, in the sun. Left out of
  // the depth pass, the snow is drawn before the ground; a flat ledge of
  // ground with a snow patch of the very same triangles on it shows that
  // the snow still wins where both lie at one depth.
  const int ground = renderer.addMesh(rollingSurface(12.0f, 48, 0.0f, 0.8f));
  std::vector<render::StaticVertex> ledge = rollingSurface(1.2f, 6, 1.1f, 0.0f);
  for (auto& v : ledge) v.position += glm::vec3(-2.5f, 0.0f, 1.0f);
  const int ledgeSlot = renderer.addMesh(ledge);
  std::vector<render::StaticVertex> snow;
  for (auto v : rollingSurface(3.5f, 28, 0.6f, 0.5f)) {
    v.position += glm::vec3(-1.5f, 0.0f, -1.5f);
    snow.push_back(v);
  }
  snow.insert(snow.end(), ledge.begin(), ledge.end());
  const int snowSlot = renderer.addMesh(snow);
  std::vector<render::StaticVertex> crate;
  for (auto v : rockRoom(0.5f, glm::vec3(0.6f, 0.45f, 0.25f))) {
    v.position += glm::vec3(2.0f, 1.2f, -7.0f);
    crate.push_back(v);
  }
  render::Scene s = cameraScene();
  s.eye = glm::vec3(0.0f, 2.4f, 6.0f);
  s.view = glm::lookAt(s.eye, glm::vec3(0.0f, 0.0f, -6.0f), glm::vec3(0, 1, 0));
  s.aboveGround = 1.0f;
  s.hours = 12.0f;
  s.visibleSlots = {ground, ledgeSlot};
  s.snowSlot = snowSlot;
  s.litVertices = &crate;
  // The frames that are not timed may also hand their work over in parts
  // (this device, drawing on the CPU, does): that changes no pixel either.
  const std::uint32_t handOver = renderer.handOverTimestamps;
  EXPECT_NE(handOver, 0u) << "lavapipe hands the frame over in parts";
  auto shot = [&](bool groundInDepth, bool inParts) {
    renderer.groundInDepthFromAbove = groundInDepth;
    renderer.handOverTimestamps = inParts ? handOver : 0u;
    const Picture pic = shoot(s, groundInDepth ? "ground_in_depth" : "ground_left_out");
    EXPECT_FALSE(renderer.frameTimed) << "a frame that only the hand-over splits";
    return pic.rgb;
  };
  const std::vector<std::uint8_t> with = shot(true, false);
  ASSERT_FALSE(with.empty());
  for (const bool groundInDepth : {true, false}) {
    for (const bool inParts : {true, false}) {
      SCOPED_TRACE(std::string(groundInDepth ? "ground in the depth pass" : "ground left out") +
                   (inParts ? ", handed over in parts" : ", handed over at the end"));
      EXPECT_TRUE(shot(groundInDepth, inParts) == with) << "the same picture";
    }
  }
  renderer.groundInDepthFromAbove = false;
  renderer.handOverTimestamps = handOver;
  // The picture is of something: the lit ground, the snow and the crate in
  // many shades, not a cleared screen.
  std::set<std::uint32_t> shades;
  for (std::size_t i = 0; i + 2 < with.size(); i += 3) shades.insert(with[i] << 16 | with[i + 1] << 8 | with[i + 2]);
  EXPECT_GT(shades.size(), 200u);
}

TEST_F(RendererOnGpu, TheMovingListsLaidDownInPartInTheDepthPassChangeNoPixel) {
  // A crate of small triangles, which the pre-pass leaves out, and two
  // upright cards in the moving list, one wound each way, so that the
  // pre-pass lays one side of them down; in the sun above rolling ground,
  // and in a lit room of rock.
  const int ground = renderer.addMesh(rollingSurface(12.0f, 48, 0.0f, 0.8f));
  const int room = renderer.addMesh(rockRoom(3.0f, glm::vec3(0.42f, 0.38f, 0.34f)));
  auto card = [](float x, float z, bool flipped) {
    const glm::vec3 q[4] = {{x, -0.6f, z}, {x + 0.9f, -0.6f, z}, {x + 0.9f, 1.2f, z}, {x, 1.2f, z}};
    std::vector<render::StaticVertex> v;
    for (int k : {0, 1, 2, 0, 2, 3}) v.push_back({q[flipped ? 3 - k % 4 : k], glm::vec3(0, 0, 1), glm::vec3(0.7f, 0.2f, 0.2f)});
    return v;
  };
  struct Case {
    const char* name;
    bool open;
  };
  for (const Case k : {Case{"above the ground", true}, Case{"underground", false}}) {
    SCOPED_TRACE(k.name);
    render::Scene s = cameraScene();
    if (k.open) {
      s.eye = glm::vec3(0.0f, 2.4f, 6.0f);
      s.view = glm::lookAt(s.eye, glm::vec3(0.0f, 0.0f, -6.0f), glm::vec3(0, 1, 0));
      s.aboveGround = 1.0f;
      s.hours = 12.0f;
      s.visibleSlots = {ground};
    } else {
      s.visibleSlots = {room};
      s.lights.push_back({glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(1.0f, 0.8f, 0.6f), 3.0f, 9.0f});
    }
    const float cardsZ = k.open ? 1.5f : -1.0f, crateZ = k.open ? -2.0f : -1.8f;
    std::vector<render::StaticVertex> crate;
    for (auto v : rockRoom(0.5f, glm::vec3(0.6f, 0.45f, 0.25f))) {
      v.position += glm::vec3(0.3f, k.open ? 1.2f : -0.9f, crateZ);
      crate.push_back(v);
    }
    const std::vector<render::StaticVertex> wound = card(-1.2f, cardsZ, false), flipped = card(0.4f, cardsZ, true);
    auto shot = [&](bool whole, bool first, bool second) {
      std::vector<render::StaticVertex> list = crate;
      if (first) list.insert(list.end(), wound.begin(), wound.end());
      if (second) list.insert(list.end(), flipped.begin(), flipped.end());
      s.litVertices = &list;
      renderer.listsWholeInDepth = whole;
      return shoot(s, whole ? "lists_whole" : "lists_one_sided").rgb;
    };
    const std::vector<std::uint8_t> whole = shot(true, true, true);
    ASSERT_FALSE(whole.empty());
    EXPECT_TRUE(shot(false, true, true) == whole) << "the same picture";
    // Each card shows, the one the pre-pass left out as well.
    const std::vector<std::uint8_t> none = shot(false, false, false);
    EXPECT_FALSE(shot(false, true, false) == none) << "the card wound one way";
    EXPECT_FALSE(shot(false, false, true) == none) << "the card wound the other way";
  }
  renderer.listsWholeInDepth = false;
}

TEST_F(RendererOnGpu, MeshSlotClustersThatCannotShowAreLeftOut) {
  // A lit gallery seen from inside, its far part turning away behind a
  // bend, and a block of rock round the corner and behind the eye.
  std::vector<render::StaticVertex> rock = rockRoom(3.0f, glm::vec3(0.42f, 0.38f, 0.34f), 6.0f);
  for (auto v : rockRoom(1.0f, glm::vec3(0.5f, 0.4f, 0.3f))) {
    v.position += glm::vec3(-1.5f, 0.0f, 12.0f);
    v.normal = -v.normal;  // seen from outside
    rock.push_back(v);
  }
  const int slot = renderer.addMesh(rock);
  render::Scene s = cameraScene();
  s.visibleSlots = {slot};
  // A moving list, two-sided: a crate ahead and one behind the eye.
  std::vector<render::StaticVertex> crates;
  for (const glm::vec3& at : {glm::vec3(0.8f, -1.5f, -4.0f), glm::vec3(0.0f, -1.0f, 6.0f)}) {
    for (int copy = 0; copy < 2; ++copy) {
      for (auto v : rockRoom(0.4f, glm::vec3(0.6f, 0.45f, 0.25f))) {
        v.position += at;
        crates.push_back(v);
      }
    }
  }
  s.litVertices = &crates;
  s.lights.push_back({glm::vec3(1.5f, -1.0f, -1.0f), glm::vec3(1.0f, 0.62f, 0.3f), 3.0f, 9.0f});
  s.spotLights.push_back({s.eye, glm::vec3(0.1f, -0.35f, -1.0f), glm::vec3(1.0f, 0.95f, 0.85f), 2.5f, 0.92f, 0.12f});
  auto shot = [&](bool culling, std::uint64_t& corners, std::uint64_t& listCorners) {
    renderer.cullHidden = culling;
    const Picture pic = shoot(s, culling ? "clusters_on" : "clusters_off");
    corners = renderer.meshCornersSubmitted;
    listCorners = renderer.listCornersSubmitted;
    return pic.rgb;
  };
  std::uint64_t all = 0, culled = 0, allListed = 0, listed = 0;
  const std::vector<std::uint8_t> whole = shot(false, all, allListed);
  const std::vector<std::uint8_t> left = shot(true, culled, listed);
  EXPECT_EQ(all, rock.size());
  EXPECT_LT(culled, all * 3 / 4) << "the clusters that face away or lie behind are left out";
  EXPECT_GT(culled, 0u);
  EXPECT_EQ(allListed, crates.size());
  EXPECT_EQ(listed, crates.size() / 2) << "the crate behind the eye is left out";
  ASSERT_FALSE(whole.empty());
  EXPECT_TRUE(left == whole) << "the same picture";
  // A second slot, a room wholly behind the eye, is left out whole; the
  // gallery, which reaches both ahead of the eye and behind it, is not.
  std::vector<render::StaticVertex> behindRoom = rockRoom(1.5f, glm::vec3(0.5f, 0.4f, 0.3f));
  for (auto& v : behindRoom) v.position += glm::vec3(0.0f, 0.0f, 14.0f);
  const int behind = renderer.addMesh(behindRoom);
  s.visibleSlots = {slot, behind};
  std::uint64_t withBehind = 0, listedWithBehind = 0;
  EXPECT_TRUE(shot(true, withBehind, listedWithBehind) == whole) << "the same picture";
  EXPECT_EQ(withBehind, culled);
  std::uint64_t everything = 0;
  shot(false, everything, listedWithBehind);
  EXPECT_EQ(everything, rock.size() + behindRoom.size());

  // From above the ground: a hall 10 m down shows only through an opening
  // over it (the table counts the open cells of the 256 x 256 columns).
  std::vector<render::StaticVertex> hall = rockRoom(3.0f, glm::vec3(0.4f), 1.0f);
  for (auto& v : hall) v.position.y -= 10.0f;
  const int deep = renderer.addMesh(hall);
  render::Scene above = cameraScene();
  above.eye = glm::vec3(0.0f, 6.0f, 8.0f);
  above.view = glm::lookAt(above.eye, glm::vec3(0.0f, -10.0f, 0.0f), glm::vec3(0, 1, 0));
  above.visibleSlots = {deep};
  std::vector<std::int32_t> closed(257 * 257, 0), open = closed;
  // One open cell at column (x, z) = (0.2 m, 4.2 m), which the eye looks
  // through at the hall: it and all after it count.
  for (int r = 137; r <= 256; ++r) {
    for (int c = 129; c <= 256; ++c) open[static_cast<std::size_t>(r) * 257 + static_cast<std::size_t>(c)] = 1;
  }
  renderer.cullHidden = true;
  struct Case {
    const char* name;
    const std::vector<std::int32_t>* openings;
    bool shows;
  };
  for (const Case& k : {Case{"closed ground", &closed, false}, Case{"an opening over it", &open, true},
                        Case{"no table", nullptr, true}}) {
    SCOPED_TRACE(k.name);
    above.surfaceOpenings = k.openings;
    frame(above);
    EXPECT_EQ(renderer.meshCornersSubmitted > 0, k.shows);
  }
}

}  // namespace
