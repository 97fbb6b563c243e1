// Footsteps: the step timer's strides and limits, the recordings cut into
// takes with their fall-backs, and a frame's steps against a recording engine.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iostream>

#include "audio/footsteps.h"
#include "audio/sound_files.h"
#include "core/tuning.h"
#include "game/game.h"
#include "support/capture.h"

namespace fs = std::filesystem;

namespace {

TEST(StepTimer, StridesGainsAndLimits) {
  struct Case {
    const char* what;
    std::vector<float> distances;  // one a frame
    int gait;
    std::vector<float> gains;
    float carriedAfter;
  };
  const std::vector<Case> cases = {
      {"a walk of 1.5 m", {0.5f, 0.5f, 0.5f}, audio::Walk, {0, 0, 0.6f}, 0.0f},
      {"3 m in one frame: a step, then another standing", {3.0f, 0.0f}, audio::Walk, {0.6f, 0.6f}, 0.0f},
      {"3.5 m in one frame: one step, the rest dropped", {3.5f, 0.0f}, audio::Walk, {0.6f, 0}, 0.0f},
      {"4.5 m in one frame is a jump: no step", {1.4f, 4.5f, 0.2f}, audio::Walk, {0, 0, 0}, 0.2f},
      {"running every 2.1 m", {1.0f, 1.0f, 0.1f, 2.1f}, audio::Run, {0, 0, 0.9f, 0.9f}, 0.0f},
      {"crouching every 1.05 m", {1.0f, 0.05f}, audio::Crouch, {0, 0.3f}, 0.0f},
      {"not a number is no step", {NAN, 0.5f}, audio::Walk, {0, 0}, 0.5f},
  };
  for (const Case& c : cases) {
    audio::StepTimer t;
    for (std::size_t i = 0; i < c.distances.size(); ++i) {
      EXPECT_FLOAT_EQ(t.advance(c.distances[i], true, c.gait, 4.0f), c.gains[i]) << c.what << ", frame " << i;
    }
    EXPECT_NEAR(t.carried, c.carriedAfter, 1e-5f) << c.what;
  }
  // Standing still keeps the distance; not being able to step drops it.
  audio::StepTimer t;
  t.advance(1.0f, true, audio::Walk, 4.0f);
  t.advance(0.0f, true, audio::Walk, 4.0f);
  EXPECT_FLOAT_EQ(t.carried, 1.0f);
  EXPECT_FLOAT_EQ(t.advance(1.0f, false, audio::Walk, 4.0f), 0.0f);
  EXPECT_FLOAT_EQ(t.carried, 0.0f);
}

TEST(GroundNames, KindsAndTheUnknown) {
  EXPECT_STREQ(audio::groundName(0), "grass");
  EXPECT_STREQ(audio::groundName(4), "wood");
  EXPECT_STREQ(audio::groundName(5), "?");
  EXPECT_STREQ(audio::groundName(-1), "?");
}

// A row of `count` steps of 80 ms, 400 ms apart.
audio::Sound stepRow(int count, std::int16_t level) {
  audio::Sound s;
  s.samples.assign(static_cast<std::size_t>(count) * 400 * 48 + 4800, 0);
  for (int k = 0; k < count; ++k) {
    for (int i = 0; i < 80 * 48; ++i) s.samples[(100 + 400 * k) * 48 + i] = (i % 2 ? level : -level);
  }
  return s;
}

struct StepFolder {
  fs::path dir = fs::temp_directory_path() / ("orvane_steps_" + std::to_string(::getpid()));
  explicit StepFolder(const std::vector<std::pair<const char*, int>>& files) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (auto [name, count] : files) audio::writeWav((dir / (std::string(name) + ".wav")).string(), stepRow(count, 9000), 48000);
  }
  ~StepFolder() { fs::remove_all(dir); }
};

