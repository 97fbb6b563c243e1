// The sky on a real Vulkan device (lavapipe under Xvfb) with the validation
// layer on: stars by night and not by day, a star list shorter than the six
// planets, the mountains from a skyline, a skyline wider than the device
// allows, and no sky underground. Any validation message fails the test.
#include <gtest/gtest.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "asset_formats/asset_file.h"
#include "platform/gfx/window.h"
#include "render/frame_uniforms.h"
#include "render/renderer.h"
#include "support/capture.h"
#include "support/stored_png.h"
#include "support/test_window.h"

namespace {

const std::string kShaders = std::string(ORVANE_PROGRAM_DIR) + "/shaders";

std::string tempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / (name + std::to_string(::getpid()))).string();
}

// A skyline of n samples, one layer 4 degrees high, 20 km away.
std::string writeSkyline(std::size_t n) {
  const std::string path = tempPath("sky_gpu_skyline_") + ".txt";
  std::ofstream out(path);
  for (std::size_t i = 0; i < n; ++i) out << (360.0 * static_cast<double>(i) / static_cast<double>(n)) << " 4 20\n";
  return path;
}

int brightness(const std::array<int, 3>& p) { return p[0] + p[1] + p[2]; }

class SkyOnGpu : public ::testing::Test {
protected:
  SkyOnGpu() : window(test_support::sharedWindow("sky test")) {}
  void SetUp() override {
    test_support::waitForFramebuffer(window, 320, 240);
    startMessages = render::validationMessageCount();
  }
  void TearDown() override {
    renderer.shutdown();
    EXPECT_EQ(renderer.allocationsLeftAtShutdown, 0u);
    EXPECT_EQ(render::validationMessageCount(), startMessages) << "validation messages (see the error stream)";
  }
  void start(const std::string& skyline) {
    test_support::CaptureStream err(std::cerr);
    test_support::CaptureStream out(std::cout);
    renderer.init(window, kShaders, "", true, skyline);
    startErrors = err.text();
  }

  // A scene in the town's sky at `hours`, looking along the world direction.
  static render::Scene looking(float hours, const glm::vec3& direction) {
    render::Scene s;
    s.hours = hours;
    s.eye = glm::vec3(0.0f, 1.6f, 0.0f);
    const glm::vec3 up = std::fabs(direction.y) > 0.99f ? glm::vec3(0, 0, -1) : glm::vec3(0, 1, 0);
    s.view = glm::lookAt(s.eye, s.eye + direction, up);
    s.proj = glm::perspective(glm::radians(60.0f), 320.0f / 240.0f, 0.05f, 2000.0f);
    s.proj[1][1] *= -1.0f;
    return s;
  }

  test_support::Picture shoot(const render::Scene& scene) {
    const std::string path = tempPath("sky_gpu_") + ".png";
    renderer.requestScreenshot(path);
    for (int i = 0; i < 2; ++i) {
      glfwPollEvents();
      renderer.drawFrame(window, scene);
    }
    test_support::Picture pic;
    EXPECT_TRUE(renderer.lastScreenshotOk);
    EXPECT_TRUE(test_support::readStoredPng(path, pic));
    std::filesystem::remove(path);
    return pic;
  }

  window::Window& window;
  render::Renderer renderer;
  std::uint64_t startMessages = 0;
  std::string startErrors;
};

TEST_F(SkyOnGpu, AStarByNightNotByDayAndPlanetsPastAShortStarList) {
  start("");
  // Two catalogue stars near the south celestial pole, always up in the
  // town's sky, and a Milky Way map with a band: fewer than the six
  // planets' instances come from the catalogue.
  assets::StarCatalogue catalogue;
  const float ra = 1.0f, dec = -80.0f * 0.017453292f;
  catalogue.stars = {{ra, dec, -1.0f, 0.6f}, {ra + 0.5f, dec, 2.0f, 1.2f}};
  renderer.sky.destroy(renderer.core);
  render::PipelineDesc base;
  base.layout = renderer.frameLayout;
  base.colorFormat = renderer.swapchain.format;
  base.depthFormat = VK_FORMAT_D32_SFLOAT;
  renderer.sky.init(renderer.core, base, kShaders, catalogue, nullptr, 1500000);
  EXPECT_EQ(renderer.sky.starCount, 2u);
  EXPECT_GE(renderer.sky.starBuffer.size, 6u * sizeof(render::StarVertex)) << "padded for the planets";

  auto shotOfStar = [&](float hours) {
    render::Scene probe;
    probe.hours = hours;
    const render::SkyState state = render::skyStateFor(probe);
    const glm::mat3 rot(state.skyRotation[0], state.skyRotation[1], state.skyRotation[2]);
    const glm::vec3 dir = rot * render::equatorialDirectionRadians(ra, dec);
    EXPECT_GT(dir.y, 0.3f) << "the star is up";
    return shoot(looking(hours, dir));
  };
  const test_support::Picture night = shotOfStar(0.0f);
  const int nightCentre = brightness(night.at(160, 120)), nightAside = brightness(night.at(100, 120));
  EXPECT_GT(nightCentre, 600) << "the bright star at the centre of the view";
  EXPECT_LT(nightAside, 150) << "the dark sky beside it";
  const test_support::Picture noon = shotOfStar(12.0f);
  EXPECT_NEAR(brightness(noon.at(160, 120)), brightness(noon.at(100, 120)), 12) << "no star by day";
  EXPECT_GT(brightness(noon.at(100, 120)), 300) << "a blue day sky";
}

