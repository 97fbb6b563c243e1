/*
 * Builds sound effects as 48000 Hz mono samples from arithmetic and seeded random numbers. The
 * layered effects create a SynthBuffer, add noise and tone layers that sum into its floats, then
 * call finish, which turns the sum into 16-bit samples and scales it to a peak. Thuds, creaks,
 * rumbles and animal calls instead run their own sample loops and call normalise themselves. A
 * recipe's random draws come from one sequential generator, so adding, removing or reordering a
 * noise layer or a draw changes what comes after it. The make functions at the end fix the numbers
 * and seeds.
 */
#include "audio/synth.h"

#include <algorithm>
#include <cmath>

#include "audio/sound_files.h"

namespace audio {

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kRate = 48000.0f;

// Cuts the fraction off, and gives 0 for zero, negative or not-a-number lengths, so the cast never
// sees a value below zero.
std::size_t sampleCount(float seconds) {
  const float n = seconds * kRate;
  return n > 0.0f ? static_cast<std::size_t>(n) : 0;
}

// Full scale maps to 30000, not 32767; the final level is set later by normalise. Sums beyond ±1
// are clipped here, before that scaling, so too many loud layers flatten the peaks for good.
std::int16_t toSample(float v) { return static_cast<std::int16_t>(std::clamp(v, -1.0f, 1.0f) * 30000.0f); }

float frac(float x) { return x - std::floor(x); }

}  // namespace

// With an attack of 0 the first branch is not taken for t = 0, so nothing divides by zero. At t =
// attack + decay the level is e^-9.2, about 1/10000 of the amplitude, which is why layers can stop
// there without a click.
float synthEnvelope(float t, float attack, float decay, float amplitude) {
  if (t < attack) return amplitude * t / attack;
  return amplitude * std::exp(-9.2f * (t - attack) / decay);
}

// A float holds 24 bits exactly, so the result can't round up to 1. The raw draw is used because
// std::uniform_real_distribution may give different numbers in different standard libraries.
float synthUniform(std::mt19937& generator) {
  return static_cast<float>(generator() >> 8) * (1.0f / 16777216.0f);
}

SynthBuffer::SynthBuffer(float seconds, std::uint32_t seed) : samples_(sampleCount(seconds), 0.0f), generator_(seed) {}

// Runs white noise through a two-pole filter whose frequency glides from f0 to f1 by equal ratios,
// and adds the result to what the buffer already holds. f0 and f1 must be above zero, and so must
// q and decay + attack, since they are divided by.
void SynthBuffer::addNoise(float start, float f0, float f1, float decay, float amplitude, float q, bool lowPass,
                           float attack) {
  const std::size_t first = sampleCount(start);
  const std::size_t length = sampleCount(decay + attack);
  const float span = decay + attack;
  float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (std::size_t j = 0; j < length; ++j) {
    const std::size_t index = first + j;
    // Leaves before the draw below, so a layer cut off by the buffer's end takes fewer random
    // numbers. Changing the buffer's length can therefore change later layers too.
    if (index >= samples_.size()) break;
    const float t = static_cast<float>(j) / kRate;
    const float progress = std::min(t / span, 1.0f);
    // The cap is 0.45 of the sample rate; it keeps the filter below the 24000 Hz limit, where its
    // coefficients would stop making sense.
    const float frequency = std::min(f0 * std::pow(f1 / f0, progress), 21600.0f);
    const float w = 2.0f * kPi * frequency / kRate;
    const float cw = std::cos(w);
    const float alpha = std::sin(w) / (2.0f * q);
    float b0, b1, b2;
    if (lowPass) {
      b0 = b2 = (1.0f - cw) / 2.0f;
      b1 = 1.0f - cw;
    } else {
      b0 = alpha;
      b1 = 0.0f;
      b2 = -alpha;
    }
    const float a0 = 1.0f + alpha, a1 = -2.0f * cw, a2 = 1.0f - alpha;
    const float x = 2.0f * synthUniform(generator_) - 1.0f;
    // The last two inputs and outputs carry over while the coefficients change with each sample,
    // so the glide stays smooth.
    const float y = (b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2) / a0;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    samples_[index] += synthEnvelope(t, attack, decay, amplitude) * y;
  }
}

