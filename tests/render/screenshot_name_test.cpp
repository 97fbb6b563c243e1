// F12 screenshots: the free file name in the screenshots folder, and the key
// in a world handing it to the renderer.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <filesystem>
#include <fstream>

#include "app/app.h"
#include "platform/program_folder.h"
#include "support/scratch_path.h"

namespace {

// The name depends on which files already exist, so the test writes each returned name to disk
// before asking again: the same stamp gives the plain name, then _2, then _3.
TEST(ScreenshotName, AClashGetsTheNextNumber) {
  const auto dir = test_support::scratchPath("shot_names");
  // Files left by an aborted run would make the first call return a numbered name.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string stamp = "2026-12-18_20-00-00";
  EXPECT_EQ(screenshotFileName(dir, stamp), (dir / "orvane_2026-12-18_20-00-00.png").string());
  std::ofstream(dir / "orvane_2026-12-18_20-00-00.png") << "x";
  EXPECT_EQ(screenshotFileName(dir, stamp), (dir / "orvane_2026-12-18_20-00-00_2.png").string());
  std::ofstream(dir / "orvane_2026-12-18_20-00-00_2.png") << "x";
  EXPECT_EQ(screenshotFileName(dir, stamp), (dir / "orvane_2026-12-18_20-00-00_3.png").string());
  std::filesystem::remove_all(dir);
}

TEST(ScreenshotName, F12InAWorldAsksTheRendererForTheNextFrame) {
  const auto folder = platform::screenshotDir();
  // Noted before any key press, since the second press creates the folder.
  const bool existed = std::filesystem::exists(folder);
  App app;
  app.onKey(GLFW_KEY_F12, 0, GLFW_PRESS, 0);
  // Still empty here, so the path read below can only come from the press in mode 2.
  EXPECT_TRUE(app.renderer.screenshotPath.empty()) << "no world, no screenshot";
  app.mode = 2;
  app.onKey(GLFW_KEY_F12, 0, GLFW_PRESS, 0);
  const std::filesystem::path path = app.renderer.screenshotPath;
  EXPECT_EQ(path.parent_path(), folder);
  // Searching back from position 0 can match only at the start, making this a prefix test.
  EXPECT_EQ(path.filename().string().rfind("orvane_", 0), 0u);
  EXPECT_EQ(path.extension(), ".png");
  EXPECT_TRUE(std::filesystem::is_directory(folder)) << "the first request makes the folder";
  // A folder that was there before keeps its contents.
  if (!existed) std::filesystem::remove_all(folder);
}

}  // namespace
