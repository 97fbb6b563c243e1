/*
 * Drives real GLFW windows through creation, the frame loop, full screen and mouse capture, so it
 * needs a display. Each test owns its window and starts from one small shared configuration,
 * changing the fields it is about. The loop tests count frames in their callback and end the loop
 * from inside it with a close request.
 */
#include <gtest/gtest.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <chrono>
#include <thread>

#include "platform/gfx/window.h"

namespace {

window::WindowConfig smallWindow() {
  window::WindowConfig c;
  c.title = "window test";
  c.width = 320;
  c.height = 200;
  c.takeFocus = false;
  return c;
}

TEST(Window, HiddenUntilTheFirstFrameHasRun) {
  window::Window w;
  w.create(smallWindow());
  EXPECT_TRUE(w.isHidden());
  int frames = 0;
  bool hiddenDuringFirst = false;
  window::LoopConfig loop;
  loop.keepTicking = [] { return true; };
  w.run(
      [&](const window::Frame& f) {
        if (frames == 0) hiddenDuringFirst = w.isHidden();
        EXPECT_LE(f.clampedDt, 0.1f);
        EXPECT_GE(f.now, f.beforePoll);
        if (++frames == 3) w.requestClose();
      },
      loop);
  // Exactly three: the close requested in the third callback lets no fourth frame run.
  EXPECT_EQ(frames, 3);
  EXPECT_TRUE(hiddenDuringFirst);
  EXPECT_FALSE(w.isHidden());
  w.destroy();
  w.destroy();  // a second destroy ends GLFW only once (and must not crash)
}

TEST(Window, ALongPauseIsClamped) {
  window::Window w;
  w.create(smallWindow());
  int frames = 0;
  double rawDt = 0;
  float clamped = 0;
  window::LoopConfig loop;
  loop.maxFrameTime = 0.1f;
  w.run(
      [&](const window::Frame& f) {
        // A frame's dt covers the time since the one before, so the 300 ms slept in frame 0 show
        // up in frame 1: at least 0.3 raw, cut to maxFrameTime's 0.1 in clampedDt.
        if (frames == 1) {
          rawDt = f.dt;
          clamped = f.clampedDt;
        }
        if (frames == 0) std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (++frames == 2) w.requestClose();
      },
      loop);
  EXPECT_GE(rawDt, 0.3);
  EXPECT_FLOAT_EQ(clamped, 0.1f);
}

TEST(Window, FullScreenRoundTripRestoresTheWindowedSize) {
  window::Window w;
  auto config = smallWindow();
  config.width = 400;
  config.height = 300;
  w.create(config);
  w.setFullscreen(true, 99);  // out of range: the primary monitor
  EXPECT_TRUE(w.isFullscreen());
  // Taking the flag clears it: the first call reports the switch, the second finds nothing new.
  EXPECT_TRUE(w.takeResized());
  EXPECT_FALSE(w.takeResized());
  w.setFullscreen(false, 0);
  EXPECT_FALSE(w.isFullscreen());
  glfwPollEvents();
  int width = 0, height = 0;
  w.windowSize(width, height);
  EXPECT_EQ(width, 400);
  EXPECT_EQ(height, 300);
  EXPECT_GE(w.monitorCount(), 1);
  EXPECT_NE(w.monitorByIndex(-5), nullptr);
}

// The game asks for 1600x900; on the 1280x720 test screen it must fit.
TEST(Window, AWindowLargerThanTheScreenIsMadeToFit) {
  window::Window w;
  auto config = smallWindow();
  config.width = 1600;
  config.height = 900;
  config.monitor = 0;
  w.create(config);
  glfwPollEvents();
  int width = 0, height = 0;
  w.windowSize(width, height);
  const GLFWvidmode* mode = glfwGetVideoMode(glfwGetPrimaryMonitor());
  ASSERT_NE(mode, nullptr);
  EXPECT_LE(width, mode->width);
  EXPECT_LE(height, mode->height);
  // Multiplied crosswise to stay in whole numbers: 1280x720 passes, since 1280 * 9 and 720 * 16
  // are both 11520.
  EXPECT_EQ(width * 9, height * 16) << width << "x" << height << ": the shape is kept";
}

TEST(Window, MouseCaptureIsRemembered) {
  window::Window w;
  w.create(smallWindow());
  w.setMouseCaptured(true);
  EXPECT_TRUE(w.isMouseCaptured());
  w.setMouseCaptured(false);
  EXPECT_FALSE(w.isMouseCaptured());
}

}  // namespace