// Adds a gliding sine or triangle. It draws no random numbers, so a tone can be added or removed
// without altering the noise layers around it.
void SynthBuffer::addTone(float start, float f0, float f1, float decay, float amplitude, bool triangle,
                          float attack) {
  const std::size_t first = sampleCount(start);
  const std::size_t length = sampleCount(decay + attack);
  const float span = decay + attack;
  float phase = 0.0f;
  for (std::size_t j = 0; j < length; ++j) {
    const std::size_t index = first + j;
    if (index >= samples_.size()) break;
    const float t = static_cast<float>(j) / kRate;
    const float progress = std::min(t / span, 1.0f);
    // Summing the phase step by step keeps the wave unbroken while the pitch moves, and wrapping
    // it to 0..1 keeps float precision on long tones.
    phase = frac(phase + f0 * std::pow(f1 / f0, progress) / kRate);
    // The triangle is -1 at phase 0 and +1 at 0.5. It doesn't start from zero, so it relies on the
    // attack to avoid a click.
    const float wave = triangle ? 1.0f - 4.0f * std::fabs(phase - 0.5f) : std::sin(2.0f * kPi * phase);
    samples_[index] += synthEnvelope(t, attack, decay, amplitude) * wave;
  }
}

Sound SynthBuffer::finish(float peak) const {
  Sound sound;
  sound.samples.resize(samples_.size());
  for (std::size_t i = 0; i < samples_.size(); ++i) sound.samples[i] = toSample(samples_[i]);
  normalise(sound, peak);
  return sound;
}

// A falling sine mixed with dulled noise under one decay; noiseMix 0 is pure sine, 1 pure noise.
Sound synthThud(float frequency, float seconds, float noiseMix, std::uint32_t seed) {
  std::mt19937 g(seed);
  Sound sound;
  sound.samples.resize(sampleCount(seconds));
  float n = 0.0f;
  for (std::size_t i = 0; i < sound.samples.size(); ++i) {
    const float t = static_cast<float>(i) / kRate;
    const float u = synthUniform(g);
    n = n + (2.0f * u - 1.0f - n) * 0.3f;
    // The phase holds t squared, so the heard pitch is frequency × (1 - 0.6t): a 45 Hz thud has
    // dropped to about 12.6 Hz after 1.2 seconds.
    const float s = std::sin((1.0f - 0.3f * t) * 2.0f * kPi * frequency * t);
    const float v = (s * (1.0f - noiseMix) + n * noiseMix) * std::exp(-6.0f * t / seconds);
    sound.samples[i] = toSample(v);
  }
  normalise(sound, 0.8f);
  return sound;
}

Sound synthClank(float noiseCentre, float noiseQ, float triangleF0, float triangleF1, float triangleDecay,
                 float sineF0, float sineF1, float sineDecay, float sineAmplitude, std::uint32_t seed) {
  // The extra 0.05 s leaves room for the short attacks after the longer decay: decays of 0.07 and
  // 0.12 give a 0.17 s buffer.
  SynthBuffer b(std::max(sineDecay, triangleDecay) + 0.05f, seed);
  b.addNoise(0, noiseCentre, noiseCentre, 0.05f, 0.5f, noiseQ, false, 0.002f);
  b.addTone(0, triangleF0, triangleF1, triangleDecay, 0.24f, true, 0.003f);
  b.addTone(0, sineF0, sineF1, sineDecay, sineAmplitude, false, 0.003f);
  return b.finish(0.8f);
}

