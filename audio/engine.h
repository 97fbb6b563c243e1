#pragma once
// Sound output. Until the mixer is built the engine runs silent.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace audio {

// Mono 16-bit samples at 48000 Hz.
struct Sound {
  std::vector<std::int16_t> samples;
};

class Engine {
public:
  bool init() { return false; }
  void play(const Sound&, float volume, float pan, float muffle, float pitch) {
    (void)volume; (void)pan; (void)muffle; (void)pitch;
  }
  void setMasterVolume(float v);
  float masterVolume() const { return master_.load(); }
  void stopAll() {}
  void shutdown() {}

private:
  std::atomic<float> master_{1.0f};
};

struct SourceFormat {
  int sampleRate = 0;
  int channels = 0;
};

// Decodes a sound file to mono 16-bit 48000 Hz; false when it cannot.
bool loadSound(const std::string& path, Sound& out, SourceFormat* format);
// Writes a mono 16-bit PCM WAV file; false when not all of it was written.
bool writeWav(const std::string& path, const Sound& sound, int sampleRate);

}  // namespace audio
