// The mesh synchronisation on a grid of the test's own and a renderer with
// no device (it hands out slots and keeps counts): a chunk both dirty and
// queued is meshed once, and a chunk emptied of its rock keeps its slot
// with no vertices while its bounds and lump colliders go.
#include <gtest/gtest.h>

#include "render/renderer.h"
#include "scene/world_meshes.h"
#include "world/cell_grid.h"

namespace {

using game::Material;

struct MeshSync : ::testing::Test {
  game::CellGrid grid;  // all air
  render::Renderer renderer;
  render::WorldMeshes meshes;
  // One frame's synchronisation; the chunks it meshed.
  int sync() {
    meshes.newFrame();
    double ms = 0;
    meshes.sync(grid, 1, renderer, ms);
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

}  // namespace
