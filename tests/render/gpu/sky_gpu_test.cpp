// The sky on a real Vulkan device (lavapipe under Xvfb) with the validation
// layer on: stars by night and not by day, a star list shorter than the six
// planets, stars culled by what the sky can show as dusk comes on, the
// mountains from a skyline, a skyline wider than the device allows, and no
// sky underground. Any validation message fails the test.
#include <gtest/gtest.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "asset_formats/asset_file.h"
#include "platform/gfx/window.h"
#include "render/frame_uniforms.h"
#include "render/renderer.h"
#include "render/sky_astronomy.h"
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

  // The sky made again from this catalogue and Milky Way map, in place of
  // the one start-up made.
  void restartSky(const assets::StarCatalogue& catalogue, const assets::SkyMap* map, std::uint32_t starLimit) {
    vkDeviceWaitIdle(renderer.core.device);  // frames drawn before may still hold the old sky
    renderer.sky.destroy(renderer.core);
    render::PipelineDesc base;
    base.layout = renderer.frameLayout;
    base.colorFormat = renderer.swapchain.format;
    base.depthFormat = VK_FORMAT_D32_SFLOAT;
    renderer.sky.init(renderer.core, base, kShaders, catalogue, map, starLimit);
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
  restartSky(catalogue, nullptr, 1500000);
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

TEST_F(SkyOnGpu, AStarBrightEnoughIsDrawnAndOneTooFaintIsNotAsDuskComesOn) {
  start("");
  // Near the south celestial pole, always up in the town's sky, three stars
  // in cells of their own: one well above what the sky shows, one just
  // above, one just below. Each is a patch of its own, known by magnitude.
  const float dec = -78.0f * 0.017453292f;
  struct Hour {
    const char* what;
    float hours;
  };
  const Hour hours[] = {{"late twilight", 17.0f}, {"dusk", 17.25f}, {"dusk, later", 17.5f},
                        {"nightfall", 18.0f},     {"dark night", 0.5f}};
  for (const Hour& h : hours) {
    SCOPED_TRACE(h.what);
    const glm::vec3 pole = [&] {
      render::Scene probe;
      probe.hours = h.hours;
      const render::SkyState state = render::skyStateFor(probe);
      const glm::mat3 rot(state.skyRotation[0], state.skyRotation[1], state.skyRotation[2]);
      return rot * render::equatorialDirectionRadians(1.0f, dec);
    }();
    const render::Scene scene = looking(h.hours, pole);
    render::FrameUniforms u{};
    render::fillFrameUniforms(scene, render::Skyline{}, {}, u);
    ASSERT_GT(u.zenith.w, 0.0f) << "stars show";
    // The faintest catalogue magnitude the star shader shows under this sky.
    const float edge = u.skyRotation[1].w + 2.5f * std::log10(u.zenith.w / 0.002f);
    const float bright = edge - 3.0f, justShown = edge - 0.3f, justHidden = edge + 0.3f;
    assets::StarCatalogue catalogue;
    catalogue.stars = {{0.3f, dec, bright, 0.6f}, {1.0f, dec, justShown, 0.6f}, {1.7f, dec, justHidden, 0.6f}};
    restartSky(catalogue, nullptr, 0);
    ASSERT_EQ(renderer.sky.patches.size(), 3u);

    renderer.sky.wholeCells = true;
    const test_support::Picture whole = shoot(scene);
    renderer.sky.wholeCells = false;
    const test_support::Picture culled = shoot(scene);
    auto drawn = [&](float magnitude) {
      for (const render::SkyPatch& p : renderer.sky.patches) {
        if (p.brightest != magnitude) continue;
        for (const auto& [first, count] : renderer.sky.visibleRanges) {
          if (p.first >= first && p.first < first + count) return true;
        }
      }
      return false;
    };
    EXPECT_TRUE(drawn(bright));
    EXPECT_TRUE(drawn(justShown)) << "magnitude " << justShown << " shows under this sky";
    EXPECT_FALSE(drawn(justHidden)) << "magnitude " << justHidden << " is too faint for this sky";
    ASSERT_EQ(whole.width, culled.width);
    EXPECT_TRUE(whole.rgb == culled.rgb) << "the pictures differ";
    // The bright star at the middle of the view, between the other two.
    const glm::vec3 at = [&] {
      const glm::mat3 rot(glm::vec3(u.skyRotation[0]), glm::vec3(u.skyRotation[1]), glm::vec3(u.skyRotation[2]));
      return rot * render::equatorialDirectionRadians(0.3f, dec);
    }();
    const glm::vec4 clip = scene.proj * scene.view * glm::vec4(scene.eye + at * 1000.0f, 1.0f);
    const int x = static_cast<int>((clip.x / clip.w * 0.5f + 0.5f) * 320.0f);
    const int y = static_cast<int>((clip.y / clip.w * 0.5f + 0.5f) * 240.0f);
    ASSERT_TRUE(x >= 8 && x < 312 && y >= 8 && y < 232) << x << ", " << y;
    int brightest = 0;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) brightest = std::max(brightest, brightness(culled.at(x + dx, y + dy)));
    }
    EXPECT_GT(brightest, brightness(culled.at(x + 6, y + 6)) + 6) << "the bright star stands out";
  }
}

