// Frames copied into a window over our own connection to the X server
// (Xvfb here), read back from the server.
#include <gtest/gtest.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/gfx/window.h"
#include "platform/gfx/window_pixels.h"

namespace {

constexpr std::uint32_t kWidth = 96, kHeight = 64;

class WindowPixelsOnScreen : public ::testing::Test {
protected:
  void SetUp() override {
    window::WindowConfig c;
    c.width = static_cast<int>(kWidth);
    c.height = static_cast<int>(kHeight);
    c.takeFocus = false;
    c.resizable = false;
    w.create(c);
    // Only a window on the screen holds pixels to read back, and frames put
    // before the server has mapped it are lost: wait until it reads.
    w.show();
    std::unique_ptr<window::WindowPixels> look = window::WindowPixels::open(w.glfw(), nullptr);
    ASSERT_NE(look, nullptr);
    std::string probe;
    for (int i = 0; i < 500 && !look->read(1, 1, probe); ++i) {
      glfwPollEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(probe.empty()) << "the window never came on the screen";
  }
  window::Window w;
};

// Rows `pitch` bytes apart, blue first; each pixel tells its place, and the
// bytes past a row's end (padding) are a colour that must never show.
std::vector<std::uint8_t> frameOf(std::uint32_t pitch, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(pitch) * kHeight, 0xee);
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      std::uint8_t* p = &bytes[static_cast<std::size_t>(y) * pitch + x * 4];
      p[0] = static_cast<std::uint8_t>(x * 2 + seed);
      p[1] = static_cast<std::uint8_t>(y * 3);
      p[2] = static_cast<std::uint8_t>(x ^ y ^ seed);
      p[3] = 0xff;
    }
  }
  return bytes;
}

TEST_F(WindowPixelsOnScreen, TheWindowHoldsEachFramesPixelsWhateverItsRowPitch) {
  std::string why;
  std::unique_ptr<window::WindowPixels> pixels = window::WindowPixels::open(w.glfw(), &why);
  ASSERT_NE(pixels, nullptr) << why;
  struct Case {
    std::uint32_t pitch;
    std::uint8_t seed;
  };
  const Case cases[] = {{kWidth * 4, 1}, {kWidth * 4 + 64, 7}, {kWidth * 4 + 4, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE("row pitch " + std::to_string(c.pitch));
    const std::vector<std::uint8_t> frame = frameOf(c.pitch, c.seed);
    ASSERT_TRUE(pixels->put(frame.data(), kWidth, kHeight, c.pitch));
    std::string back;
    ASSERT_TRUE(pixels->read(kWidth, kHeight, back));
    ASSERT_EQ(back.size(), static_cast<std::size_t>(kWidth) * kHeight * 4);
    int differing = 0;
    for (std::uint32_t y = 0; y < kHeight; ++y) {
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        const std::uint8_t* want = &frame[static_cast<std::size_t>(y) * c.pitch + x * 4];
        const auto* got = reinterpret_cast<const std::uint8_t*>(back.data()) + (static_cast<std::size_t>(y) * kWidth + x) * 4;
        // The spare fourth byte is the server's own.
        if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2]) ++differing;
      }
    }
    EXPECT_EQ(differing, 0);
  }
}

TEST_F(WindowPixelsOnScreen, BadFramesAreRefusedAndTheConnectionGoesOn) {
  std::unique_ptr<window::WindowPixels> pixels = window::WindowPixels::open(w.glfw(), nullptr);
  ASSERT_NE(pixels, nullptr);
  const std::vector<std::uint8_t> frame = frameOf(kWidth * 4, 3);
  struct Case {
    const char* what;
    const std::uint8_t* bytes;
    std::uint32_t width, height, pitch;
  };
  const Case cases[] = {
      {"no pixels", nullptr, kWidth, kHeight, kWidth * 4},
      {"rows shorter than the width", frame.data(), kWidth, kHeight, kWidth * 4 - 4},
      {"a pitch not of whole pixels", frame.data(), kWidth, kHeight, kWidth * 4 + 2},
      {"no rows", frame.data(), kWidth, 0, kWidth * 4},
      {"no columns", frame.data(), 0, kHeight, kWidth * 4},
      {"wider than X allows", frame.data(), 70000, 1, 70000 * 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(pixels->put(c.bytes, c.width, c.height, c.pitch));
  }
  EXPECT_TRUE(pixels->put(frame.data(), kWidth, kHeight, kWidth * 4)) << "a good frame after the bad ones";
}

TEST(WindowPixels, NoWindowGivesNoConnectionAndSaysWhy) {
  std::string why;
  EXPECT_EQ(window::WindowPixels::open(nullptr, &why), nullptr);
  EXPECT_EQ(why, "the window is not an X11 window");
}

}  // namespace
