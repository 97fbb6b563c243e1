// The world's chunk meshes on a real renderer: once the whole world is
// meshed, the frame's chunk slots are those a line of sight can reach
// through the cave, not every chunk in the frustum.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <memory>
#include <sstream>

#include "render/renderer.h"
#include "scene/world_meshes.h"
#include "support/capture.h"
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

TEST(WorldMeshesOnGpu, RockHidesTheChunksBehindIt) {
  window::Window& window = test_support::sharedWindow("world meshes test");
  render::Renderer renderer;
  {
    test_support::CaptureStream out(std::cout);
    renderer.init(window, std::string(ORVANE_PROGRAM_DIR) + "/shaders", "", true, "");
  }
  auto grid = std::make_unique<CellGrid>();
  std::fill(grid->cells.begin(), grid->cells.end(), game::makeCell(Material::Rock, 255));
  // A hall along x at cell y -150..-140 (chunk row cy 5), z -10..10: the
  // eye stands in it at its west end, looking east. A second hall beyond
  // 20 m of solid rock lies straight ahead in the frustum, walled off.
  carve(*grid, {-100, -150, -10}, {-10, -140, 10});
  carve(*grid, {30, -150, -10}, {100, -140, 10});
  grid->commitGeneration();

  render::WorldMeshes meshes;
  double ms = 0.0;
  {
    test_support::CaptureStream out(std::cout);
    for (int frame = 0; frame < 8; ++frame) meshes.sync(*grid, 7, renderer, ms);
    EXPECT_NE(out.text().find("first mesh: 640 chunks"), std::string::npos) << out.text();
  }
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

}  // namespace
