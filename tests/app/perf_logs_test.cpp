// The frame-time logs on a clock of the test's own: runs of slow frames and
// their lines, where they say the player was, the one-minute window of a
// world, the power line, and the pebble piles' figures, all without a GPU
// (a renderer that never started: no GPU times, no swapchain).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/perf_logs.h"
#include "support/capture.h"

namespace {

struct PerfClock {
  PerfLogs perf;
  render::Renderer renderer;
  std::string power = "mains, no battery";
  double now = 100.0;
  PerfClock() {
    perf.powerSource = [this] { return power; };
  }
  // One frame of `seconds`, ending at the clock's new time.
  void frame(double seconds, bool inWorld = true, glm::vec3 position = {1, -30, 2}) {
    now += seconds;
    PerfLogs::Frame f;
    f.seconds = seconds;
    f.now = now;
    f.inWorld = inWorld;
    f.seated = inWorld;
    f.hasGame = true;
    f.position = position;
    f.updateMs = 4;
    f.pileMs = 1.5;
    f.movingPebbles = 40;
    f.pileSteps = 2;
    perf.tick(f, renderer);
  }
};

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(PerfLogs, RunsOfSlowFramesAndTheirLines) {
  struct Case {
    const char* what;
    std::vector<double> slow;  // the run's frames, back to back
    int lines;
    const char* count;
  };
  const Case cases[] = {
      {"one frame of 0.3 s", {0.3}, 1, "slow frames: 1 over "},
      {"one frame of 0.1 s", {0.1}, 0, ""},
      {"two frames under 0.25 s", {0.1, 0.2}, 0, ""},
      {"three frames of 0.06 s", {0.06, 0.06, 0.06}, 1, "slow frames: 3 over "},
  };
  for (const Case& c : cases) {
    test_support::CaptureStream out(std::cout);
    PerfClock clock;
    for (const double s : c.slow) clock.frame(s);
    clock.frame(0.016);
    EXPECT_EQ(count(out.text(), "slow frames: "), 0) << c.what << ": not before a second has passed";
    for (int i = 0; i < 70; ++i) clock.frame(0.016);  // more than a second of fast frames
    EXPECT_EQ(count(out.text(), "slow frames: "), c.lines) << c.what << "\n" << out.text();
    if (c.lines > 0) EXPECT_NE(out.text().find(c.count), std::string::npos) << out.text();
  }
}

TEST(PerfLogs, ARunWithoutABreakOfASecondStaysOneRun) {
  test_support::CaptureStream out(std::cout);
  PerfClock clock;
  for (int i = 0; i < 40; ++i) {
    clock.frame(0.3);
    for (int k = 0; k < 30; ++k) clock.frame(0.02);  // 0.6 s of fast frames between
  }
  for (int i = 0; i < 70; ++i) clock.frame(0.016);
  EXPECT_EQ(count(out.text(), "slow frames: "), 1) << out.text();
  EXPECT_NE(out.text().find("slow frames: 40 over "), std::string::npos) << out.text();
}

TEST(PerfLogs, TheLineSaysWhereThePlayerWasAndWhatThePilesCost) {
  struct Case {
    bool inWorld;
    glm::vec3 position;
    const char* place;
  };
  const Case cases[] = {
      {false, {0, 0, 0}, "; in the menus; "},
      {true, {1, -2, 3}, "; in town at (1.0, -2.0, 3.0); "},
      {true, {1, -2.01f, 3}, "; in the cave at (1.0, -2.0, 3.0); "},
  };
  for (const Case& c : cases) {
    test_support::CaptureStream out(std::cout);
    PerfClock clock;
    clock.frame(0.3, c.inWorld, c.position);
    for (int i = 0; i < 70; ++i) clock.frame(0.016, c.inWorld, c.position);
    const std::string text = out.text();
    EXPECT_NE(text.find(c.place), std::string::npos) << text;
    // The piles' stepping as measured: 1.5 ms, 40 pebbles, 2 steps.
    EXPECT_NE(text.find("game 4.0 ms (drops 1.5 ms, up to 40 pebbles moving, 2 steps a frame)"), std::string::npos)
        << text;
    // No GPU times from a renderer that never started.
    EXPECT_NE(text.find("at 0x0, GPU time unknown"), std::string::npos) << text;
    EXPECT_NE(text.find(" power: mains, no battery\n"), std::string::npos) << text;
  }
}

TEST(PerfLogs, AWorldIsSummedAMinuteAtATimeAndAPartialMinuteIsDropped) {
  test_support::CaptureStream out(std::cout);
  PerfClock clock;
  for (int i = 0; i < 59 * 50; ++i) clock.frame(0.02);  // 59 s in a world
  clock.frame(0.02, false);                              // then the menus
  EXPECT_EQ(count(out.text(), "perf: "), 0) << "a world left after 59 s gives no line";
  for (int i = 0; i < 61 * 50; ++i) clock.frame(0.02);  // a whole minute in a world
  EXPECT_EQ(count(out.text(), "perf: "), 1) << out.text();
  EXPECT_NE(out.text().find("perf: 50 fps over 60 s, frame 20.0 ms (worst 20 ms); "), std::string::npos) << out.text();
  EXPECT_NE(out.text().find("GPU time unknown"), std::string::npos);
}

TEST(PerfLogs, OnlyAChangeOfThePowerStateIsSaid) {
  test_support::CaptureStream out(std::cout);
  PerfClock clock;
  for (int i = 0; i < 200; ++i) clock.frame(0.016, false);
  EXPECT_EQ(count(out.text(), "power: "), 0) << "the first state is only kept";
  clock.power = "battery, battery 80%";
  for (int i = 0; i < 70; ++i) clock.frame(0.016, false);  // a little over a second
  EXPECT_EQ(count(out.text(), "power: battery, battery 80%\n"), 1) << out.text();
  for (int i = 0; i < 200; ++i) clock.frame(0.016, false);
  EXPECT_EQ(count(out.text(), "power: "), 1) << "no line while it stays";
}

}  // namespace
