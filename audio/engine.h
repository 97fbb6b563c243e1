#pragma once
// The game's only way to make sound: one-shots on a pool of 24 voices with
// volume, pan, muffle and pitch, and looping beds whose volume glides to a
// target. Plays through the sound card (SDL) or, for tests, an offline sink
// that mixes on request. Without a device every call is harmless.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "audio/sound_files.h"

namespace audio {

// One looping voice: its volume now and the one the game asks for.
struct Loop {
  int voice = -1;  // the mixer's loop slot
  float current = 0.0f;
  float target = 0.0f;
};

// What an offline engine was asked to play (tests read it back).
struct PlayRecord {
  const Sound* sound = nullptr;
  float volume = 0.0f;
  float pan = 0.0f;
  float muffle = 0.0f;
  float pitch = 1.0f;
  int voice = -1;
};

class Engine {
public:
  Engine();  // closed, not ready, master volume 1, two channels, no loops
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Opens the sound card and the voices. Once, on the main thread. False
  // (with the reason on the error stream) when there is no device.
  bool init();
  // Opens the voices on an offline sink of `channels` outputs: nothing plays
  // until render() mixes, and every accepted one-shot is kept in journal().
  bool initOffline(int channels);
  void markReady();
  bool isOpen() const;
  bool isReady() const { return ready_.load(std::memory_order_acquire); }

  void play(const Sound& sound, float volume, float pan, float muffle, float pitch);
  int startLoop(const Sound& sound);
  void setLoopVolume(int handle, float volume);
  void updateLoops(float dt, float rate);
  void setMasterVolume(float level);
  // The stored master volume (the level squared).
  float masterVolume() const { return master_.load(std::memory_order_relaxed); }
  void stopAll();
  void shutdown();

  // Output channels of the device (2 until it reports its own).
  int masterChannels() const;
  // Offline sink: mixes `frames` frames of masterChannels() floats.
  void render(float* out, int frames);
  const std::vector<PlayRecord>& journal() const;
  void clearJournal();
  // The loop's glide state; a bad handle gives a loop at 0.
  Loop loop(int handle) const;
  std::size_t loopCount() const;
  // The voice the next search starts at.
  int cursor() const;

private:
  struct State;
  bool openMixer(int channels);
  std::unique_ptr<State> state_;
  std::atomic<bool> ready_{false};
  std::atomic<float> master_{1.0f};
};

}  // namespace audio
