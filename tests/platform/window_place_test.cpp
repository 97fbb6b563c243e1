// Where the window opens: inside the monitor's work area, centred, its
// shape kept when it must shrink.
#include <gtest/gtest.h>

#include "platform/gfx/window.h"

namespace {

TEST(WindowPlace, FitsInsideTheWorkAreaKeepingItsShape) {
  struct Case {
    int width, height, areaX, areaY, areaWidth, areaHeight;
    window::WindowPlace expected;
  };
  const Case cases[] = {
      // 1600x900 on a 1280x720 screen with nothing on it.
      {1600, 900, 0, 0, 1280, 720, {0, 0, 1280, 720, true}},
      // The same screen with a 30-pixel panel on top: the height decides.
      {1600, 900, 0, 30, 1280, 690, {27, 30, 1226, 690, true}},
      // A tall, narrow area: the width decides.
      {1600, 900, 0, 0, 800, 1200, {0, 375, 800, 450, true}},
      // A window that fits is only centred, on the second monitor too.
      {1600, 900, 1920, 0, 2560, 1400, {2400, 250, 1600, 900, true}},
      // No work area known: the size stays and nothing is placed.
      {1600, 900, 0, 0, 0, 0, {0, 0, 1600, 900, false}},
      // A nonsense size is at least one pixel.
      {0, -5, 0, 0, 100, 100, {49, 49, 1, 1, true}},
  };
  for (const Case& c : cases) {
    const window::WindowPlace p =
        window::fitInWorkArea(c.width, c.height, c.areaX, c.areaY, c.areaWidth, c.areaHeight);
    const auto where = std::to_string(c.width) + "x" + std::to_string(c.height) + " in " +
                       std::to_string(c.areaWidth) + "x" + std::to_string(c.areaHeight);
    EXPECT_EQ(p.x, c.expected.x) << where;
    EXPECT_EQ(p.y, c.expected.y) << where;
    EXPECT_EQ(p.width, c.expected.width) << where;
    EXPECT_EQ(p.height, c.expected.height) << where;
    EXPECT_EQ(p.placed, c.expected.placed) << where;
  }
}

}  // namespace
