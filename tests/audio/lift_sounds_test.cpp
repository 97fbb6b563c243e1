// The lift's working sounds on a fixed clock: start, stop, rattle, clicks, steps.
#include "audio/lift_sounds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Played {
  std::string what;
  glm::vec3 at;
  float volume, pitch;
};

struct Ear {
  audio::Sound run, stop, click, step, creak;
  std::vector<Played> played;
  audio::LiftVoices voices() {
    return {&run, &stop, &click, &step, [this]() -> const audio::Sound& { return creak; }};
  }
  audio::LiftSounds::PlaceFn place() {
    return [this](const audio::Sound& s, const glm::vec3& at, float v, float p) {
      const std::string what = &s == &run ? "run" : &s == &stop ? "stop" : &s == &click ? "click" : &s == &step ? "step" : "creak";
      played.push_back({what, at, v, p});
    };
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const Played& p : played) out.push_back(p.what);
    return out;
  }
};

TEST(LiftSounds, StartingAndStoppingTheWinch) {
  Ear ear;
  audio::LiftSounds sounds;
  audio::LiftSoundInput in;
  in.eyeY = 1.5f;  // nearer the cage (1 m) than the winch head (7 m)
  in.speed = 0.01f;
  sounds.tick(in, 0.1f, ear.voices(), ear.place());
  EXPECT_TRUE(ear.played.empty()) << "creeping below 0.02 m/s is standing";
  in.speed = -0.9f;
  sounds.tick(in, 0.1f, ear.voices(), ear.place());
  ASSERT_GE(ear.played.size(), 3u);
  EXPECT_EQ(ear.played[0].what, "run");
  EXPECT_EQ(ear.played[0].at, glm::vec3(0.0f, 1.0f, 0.0f));
  EXPECT_EQ(ear.played[0].volume, 0.8f);
  EXPECT_EQ(ear.played[1].what, "run");
  EXPECT_EQ(ear.played[1].at, glm::vec3(0.0f, 7.0f, -1.0f));
  EXPECT_EQ(ear.played[1].pitch, 0.9f);
  EXPECT_EQ(ear.played[2].what, "creak") << "the rattle starts at once";
  EXPECT_EQ(ear.played[2].volume, 0.18f);
  EXPECT_EQ(ear.played[2].pitch, 1.6f);
  ear.played.clear();
  in.cageY = -5.0f;
  in.speed = 0.0f;
  sounds.tick(in, 0.1f, ear.voices(), ear.place());
  ASSERT_EQ(ear.names(), (std::vector<std::string>{"stop", "run"}));
  EXPECT_EQ(ear.played[0].at, glm::vec3(0.0f, 0.6f, -3.5f));
  EXPECT_EQ(ear.played[1].at, glm::vec3(0.0f, -4.0f, 0.0f));
  EXPECT_EQ(ear.played[1].pitch, 1.2f);
}

TEST(LiftSounds, ClicksWhileCrankedAndStepsWhileTheWhimWorks) {
  Ear ear;
  audio::LiftSounds sounds;
  audio::LiftSoundInput in;
  in.eyeY = 6.0f;  // up by the winch head
  in.speed = 0.9f;
  in.someoneCranks = true;
  // 0.9 m/s: a click every 0.5 x 0.28 / 0.9 s, about 0.156 s; 1 s of 0.01 s steps.
  for (int i = 0; i < 100; ++i) sounds.tick(in, 0.01f, ear.voices(), ear.place());
  int clicks = 0, creaks = 0;
  for (const Played& p : ear.played) {
    clicks += p.what == "click";
    creaks += p.what == "creak";
    if (p.what == "creak") {
      EXPECT_EQ(p.at, glm::vec3(0.0f, 7.0f, -1.0f)) << "heard from the winch head";
    }
  }
  EXPECT_EQ(clicks, 6);
  EXPECT_EQ(creaks, 1) << "the next rattle comes 1.6 s or more later";
  ear.played.clear();
  in.someoneCranks = false;
  in.whimWorking = true;
  in.lastHitched = {11.0f, 0.0f, 3.0f};
  // The whim's animals walk 0.9 x 0.32 x 2.55 = 0.734 m/s: a step every 0.75 s,
  // the first at once (the walk of the last second is already past 0.55 m).
  for (int i = 0; i < 200; ++i) sounds.tick(in, 0.01f, ear.voices(), ear.place());
  int steps = 0;
  for (const Played& p : ear.played) {
    EXPECT_NE(p.what, "click") << "nobody at the crank";
    if (p.what == "step") {
      ++steps;
      EXPECT_EQ(p.at, in.lastHitched);
      EXPECT_EQ(p.volume, 0.35f);
    }
  }
  EXPECT_EQ(steps, 3);
}

}  // namespace
