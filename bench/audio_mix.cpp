// Mixing one block of 24 busy voices, each panned, muffled and pitched, as
// the audio thread does it. core_percent is the share of one core this
// takes in real time at 48000 Hz (the aim: under 2 %).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "audio/mixer.h"

namespace {

void mixBlock(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  const int channels = 2;
  std::vector<std::vector<std::int16_t>> sounds(audio::kVoiceCount);
  for (int v = 0; v < audio::kVoiceCount; ++v) {
    sounds[v].resize(48000 * 20);
    for (std::size_t i = 0; i < sounds[v].size(); ++i) {
      sounds[v][i] = static_cast<std::int16_t>(12000 * std::sin(0.01 * (v + 1) * static_cast<double>(i)));
    }
  }
  audio::Mixer mixer(channels);
  mixer.setMasterGain(0.7f);
  std::vector<audio::MixCommand> plays;
  for (int v = 0; v < audio::kVoiceCount; ++v) {
    audio::MixCommand c;
    c.kind = audio::MixCommand::Play;
    c.index = static_cast<std::uint8_t>(v);
    c.serial = 1;
    c.samples = sounds[v].data();
    c.count = static_cast<std::uint32_t>(sounds[v].size());
    c.volume = 0.5f;
    c.pitch = 0.6f + 0.04f * v;  // 0.6 .. 1.52
    c.filter = audio::muffleFrequency(0.4f + 0.025f * v);
    audio::panLevels(-1.0f + 2.0f * v / 23.0f, channels, c.levels.data());
    plays.push_back(c);
  }
  std::vector<float> out(static_cast<std::size_t>(frames) * channels);
  std::int64_t block = 0;
  for (auto _ : state) {
    // Every voice restarts before its 20-second sound could run out.
    if (block++ % 100 == 0) {
      for (const auto& c : plays) mixer.push(c);
    }
    mixer.mix(out.data(), frames);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  // Seconds of audio mixed, over 100: the inverted rate is the percent of a core.
  const double audioSeconds = static_cast<double>(state.iterations()) * frames / 48000.0;
  state.counters["core_percent"] =
      benchmark::Counter(audioSeconds / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(mixBlock)->Arg(256)->Arg(512)->Arg(1024);
