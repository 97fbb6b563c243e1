// A renderer's own end on a real device (lavapipe under Xvfb, validation on):
// one destroyed without being shut down, after a start that threw or after
// frames, destroys its device and objects itself, and a second shut-down
// destroys nothing twice. The next renderer on the same window then starts
// and draws, with no validation message.
#include <gtest/gtest.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "render/renderer.h"
#include "support/capture.h"
#include "support/test_window.h"

namespace {

const std::string kShaders = std::string(ORVANE_PROGRAM_DIR) + "/shaders";

// A box about the origin seen from inside, in its corners' normals.
std::vector<render::StaticVertex> room(float half) {
  std::vector<render::StaticVertex> v;
  for (int axis = 0; axis < 3; ++axis) {
    for (float side : {-1.0f, 1.0f}) {
      glm::vec3 n(0.0f), u(0.0f), w(0.0f);
      n[axis] = -side;
      u[(axis + 1) % 3] = half;
      w[(axis + 2) % 3] = half;
      const glm::vec3 c = -half * n;
      const glm::vec3 q[4] = {c - u - w, c + u - w, c + u + w, c - u + w};
      for (int k : {0, 1, 2, 0, 2, 3}) v.push_back({q[k], n, glm::vec3(0.5f)});
    }
  }
  return v;
}

// The threads of this program: a device on lavapipe draws with threads of
// its own, which end only when the device is destroyed, so a renderer that
// leaves its device behind leaves them running.
std::size_t threadCount() {
  std::size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    (void)entry;
    ++n;
  }
  return n;
}

render::Scene roomScene(int slot, const std::vector<render::StaticVertex>* lit) {
  render::Scene s;
  s.eye = glm::vec3(0.0f, 0.0f, 1.0f);
  s.view = glm::lookAt(s.eye, glm::vec3(0.0f, 0.0f, -1.0f), glm::vec3(0, 1, 0));
  s.proj = glm::perspective(glm::radians(75.0f), 320.0f / 240.0f, 0.05f, 50.0f);
  s.proj[1][1] *= -1.0f;
  s.visibleSlots = {slot};
  s.litVertices = lit;
  s.lights.push_back({glm::vec3(0.0f), glm::vec3(1.0f, 0.8f, 0.6f), 2.0f, 6.0f});
  return s;
}

// Starts a renderer on the shared window and draws a few frames with a mesh
// slot and a moving list: what a game's first frames leave on the device.
void startAndDraw(render::Renderer& renderer, window::Window& window) {
  renderer.init(window, kShaders, "", true, "");
  const int slot = renderer.addMesh(room(3.0f));
  const std::vector<render::StaticVertex> lit = room(0.3f);
  for (int f = 0; f < 3; ++f) {
    glfwPollEvents();
    renderer.drawFrame(window, roomScene(slot, &lit));
  }
}

TEST(RendererLifetime, ARendererEndedAnyWayLeavesTheWindowToTheNext) {
  window::Window& window = test_support::sharedWindow("renderer lifetime test");
  glfwSetWindowSize(window.glfw(), 320, 240);
  test_support::waitForFramebuffer(window, 320, 240);
  struct Case {
    const char* name;
    std::function<void(window::Window&)> life;
  };
  const Case cases[] = {
      {"destroyed without a shut-down after frames",
       [](window::Window& w) {
         render::Renderer renderer;
         startAndDraw(renderer, w);
       }},
      {"destroyed after its start threw half way (no shaders)",
       [](window::Window& w) {
         render::Renderer renderer;
         EXPECT_THROW(renderer.init(w, "/nonexistent/shaders", "", true, ""), std::runtime_error);
       }},
      {"shut down twice, then destroyed",
       [](window::Window& w) {
         render::Renderer renderer;
         startAndDraw(renderer, w);
         renderer.shutdown();
         EXPECT_FALSE(renderer.initialised());
         EXPECT_EQ(renderer.allocationsLeftAtShutdown, 0u);
         renderer.shutdown();
         EXPECT_FALSE(renderer.initialised());
       }},
      {"never started", [](window::Window&) { render::Renderer renderer; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = render::validationMessageCount();
    const std::size_t threads = threadCount();
    {
      test_support::CaptureStream out(std::cout);
      c.life(window);
    }
    EXPECT_EQ(render::validationMessageCount(), before) << "validation messages (see the error stream)";
    EXPECT_EQ(threadCount(), threads) << "the device's threads outlived the renderer";
    // The window is free again: a new renderer starts on it and draws.
    render::Renderer next;
    test_support::CaptureStream out(std::cout);
    ASSERT_NO_THROW(startAndDraw(next, window));
    next.shutdown();
    EXPECT_EQ(next.allocationsLeftAtShutdown, 0u);
    EXPECT_EQ(render::validationMessageCount(), before) << "validation messages (see the error stream)";
  }
}

}  // namespace
