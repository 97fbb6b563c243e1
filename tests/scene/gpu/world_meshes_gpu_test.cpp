// The world's chunk meshes on a real renderer: once the whole world is
// meshed, the frame's chunk slots are those a line of sight can reach
// through the cave, not every chunk in the frustum, and the parts of them
// that lie behind solid rock are left out without changing the picture.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>

#include <unistd.h>

#include "render/renderer.h"
#include "render/vk_core.h"
#include "scene/world_meshes.h"
#include "support/capture.h"
#include "support/stored_png.h"
#include "support/test_window.h"
#include "world/cell_grid.h"

namespace {

using game::CellGrid;
using game::Material;

// Cells [lo, hi] cleared to air.
void carve(CellGrid& grid, glm::ivec3 lo, glm::ivec3 hi) {
  for (int z = lo.z; z <= hi.z; ++z)
    for (int y = lo.y; y <= hi.y; ++y)
      for (int x = lo.x; x <= hi.x; ++x) grid.cells[CellGrid::cellIndex({x, y, z})] = 0;
}

// A renderer on the shared test window, its start-up lines kept off the log.
void start(render::Renderer& renderer, window::Window& window) {
  test_support::CaptureStream out(std::cout);
  renderer.init(window, std::string(ORVANE_PROGRAM_DIR) + "/shaders", "", true, "");
}

// A grid of solid rock.
std::unique_ptr<CellGrid> solidRock() {
  auto grid = std::make_unique<CellGrid>();
  std::fill(grid->cells.begin(), grid->cells.end(), game::makeCell(Material::Rock, 255));
  return grid;
}

// Meshes the whole world as the first frames do; returns what they printed.
std::string meshWholeWorld(CellGrid& grid, render::Renderer& renderer, render::WorldMeshes& meshes) {
  test_support::CaptureStream out(std::cout);
  double ms = 0.0;
  for (int frame = 0; frame < 8; ++frame) meshes.sync(grid, 7, renderer, ms);
  return out.text();
}

TEST(WorldMeshesOnGpu, RockHidesTheChunksBehindIt) {
  window::Window& window = test_support::sharedWindow("world meshes test");
  render::Renderer renderer;
  start(renderer, window);
  auto grid = solidRock();
  // A hall along x at cell y -150..-140 (chunk row cy 5), z -10..10: the
  // eye stands in it at its west end, looking east. A second hall beyond
  // 20 m of solid rock lies straight ahead in the frustum, walled off.
  carve(*grid, {-100, -150, -10}, {-10, -140, 10});
  carve(*grid, {30, -150, -10}, {100, -140, 10});
  grid->commitGeneration();

  render::WorldMeshes meshes;
  const std::string meshed = meshWholeWorld(*grid, renderer, meshes);
  EXPECT_NE(meshed.find("first mesh: 640 chunks"), std::string::npos) << meshed;
  const glm::vec3 eye(-45.0f, -72.5f, 0.25f);
  const glm::mat4 view = glm::lookAt(eye, eye + glm::vec3(1, 0, 0), glm::vec3(0, 1, 0));
  glm::mat4 proj = glm::perspectiveRH_ZO(glm::radians(75.0f), 16.0f / 9.0f, 0.04f, 900.0f);
  proj[1][1] = -proj[1][1];
  const render::FrustumPlanes planes = render::frustumPlanes(proj * view);
  std::vector<std::int32_t> slots;
  {
    test_support::CaptureStream out(std::cout);
    meshes.visibleSlots(*grid, planes, eye, slots);
  }
  const auto& cm = meshes.chunkMeshes();
  auto drawn = [&](const glm::ivec3& cellInChunk) {
    const int key = render::chunkKey(CellGrid::chunkOfCell(cellInChunk));
    const auto slot = cm.slots.find(key);
    return slot != cm.slots.end() && std::find(slots.begin(), slots.end(), slot->second) != slots.end();
  };
  EXPECT_EQ(slots.front(), cm.farGroundSlot);
  EXPECT_TRUE(drawn({-90, -145, 0})) << "the eye's own hall";
  EXPECT_TRUE(drawn({-20, -145, 0})) << "the hall's east end";
  EXPECT_FALSE(drawn({60, -145, 0})) << "the walled-off hall ahead";
  meshes.release(renderer);
  renderer.shutdown();
}

// A hall whose east end turns north into a side hall: the search through
// the cave still draws the side hall's chunks, but all of it beyond its
// first few metres lies behind the rock of the chunks the eye looks
// through, and the frame leaves that out with the picture unchanged.
TEST(WorldMeshesOnGpu, TheRockOfTheSeenChunksHidesWhatLiesBehindIt) {
  window::Window& window = test_support::sharedWindow("world meshes test");
  const std::uint64_t startMessages = render::validationMessageCount();
  render::Renderer renderer;
  start(renderer, window);
  auto grid = solidRock();
  // In chunk row cy 5: the hall along x in chunks cx 0..3 of row cz 4, and
  // the side hall from its east end north through cz 5 into cz 6.
  carve(*grid, {-100, -150, 4}, {-20, -142, 14});
  carve(*grid, {-40, -150, 15}, {-20, -142, 70});
  grid->commitGeneration();

  render::WorldMeshes meshes;
  const std::string meshed = meshWholeWorld(*grid, renderer, meshes);
  ASSERT_NE(meshed.find("first mesh: 640 chunks"), std::string::npos) << meshed;
  render::Scene s;
  s.eye = glm::vec3(-35.0f, -72.75f, 3.25f);
  s.view = glm::lookAt(s.eye, s.eye + glm::vec3(1, 0, 0), glm::vec3(0, 1, 0));
  s.proj = glm::perspectiveRH_ZO(glm::radians(75.0f), 320.0f / 240.0f, 0.04f, 900.0f);
  s.proj[1][1] = -s.proj[1][1];
  s.aboveGround = 0.0f;
  s.fogColor = glm::vec3(0.01f, 0.012f, 0.015f);
  s.fogDensity = 0.02f;
  s.lights.push_back({glm::vec3(-15.0f, -72.0f, 8.0f), glm::vec3(1.0f, 0.62f, 0.3f), 4.0f, 30.0f});
  s.spotLights.push_back({s.eye, glm::vec3(1.0f, -0.1f, 0.15f), glm::vec3(1.0f, 0.95f, 0.85f), 2.5f, 0.85f, 0.12f});
  const render::FrustumPlanes planes = render::frustumPlanes(s.proj * s.view);
  {
    test_support::CaptureStream out(std::cout);
    meshes.visibleSlots(*grid, planes, s.eye, s.visibleSlots);
  }
  const auto& cm = meshes.chunkMeshes();
  auto drawn = [&](const glm::ivec3& cellInChunk) {
    const auto slot = cm.slots.find(render::chunkKey(CellGrid::chunkOfCell(cellInChunk)));
    return slot != cm.slots.end() &&
           std::find(s.visibleSlots.begin(), s.visibleSlots.end(), slot->second) != s.visibleSlots.end();
  };
  ASSERT_TRUE(drawn({-25, -145, 50})) << "the side hall is on the search's lines of sight";
  const render::OcclusionMap& rock = meshes.occlusion(s.view, s.proj, planes);
  ASSERT_GT(rock.occluders(), 0);

  auto shot = [&](bool culling, const render::OcclusionMap* map, std::uint64_t& corners) {
    renderer.cullHidden = culling;
    s.occlusion = map;
    const std::string path =
        (std::filesystem::temp_directory_path() / ("rock_hides_" + std::to_string(::getpid()) + ".png")).string();
    glfwPollEvents();
    renderer.drawFrame(window, s);
    renderer.requestScreenshot(path);
    renderer.drawFrame(window, s);
    corners = renderer.meshCornersSubmitted;
    test_support::Picture pic;
    EXPECT_TRUE(renderer.lastScreenshotOk && test_support::readStoredPng(path, pic));
    std::filesystem::remove(path);
    return pic.rgb;
  };
  std::uint64_t all = 0, withoutRock = 0, withRock = 0;
  const std::vector<std::uint8_t> whole = shot(false, &rock, all);
  const std::vector<std::uint8_t> sidesOnly = shot(true, nullptr, withoutRock);
  const std::vector<std::uint8_t> behindRock = shot(true, &rock, withRock);
  EXPECT_LT(withRock, withoutRock * 4 / 5) << "the side hall behind the rock is left out";
  EXPECT_LT(withoutRock, all);
  ASSERT_FALSE(whole.empty());
  EXPECT_TRUE(sidesOnly == whole) << "leaving out what faces away or lies beside the view changes nothing";
  EXPECT_TRUE(behindRock == whole) << "leaving out what lies behind rock changes nothing";
  // Not a black frame: the lamps light the hall.
  EXPECT_GT(*std::max_element(whole.begin(), whole.end()), 40);

  renderer.cullHidden = true;
  meshes.release(renderer);
  renderer.shutdown();
  EXPECT_EQ(render::validationMessageCount(), startMessages) << "validation messages (see the error stream)";
}

}  // namespace
