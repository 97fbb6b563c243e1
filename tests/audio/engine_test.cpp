// The mixer heard through the offline sink: pan and muffle levels, voice
// stealing, loop glide, the master curve and the pitch ceiling; and the
// sound card's open and fail paths on SDL's dummy driver.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "audio/engine.h"
#include "audio/mixer.h"
#include "support/capture.h"

namespace {

audio::Sound constant(std::size_t n, std::int16_t value) {
  audio::Sound s;
  s.samples.assign(n, value);
  return s;
}

audio::Sound sine(float hz, float seconds, float amplitude = 0.5f) {
  audio::Sound s;
  const std::size_t n = static_cast<std::size_t>(seconds * 48000);
  for (std::size_t i = 0; i < n; ++i) {
    s.samples.push_back(static_cast<std::int16_t>(amplitude * 32767 * std::sin(2 * M_PI * hz * i / 48000.0)));
  }
  return s;
}

std::vector<float> render(audio::Engine& e, int frames) {
  std::vector<float> out(static_cast<std::size_t>(frames) * e.masterChannels());
  e.render(out.data(), frames);
  return out;
}

float rms(const std::vector<float>& out, int channels, int channel, std::size_t skip = 0) {
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t f = skip; f < out.size() / channels; ++f, ++n) sum += out[f * channels + channel] * out[f * channels + channel];
  return n ? static_cast<float>(std::sqrt(sum / n)) : 0.0f;
}

struct ReadyEngine {
  explicit ReadyEngine(int channels = 2) {
    engine.initOffline(channels);
    engine.markReady();
    std::vector<float> warm(static_cast<std::size_t>(64) * engine.masterChannels());
    engine.render(warm.data(), 64);  // past the master's fade-in
  }
  audio::Engine engine;
};

TEST(AudioEngine, EqualPowerPanIntoTheFirstTwoChannels) {
  struct Case {
    int channels;
    float pan;
    std::vector<float> levels;
  };
  const float h = std::sqrt(0.5f);
  const std::vector<Case> cases = {
      {2, -1.0f, {1, 0}},       {2, 1.0f, {0, 1}},       {2, 0.0f, {h, h}},
      {2, 3.0f, {0, 1}},        {2, NAN, {h, h}},        {1, -1.0f, {1}},
      {1, 1.0f, {1}},           {6, -1.0f, {1, 0, 0, 0, 0, 0}},
      {8, 0.0f, {h, h, 0, 0, 0, 0, 0, 0}},
  };
  const audio::Sound dc = constant(4800, 16384);
  for (const Case& c : cases) {
    ReadyEngine r(c.channels);
    r.engine.play(dc, 1.0f, c.pan, 0.0f, 1.0f);
    const auto out = render(r.engine, 480);
    for (int ch = 0; ch < c.channels; ++ch) {
      EXPECT_NEAR(out[100 * c.channels + ch], 0.5f * c.levels[ch], 1e-4f)
          << c.channels << " channels, pan " << c.pan << ", channel " << ch;
    }
  }
}

TEST(AudioEngine, MoreThanEightDeviceChannelsMixAsEight) {
  ReadyEngine r(12);
  EXPECT_EQ(r.engine.masterChannels(), 8);
}

TEST(AudioEngine, MuffleFrequencies) {
  EXPECT_FLOAT_EQ(audio::muffleFrequency(0.0f), 1.0f);
  EXPECT_FLOAT_EQ(audio::muffleFrequency(0.3f), 1.0f);
  EXPECT_NEAR(audio::muffleFrequency(0.5f), 2 * std::sin(M_PI * 4898.98 / 48000), 1e-4);
  EXPECT_NEAR(audio::muffleFrequency(0.5f), 0.63f, 0.01f);
  EXPECT_NEAR(audio::muffleFrequency(1.0f), 0.157f, 0.001f);
  EXPECT_FLOAT_EQ(audio::muffleFrequency(7.0f), audio::muffleFrequency(1.0f));
}