// Makes a train of irregular clicks, rings three resonators with it, then fades the sum in and
// out. The draws for the resonators follow those of the clicks, so their pitches depend on the
// length too.
Sound synthCreak(float seconds, std::uint32_t seed) {
  std::mt19937 g(seed);
  const std::size_t n = sampleCount(seconds);
  std::vector<float> pulse(n, 0.0f);
  const float r0 = 35.0f + 40.0f * synthUniform(g);
  const float r1 = 60.0f + 80.0f * synthUniform(g);
  float phase = 0.0f;
  for (std::size_t j = 0; j < n; ++j) {
    const float t = static_cast<float>(j) / kRate;
    const float u = synthUniform(g);
    const float wobble = std::sin((1.3f + 0.02f * u) * 2.0f * kPi * t);
    const float rate = r0 + (r1 - r0) * t / seconds;
    // One click falls due per whole turn of the phase. The wobble speeds and slows the rate by up
    // to 35 %, a little over once a second.
    phase += (1.0f + 0.35f * wobble) * rate / kRate;
    if (phase >= 1.0f) {
      phase -= std::floor(phase);
      const float u1 = synthUniform(g);
      const float u2 = synthUniform(g);
      // About 15 % of the clicks are left out, the others vary from 0.4 to 1. Both numbers are
      // drawn either way, so a skipped click doesn't shift the sequence.
      pulse[j] = u1 < 0.85f ? 0.4f + 0.6f * u2 : 0.0f;
    }
  }
  const float f0 = 180.0f + 60.0f * synthUniform(g);
  const float f1 = 420.0f + 120.0f * synthUniform(g);
  const float f2 = 950.0f + 300.0f * synthUniform(g);
  const float freqs[3] = {f0, f1, f2};
  const float gains[3] = {1.0f, 0.6f, 0.25f};
  std::vector<float> out(n, 0.0f);
  for (int r = 0; r < 3; ++r) {
    // 1.984 is twice the pole radius 0.992, and 0.984064 below is its square; change them
    // together. A radius under 1 makes each ring die away, here to about a third in 125 samples.
    const float c = 1.984f * std::cos(2.0f * kPi * freqs[r] / kRate);
    float y1 = 0.0f, y2 = 0.0f;
    for (std::size_t j = 0; j < n; ++j) {
      const float y = 6.0f * 0.008000016f * pulse[j] + c * y1 - 0.984064f * y2;
      y2 = y1;
      y1 = y;
      out[j] += gains[r] * y;
    }
  }
  Sound sound;
  sound.samples.resize(n);
  for (std::size_t j = 0; j < n; ++j) {
    const float t = static_cast<float>(j) / kRate;
    // Fades in over the first 30 % and out over the last 40 %: for 1.6 seconds, 0.48 s in and 0.64
    // s out.
    const float shape = std::min((seconds - t) / (0.4f * seconds), 1.0f) * std::min(t / (0.3f * seconds), 1.0f);
    sound.samples[j] = toSample(out[j] * shape);
  }
  normalise(sound, 0.75f);
  return sound;
}

Sound synthGrit(float seconds, std::uint32_t seed) {
  const float L = seconds;
  SynthBuffer b(L, seed);
  b.addNoise(0, 2600, 1800, 0.9f * L, 0.12f, 0.8f, false, 0.15f);
  for (int i = 0; i < 90; ++i) {
    // The power crowds the grains towards the start: with L = 1.8, a draw of 0.5 lands at about
    // 0.44 s, not 0.77 s. The draws stay in separate statements because C++ doesn't fix the order
    // in which arguments are evaluated.
    const float s = 0.85f * L * std::pow(b.uniform(), 1.8f);
    const float f = 1800.0f + 5000.0f * b.uniform();
    const float a = 0.25f + 0.75f * b.uniform();
    const float d = 0.012f + 0.03f * b.uniform();
    b.addNoise(s, f, 0.9f * f, d, a * (1.0f - 0.6f * s / L), 3.0f, false, 0.002f);
  }
  for (int i = 0; i < 8; ++i) {
    const float s = 0.7f * L * b.uniform();
    const float f = 500.0f + 700.0f * b.uniform();
    b.addNoise(s, f, f, 0.05f, 0.6f, 4.0f, false, 0.002f);
    b.addTone(s, 0.4f * f, 0.3f * f, 0.06f, 0.2f, false, 0.003f);
  }
  return b.finish(0.7f);
}

Sound synthCrack(float seconds, std::uint32_t seed) {
  const float L = seconds;
  SynthBuffer b(L, seed);
  b.addNoise(0, 3500, 1500, 0.08f, 1.0f, 0.7f, false, 0.002f);
  b.addNoise(0, 900, 300, 0.5f, 0.7f, 0.6f, true, 0.002f);
  b.addTone(0, 70, 38, 1.6f, 0.9f, false, 0.01f);
  b.addTone(0, 140, 60, 0.5f, 0.3f, true, 0.003f);
  for (int i = 0; i < 40; ++i) {
    const float s = 0.03f + 0.9f * std::pow(b.uniform(), 1.4f);
    // Later splinters are lower: 2940 to 3540 Hz at 0.03 s, but 1140 to 1740 Hz near 0.93 s.
    const float f = 600.0f * b.uniform() + 3000.0f - 2000.0f * s;
    const float a = (0.5f + 0.5f * b.uniform()) * (1.0f - s);
    b.addNoise(s, f, f, 0.02f, a, 2.5f, false, 0.002f);
  }
  // This tail would end at L + 0.2 and is cut by the buffer's end, where it has nearly died away.
  // L must be more than 0.3 for a positive decay.
  b.addNoise(0.2f, 260, 120, L - 0.3f, 0.35f, 1.5f, false, 0.3f);
  return b.finish(0.85f);
}

