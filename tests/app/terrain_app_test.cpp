// The snow terrain as the frame keeps it, on an App with no window: built
// once for a town, rebuilt when a site is marked out, turned or finished,
// left alone for anything else, kept in its one slot from world to world,
// and in play drawn as it was until the new layout's terrain is built.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <vector>

#include "app/app.h"
#include "core/worker_pool.h"
#include "tests/support/windowless_app.h"
#include "world/surface_snow.h"

namespace {

// Layout changes the terrain must follow.
void markOutAForge(town::Town& t) {
  town::Site s;
  s.building = static_cast<std::uint8_t>(town::Building::Forge);
  s.plotX = 2;
  t.sites.push_back(s);
}
void turnTheFirstSite(town::Town& t) { t.sites[0].turns = 1; }

struct Terrain : ::testing::Test {
  App app;
  void SetUp() override {
    test_support::enterSoloTestWorld(app);
    // There is no device to load the tool's material into: as loaded.
    app.models.toolMaterialTier = town().pickaxeTier;
  }
  town::Town& town() { return app.game->world.town; }
  // A frame of play as the game steps it: the meshes (and the terrain's
  // start) synced, then the frame drawn.
  void frame() {
    app.syncMeshes();
    app.renderFrame();
  }
  // A frame, then more, each once the terrain on its way is built, until
  // none is on its way.
  void frameAndBuilt() {
    frame();
    while (app.terrain.pending.valid()) {
      app.terrain.pending.wait();
      frame();
    }
  }
};

TEST_F(Terrain, IsBuiltOnceAndAgainOnlyWhenTheLayoutChanges) {
  frame();
  ASSERT_EQ(app.terrain.builds, 1);
  const int slot = app.terrain.slot;
  ASSERT_GE(slot, 0);
  EXPECT_EQ(app.played->frame.scene().snowSlot, slot);
  EXPECT_EQ(app.terrain.layoutKey, game::surfaceLayoutKey(town(), 0.8f)) << "the default snow share";
  for (int i = 0; i < 3; ++i) frameAndBuilt();
  EXPECT_EQ(app.terrain.builds, 1) << "an unchanged town";

  struct Step {
    const char* what;
    void (*apply)(town::Town&);
    bool rebuilds;
  } steps[] = {
      {"a site marked out", markOutAForge, true},
      {"stock delivered", [](town::Town& t) { t.stock[game::ItemKind::Coal] = 12; }, false},
      {"a quarter turn", turnTheFirstSite, true},
      {"the news", [](town::Town& t) { t.notes.push_back("THE FORGE IS FINISHED"); }, false},
      {"finished", [](town::Town& t) { t.sites[0].finished = true; }, true},
  };
  int builds = 1;
  for (const Step& step : steps) {
    step.apply(town());
    frameAndBuilt();
    if (step.rebuilds) ++builds;
    EXPECT_EQ(app.terrain.builds, builds) << step.what;
    EXPECT_EQ(app.terrain.slot, slot) << step.what << ": the mesh is replaced in its slot";
  }
}

TEST_F(Terrain, KeepsItsSlotFromWorldToWorld) {
  town().heartInTown = true;
  frame();
  const int slot = app.terrain.slot;
  // Another world with the plain town, entered as a left world is left:
  // its first frame waits for its terrain, rebuilt in the same slot.
  app.dropPlayedWorld();
  test_support::enterSoloTestWorld(app);
  frame();
  EXPECT_EQ(app.terrain.builds, 2);
  EXPECT_EQ(app.terrain.slot, slot);
  // And one laid out the same as the last keeps what is there.
  app.dropPlayedWorld();
  test_support::enterSoloTestWorld(app);
  frame();
  EXPECT_EQ(app.terrain.builds, 2);
}

// The pool's workers held busy until released, so that a task queued after
// them cannot start before then. A worker lets go by itself after 30 s,
// so that a frame that does wait for such a task ends (and fails its test)
// rather than hanging.
struct BusyPool {
  std::promise<void> release;
  std::vector<std::future<void>> held;
  BusyPool() {
    game::WorkerPool& pool = game::gamePool();
    std::shared_future<void> released = release.get_future().share();
    for (unsigned i = 0; i < pool.workerCount(); ++i)
      held.push_back(pool.submit([released] { released.wait_for(std::chrono::seconds(30)); }));
  }
  void letGo() {
    release.set_value();
    for (auto& h : held) h.wait();
  }
};

TEST_F(Terrain, InPlayTheOldTerrainIsDrawnUntilTheNewLayoutsIsBuilt) {
  if (game::gamePool().workerCount() == 0) GTEST_SKIP() << "a pool with no workers builds the terrain on the frame";
  frame();
  frameAndBuilt();  // the world's first frames: its terrain and its first mesh are in
  ASSERT_EQ(app.terrain.builds, 1);
  const int slot = app.terrain.slot;
  const std::uint64_t before = app.terrain.layoutKey;

  struct Step {
    const char* what;
    void (*apply)(town::Town&);
  } steps[] = {
      {"a site marked out", markOutAForge},
      {"a quarter turn", turnTheFirstSite},
  };
  BusyPool busy;
  const int builds = 1;
  for (const Step& step : steps) {
    step.apply(town());
    frame();
    EXPECT_EQ(app.terrain.builds, builds) << step.what << ": the frame went on without the new terrain";
    EXPECT_EQ(app.terrain.layoutKey, before) << step.what;
    EXPECT_EQ(app.played->frame.scene().snowSlot, slot) << step.what << ": the old terrain is drawn meanwhile";
    frame();
    EXPECT_EQ(app.terrain.builds, builds) << step.what << ": nor the next";
  }
  ASSERT_TRUE(app.terrain.pending.valid()) << "a build on its way";

  // Once the pool is free the layout passed through on the way is dropped,
  // never drawn, and the town's layout now is built and drawn in the same slot.
  busy.letGo();
  frameAndBuilt();
  EXPECT_EQ(app.terrain.builds, builds + 1);
  EXPECT_EQ(app.terrain.layoutKey, game::surfaceLayoutKey(town(), 0.8f));
  EXPECT_EQ(app.terrain.slot, slot);
  EXPECT_EQ(app.played->frame.scene().snowSlot, slot);
}

}  // namespace