// A muffled voice loses its highs and keeps its lows; unmuffled it is as played.
TEST(AudioEngine, MuffleIsALowPass) {
  struct Case {
    float hz, muffle, low, high;  // expected output rms / input rms
  };
  const std::vector<Case> cases = {
      {200, 0.0f, 0.99f, 1.01f}, {8000, 0.0f, 0.99f, 1.01f}, {200, 1.0f, 0.9f, 1.1f},
      {8000, 1.0f, 0.0f, 0.05f}, {3000, 0.5f, 0.6f, 1.6f},   {12000, 0.5f, 0.0f, 0.4f},
  };
  for (const Case& c : cases) {
    const audio::Sound s = sine(c.hz, 0.2f);
    ReadyEngine r(1);
    r.engine.play(s, 1.0f, 0.0f, c.muffle, 1.0f);
    const auto out = render(r.engine, 4800);
    const float ratio = rms(out, 1, 0, 960) / (0.5f * std::sqrt(0.5f));
    EXPECT_GE(ratio, c.low) << c.hz << " Hz at muffle " << c.muffle;
    EXPECT_LE(ratio, c.high) << c.hz << " Hz at muffle " << c.muffle;
  }
}

TEST(AudioEngine, TwentyFifthSoundTakesOverTheVoiceAtTheCursor) {
  ReadyEngine r;
  const audio::Sound longSound = constant(48000, 1000);
  for (int i = 0; i < 24; ++i) r.engine.play(longSound, 1.0f, 0.0f, 0.0f, 1.0f);
  render(r.engine, 256);
  r.engine.play(longSound, 1.0f, 0.0f, 0.0f, 1.0f);
  r.engine.play(longSound, 1.0f, 0.0f, 0.0f, 1.0f);
  const auto& j = r.engine.journal();
  ASSERT_EQ(j.size(), 26u);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(j[i].voice, i);
  EXPECT_EQ(j[24].voice, 0);
  EXPECT_EQ(j[25].voice, 1);
  // The taken-over voices restart: 24 voices sound, not 26.
  const auto out = render(r.engine, 16);
  EXPECT_NEAR(out[0], 24 * 1000 / 32768.0f * std::sqrt(0.5f), 1e-3f);
}

// The cursor moves on by one per call even when a free voice further on is used.
TEST(AudioEngine, CursorMovesByOnePerCall) {
  ReadyEngine r;
  const audio::Sound longSound = constant(48000, 100);
  const audio::Sound shortSound = constant(64, 100);
  for (int i = 0; i < 24; ++i) r.engine.play(i == 5 ? shortSound : longSound, 1.0f, 0.0f, 0.0f, 1.0f);
  render(r.engine, 256);  // voice 5 has finished
  r.engine.play(longSound, 1.0f, 0.0f, 0.0f, 1.0f);
  EXPECT_EQ(r.engine.cursor(), 1);
  r.engine.play(longSound, 1.0f, 0.0f, 0.0f, 1.0f);
  const auto& j = r.engine.journal();
  EXPECT_EQ(j[24].voice, 5);
  EXPECT_EQ(j[25].voice, 1);  // all busy again: the cursor's voice is taken
}

TEST(AudioEngine, StopAllSilencesOneShotsAndKeepsBeds) {
  ReadyEngine r;
  const audio::Sound shot = constant(48000, 8000);
  const audio::Sound bed = constant(48000, 4000);
  const int loop = r.engine.startLoop(bed);
  ASSERT_EQ(loop, 0);
  r.engine.setLoopVolume(loop, 1.0f);
  for (int i = 0; i < 50; ++i) r.engine.updateLoops(1.0f, 1.5f);  // fully faded in
  r.engine.play(shot, 1.0f, 0.0f, 0.0f, 1.0f);
  render(r.engine, 512);
  r.engine.stopAll();
  const auto out = render(r.engine, 512);
  EXPECT_NEAR(out[200], 4000 / 32768.0f * std::sqrt(0.5f), 1e-3f);
  // After stopAll every voice counts as free again: the next sound starts the search at the cursor.
  r.engine.play(shot, 1.0f, 0.0f, 0.0f, 1.0f);
  EXPECT_EQ(r.engine.journal().back().voice, 1);
}