Sound synthCrash(float seconds, std::uint32_t seed) {
  const float L = seconds;
  SynthBuffer b(L, seed);
  b.addTone(0, 55, 30, 1.2f, 1.0f, false, 0.004f);
  b.addTone(0, 110, 55, 0.4f, 0.4f, true, 0.003f);
  b.addNoise(0, 1200, 250, 0.6f, 1.0f, 0.5f, true, 0.002f);
  b.addNoise(0, 2500, 1200, 0.15f, 0.6f, 0.9f, false, 0.002f);
  for (int i = 0; i < 70; ++i) {
    // Debris starts between 0.05 s and L - 0.35, thinning out with time, so the last pieces, at
    // most 0.072 s long, still fit. L must exceed 0.4.
    const float s = 0.05f + (L - 0.4f) * std::pow(b.uniform(), 2.2f);
    const float f = 700.0f + 3500.0f * b.uniform();
    const float a = (0.2f + 0.6f * b.uniform()) * std::exp(-1.2f * s);
    const float d = 0.02f + 0.05f * b.uniform();
    b.addNoise(s, f, 0.8f * f, d, a, 3.0f, false, 0.002f);
  }
  return b.finish(0.9f);
}

Sound synthRumble(float seconds, std::uint32_t seed) {
  std::mt19937 g(seed);
  const std::size_t n = sampleCount(seconds);
  // One second more than the result needs, used up by the crossfade below.
  std::vector<float> w(n + 48000);
  float a = 0.0f, b = 0.0f;
  for (std::size_t i = 0; i < w.size(); ++i) {
    const float u = synthUniform(g);
    a = a + (2.0f * u - 1.0f - a) * 0.01f;
    // A second smoothing of already smoothed noise leaves only the low rumble.
    b = b + (a - b) * 0.02f;
    // The loudness swells at 0.6 Hz.
    w[i] = (0.7f + 0.3f * std::sin(3.7699115f * static_cast<float>(i) / kRate)) * b;
  }
  Sound sound;
  sound.samples.resize(n);
  for (std::size_t j = 0; j < n; ++j) {
    float v = w[j];
    if (j < 48000) {
      // An equal-power crossfade from the extra second into the start, so
      // the end runs on into the beginning without a seam.
      const float theta = (static_cast<float>(j) / kRate) * kPi / 2.0f;
      // At j = 0 this is exactly w[n], the sample that follows the last one, w[n - 1]; after a
      // second it has become w[j] alone.
      v = std::cos(theta) * w[n + j] + std::sin(theta) * w[j];
    }
    // Smoothing leaves the noise very quiet; raising it before the cut to 16 bits keeps finer
    // steps than normalise could restore afterwards.
    sound.samples[j] = toSample(8.0f * v);
  }
  normalise(sound, 0.7f);
  return sound;
}

