/*
 * Turns queued commands into mixed sound, one block per call to mix. The game thread fills a ring
 * through push; mix first drains it through apply, which sets up or ends voices, then adds the
 * sounding voices into the block and finally applies the master gain. Results flow back the other
 * way as atomics: the serial of an ended one-shot, the peak and the frame count. The voices
 * themselves belong to the mixing thread alone, so they need no locking.
 */
#include "audio/mixer.h"

#include <algorithm>
#include <cmath>

namespace audio {

namespace {
constexpr float kPi = 3.14159265358979323846f;
}

float svfLowPass(SvfState& s, float in, float frequency, float oneOverQ) {
  // Written as a negation so that not-a-number also bypasses the filter instead of getting into
  // its state.
  if (!(frequency < 1.0f)) return in;
  s.low += frequency * s.band;
  const float high = in - s.low - oneOverQ * s.band;
  s.band += frequency * high;
  return s.low;
}

float muffleFrequency(float muffle) {
  float m = std::isnan(muffle) ? 0.0f : std::clamp(muffle, 0.0f, 1.0f);
  // Muffle 0 gives 20000 Hz, where 2·sin is about 1.93 and is held to 1, the bypass. Muffle 1
  // gives 1200 Hz and about 0.157.
  const float cutoff = 20000.0f * std::pow(0.06f, m);
  return std::min(2.0f * std::sin(kPi * cutoff / 48000.0f), 1.0f);
}

void panLevels(float pan, int channels, float* levels) {
  const int c = std::clamp(channels, 1, kMaxOutputChannels);
  for (int i = 0; i < c; ++i) levels[i] = 0.0f;
  if (c < 2) {
    levels[0] = 1.0f;
    return;
  }
  const float p = std::isnan(pan) ? 0.0f : std::clamp(pan, -1.0f, 1.0f);
  // Pan -1 gives angle 0, all left; pan 0 gives π/4, about 0.707 on both sides, so the summed
  // power stays at 1.
  const float a = (p + 1.0f) * 0.25f * kPi;
  levels[0] = std::cos(a);
  levels[1] = std::sin(a);
}

float clampPitch(float pitch) {
  if (std::isnan(pitch)) return 1.0f;
  return std::clamp(pitch, kMinPitch, kMaxPitch);
}

Mixer::Mixer(int channels) : channels_(std::clamp(channels, 1, kMaxOutputChannels)) {
  for (auto& f : finished_) f.store(0, std::memory_order_relaxed);
}

bool Mixer::push(const MixCommand& command) {
  const std::size_t head = head_.load(std::memory_order_relaxed);
  const std::size_t tail = tail_.load(std::memory_order_acquire);
  // Adding kRing keeps the unsigned difference from wrapping: head 2 and tail 1020 give 6 used.
  const std::size_t used = (head + kRing - tail) % kRing;
  // The last free slot is kept for a StopAll, so one always gets in: the
  // ring is full only with a StopAll as its newest command.
  const std::size_t room = kRing - 1 - (command.kind == MixCommand::StopAll ? 0 : 1);
  if (used >= room) return false;
  const std::size_t next = (head + 1) % kRing;
  ring_[head] = command;
  // The release store comes after the slot is filled, so a mixer that sees the new head also sees
  // the whole command.
  head_.store(next, std::memory_order_release);
  return true;
}

void Mixer::finish(int voice) {
  Voice& v = voices_[voice];
  // An idle voice publishes nothing, so stopping it again leaves the last serial alone.
  if (v.active) finished_[voice].store(v.serial, std::memory_order_release);
  v.active = false;
}

void Mixer::apply(const MixCommand& c) {
  switch (c.kind) {
    case MixCommand::Play: {
      if (c.index >= kVoiceCount) return;
      // A sound still playing in this slot is reported as ended before its serial is overwritten.
      finish(c.index);
      Voice& v = voices_[c.index];
      v.samples = c.samples;
      v.count = c.count;
      v.serial = c.serial;
      v.position = 0.0;
      v.pitch = clampPitch(c.pitch);
      // Equal volume and target mean no fade-in, which keeps a one-shot's attack.
      v.volume = v.target = c.volume;
      v.filter = c.filter;
      v.levels = c.levels;
      v.svf = SvfState{};
      v.loop = false;
      v.active = c.samples != nullptr && c.count > 0;
      // A sound without samples counts as finished at once, so its serial still comes back.
      if (!v.active) finished_[c.index].store(c.serial, std::memory_order_release);
      break;
    }
    case MixCommand::StopVoice:
      if (c.index < kVoiceCount) finish(c.index);
      break;
    case MixCommand::StopAll:
      // Loops are left running; they fall silent through LoopVolume.
      for (int i = 0; i < kVoiceCount; ++i) finish(i);
      break;
    case MixCommand::StartLoop: {
      if (c.index >= kMaxLoops) return;
      Voice& v = loops_[c.index];
      v.samples = c.samples;
      v.count = c.count;
      v.position = 0.0;
      v.pitch = 1.0f;
      // A loop starts silent and is heard once a LoopVolume command raises its target.
      v.volume = v.target = 0.0f;
      v.filter = 1.0f;
      v.levels = c.levels;
      v.loop = true;
      v.active = c.samples != nullptr && c.count > 0;
      break;
    }
    case MixCommand::LoopVolume:
      if (c.index < kMaxLoops) loops_[c.index].target = c.volume;
      break;
  }
}

bool Mixer::mixVoice(Voice& v, float* out, int frames) {
  const int channels = channels_;
  // The gain is stepped before use, so the last frame lands on the target: 0 to 1 over 480 frames
  // adds 1/480 each time.
  const float step = (v.target - v.volume) / static_cast<float>(frames);
  float gain = v.volume;
  const std::uint32_t count = v.count;
  const std::int16_t* samples = v.samples;
  double position = v.position;
  const double pitch = v.pitch;
  bool playing = true;
  for (int f = 0; f < frames; ++f) {
    gain += step;
    const std::uint32_t i = static_cast<std::uint32_t>(position);
    const float frac = static_cast<float>(position - static_cast<double>(i));
    const float s0 = samples[i];
    // At the last sample a loop blends toward its first, so the seam doesn't click; a one-shot
    // holds its last value.
    const float s1 = i + 1 < count ? samples[i + 1] : (v.loop ? samples[0] : samples[i]);
    float s = (s0 + (s1 - s0) * frac) * (1.0f / 32768.0f);
    s = svfLowPass(v.svf, s, v.filter, 1.0f) * gain;
    float* frame = out + static_cast<std::size_t>(f) * channels;
    for (int c = 0; c < channels; ++c) frame[c] += s * v.levels[c];
    position += pitch;
    if (position >= count) {
      if (v.loop) {
        // The remainder keeps the fractional position, and a position below count keeps the next
        // read in range.
        position = std::fmod(position, static_cast<double>(count));
      } else {
        playing = false;
        break;
      }
    }
  }
  v.position = position;
  v.volume = v.target;
  return playing;
}

void Mixer::mix(float* out, int frames) {
  if (frames <= 0) return;
  std::size_t tail = tail_.load(std::memory_order_relaxed);
  const std::size_t head = head_.load(std::memory_order_acquire);
  while (tail != head) {
    apply(ring_[tail]);
    tail = (tail + 1) % kRing;
  }
  // Stored after the commands were copied into voices, since this hands their slots back to push.
  tail_.store(tail, std::memory_order_release);

  const std::size_t total = static_cast<std::size_t>(frames) * channels_;
  std::fill(out, out + total, 0.0f);
  for (int i = 0; i < kVoiceCount; ++i) {
    Voice& v = voices_[i];
    if (v.active && !mixVoice(v, out, frames)) finish(i);
  }
  for (Voice& v : loops_) {
    if (!v.active) continue;
    if (v.volume == 0.0f && v.target == 0.0f) {
      // A silent bed still moves on, so it fades in where it has got to.
      v.position = std::fmod(v.position + frames, static_cast<double>(v.count));
      continue;
    }
    mixVoice(v, out, frames);
  }

  const float target = master_.load(std::memory_order_relaxed);
  const float step = (target - masterApplied_) / static_cast<float>(frames);
  float gain = masterApplied_;
  float peak = peak_.load(std::memory_order_relaxed);
  for (int f = 0; f < frames; ++f) {
    gain += step;
    float* frame = out + static_cast<std::size_t>(f) * channels_;
    for (int c = 0; c < channels_; ++c) {
      // Clamped after the sum and the gain, so the recorded peak can't pass 1.
      const float s = std::clamp(frame[c] * gain, -1.0f, 1.0f);
      frame[c] = s;
      peak = std::max(peak, std::fabs(s));
    }
  }
  masterApplied_ = target;
  peak_.store(peak, std::memory_order_relaxed);
  frames_.fetch_add(static_cast<std::uint64_t>(frames), std::memory_order_relaxed);
}

}  // namespace audio