// A mixer far behind (its command ring full of sounds it has not taken yet)
// still stops every one-shot when asked, and the voices are free after it.
TEST(AudioEngine, StopAllHoldsWhenTheMixerIsFarBehind) {
  ReadyEngine r(1);
  const audio::Sound shot = constant(48000, 8000);
  for (int i = 0; i < 1100; ++i) r.engine.play(shot, 1.0f, 0.0f, 0.0f, 1.0f);  // more than the ring holds
  r.engine.stopAll();
  r.engine.stopAll();  // a second one as well
  for (float v : render(r.engine, 512)) ASSERT_EQ(v, 0.0f);
  r.engine.play(shot, 1.0f, 0.0f, 0.0f, 1.0f);
  const auto out = render(r.engine, 512);
  EXPECT_NEAR(out[200], 8000 / 32768.0f, 1e-3f);
}

TEST(AudioEngine, LoopGlidesToItsTarget) {
  ReadyEngine r;
  const audio::Sound bed = constant(4800, 16384);
  const int loop = r.engine.startLoop(bed);
  // Silent until its target is raised.
  r.engine.updateLoops(1.0f, 1.5f);
  EXPECT_EQ(r.engine.loop(loop).current, 0.0f);
  auto out = render(r.engine, 480);
  EXPECT_EQ(rms(out, 2, 0), 0.0f);
  r.engine.setLoopVolume(loop, 2.0f);  // clamped to 1
  EXPECT_EQ(r.engine.loop(loop).target, 1.0f);
  r.engine.updateLoops(1.0f, 1.5f);
  EXPECT_NEAR(r.engine.loop(loop).current, 1.0f - std::exp(-1.5f), 1e-6f);  // about 78 %
  // The block ramps from the old volume to the new one instead of jumping.
  out = render(r.engine, 480);
  const float start = out[0], end = out[2 * 479];
  EXPECT_LT(start, 0.01f);
  EXPECT_NEAR(end, 0.5f * std::sqrt(0.5f) * (1.0f - std::exp(-1.5f)), 1e-3f);
  // Handles past the end and negative ones are ignored.
  r.engine.setLoopVolume(5, 1.0f);
  r.engine.setLoopVolume(-1, 1.0f);
  EXPECT_EQ(r.engine.loopCount(), 1u);
}

TEST(AudioEngine, LoopWrapsWithoutAGap) {
  ReadyEngine r(1);
  const audio::Sound bed = constant(100, 16384);
  const int loop = r.engine.startLoop(bed);
  r.engine.setLoopVolume(loop, 1.0f);
  for (int i = 0; i < 60; ++i) r.engine.updateLoops(1.0f, 1.5f);
  render(r.engine, 512);
  const auto out = render(r.engine, 512);
  for (float v : out) ASSERT_NEAR(v, 0.5f, 1e-4f);
}

TEST(AudioEngine, MasterVolumeIsTheLevelSquared) {
  struct Case {
    float level, stored;
  };
  for (const Case& c : std::vector<Case>{{0.5f, 0.25f}, {1.5f, 1.0f}, {-0.2f, 0.0f}, {NAN, 0.0f}, {1.0f, 1.0f}}) {
    audio::Engine e;
    e.setMasterVolume(c.level);
    EXPECT_FLOAT_EQ(e.masterVolume(), c.stored) << c.level;
  }
  // Set before ready, applied when the engine becomes ready.
  audio::Engine e;
  e.initOffline(1);
  e.setMasterVolume(0.5f);
  e.markReady();
  render(e, 480);  // the master fades in over the first block
  const audio::Sound dc = constant(4800, 16384);
  e.play(dc, 1.0f, 0.0f, 0.0f, 1.0f);
  auto out = render(e, 480);
  EXPECT_NEAR(out[400], 0.5f * 0.25f, 1e-4f);
}

