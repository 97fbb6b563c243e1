// The snow terrain as the frame keeps it, on an App with no window: built
// once for a town, rebuilt in the next frame when a site is marked out,
// turned or finished, left alone for anything else, and kept in its one
// slot from world to world.
#include <gtest/gtest.h>

#include "app/app.h"
#include "tests/support/windowless_app.h"
#include "world/surface_snow.h"

namespace {

struct Terrain : ::testing::Test {
  App app;
  void SetUp() override {
    test_support::enterSoloTestWorld(app);
    // There is no device to load the tool's material into: as loaded.
    app.models.toolMaterialTier = town().pickaxeTier;
  }
  town::Town& town() { return app.game->world.town; }
};

TEST_F(Terrain, IsBuiltOnceAndAgainOnlyWhenTheLayoutChanges) {
  app.renderFrame();
  ASSERT_EQ(app.terrain.builds, 1);
  const int slot = app.terrain.slot;
  ASSERT_GE(slot, 0);
  EXPECT_EQ(app.played->frame.scene().snowSlot, slot);
  EXPECT_EQ(app.terrain.layoutKey, game::surfaceLayoutKey(town(), 0.8f)) << "the default snow share";
  for (int i = 0; i < 3; ++i) app.renderFrame();
  EXPECT_EQ(app.terrain.builds, 1) << "an unchanged town";

  struct Step {
    const char* what;
    void (*apply)(town::Town&);
    bool rebuilds;
  } steps[] = {
      {"a site marked out", [](town::Town& t) {
         town::Site s;
         s.building = static_cast<std::uint8_t>(town::Building::Forge);
         s.plotX = 2;
         t.sites.push_back(s);
       }, true},
      {"stock delivered", [](town::Town& t) { t.stock[game::ItemKind::Coal] = 12; }, false},
      {"a quarter turn", [](town::Town& t) { t.sites[0].turns = 1; }, true},
      {"the news", [](town::Town& t) { t.notes.push_back("THE FORGE IS FINISHED"); }, false},
      {"finished", [](town::Town& t) { t.sites[0].finished = true; }, true},
  };
  int builds = 1;
  for (const Step& step : steps) {
    step.apply(town());
    app.renderFrame();
    app.renderFrame();
    if (step.rebuilds) ++builds;
    EXPECT_EQ(app.terrain.builds, builds) << step.what;
    EXPECT_EQ(app.terrain.slot, slot) << step.what << ": the mesh is replaced in its slot";
  }
}

TEST_F(Terrain, KeepsItsSlotFromWorldToWorld) {
  town().heartInTown = true;
  app.renderFrame();
  const int slot = app.terrain.slot;
  // Another world with the plain town: rebuilt, in the same slot.
  test_support::enterSoloTestWorld(app);
  app.renderFrame();
  EXPECT_EQ(app.terrain.builds, 2);
  EXPECT_EQ(app.terrain.slot, slot);
  // And one laid out the same as the last keeps what is there.
  test_support::enterSoloTestWorld(app);
  app.renderFrame();
  EXPECT_EQ(app.terrain.builds, 2);
}

}  // namespace