TEST(FootstepSets, TakesFallBacksAndNoRepeats) {
  StepFolder folder({{"leaves", 3}, {"stone", 14}, {"wood", 1}});
  audio::FootstepSets sets;
  std::size_t total = 0;
  std::string said;
  {
    test_support::CaptureStream err(std::cerr);
    total = sets.load(folder.dir.string(), 0.8f, 12);
    said = err.text();
  }
  EXPECT_EQ(total, 3u + 12u + 1u);  // at most 12 takes a kind
  EXPECT_NE(said.find("footsteps: can't read " + (folder.dir / "grass.wav").string()), std::string::npos);
  EXPECT_NE(said.find("mud.wav"), std::string::npos);
  EXPECT_EQ(sets.lists[audio::Stone].size(), 12u);
  for (const audio::Sound& take : sets.lists[audio::Stone]) {
    int peak = 0;
    for (std::int16_t v : take.samples) peak = std::max(peak, std::abs(static_cast<int>(v)));
    EXPECT_EQ(peak, 26213);  // normalised to 0.8
  }
  // Missing grass falls back to leaves, the first kind with takes.
  const audio::Sound& onGrass = sets.pick(audio::Grass);
  EXPECT_TRUE(&onGrass >= &sets.lists[audio::Leaves].front() && &onGrass <= &sets.lists[audio::Leaves].back());
  // Kinds past the five wrap around: 8 is stone.
  const audio::Sound& eight = sets.pick(8);
  EXPECT_TRUE(&eight >= &sets.lists[audio::Stone].front() && &eight <= &sets.lists[audio::Stone].back());
  const audio::Sound* last = nullptr;
  for (int i = 0; i < 500; ++i) {
    const audio::Sound* now = &sets.pick(audio::Stone);
    EXPECT_NE(now, last);
    last = now;
  }
  EXPECT_EQ(&sets.pick(audio::Wood), &sets.lists[audio::Wood][0]);
  audio::FootstepSets none;
  {
    test_support::CaptureStream err(std::cerr);
    EXPECT_EQ(none.load("/no/such/folder", 0.8f, 12), 0u);
  }
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(none.pick(0).samples.empty());
}

struct WalkFixture {
  tuning::Table tuning;
  game::Game game{tuning};
  audio::Engine engine;
  audio::Footsteps steps;
  struct Heard {
    const audio::Sound* sound;
    glm::vec3 at;
    float volume;
  };
  std::vector<Heard> placed;
  audio::PlaceFn place = [this](const audio::Sound& s, const glm::vec3& at, float v, float) { placed.push_back({&s, at, v}); };
  audio::LocalWalker me;
  int frame = 0;

  WalkFixture() {
    engine.initOffline(2);
    engine.markReady();
    for (int k = 0; k < 5; ++k) {
      for (int i = 0; i < 3; ++i) {
        audio::Sound take;
        take.samples.assign(100, static_cast<std::int16_t>(100 * k + i + 1));
        steps.sets.lists[k].push_back(take);
      }
    }
    game.localSlot = 0;
    game.players[0].inUse = 1;
    me.onGround = true;
  }
  void tick(float dt = 1.0f / 60) {
    steps.tick(engine, me, &game, me.position + glm::vec3(0, 1.55f, 0), ++frame, dt, 0.3f, 0.6f, place);
  }
  int kindOf(const audio::Sound* s) const { return (s->samples[0] - 1) / 100; }
};