// One-shot pitch ratios are held to 1/1024..2 (the game asks up to 1.6).
TEST(AudioEngine, PitchRatioAndItsCeiling) {
  struct Case {
    float pitch;
    int frames;  // how long a 4800-sample sound sounds
  };
  const std::vector<Case> cases = {{1.0f, 4800}, {1.6f, 3000}, {2.0f, 2400}, {5.0f, 2400}, {0.5f, 9600}, {NAN, 4800}};
  const audio::Sound dc = constant(4800, 16384);
  for (const Case& c : cases) {
    ReadyEngine r(1);
    r.engine.play(dc, 1.0f, 0.0f, 0.0f, c.pitch);
    const auto out = render(r.engine, 12000);
    int sounding = 0;
    for (float v : out) sounding += v != 0.0f;
    EXPECT_EQ(sounding, c.frames) << "pitch " << c.pitch;
  }
  EXPECT_FLOAT_EQ(audio::clampPitch(0.0f), audio::kMinPitch);
  EXPECT_FLOAT_EQ(audio::clampPitch(1.6f), 1.6f);
  EXPECT_FLOAT_EQ(audio::clampPitch(3.0f), audio::kMaxPitch);
}

TEST(AudioEngine, RefusesEmptySoundsAndWaitsForReady) {
  audio::Engine e;
  e.initOffline(2);
  const audio::Sound empty;
  const audio::Sound dc = constant(480, 1000);
  e.play(dc, 1.0f, 0.0f, 0.0f, 1.0f);  // not ready: refused
  EXPECT_TRUE(e.journal().empty());
  EXPECT_EQ(e.startLoop(dc), 0);  // loops may start while sounds load
  EXPECT_EQ(e.startLoop(empty), -1);
  e.markReady();
  e.play(empty, 1.0f, 0.0f, 0.0f, 1.0f);
  EXPECT_TRUE(e.journal().empty());
  e.play(dc, 1.0f, 0.0f, 0.0f, 1.0f);
  EXPECT_EQ(e.journal().size(), 1u);
}

TEST(AudioEngine, ClosedEngineDoesNothingHarmful) {
  audio::Engine e;
  const audio::Sound dc = constant(480, 1000);
  e.markReady();
  e.play(dc, 1.0f, 0.0f, 0.0f, 1.0f);
  EXPECT_EQ(e.startLoop(dc), -1);
  e.setLoopVolume(-1, 1.0f);
  e.updateLoops(0.1f, 1.5f);
  e.setMasterVolume(0.5f);
  EXPECT_FLOAT_EQ(e.masterVolume(), 0.25f);
  e.stopAll();
  e.shutdown();
  e.shutdown();
  EXPECT_FALSE(e.isOpen());
  EXPECT_FALSE(e.isReady());
}

TEST(AudioEngine, OpensSdlsDummyDriverAndNamesIt) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  audio::Engine e;
  bool opened = false;
  std::string said;
  {
    test_support::CaptureStream out(std::cout);
    opened = e.init();
    said = out.text();
  }
  ::unsetenv("SDL_AUDIODRIVER");
  ASSERT_TRUE(opened);
  EXPECT_NE(said.find("Audio: dummy output"), std::string::npos) << said;
  EXPECT_TRUE(e.isOpen());
  e.markReady();
  const audio::Sound dc = constant(4800, 1000);
  e.play(dc, 1.0f, 0.0f, 0.0f, 1.0f);
  test_support::CaptureStream out(std::cout);
  e.shutdown();
  EXPECT_NE(out.text().find("Audio: closed after"), std::string::npos);
}

TEST(AudioEngine, NoDeviceRunsSilentAndSaysWhy) {
  ::setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
  audio::Engine e;
  bool opened = true;
  std::string said;
  {
    test_support::CaptureStream err(std::cerr);
    opened = e.init();
    said = err.text();
  }
  ::unsetenv("SDL_AUDIODRIVER");
  EXPECT_FALSE(opened);
  EXPECT_FALSE(e.isOpen());
  EXPECT_EQ(said.rfind("Audio: no sound device (", 0), 0u) << said;
  EXPECT_NE(said.find("running silent"), std::string::npos);
  // SDL's own reason, not only that there is none.
  EXPECT_GT(said.size(), std::string("Audio: no sound device (), running silent\n").size());
  const audio::Sound dc = constant(480, 1000);
  e.markReady();
  e.play(dc, 1.0f, 0.0f, 0.0f, 1.0f);
  EXPECT_EQ(e.startLoop(dc), -1);
}

}  // namespace
