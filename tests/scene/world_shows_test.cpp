#include <gtest/gtest.h>

#include <vector>

#include "scene/world_shows.h"

namespace {

// A site added to the town starts shut and its door swings at 3.5 rad a
// second, landing exactly on open (1.75) or shut once within a step.
TEST(WorldShows, DoorsSwingTowardTheirTargetAndLandOnIt) {
  render::WorldShows shows;
  std::vector<bool> open = {true};
  auto isOpen = [&](int site) { return static_cast<bool>(open[static_cast<std::size_t>(site)]); };
  shows.doorsStep(0.1f, 1, isOpen);
  EXPECT_FLOAT_EQ(shows.doorAngles()[0], 0.35f);
  open.push_back(false);
  shows.doorsStep(0.1f, 2, isOpen);
  ASSERT_EQ(shows.doorAngles().size(), 2u);
  EXPECT_EQ(shows.doorAngles()[1], 0.0f);  // the new site's door starts shut
  for (int i = 0; i < 3; ++i) shows.doorsStep(0.1f, 2, isOpen);
  EXPECT_EQ(shows.doorAngles()[0], 1.75f);  // 0.5 s in all
  shows.doorsStep(1.0f, 2, isOpen);
  EXPECT_EQ(shows.doorAngles()[0], 1.75f);
  open[0] = false;
  shows.doorsStep(0.2f, 2, isOpen);
  EXPECT_FLOAT_EQ(shows.doorAngles()[0], 1.05f);
  shows.doorsStep(0.3f, 2, isOpen);
  EXPECT_EQ(shows.doorAngles()[0], 0.0f);
}

}  // namespace
