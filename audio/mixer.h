#pragma once
// The mixer behind audio::Engine: 24 one-shot voices and up to 64 looping
// voices of mono 16-bit 48000 Hz samples that the caller owns, mixed into
// interleaved float frames. The game thread sends commands through a
// single-producer, single-consumer ring; the mixing thread (SDL's audio
// callback, or a test calling mix) takes them at the start of each block.
// Nothing here allocates or locks once constructed.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace audio {

inline constexpr int kSampleRate = 48000;
inline constexpr int kVoiceCount = 24;
inline constexpr int kMaxLoops = 64;
inline constexpr int kMaxOutputChannels = 8;
// Pitch ratios outside these are held at them. The game asks one-shots for
// up to 1.6; 2.0 leaves room and keeps the resampler's reads bounded.
inline constexpr float kMinPitch = 1.0f / 1024.0f;
inline constexpr float kMaxPitch = 2.0f;

// The one-pole-pair state-variable low-pass of the muffle, run per sample:
// low += f·band; high = in − low − q·band; band += f·high. A frequency
// value of 1 or more is the filter's open setting and bypasses it.
struct SvfState {
  float low = 0.0f;
  float band = 0.0f;
};
float svfLowPass(SvfState& state, float in, float frequency, float oneOverQ);

// The frequency value of a muffle 0..1: 2·sin(π·fc/48000), fc = 20000·0.06^m
// Hz, at most 1.
float muffleFrequency(float muffle);
// The equal-power pan levels of a mono voice into `channels` outputs: one
// channel gets 1; otherwise left cos a, right sin a, a = (pan+1)·π/4, the
// rest 0.
void panLevels(float pan, int channels, float* levels);
// A pitch ratio held to kMinPitch..kMaxPitch; not-a-number is 1.
float clampPitch(float pitch);

struct MixCommand {
  enum Kind : std::uint8_t { Play, StopVoice, StartLoop, LoopVolume, StopAll };
  Kind kind = Play;
  std::uint8_t index = 0;  // voice slot or loop index
  std::uint32_t serial = 0;
  const std::int16_t* samples = nullptr;
  std::uint32_t count = 0;
  float volume = 0.0f;
  float pitch = 1.0f;
  float filter = 1.0f;
  std::array<float, kMaxOutputChannels> levels{};
};

class Mixer {
public:
  explicit Mixer(int channels);

  int channels() const { return channels_; }

  // Game thread. False when the ring is full (the command is not taken). A
  // StopAll may take the ring's last slot, which other commands leave free;
  // it is refused only when the newest command queued is a StopAll already.
  bool push(const MixCommand& command);
  // The serial of the last sound each one-shot voice finished or dropped.
  std::uint32_t finishedSerial(int voice) const { return finished_[voice].load(std::memory_order_acquire); }
  // The master gain the mixer applies, ramped across a block when it changes.
  void setMasterGain(float gain) { master_.store(gain, std::memory_order_relaxed); }

  // Mixing thread: `frames` interleaved frames of channels() floats,
  // overwritten (not added to).
  void mix(float* out, int frames);

  // Mixing-thread figures for tests and the shut-down line (read after the
  // mixing thread stopped or from the same thread).
  float peak() const { return peak_.load(std::memory_order_relaxed); }
  std::uint64_t framesMixed() const { return frames_.load(std::memory_order_relaxed); }

private:
  struct Voice {
    const std::int16_t* samples = nullptr;
    std::uint32_t count = 0;
    std::uint32_t serial = 0;
    double position = 0.0;
    float pitch = 1.0f;
    float volume = 0.0f;  // applied at the end of the last block
    float target = 0.0f;  // to reach by the end of the next block
    float filter = 1.0f;
    std::array<float, kMaxOutputChannels> levels{};
    SvfState svf;
    bool active = false;
    bool loop = false;
  };

  void apply(const MixCommand& command);
  void finish(int voice);
  // Adds one voice into `out`; false when a one-shot ended in this block.
  bool mixVoice(Voice& voice, float* out, int frames);

  static constexpr std::size_t kRing = 1024;
  std::array<MixCommand, kRing> ring_{};
  std::atomic<std::size_t> head_{0};  // written by the game thread
  std::atomic<std::size_t> tail_{0};  // written by the mixing thread

  int channels_ = 2;
  std::array<Voice, kVoiceCount> voices_{};
  std::array<Voice, kMaxLoops> loops_{};
  std::array<std::atomic<std::uint32_t>, kVoiceCount> finished_{};
  // Silent until the engine is ready and sets the master volume.
  std::atomic<float> master_{0.0f};
  float masterApplied_ = 0.0f;
  std::atomic<float> peak_{0.0f};
  std::atomic<std::uint64_t> frames_{0};
};

}  // namespace audio
