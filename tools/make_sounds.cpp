// Build step: writes the game's recorded-sound files into the program
// folder from fixed recipes, so the repository carries no audio binaries.
//   orvane_make_sounds <program folder>
// makes assets/sounds/town/{wind,evening,deep_drone}.wav and
// data/footsteps/{grass,leaves,mud,stone,wood}.wav.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "audio/sound_files.h"
#include "audio/synth.h"

namespace {

constexpr float kRate = 48000.0f;
constexpr float kPi = 3.14159265358979323846f;

// Brown-ish noise through two one-pole filters, with slow gusts; the last
// second is crossfaded into the first so the bed loops without a seam.
audio::Sound seamless(const std::vector<float>& work, std::size_t n, float gain, float peak) {
  audio::Sound sound;
  sound.samples.resize(n);
  for (std::size_t j = 0; j < n; ++j) {
    float v = work[j];
    // One second at kRate; work must hold n + 48000 samples, or the read at n + j runs past its
    // end.
    if (j < 48000) {
      const float theta = static_cast<float>(j) / kRate * kPi / 2.0f;
      // At j = 0 the weights are 1 and 0, so the loop opens with work[n], the sample that follows
      // its last one, work[n - 1]. The squared weights add up to 1, which keeps the loudness of
      // unrelated noise level through the blend.
      v = std::cos(theta) * work[n + j] + std::sin(theta) * work[j];
    }
    // Clamping before scaling makes a loud sample flatten at 30000 where it would otherwise
    // overflow 16 bits.
    sound.samples[j] = static_cast<std::int16_t>(std::fmax(-1.0f, std::fmin(1.0f, v * gain)) * 30000.0f);
  }
  audio::normalise(sound, peak);
  return sound;
}

std::vector<float> wind(float seconds, std::uint32_t seed) {
  std::mt19937 g(seed);
  // The extra second is the tail that seamless folds into the start.
  const std::size_t n = static_cast<std::size_t>(seconds * kRate) + 48000;
  std::vector<float> w(n);
  float a = 0, b = 0, gust = 0.5f, gustTarget = 0.5f;
  for (std::size_t i = 0; i < n; ++i) {
    // A new gust strength is drawn twice a second from the same generator as the noise, so adding
    // or moving a draw changes the whole bed after it.
    if (i % 24000 == 0) gustTarget = 0.3f + 0.7f * audio::synthUniform(g);
    // Closing 0.00005 of the gap per sample gives a time constant of 20000 samples, about 0.42 s.
    gust += (gustTarget - gust) * 0.00005f;
    const float u = audio::synthUniform(g);
    // A stronger gust also opens this filter: the factor is 0.045 at gust 0.5 and 0.07 at 1.0.
    a += (2.0f * u - 1.0f - a) * (0.02f + 0.05f * gust);
    b += (a - b) * 0.08f;
    w[i] = b * gust;
  }
  return w;
}

audio::Sound windBed() {
  const float seconds = 48.0f;
  return seamless(wind(seconds, 101), static_cast<std::size_t>(seconds * kRate), 6.0f, 0.6f);
}

audio::Sound eveningBed() {
  const float seconds = 40.0f;
  const std::size_t n = static_cast<std::size_t>(seconds * kRate);
  std::vector<float> w = wind(seconds, 211);
  // Scaled here, with a gain of 1 passed to seamless, so that the factor leaves the birds alone.
  for (float& v : w) v *= 2.5f;
  // Now and then a far bird: a short falling whistle.
  audio::SynthBuffer birds(seconds + 1.0f, 223);
  for (int i = 0; i < 14; ++i) {
    // For draws between 0 and 1 a call starts between 1 s and 38 s, clear of the two stretches the
    // crossfade blends: the first second and the tail from 40 s.
    const float at = 1.0f + (seconds - 3.0f) * birds.uniform();
    const float f = 2600.0f + 1400.0f * birds.uniform();
    for (int k = 0; k < 3; ++k) {
      birds.addTone(at + 0.16f * static_cast<float>(k), f, 0.8f * f, 0.09f, 0.05f, false, 0.01f);
    }
  }
  for (std::size_t i = 0; i < w.size() && i < birds.size(); ++i) w[i] += birds.samples()[i];
  return seamless(w, n, 1.0f, 0.6f);
}

audio::Sound deepDrone() {
  const float seconds = 30.0f;
  const std::size_t n = static_cast<std::size_t>(seconds * kRate);
  std::vector<float> w = wind(seconds, 307);
  // Two low tones a whole number of cycles long, beating slowly.
  for (std::size_t i = 0; i < w.size(); ++i) {
    const float t = static_cast<float>(i) / kRate;
    const float beat = 0.75f + 0.25f * std::sin(2.0f * kPi * 0.1f * t);
    // In 30 s the tones run 1650 and 2475 cycles and the beat 3, so the tail meets the head in
    // phase; 31 s would leave the 82.5 Hz tone half a cycle off.
    w[i] = 1.5f * w[i] + beat * (0.25f * std::sin(2.0f * kPi * 55.0f * t) + 0.12f * std::sin(2.0f * kPi * 82.5f * t));
  }
  return seamless(w, n, 1.0f, 0.7f);
}

// A row of twelve single steps, 0.55 s apart, each from the kind's recipe.
template <class Step>
audio::Sound stepRow(std::uint32_t seed, Step step) {
  const int count = 12;
  // This comes to 7.0 s: the last step starts at 0.2 + 0.55 * 11 = 6.25 s and has 0.75 s to die
  // away.
  audio::SynthBuffer row(0.55f * count + 0.4f, seed);
  for (int i = 0; i < count; ++i) {
    const float at = 0.2f + 0.55f * static_cast<float>(i);
    // The recipes multiply their frequencies by this last value, so the steps of a row differ in
    // pitch.
    step(row, at, 0.85f + 0.3f * row.uniform());
  }
  return row.finish(0.8f);
}

audio::Sound grassSteps() {
  return stepRow(401, [](audio::SynthBuffer& b, float at, float v) {
    b.addNoise(at, 2400 * v, 1500 * v, 0.14f, 0.5f, 0.9f, false, 0.02f);
    b.addNoise(at + 0.05f, 1800 * v, 1200 * v, 0.1f, 0.3f, 1.2f, false, 0.015f);
  });
}

audio::Sound leavesSteps() {
  return stepRow(409, [](audio::SynthBuffer& b, float at, float v) {
    for (int k = 0; k < 6; ++k) {
      b.addNoise(at + 0.018f * static_cast<float>(k), 4200 * v, 3000 * v, 0.035f, 0.45f, 2.5f, false, 0.002f);
    }
  });
}

audio::Sound mudSteps() {
  return stepRow(419, [](audio::SynthBuffer& b, float at, float v) {
    b.addNoise(at, 600 * v, 220 * v, 0.2f, 0.9f, 0.7f, true, 0.02f);
    b.addTone(at + 0.03f, 110 * v, 70 * v, 0.15f, 0.3f, false, 0.01f);
  });
}

audio::Sound stoneSteps() {
  return stepRow(431, [](audio::SynthBuffer& b, float at, float v) {
    b.addNoise(at, 2200 * v, 1600 * v, 0.05f, 0.6f, 2.0f, false, 0.002f);
    b.addTone(at, 140 * v, 80 * v, 0.09f, 0.5f, false, 0.004f);
    b.addNoise(at + 0.08f, 3000 * v, 2500 * v, 0.03f, 0.2f, 3.0f, false, 0.002f);
  });
}

audio::Sound woodSteps() {
  return stepRow(443, [](audio::SynthBuffer& b, float at, float v) {
    b.addTone(at, 190 * v, 150 * v, 0.14f, 0.7f, true, 0.003f);
    b.addNoise(at, 900 * v, 700 * v, 0.08f, 0.4f, 2.0f, false, 0.002f);
  });
}

bool write(const std::filesystem::path& path, const audio::Sound& sound) {
  std::error_code ec;
  // The error code keeps this from throwing; a folder that can't be made shows up as a failed
  // write below.
  std::filesystem::create_directories(path.parent_path(), ec);
  if (!audio::writeWav(path.string(), sound, 48000)) {
    std::fprintf(stderr, "make_sounds: can't write %s\n", path.string().c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: orvane_make_sounds <program folder>\n");
    return 2;
  }
  const std::filesystem::path root(argv[1]);
  const std::filesystem::path town = root / "assets" / "sounds" / "town";
  const std::filesystem::path steps = root / "data" / "footsteps";
  bool ok = write(town / "wind.wav", windBed());
  // The call stands left of && so that it still runs after an earlier failure.
  ok = write(town / "evening.wav", eveningBed()) && ok;
  ok = write(town / "deep_drone.wav", deepDrone()) && ok;
  ok = write(steps / "grass.wav", grassSteps()) && ok;
  ok = write(steps / "leaves.wav", leavesSteps()) && ok;
  ok = write(steps / "mud.wav", mudSteps()) && ok;
  ok = write(steps / "stone.wav", stoneSteps()) && ok;
  ok = write(steps / "wood.wav", woodSteps()) && ok;
  return ok ? 0 : 1;
}