namespace {

using Contour = float (*)(float p);

// The voice behind the animal calls: a stack of harmonics follows the contour's pitch in Hz, mixed
// with breath noise and optionally chopped into syllables. The contour gets the progress through
// the call, 0 to 1.
Sound synthCall(Contour contour, float L, std::uint32_t harmonics, float rollOff, float noiseMix,
                std::uint32_t syllables, float vibrato, std::uint32_t seed) {
  std::mt19937 g(seed);
  Sound sound;
  sound.samples.resize(sampleCount(L));
  std::vector<float> weights(harmonics);
  float total = 0.0f, w = 1.0f;
  for (std::uint32_t k = 0; k < harmonics; ++k) {
    weights[k] = w;
    total += w;
    w *= rollOff;
  }
  float phase = 0.0f, n = 0.0f, o = 0.0f;
  for (std::size_t i = 0; i < sound.samples.size(); ++i) {
    const float t = static_cast<float>(i) / kRate;
    const float p = t / L;
    // The vibrato runs at 5.5 Hz.
    float pitch = contour(p) * (1.0f + vibrato * std::sin(34.55752f * t));
    float level = std::min((L - t) / 0.18f, 1.0f) * std::min(t / 0.04f, 1.0f);
    if (syllables > 0) {
      // q restarts from 0 in each syllable. Pitch slides from 9 % above to 9 % below the contour,
      // and the last fifth is silent: seven syllables in 1.1 s sound for about 0.126 s each, with
      // gaps of 0.031 s.
      const float q = frac(static_cast<float>(syllables) * p);
      pitch *= 1.0f + 0.18f * (0.5f - q);
      level *= q < 0.8f ? std::sin(std::min(q / 0.8f, 1.0f) * kPi) : 0.0f;
    }
    // Wrapping is harmless to the overtones, because they are whole multiples of this phase.
    phase = frac(phase + pitch / kRate);
    float s = 0.0f;
    for (std::uint32_t k = 0; k < harmonics; ++k) {
      s += weights[k] * std::sin(2.0f * kPi * static_cast<float>(k + 1) * phase);
    }
    // Keeps the level independent of the number of harmonics; the test covers a call with none.
    if (total > 0.0f) s /= total;
    const float u = synthUniform(g);
    n = n + (2.0f * u - 1.0f - n) * 0.25f;
    o = o + (s * (1.0f - noiseMix) + 2.0f * noiseMix * n - o) * 0.6f;
    sound.samples[i] = toSample(level * o);
  }
  normalise(sound, 0.8f);
  return sound;
}

// 3.14159 in the contours is that five-digit number, as the calls were tuned.
float humContour(float p) { return 215.0f + 45.0f * std::sin(std::min(1.4f * p, 1.0f) * 3.14159f) - 30.0f * p; }
float guanacoAlarmContour(float p) { return 1250.0f - 480.0f * p; }
// Rises from 900 Hz to about 1050 halfway, then falls to 700.
float alpacaAlarmContour(float p) { return 900.0f + 250.0f * std::sin(3.14159f * p) - 200.0f * p; }
float gruntContour(float p) { return 140.0f - 40.0f * p; }

}  // namespace

// The short parameters are, in order, seconds, harmonics, roll-off, noise mix, syllables and
// vibrato; the three functions below pass them on the same way.
Sound synthAlpacaHum(float s, std::uint32_t h, float r, float b, std::uint32_t c, float d, std::uint32_t seed) {
  return synthCall(&humContour, s, h, r, b, c, d, seed);
}
Sound synthGuanacoAlarm(float s, std::uint32_t h, float r, float b, std::uint32_t c, float d, std::uint32_t seed) {
  return synthCall(&guanacoAlarmContour, s, h, r, b, c, d, seed);
}
Sound synthAlpacaAlarm(float s, std::uint32_t h, float r, float b, std::uint32_t c, float d, std::uint32_t seed) {
  return synthCall(&alpacaAlarmContour, s, h, r, b, c, d, seed);
}
Sound synthGuanacoGrunt(float s, std::uint32_t h, float r, float b, std::uint32_t c, float d, std::uint32_t seed) {
  return synthCall(&gruntContour, s, h, r, b, c, d, seed);
}

// --- the game's effects ---------------------------------------------------

Sound makeKnock() { return synthThud(180, 0.12f, 0.6f, 5); }
Sound makeClankHigh() { return synthClank(2000, 3, 800, 450, 0.07f, 260, 140, 0.12f, 0.3f, 5); }
Sound makeClankBright() { return synthClank(2600, 4, 1150, 620, 0.07f, 330, 190, 0.1f, 0.2f, 11); }
Sound makeClankLow() { return synthClank(1500, 2, 520, 300, 0.08f, 200, 110, 0.1f, 0.3f, 17); }

Sound makeTing() {
  SynthBuffer b(0.5f, 13);
  b.addNoise(0, 3200, 3200, 0.04f, 0.4f, 4, false, 0.002f);
  b.addTone(0, 1250, 1235, 0.45f, 0.3f, false, 0.003f);
  b.addTone(0, 2510, 2490, 0.3f, 0.08f, false, 0.003f);
  b.addTone(0, 330, 190, 0.1f, 0.15f, false, 0.003f);
  return b.finish(0.8f);
}

Sound makeCrunch() {
  SynthBuffer b(0.42f, 19);
  b.addNoise(0, 1700, 1700, 0.06f, 0.45f, 3, false, 0.002f);
  b.addTone(0, 175, 60, 0.33f, 0.6f, false, 0.003f);
  b.addNoise(0, 900, 900, 0.28f, 0.45f, 0.7f, true, 0.002f);
  // The crumbs' pitches come from their own generator, so they don't disturb the buffer's noise
  // sequence.
  std::mt19937 crumbs(23);
  for (int j = 0; j < 4; ++j) {
    const float u1 = synthUniform(crumbs);
    const float u2 = synthUniform(crumbs);
    b.addNoise(0.02f + 0.026f * static_cast<float>(j), 1200 + 1800 * u2, 1200 + 1800 * u1, 0.04f, 0.16f, 5, false,
               0.002f);
  }
  return b.finish(0.8f);
}