TEST_F(SkyOnGpu, TheMilkyWayMapBringsItsOwnStars) {
  start("");
  // The real catalogue and map when the build made them; otherwise a band.
  assets::SkyMap map;
  map.width = 256;
  map.height = 128;
  map.mipCount = 2;
  map.pixels.assign(assets::mipChainPixels(256, 128, 2), 0);
  for (std::uint32_t y = 56; y < 72; ++y) {
    for (std::uint32_t x = 0; x < 256; ++x) map.pixels[y * 256 + x] = 255;
  }
  for (std::uint32_t y = 28; y < 36; ++y) {
    for (std::uint32_t x = 0; x < 128; ++x) map.pixels[map.pixelCount(1) + y * 128 + x] = 255;
  }
  renderer.sky.destroy(renderer.core);
  render::PipelineDesc base;
  base.layout = renderer.frameLayout;
  base.colorFormat = renderer.swapchain.format;
  base.depthFormat = VK_FORMAT_D32_SFLOAT;
  assets::StarCatalogue catalogue;
  catalogue.stars = {{0.5f, 0.2f, 1.0f, 0.6f}, {3.0f, -0.7f, 2.0f, 0.6f}, {0.52f, 0.21f, 3.0f, 0.6f}};
  renderer.sky.init(renderer.core, base, kShaders, catalogue, &map, 20000);
  EXPECT_TRUE(renderer.sky.hasSkyMap);
  EXPECT_EQ(renderer.sky.starCount, 20003u);
  // The catalogue's stars come first, then the generated ones, each part in
  // cell order; together the cells cover the whole list once.
  EXPECT_EQ(renderer.sky.catalogueStars, 3u);
  std::uint32_t covered = 0;
  for (std::size_t i = 0; i < renderer.sky.cells.size(); ++i) {
    const auto& c = renderer.sky.cells[i];
    EXPECT_EQ(c.first, covered);
    EXPECT_EQ(c.first < 3u, i < renderer.sky.generatedCellsFrom);
    covered += c.count;
  }
  EXPECT_EQ(covered, 20003u);
  for (int i = 0; i < 3; ++i) {
    glfwPollEvents();
    renderer.drawFrame(window, looking(0.0f, glm::normalize(glm::vec3(0.2f, 0.8f, -0.5f))));
  }
}

TEST_F(SkyOnGpu, MountainsFromASkylineAndNoSkyUnderground) {
  const std::string path = writeSkyline(720);
  start(path);
  EXPECT_EQ(startErrors.find("sky: no skyline"), std::string::npos) << startErrors;
  EXPECT_EQ(renderer.skyline.samples(), 720u);
  EXPECT_NE(renderer.mountains.pipeline, VK_NULL_HANDLE);
  // At noon, facing north: rock below the 4-degree ridge, sky above it.
  const glm::vec3 north(0.0f, 0.0f, -1.0f);
  const test_support::Picture day = shoot(looking(12.0f, north));
  const auto ridge = day.at(160, 135), sky = day.at(160, 40);
  EXPECT_NE(ridge, sky);
  EXPECT_GT(brightness(sky), brightness(ridge)) << "dark rock under a bright sky";
  render::Scene below = looking(12.0f, north);
  below.aboveGround = 0.0f;
  const test_support::Picture cave = shoot(below);
  EXPECT_EQ(cave.at(160, 40), (std::array<int, 3>{0, 0, 0})) << "underground the sky is not drawn";
  EXPECT_EQ(cave.at(160, 135), (std::array<int, 3>{0, 0, 0})) << "nor are the mountains";
  std::filesystem::remove(path);
}

TEST_F(SkyOnGpu, ASkylineWiderThanTheDeviceAllowsIsRefused) {
  start("");
  const std::uint32_t widest = [&] {
    VkPhysicalDeviceProperties props{};
    vkGetPhysicalDeviceProperties(renderer.core.physicalDevice, &props);
    return props.limits.maxImageDimension2D;
  }();
  renderer.shutdown();
  const std::string path = writeSkyline(widest + 1);
  start(path);
  EXPECT_NE(startErrors.find("sky: no skyline: " + path + "\n"), std::string::npos) << startErrors;
  EXPECT_EQ(renderer.skyline.samples(), 0u);
  EXPECT_EQ(renderer.mountains.pipeline, VK_NULL_HANDLE);
  glfwPollEvents();
  renderer.drawFrame(window, looking(12.0f, glm::vec3(0, 0, -1)));
  std::filesystem::remove(path);
}

}  // namespace
