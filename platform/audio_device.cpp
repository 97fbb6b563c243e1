#include "platform/audio_device.h"

#include <SDL.h>

#include <algorithm>

namespace platform {

bool AudioDevice::open(int rate, int maxChannels, Callback callback, void* user, AudioDeviceInfo* info,
                       std::string* error) {
  close();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (error) *error = SDL_GetError();
    return false;
  }
  subsystem_ = true;
  callback_ = callback;
  user_ = user;

  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 512;
  want.callback = &AudioDevice::trampoline;
  want.userdata = this;
  SDL_AudioSpec have{};
  // The rate and the sample format stay ours (SDL converts if the card
  // differs); the channel count is the card's.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (device_ == 0) {
    if (error) *error = SDL_GetError();
    close();
    return false;
  }
  if (have.channels < 1 || have.channels > maxChannels) {
    // The card wants more channels than we mix: reopen at the most we mix.
    SDL_CloseAudioDevice(device_);
    want.channels = static_cast<Uint8>(std::max(1, maxChannels));
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      if (error) *error = SDL_GetError();
      close();
      return false;
    }
  }
  channels_ = have.channels;
  if (info) {
    const char* driver = SDL_GetCurrentAudioDriver();
    info->driver = driver ? driver : "?";
    info->channels = have.channels;
    info->rate = have.freq;
    info->bufferFrames = have.samples;
  }
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void AudioDevice::close() {
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);  // waits for a running callback
    device_ = 0;
  }
  if (subsystem_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
  }
}

void AudioDevice::trampoline(void* self, unsigned char* stream, int bytes) {
  auto* device = static_cast<AudioDevice*>(self);
  const int channels = device->channels_ > 0 ? device->channels_ : 1;
  const int frames = bytes / static_cast<int>(sizeof(float) * channels);
  device->callback_(device->user_, reinterpret_cast<float*>(stream), frames, channels);
}

}  // namespace platform
