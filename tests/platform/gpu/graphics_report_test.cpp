// The graphics half of the system report against the test's X server (Xvfb
// at 1280x720) and the Vulkan loader here (lavapipe, a software rasterizer,
// which the report leaves out as the system's software adapter).
#include <gtest/gtest.h>


#include "platform/gfx/graphics_report.h"

namespace {

TEST(GraphicsReport, TheXServersScreenItsDpiAndItsLayout) {
  const platform::GraphicsReport report = platform::queryGraphicsReport();
  ASSERT_FALSE(report.displays.empty());
  bool full = false;
  for (const std::string& line : report.displays) {
    EXPECT_EQ(line.rfind("Display ", 0), 0u) << line;
    full |= line.find(": 1280x720") != std::string::npos;
  }
  EXPECT_TRUE(full) << report.displays.front();
  EXPECT_GT(report.dpi, 0);
  EXPECT_FALSE(report.keyboardLayout.empty());
  for (const std::string& line : report.adapters) EXPECT_EQ(line.rfind("GPU ", 0), 0u) << line;
}

}  // namespace
