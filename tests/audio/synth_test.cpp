// The synthesised effects: each recipe's samples pinned by a hash, so a
// change of compiler, flags or code that alters any sample is caught, and
// the building blocks' own edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/synth.h"

namespace {

// FNV-1a over the two bytes of each sample, low byte first whatever the machine's own order. The
// cast to unsigned comes before the shift, so a negative sample gives its plain 16 bits. The order
// of the samples matters as well as their values.
std::uint64_t fnv(const audio::Sound& s) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (std::int16_t v : s.samples) {
    for (int i = 0; i < 2; ++i) {
      h ^= (static_cast<std::uint16_t>(v) >> (8 * i)) & 0xFF;
      h *= 0x100000001b3ull;
    }
  }
  return h;
}

// The samples are widened to int first, because the absolute value of -32768 does not fit 16 bits.
// An empty sound has peak 0.
int peakOf(const audio::Sound& s) {
  int p = 0;
  for (std::int16_t v : s.samples) p = std::max(p, std::abs(static_cast<int>(v)));
  return p;
}

// One row per recipe. length counts samples at 48000 a second, so 5760 is 0.12 s; peak is the
// fraction of full scale the recipe normalises to; hash is the fnv of the finished samples.
struct Effect {
  const char* name;
  audio::Sound (*make)();
  std::size_t length;
  float peak;
  std::uint64_t hash;
};

// Built once, on the first call. A recipe is only pinned when it has a row here, and a wanted
// change to its sound needs the row's hash, and perhaps its length, brought up to date.
const std::vector<Effect>& effects() {
  static const std::vector<Effect> table = {
      {"knock", audio::makeKnock, 5760, 0.8f, 0xc131d14eb025972ull},
      {"clank high", audio::makeClankHigh, 8160, 0.8f, 0x9e5fe4aef5781b58ull},
      {"clank bright", audio::makeClankBright, 7200, 0.8f, 0x9b1703e4dd34968bull},
      {"clank low", audio::makeClankLow, 7200, 0.8f, 0x721d7f4965fb07e8ull},
      {"ting", audio::makeTing, 24000, 0.8f, 0x89d7efbd1e84042dull},
      {"crunch", audio::makeCrunch, 20160, 0.8f, 0x434dc1441a6363eeull},
      {"swish", audio::makeSwish, 10560, 0.6f, 0x13e9791b8976ae00ull},
      {"creak", audio::makeCreakSubstitute, 76800, 0.75f, 0xd1f5c921d5a708f9ull},
      {"grit", audio::makeGritSubstitute, 86400, 0.7f, 0x663cd1a64728126eull},
      {"crack", audio::makeCrackSubstitute, 115200, 0.85f, 0x750bd48124cf1bfeull},
      {"crash", audio::makeCrashSubstitute, 134400, 0.9f, 0xb5051e6021a2d2a7ull},
      {"boom", audio::makeBoom, 76800, 0.85f, 0xb50849f670351c9ull},
      {"rumble", audio::makeRumbleSubstitute, 288000, 0.7f, 0x1ca40f64816bfe2ull},
      {"lift bell", audio::makeLiftBell, 124799, 0.75f, 0x8915f2f608b00e83ull},
      {"lift clunk", audio::makeLiftClunk, 33600, 0.8f, 0xccd9ebc695eab37dull},
      {"winch squeal", audio::makeWinchSqueal, 43200, 0.6f, 0x3cebb65411ff8e50ull},
      {"crank click", audio::makeCrankClick, 3840, 0.7f, 0x2c02adbe319e72dcull},
      {"soft thud", audio::makeSoftThud, 5760, 0.8f, 0xc20088ca99579a43ull},
      {"guardian thud", audio::makeGuardianThud, 57600, 0.8f, 0xff3a86cbd0d3d186ull},
      {"alpaca hum", audio::makeAlpacaHum, 45600, 0.8f, 0x3bcf7158fc6b0059ull},
      {"guanaco alarm", audio::makeGuanacoAlarm, 52800, 0.8f, 0xd7114312727cfae9ull},
      {"alpaca alarm", audio::makeAlpacaAlarm, 38400, 0.8f, 0x77e964ae3ebc1047ull},
      {"guanaco grunt", audio::makeGuanacoGrunt, 15360, 0.8f, 0x52a73aeef86ff433ull},
  };
  return table;
}

TEST(Synth, EveryEffectIsPinned) {
  for (const Effect& e : effects()) {
    const audio::Sound s = e.make();
    // The exact count is pinned, not a rounded duration: the lift bell has 124799 samples, one
    // short of 2.6 s.
    EXPECT_EQ(s.samples.size(), e.length) << e.name;
    // After normalising the loudest sample is the recipe's peak × 32767, truncated.
    EXPECT_EQ(peakOf(s), static_cast<int>(e.peak * 32767.0f)) << e.name;
    // On a mismatch the message prints the new hash in hex, ready to compare with the table.
    EXPECT_EQ(fnv(s), e.hash) << e.name << std::hex << ": 0x" << fnv(s);
    // A second build must give the same samples, so a recipe may not carry random or other state
    // over from one call to the next.
    EXPECT_EQ(fnv(e.make()), fnv(s)) << e.name << " built twice";
  }
}