TEST_F(SkyOnGpu, AStarJustOffTheScreenStillLightsTheEdge) {
  start("");
  // A bright star whose centre lies a pixel left of the view: its square
  // reaches into the first columns, which it lights; one well off the view
  // lights nothing.
  const render::Scene scene = looking(0.5f, glm::normalize(glm::vec3(0.3f, 0.6f, -1.0f)));
  render::FrameUniforms u{};
  render::fillFrameUniforms(scene, render::Skyline{}, {}, u);
  const glm::mat3 rot(glm::vec3(u.skyRotation[0]), glm::vec3(u.skyRotation[1]), glm::vec3(u.skyRotation[2]));
  const glm::mat4 inverse = glm::inverse(scene.proj * scene.view);
  auto starAt = [&](float pixelX, float magnitude) {
    const float ndcX = pixelX / 320.0f * 2.0f - 1.0f;
    const glm::vec4 far = inverse * glm::vec4(ndcX, 0.0f, 1.0f, 1.0f);
    const glm::vec4 near = inverse * glm::vec4(ndcX, 0.0f, 0.0f, 1.0f);
    const glm::vec3 world = glm::normalize(glm::vec3(far) / far.w - glm::vec3(near) / near.w);
    const glm::vec3 eq = glm::transpose(rot) * world;
    return assets::Star{std::atan2(eq.y, eq.x), std::asin(std::clamp(eq.z, -1.0f, 1.0f)), magnitude, 0.6f};
  };
  struct Case {
    const char* what;
    float pixelX;  // the star's centre, in pixels from the left edge of the view
    bool lit;
  };
  const Case cases[] = {{"a pixel off the view", -1.0f, true}, {"ten pixels off", -10.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    assets::StarCatalogue catalogue;
    catalogue.stars = {starAt(c.pixelX, -1.0f)};
    restartSky(catalogue, nullptr, 0);
    const test_support::Picture pic = shoot(scene);
    const int edge = brightness(pic.at(0, 120)), aside = brightness(pic.at(0, 100));
    if (c.lit) EXPECT_GT(edge, aside + 30) << "the first column is lit";
    else EXPECT_NEAR(edge, aside, 3) << "nothing reaches the view";
  }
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
  assets::StarCatalogue catalogue;
  catalogue.stars = {{0.5f, 0.2f, 1.0f, 0.6f}, {3.0f, -0.7f, 2.0f, 0.6f}, {0.52f, 0.21f, 3.0f, 0.6f}};
  restartSky(catalogue, &map, 20000);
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

TEST_F(SkyOnGpu, TheSkyLeavesOutTheMoonAndTheMilkyWayOnlyWhereNeitherCanShow) {
  start("");
  // A Milky Way map whose band circles the celestial equator.
  assets::SkyMap map;
  map.width = 256;
  map.height = 128;
  map.mipCount = 1;
  map.pixels.assign(assets::mipChainPixels(256, 128, 1), 0);
  for (std::uint32_t y = 52; y < 76; ++y) {
    for (std::uint32_t x = 0; x < 256; ++x) map.pixels[y * 256 + x] = 230;
  }
  restartSky(assets::StarCatalogue{}, &map, 0);
  ASSERT_TRUE(renderer.sky.hasSkyMap);
  for (int moon = 0; moon < 2; ++moon) {
    for (int band = 0; band < 2; ++band) EXPECT_NE(renderer.sky.skyPipelines[moon][band], VK_NULL_HANDLE);
  }

  // A night with the moon well up, found by the hour.
  render::Scene probe;
  float night = -1.0f;
  glm::vec3 moon(0.0f);
  for (float hours = 0.0f; hours < 24.0f && night < 0.0f; hours += 0.25f) {
    probe.hours = hours;
    const render::SkyState state = render::skyStateFor(probe);
    if (state.moonDirection.y > 0.35f && state.sunDirection.y < -0.25f) {
      night = hours;
      moon = state.moonDirection;
    }
  }
  ASSERT_GE(night, 0.0f) << "no night with the moon up";
  const glm::vec3 awayFromMoon = glm::normalize(glm::vec3(-moon.x, 0.5f, -moon.z));
  struct Case {
    const char* what;
    float hours;
    glm::vec3 direction;
    bool moonShown, bandShown;  // what the frame's pipeline keeps
  };
  const Case cases[] = {{"noon, looking north", 12.0f, {0.0f, 0.2f, -1.0f}, false, false},
                        {"night, at the moon", night, moon, true, true},
                        {"night, away from the moon", night, awayFromMoon, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const render::Scene s = looking(c.hours, glm::normalize(c.direction));
    renderer.sky.alwaysWhole = true;
    const test_support::Picture whole = shoot(s);
    renderer.sky.alwaysWhole = false;
    const test_support::Picture kept = shoot(s);
    EXPECT_EQ(renderer.moonShownNow, c.moonShown);
    EXPECT_EQ(renderer.bandShownNow, c.bandShown);
    ASSERT_EQ(whole.width, kept.width);
    EXPECT_TRUE(whole.rgb == kept.rgb) << "the pictures differ";
  }
}

TEST(SkyDisc, ADiscOutsideTheViewIsFoundOutOfIt) {
  // Every pixel centre of a small view is compared with the disc: where the
  // test says the disc can't show, none lies within its radius.
  const int width = 96, height = 64;
  const float fovY = glm::radians(60.0f), aspect = static_cast<float>(width) / height;
  glm::mat4 proj = glm::perspective(fovY, aspect, 0.05f, 2000.0f);
  proj[1][1] *= -1.0f;
  const glm::vec3 eye(0.0f, 1.6f, 0.0f);
  int hidden = 0, shown = 0;
  for (int yaw = 0; yaw < 360; yaw += 30) {
    for (int pitch = -60; pitch <= 60; pitch += 30) {
      const float y = glm::radians(static_cast<float>(yaw)), p = glm::radians(static_cast<float>(pitch));
      const glm::vec3 forward(std::sin(y) * std::cos(p), std::sin(p), -std::cos(y) * std::cos(p));
      const glm::mat4 view = glm::lookAt(eye, eye + forward, glm::vec3(0, 1, 0));
      const glm::mat4 inverse = glm::inverse(proj * view);
      for (const glm::vec3 disc : {glm::vec3(0, 1, 0), glm::normalize(glm::vec3(1, 0.3f, 0)),
                                   glm::normalize(glm::vec3(-0.2f, 0.1f, -1)), glm::normalize(glm::vec3(0.5f, -0.6f, 0.6f))}) {
        const float radius = 0.03f;
        const bool may = render::discMayShow(view, proj, disc, radius);
        (may ? shown : hidden) += 1;
        if (may) continue;
        for (int py = 0; py < height; ++py) {
          for (int px = 0; px < width; px += 1) {
            const glm::vec2 ndc((px + 0.5f) / width * 2.0f - 1.0f, (py + 0.5f) / height * 2.0f - 1.0f);
            const glm::vec4 far = inverse * glm::vec4(ndc, 1.0f, 1.0f), near = inverse * glm::vec4(ndc, 0.0f, 1.0f);
            const glm::vec3 dir = glm::normalize(glm::vec3(far) / far.w - glm::vec3(near) / near.w);
            ASSERT_GT(std::acos(std::clamp(glm::dot(dir, disc), -1.0f, 1.0f)), radius)
                << "yaw " << yaw << ", pitch " << pitch << ": pixel " << px << ", " << py << " inside the disc";
          }
        }
      }
    }
  }
  EXPECT_GT(hidden, 50) << "most views miss a given disc";
  EXPECT_GT(shown, 10);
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

TEST_F(SkyOnGpu, TheMountainsDrawnOnlyOverTheirRowsLookAsOverTheWholeView) {
  // A jagged skyline of four layers up to 11 degrees, so that ridges reach
  // well into the view; looking level, up, down and rolled, the mountains
  // drawn over the rows that can show a ridge give the very picture they
  // give over the whole view.
  const std::string path = tempPath("sky_gpu_jagged_") + ".txt";
  {
    std::ofstream out(path);
    for (int i = 0; i < 360; ++i) {
      const double a = static_cast<double>(i);
      out << a;
      for (int layer = 0; layer < 4; ++layer)
        out << ' ' << 2.0 + 2.0 * layer + 1.5 * std::sin(a * (0.13 + 0.05 * layer)) << ' ' << 10 + 15 * layer;
      out << "\n";
    }
  }
  start(path);
  ASSERT_NE(renderer.mountains.pipeline, VK_NULL_HANDLE) << startErrors;
  EXPECT_EQ(renderer.skyline.layers, 4);
  struct Case {
    const char* what;
    glm::vec3 direction;
    float rollDegrees;
    bool rowsLeftOut;  // whether the top rows see only sky
  };
  const Case cases[] = {{"level", {0.0f, 0.0f, -1.0f}, 0.0f, true},
                        {"up", {0.3f, 0.35f, -1.0f}, 0.0f, true},
                        {"down", {-0.4f, -0.6f, -1.0f}, 0.0f, false},
                        {"rolled", {0.6f, 0.3f, -1.0f}, 25.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    render::Scene s = looking(12.0f, glm::normalize(c.direction));
    s.view = glm::rotate(glm::mat4(1.0f), glm::radians(c.rollDegrees), glm::vec3(0, 0, 1)) * s.view;
    renderer.mountains.wholeScreen = true;
    const test_support::Picture whole = shoot(s);
    renderer.mountains.wholeScreen = false;
    const test_support::Picture rows = shoot(s);
    ASSERT_EQ(whole.width, rows.width);
    EXPECT_TRUE(whole.rgb == rows.rgb) << "the pictures differ";
    const std::uint32_t first =
        render::firstRidgeRow(glm::inverse(s.proj * s.view), 320, 240, renderer.mountains.highestReach);
    EXPECT_LT(first, 240u) << "some rows show the ridges";
    EXPECT_EQ(first > 0, c.rowsLeftOut) << "first row " << first;
    // The bands of columns start on rows of their own, none above the
    // row the highest ridge anywhere needs.
    std::vector<std::uint32_t> bands;
    render::firstRidgeRows(glm::inverse(s.proj * s.view), 320, 240, render::Mountains::kBandWidth,
                           renderer.mountains.reachByDegree, bands);
    ASSERT_EQ(bands.size(), 5u);
    for (std::uint32_t row : bands) EXPECT_GE(row, first);
    if (c.rowsLeftOut) EXPECT_GT(*std::max_element(bands.begin(), bands.end()), first) << "a band starts lower";
  }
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
