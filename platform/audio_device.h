#pragma once
// The sound card: an SDL2 audio device (PulseAudio, PipeWire, ALSA or
// whatever SDL finds) that pulls interleaved float frames from a callback on
// SDL's own audio thread.
#include <string>

namespace platform {

struct AudioDeviceInfo {
  std::string driver;   // SDL's driver name ("pulseaudio", "alsa", "dummy", ...)
  int channels = 0;     // output channels the callback fills
  int rate = 0;         // frames per second
  int bufferFrames = 0; // frames per callback
};

class AudioDevice {
public:
  // Fills `frames` interleaved frames of `channels` floats; runs on the audio thread.
  using Callback = void (*)(void* user, float* out, int frames, int channels);

  AudioDevice() = default;
  ~AudioDevice() { close(); }
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  // Opens the default output at `rate` with the device's own channel count
  // (at most `maxChannels`) and starts it. False with SDL's reason in `error`.
  bool open(int rate, int maxChannels, Callback callback, void* user, AudioDeviceInfo* info,
            std::string* error);
  // Stops the callback (it has returned when this returns) and closes.
  void close();
  bool isOpen() const { return device_ != 0; }

private:
  static void trampoline(void* self, unsigned char* stream, int bytes);

  unsigned int device_ = 0;
  bool subsystem_ = false;
  int channels_ = 0;
  Callback callback_ = nullptr;
  void* user_ = nullptr;
};

}  // namespace platform
