// The mesh synchronisation on a grid of the test's own and a renderer with
// no device (it hands out slots and keeps counts): a chunk both dirty and
// queued is meshed once, and a chunk emptied of its rock keeps its slot
// with no vertices while its bounds and lump colliders go.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "render/renderer.h"
#include "scene/frame_gatherer.h"
#include "scene/world_meshes.h"
#include "world/cell_grid.h"

namespace {

using game::Material;

struct MeshSync : ::testing::Test {
  game::CellGrid grid;  // all air
  render::Renderer renderer;
  render::WorldMeshes meshes;
  // One frame's synchronisation; the chunks it meshed.
  int sync(const glm::vec3& eye = glm::vec3(0.0f)) {
    meshes.newFrame();
    double ms = 0;
    meshes.sync(grid, 1, renderer, ms, eye);
    return meshes.chunkMeshes().meshedChunks;
  }
  // The first full mesh, spread over frames, until nothing is left.
  void syncAll() {
    for (int i = 0; i < 1000 && sync() > 0;) ++i;
  }
  // A block of rock of 4 cells a side inside chunk (1, 7, 2).
  void rockBlock(std::uint16_t cell) {
    for (int x = 0; x < 4; ++x)
      for (int y = 0; y < 4; ++y)
        for (int z = 0; z < 4; ++z) grid.setCell({32 - 128 + 10 + x, 7 * 32 - 320 + 10 + y, 2 * 32 - 128 + 10 + z}, cell);
  }
  static constexpr int kKey = 1 + 8 * 2 + 64 * 7;
  render::ChunkMeshes& cm() { return meshes.chunkMeshes(); }
};

TEST_F(MeshSync, AChunkBothDirtyAndQueuedIsMeshedOnce) {
  syncAll();
  EXPECT_EQ(sync(), 0) << "nothing changed";
  rockBlock(game::makeCell(Material::Rock, 255));  // dirties the chunk
  cm().pendingChunks = {{1, 7, 2}, {1, 7, 2}};    // and queues it, twice
  EXPECT_EQ(sync(), 1);
  // A queued chunk that is not dirty is meshed as well, after the dirty ones.
  cm().pendingChunks = {{3, 1, 4}};
  grid.setCell({-128, -320, -128}, game::makeCell(Material::Rock, 255));
  EXPECT_EQ(sync(), 2);
  EXPECT_TRUE(cm().pendingChunks.empty());
}

TEST_F(MeshSync, AnEmptiedChunkKeepsItsSlotAndLosesItsBounds) {
  syncAll();
  rockBlock(game::makeCell(Material::Rock, 255));
  ASSERT_EQ(sync(), 1);
  ASSERT_EQ(cm().slots.count(kKey), 1u) << "the rock gave the chunk geometry";
  const int slot = cm().slots.at(kKey);
  EXPECT_EQ(cm().boxes.count(kKey), 1u);
  const std::size_t slotsBefore = cm().slots.size();

  rockBlock(0);  // dug out to air
  ASSERT_EQ(sync(), 1);
  ASSERT_EQ(cm().slots.count(kKey), 1u) << "the slot stays, with no vertices";
  EXPECT_EQ(cm().slots.at(kKey), slot);
  EXPECT_EQ(cm().slots.size(), slotsBefore);
  EXPECT_EQ(cm().boxes.count(kKey), 0u);
  EXPECT_EQ(cm().colliders.count(kKey), 0u);

  // Rock again: the same slot takes the new vertices.
  rockBlock(game::makeCell(Material::Rock, 255));
  ASSERT_EQ(sync(), 1);
  EXPECT_EQ(cm().slots.at(kKey), slot);
  EXPECT_EQ(cm().boxes.count(kKey), 1u);
}

// A world's first mesh starts with the chunks nearest the eye, so that the
// first frame shows what is around the player, and the rest follow in the
// next frame, with whatever changed in between.
TEST_F(MeshSync, TheFirstMeshBeginsWithTheChunksNearestTheEye) {
  // A block of rock near one corner of chunk c.
  auto rockIn = [&](const glm::ivec3& c) {
    for (int x = 0; x < 4; ++x)
      for (int y = 0; y < 4; ++y)
        for (int z = 0; z < 4; ++z)
          grid.setCell({c.x * 32 - 128 + 10 + x, c.y * 32 - 320 + 10 + y, c.z * 32 - 128 + 10 + z},
                       game::makeCell(Material::Rock, 255));
  };
  const glm::ivec3 near(7, 0, 7), beside(6, 0, 7), far(0, 9, 0), later(5, 1, 5);
  for (const glm::ivec3& c : {near, beside, far}) rockIn(c);
  auto key = [](const glm::ivec3& c) { return render::chunkKey(c); };
  // The eye in the middle of the deepest corner chunk.
  const glm::vec3 eye(56.0f, -152.0f, 56.0f);
  ASSERT_EQ(sync(eye), 64);
  EXPECT_FALSE(meshes.firstMeshDone());
  EXPECT_EQ(cm().slots.count(key(near)), 1u) << "the eye's own chunk";
  EXPECT_EQ(cm().slots.count(key(beside)), 1u) << "the one beside it";
  EXPECT_EQ(cm().slots.count(key(far)), 0u) << "the far corner waits";
  // A chunk already meshed changes before the next frame: it is meshed again
  // with the rest.
  rockIn(later);
  ASSERT_EQ(cm().slots.count(key(later)), 0u);
  EXPECT_EQ(sync(eye), 640 - 64 + 1);
  EXPECT_TRUE(meshes.firstMeshDone());
  EXPECT_EQ(cm().slots.count(key(far)), 1u);
  EXPECT_EQ(cm().slots.count(key(later)), 1u);
  EXPECT_EQ(sync(eye), 0);
}

// The frame's slots: the far ground's first, then the chunks in ascending
// key order; a chunk without bounds (emptied) is drawn without a test.
TEST_F(MeshSync, VisibleSlotsStartWithTheFarGroundInKeyOrder) {
  syncAll();
  // Rock in three chunks of the top layer, placed in falling key order.
  for (const glm::ivec3& chunk : {glm::ivec3(6, 9, 5), glm::ivec3(2, 9, 3), glm::ivec3(0, 9, 0)}) {
    for (int x = 0; x < 4; ++x)
      for (int z = 0; z < 4; ++z)
        grid.setCell({chunk.x * 32 - 128 + 8 + x, -20, chunk.z * 32 - 128 + 8 + z}, game::makeCell(Material::Rock, 255));
  }
  sync();
  // Planes every point is inside of: the frustum lets everything through.
  render::FrustumPlanes all;
  for (glm::vec4& plane : all) plane = glm::vec4(0, 0, 0, 1);
  std::vector<std::int32_t> slots;
  const int visible = meshes.visibleSlots(grid, all, glm::vec3(0, 10, 0), slots);
  ASSERT_EQ(slots.size(), static_cast<std::size_t>(visible) + 1);
  EXPECT_EQ(slots[0], cm().farGroundSlot) << "the far ground first";
  // The chunks follow in ascending key order: each slot's key after the last.
  std::map<std::int32_t, int> keyOfSlot;
  for (const auto& [key, slot] : cm().slots) keyOfSlot[slot] = key;
  int lastKey = -1;
  for (std::size_t i = 1; i < slots.size(); ++i) {
    ASSERT_EQ(keyOfSlot.count(slots[i]), 1u);
    EXPECT_GT(keyOfSlot[slots[i]], lastKey) << "slot " << i;
    lastKey = keyOfSlot[slots[i]];
  }
  // The rock of the top layer is seen from above, all three chunks.
  for (const int key : {6 + 8 * 5 + 64 * 9, 2 + 8 * 3 + 64 * 9, 0 + 64 * 9}) {
    ASSERT_EQ(cm().slots.count(key), 1u) << key;
    EXPECT_NE(std::find(slots.begin() + 1, slots.end(), cm().slots.at(key)), slots.end()) << key;
  }
}

// Underground, the seen chunks' rock laid out on the screen: passing over a
// chunk whose cube is out of view or already hidden, or a part of a chunk
// beside the view or behind the rock, gives the very map that laying in each
// of its boxes in view would, nearest chunks first; so it does after a dig
// has the chunks meshed again, and for rock set down without being filed.
// The frame asks for the map only for a device that draws on the CPU.
TEST_F(MeshSync, TheRockMapIsTheSeenChunksBoxesNearestFirst) {
  // Solid rock with a winding tunnel: along x through chunk row (*, 5, 3),
  // up into the row above, and a side hall off to +z.
  std::fill(grid.cells.begin(), grid.cells.end(), game::makeCell(Material::Rock, 255));
  auto carve = [&](glm::ivec3 lo, glm::ivec3 hi) {
    for (int y = lo.y; y <= hi.y; ++y)
      for (int z = lo.z; z <= hi.z; ++z)
        for (int x = lo.x; x <= hi.x; ++x) grid.cells[game::CellGrid::cellIndex({x, y, z})] = 0;
  };
  carve({-120, -146, -24}, {110, -140, -18});
  carve({60, -146, -24}, {66, -110, -18});
  carve({20, -146, -24}, {26, -140, 60});
  grid.markAllChunksDirty();
  syncAll();

  const glm::vec3 eye(-50.0f, -71.5f, -10.5f);
  render::FrameGatherer frame;
  frame.begin(0.0f);
  render::CameraInputs camera;
  camera.eye = eye;
  camera.forward = glm::normalize(glm::vec3(1.0f, 0.1f, 0.2f));
  camera.aspect = 16.0f / 9.0f;
  frame.worldView(camera);
  const render::FrustumPlanes planes = render::frustumPlanes(frame.projMatrix() * frame.viewMatrix());

  frame.cullChunks(meshes, grid, false);
  EXPECT_EQ(frame.scene().occlusion, nullptr) << "a graphics card goes without";

  // The frame's map against every box in view of every seen chunk, nearest
  // chunk first.
  std::vector<float> shown;  // the last map's tiles
  auto sameAsEveryBox = [&](int leastCovered) {
    frame.cullChunks(meshes, grid, true);
    ASSERT_NE(frame.scene().occlusion, nullptr);
    const render::OcclusionMap& map = *frame.scene().occlusion;
    ASSERT_GT(map.occluders(), 0);
    std::array<bool, game::kChunkCount> seen{};
    ASSERT_TRUE(render::chunksSeenThroughCave(cm().passages, planes, eye, seen));
    std::vector<std::pair<float, int>> order;
    for (int key = 0; key < game::kChunkCount; ++key) {
      if (!seen[key]) continue;
      const glm::vec3 centre(static_cast<float>(key % 8) * 16 - 64 + 8, static_cast<float>(key / 64) * 16 - 160 + 8,
                             static_cast<float>((key / 8) % 8) * 16 - 64 + 8);
      order.push_back({glm::dot(centre - eye, centre - eye), key});
    }
    std::sort(order.begin(), order.end());
    std::vector<render::OcclusionMap::Box> boxes;
    for (const auto& [distance, key] : order)
      for (const render::ChunkBox& b : cm().rock[key]) {
        bool inView = true;
        for (const glm::vec4& p : planes) {
          const glm::vec3 far(p.x >= 0 ? b.max.x : b.min.x, p.y >= 0 ? b.max.y : b.min.y, p.z >= 0 ? b.max.z : b.min.z);
          inView = inView && glm::dot(glm::vec3(p), far) + p.w >= 0.0f;
        }
        if (inView) boxes.push_back({b.min, b.max});
      }
    render::OcclusionMap every;
    every.begin(frame.viewMatrix(), frame.projMatrix());
    every.addOccluders(boxes);
    int covered = 0;
    shown.clear();
    for (int y = 0; y < render::OcclusionMap::kTilesY; ++y)
      for (int x = 0; x < render::OcclusionMap::kTilesX; ++x) {
        ASSERT_EQ(map.tileDistance(x, y), every.tileDistance(x, y)) << x << "," << y;
        covered += std::isfinite(map.tileDistance(x, y)) ? 1 : 0;
        shown.push_back(map.tileDistance(x, y));
      }
    EXPECT_GT(covered, leastCovered);
  };
  constexpr int kTiles = render::OcclusionMap::kTilesX * render::OcclusionMap::kTilesY;
  {
    SCOPED_TRACE("the tunnel's walls cover much of the view");
    sameAsEveryBox(kTiles / 4);
  }
  {
    // A hall dug out of the rock ahead after the first mesh: the chunks
    // meshed again file their rock anew, and the map follows.
    SCOPED_TRACE("a hall dug ahead");
    for (int y = -150; y <= -138; ++y)
      for (int z = -30; z <= -12; ++z)
        for (int x = -20; x <= -8; ++x) grid.setCell({x, y, z}, 0);
    const std::vector<float> undug = shown;
    ASSERT_GT(sync(eye), 0);
    sameAsEveryBox(kTiles / 8);
    EXPECT_NE(shown, undug) << "the hall opens up the view";
  }
  {
    // Rock set down in the chunk meshes directly, not filed: the map still
    // lays in what is there.
    SCOPED_TRACE("rock set down unfiled");
    for (auto& rock : cm().rock) {
      if (rock.size() > 2) {
        std::reverse(rock.begin(), rock.end());
        rock.pop_back();
      }
    }
    sameAsEveryBox(kTiles / 8);
  }
}

}  // namespace