TEST(FootstepsTick, TheLocalPlayersOwnSteps) {
  WalkFixture f;
  f.tick();
  for (int i = 1; i <= 12; ++i) {
    f.me.position.x = 0.125f * i;
    f.tick();
  }
  ASSERT_EQ(f.engine.journal().size(), 1u);  // one step in 1.5 m
  const audio::PlayRecord& p = f.engine.journal()[0];
  EXPECT_FLOAT_EQ(p.volume, 0.6f * 0.3f);
  EXPECT_EQ(p.pan, 0.0f);
  EXPECT_EQ(p.muffle, 0.0f);
  EXPECT_GE(p.pitch, 0.93f);
  EXPECT_LE(p.pitch, 1.07f);
  EXPECT_EQ(f.kindOf(p.sound), audio::Grass);
  // Underground on bare rock it is stone; on a built surface wood.
  auto walkStep = [&](float y, int support) {
    f.engine.clearJournal();
    f.me.supportKind = support;
    f.me.position.y = y;
    for (int i = 0; i < 16; ++i) {
      f.me.position.x += 0.125f;
      f.tick();
    }
    return f.engine.journal().empty() ? -1 : f.kindOf(f.engine.journal()[0].sound);
  };
  EXPECT_EQ(walkStep(-30.0f, -1), audio::Stone);
  EXPECT_EQ(walkStep(-30.0f, 1), audio::Wood);
  // Running steps come every 2.1 m at gain 0.9.
  f.engine.clearJournal();
  f.me.supportKind = -1;
  f.me.velocity = {6.0f, 0, 0};
  f.me.position.y = 0.0f;
  f.steps.own.carried = 0.0f;
  for (int i = 0; i < 17; ++i) {
    f.me.position.x += 0.125f;
    f.tick();
  }
  ASSERT_EQ(f.engine.journal().size(), 1u);
  EXPECT_FLOAT_EQ(f.engine.journal()[0].volume, 0.9f * 0.3f);
  // Off the ground, on a rope, flying, down or carried: no steps and the stride starts again.
  f.me.velocity = {0, 0, 0};
  for (int which = 0; which < 5; ++which) {
    f.engine.clearJournal();
    f.me.onGround = which != 0;
    f.me.holdingRope = which == 1;
    f.me.freeFlight = which == 2;
    f.game.players[0].down = which == 3;
    f.game.players[0].carriedBy = which == 4 ? 2 : -1;
    for (int i = 0; i < 30; ++i) {
      f.me.position.x += 0.1f;
      f.tick();
    }
    EXPECT_TRUE(f.engine.journal().empty()) << which;
    EXPECT_EQ(f.steps.own.carried, 0.0f) << which;
  }
}

TEST(FootstepsTick, OtherPlayersAreHeardByGait) {
  WalkFixture f;
  f.game.players[2].inUse = 1;
  game::Player& other = f.game.players[2];
  auto walk = [&](glm::vec3 from, float speedPerFrame, int frames, bool crouched) {
    f.placed.clear();
    other.crouched = crouched;
    other.shownPosition = from + glm::vec3(0, 0, 100);  // a jump: the stride starts again
    f.tick();
    other.shownPosition = from;
    f.tick();
    for (int i = 0; i < frames; ++i) {
      other.shownPosition.x += speedPerFrame;
      f.tick();
    }
  };
  // Walking (1/16 m a frame at 60 Hz is 3.75 m/s) 10 m away: heard, placed at them.
  walk({10, 0, 0}, 0.0625f, 25, false);
  ASSERT_EQ(f.placed.size(), 1u);
  EXPECT_FLOAT_EQ(f.placed[0].volume, 0.6f * 0.6f);
  EXPECT_EQ(f.kindOf(f.placed[0].sound), audio::Grass);
  // Walking 16 m away: beyond 15 m.
  walk({16, 0, 0}, 0.0625f, 25, false);
  EXPECT_TRUE(f.placed.empty());
  // Running (1/8 m a frame, 7.5 m/s), stepping 24.1 m away: heard, at 0.9.
  walk({22, 0, 0}, 0.125f, 18, false);
  ASSERT_EQ(f.placed.size(), 1u);
  EXPECT_FLOAT_EQ(f.placed[0].volume, 0.9f * 0.6f);
  // A crouching player stepping 6 m away is not heard; 4 m away is.
  walk({5, 0, 0}, 0.0625f, 18, true);
  EXPECT_TRUE(f.placed.empty());
  walk({3, 0, 0}, 0.0625f, 18, true);
  EXPECT_EQ(f.placed.size(), 1u);
  // Climbing a rope resets the stride.
  other.ropeId = 1;
  walk({4, 0, 0}, 0.05f, 10, false);
  EXPECT_EQ(f.steps.slots[2].carried, 0.0f);
  other.ropeId = 0;
  // The local slot is never heard through this path.
  f.placed.clear();
  f.game.players[0].shownPosition = {1, 0, 0};
  for (int i = 0; i < 40; ++i) {
    f.game.players[0].shownPosition.x += 0.05f;
    f.tick();
  }
  EXPECT_TRUE(f.placed.empty());
}

TEST(FootstepsTick, NoRecordingsNoSteps) {
  WalkFixture f;
  for (auto& l : f.steps.sets.lists) l.clear();
  for (int i = 0; i < 40; ++i) {
    f.me.position.x += 0.1f;
    f.tick();
  }
  EXPECT_TRUE(f.engine.journal().empty());
}

}  // namespace