Sound makeSwish() {
  SynthBuffer b(0.22f, 29);
  // As the only layer, its amplitude of 0.07 doesn't set the loudness; finish scales the loudest
  // sample to about 19660.
  b.addNoise(0, 450, 1900, 0.13f, 0.07f, 1.1f, false, 0.06f);
  return b.finish(0.6f);
}

Sound makeCreakSubstitute() { return synthCreak(1.6f, 23); }
Sound makeGritSubstitute() { return synthGrit(1.8f, 31); }
Sound makeCrackSubstitute() { return synthCrack(2.4f, 47); }
Sound makeCrashSubstitute() { return synthCrash(2.8f, 53); }

Sound makeBoom() {
  SynthBuffer b(1.6f, 61);
  b.addTone(0, 62, 32, 1.4f, 1.0f, false, 0.004f);
  b.addTone(0, 120, 50, 0.35f, 0.35f, true, 0.003f);
  b.addNoise(0, 400, 120, 0.3f, 0.5f, 0.7f, true, 0.002f);
  return b.finish(0.85f);
}

Sound makeRumbleSubstitute() { return synthRumble(6.0f, 59); }

Sound makeLiftBell() {
  SynthBuffer b(2.6f, 71);
  // Each row is a multiple of 1180 Hz, a decay in seconds and an amplitude. Lower partials ring
  // longer: the first is 590 Hz for 2.4 s, which the 2.6 s buffer must hold.
  const float partials[6][3] = {{0.5f, 2.4f, 0.35f}, {1.0f, 1.6f, 0.5f}, {1.19f, 1.2f, 0.3f},
                                {1.5f, 0.9f, 0.22f}, {2.0f, 0.7f, 0.25f}, {2.74f, 0.4f, 0.12f}};
  for (const auto& p : partials) {
    b.addTone(0, 1180.0f * p[0], 1180.0f * p[0] * 0.998f, p[1], p[2], false, 0.002f);
  }
  b.addNoise(0, 3200, 2600, 0.04f, 0.25f, 3, false, 0.002f);
  return b.finish(0.75f);
}

Sound makeLiftClunk() {
  SynthBuffer b(0.7f, 73);
  b.addTone(0, 70, 48, 0.5f, 0.8f, false, 0.004f);
  b.addNoise(0, 900, 500, 0.18f, 0.35f, 2, false, 0.002f);
  b.addTone(0.02f, 420, 380, 0.25f, 0.18f, true, 0.003f);
  b.addTone(0.05f, 610, 590, 0.2f, 0.12f, true, 0.003f);
  return b.finish(0.8f);
}

Sound makeWinchSqueal() {
  SynthBuffer b(0.9f, 79);
  b.addTone(0, 1350, 980, 0.75f, 0.25f, true, 0.06f);
  b.addTone(0, 2050, 1500, 0.6f, 0.12f, true, 0.08f);
  b.addNoise(0, 2400, 1700, 0.7f, 0.3f, 4, false, 0.05f);
  return b.finish(0.6f);
}

Sound makeCrankClick() {
  SynthBuffer b(0.08f, 83);
  b.addNoise(0, 3800, 3400, 0.03f, 0.6f, 6, false, 0.002f);
  b.addTone(0, 1700, 1600, 0.04f, 0.2f, true, 0.003f);
  return b.finish(0.7f);
}

Sound makeSoftThud() { return synthThud(95, 0.12f, 0.75f, 89); }
Sound makeGuardianThud() { return synthThud(45, 1.2f, 0.5f, 7); }
Sound makeAlpacaHum() { return synthAlpacaHum(0.95f, 4, 0.45f, 0.06f, 0, 0.012f, 31); }
Sound makeGuanacoAlarm() { return synthGuanacoAlarm(1.1f, 7, 0.7f, 0.12f, 7, 0.0f, 37); }
Sound makeAlpacaAlarm() { return synthAlpacaAlarm(0.8f, 6, 0.65f, 0.1f, 3, 0.03f, 41); }
Sound makeGuanacoGrunt() { return synthGuanacoGrunt(0.32f, 6, 0.6f, 0.35f, 0, 0.0f, 43); }

}  // namespace audio