TEST(Synth, Envelope) {
  // The arguments are time, attack, decay and peak. The rise is linear, so half of the 0.01 s
  // attack gives half the peak, 1.0. The fall then takes the level to a ten-thousandth of the peak
  // at attack plus decay, 1.01 s.
  EXPECT_FLOAT_EQ(audio::synthEnvelope(0.0f, 0.01f, 1.0f, 2.0f), 0.0f);
  EXPECT_FLOAT_EQ(audio::synthEnvelope(0.005f, 0.01f, 1.0f, 2.0f), 1.0f);
  EXPECT_FLOAT_EQ(audio::synthEnvelope(0.01f, 0.01f, 1.0f, 2.0f), 2.0f);
  EXPECT_NEAR(audio::synthEnvelope(1.01f, 0.01f, 1.0f, 2.0f), 2.0f * 1.0e-4f, 2e-5f);  // 80 dB down
}

TEST(Synth, UniformIsTheTop24Bits) {
  // Two generators with the same seed: one shows the raw number that the other turns into a float.
  std::mt19937 a(5), b(5);
  const std::uint32_t raw = b();
  // 24 bits fit a float exactly, so nothing rounds up and the largest result stays just below 1.
  EXPECT_FLOAT_EQ(audio::synthUniform(a), static_cast<float>(raw >> 8) / 16777216.0f);
}

TEST(Synth, TriangleRunsFromMinusOneAtPhaseZeroToOneAtHalf) {
  // A 12000 Hz triangle steps a quarter period a sample: -0.0 phase is the
  // layer's start, so the samples run 0.25, 0.5, 0.75, 0 of the phase.
  audio::SynthBuffer b(0.0001f, 1);
  // The attack of 0.00001 s is shorter than one sample (about 0.00002 s), so the envelope is
  // already falling at s[1]. The layer lasts 1 s, far beyond the buffer of about four samples, so
  // the envelope hardly drops in between.
  b.addTone(0, 12000, 12000, 1.0f, 1.0f, true, 0.00001f);
  ASSERT_GE(b.size(), 4u);
  const auto& s = b.samples();
  const float env1 = audio::synthEnvelope(1 / 48000.0f, 0.00001f, 1.0f, 1.0f);
  // The phase moves on before each sample is taken, so index 1 is at 0.5, the top of the triangle,
  // and index 3 has wrapped round to 0, the bottom.
  EXPECT_NEAR(s[1], env1 * 1.0f, 1e-5f);  // phase 0.5
  const float env3 = audio::synthEnvelope(3 / 48000.0f, 0.00001f, 1.0f, 1.0f);
  EXPECT_NEAR(s[3], env3 * -1.0f, 1e-5f);  // phase 0
}

TEST(Synth, NoiseGlidesAboveTheLimitAreHeld) {
  // Both buffers need the same seed, or their noise would differ whatever the frequencies.
  audio::SynthBuffer a(0.05f, 9), b(0.05f, 9);
  a.addNoise(0, 30000, 30000, 0.04f, 1.0f, 2.0f, false, 0.002f);
  b.addNoise(0, 21600, 21600, 0.04f, 1.0f, 2.0f, false, 0.002f);
  // 21600 Hz is 0.45 of the sample rate. A request for 30000 must give exactly the samples of a
  // request for the limit itself.
  EXPECT_EQ(a.samples(), b.samples());
}

TEST(Synth, LayersPastTheEndAreCut) {
  audio::SynthBuffer b(0.01f, 3);
  b.addTone(0.005f, 440, 440, 1.0f, 1.0f, false, 0.001f);
  // 0.01 s is 480 samples, and the 1 s layer must not make the buffer grow.
  EXPECT_EQ(b.size(), 480u);
  // The layer starts at 0.005 s, which is sample 240, so sample 239 is the last one before it and
  // still silent.
  EXPECT_EQ(b.samples()[239], 0.0f);
  EXPECT_NE(b.samples()[300], 0.0f);
}

TEST(Synth, CallsStartAndEndInSilence) {
  for (audio::Sound (*make)() : {audio::makeAlpacaHum, audio::makeGuanacoAlarm, audio::makeAlpacaAlarm, audio::makeGuanacoGrunt}) {
    const audio::Sound s = make();
    // The first sample must be exactly 0, while the end may keep a small rest below 200, about
    // 0.6% of full scale; a larger jump at either end could be heard as a click.
    EXPECT_EQ(s.samples.front(), 0);
    EXPECT_LT(std::abs(s.samples.back()), 200);
  }
  // Syllables fall silent between them: the guanaco alarm's seven.
  const audio::Sound alarm = audio::makeGuanacoAlarm();
  const std::size_t syllable = alarm.samples.size() / 7;
  for (int k = 1; k < 7; ++k) {
    // A tenth of a syllable before the next one begins. With 52800 samples a syllable is 7542
    // long, so the first gap is checked at 7542 - 754 = 6788.
    const std::size_t gapMiddle = k * syllable - syllable / 10;
    EXPECT_LT(std::abs(alarm.samples[gapMiddle]), 400) << "gap " << k;
  }
}

TEST(Synth, RumbleLoopsWithoutASeam) {
  const audio::Sound r = audio::makeRumbleSubstitute();
  // The step from the last sample back to the first is no bigger than the
  // sound's ordinary steps.
  int largest = 0;
  for (std::size_t i = 1; i < r.samples.size(); ++i) {
    largest = std::max(largest, std::abs(r.samples[i] - r.samples[i - 1]));
  }
  // The rumble is meant to be repeated end to end, so its own largest step serves as the measure
  // and no fixed limit has to be kept up to date.
  EXPECT_LE(std::abs(r.samples.front() - r.samples.back()), largest);
}

}  // namespace
