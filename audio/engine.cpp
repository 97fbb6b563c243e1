#include "audio/engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "audio/mixer.h"
#include "platform/audio_device.h"

namespace audio {

struct Engine::State {
  std::unique_ptr<Mixer> mixer;
  std::atomic<Mixer*> live{nullptr};  // what the device thread mixes
  platform::AudioDevice device;
  bool offline = false;
  int cursor = 0;
  int masterChannels = 2;
  // A one-shot voice is busy while the mixer has not finished the last
  // sound handed to it, unless stopAll dropped that sound since.
  std::array<std::uint32_t, kVoiceCount> submitted{};
  std::array<std::uint32_t, kVoiceCount> cleared{};
  std::vector<Loop> loops;
  std::vector<PlayRecord> journal;

  bool busy(int voice) const {
    const std::uint32_t s = submitted[voice];
    return s != cleared[voice] && s != mixer->finishedSerial(voice);
  }
};

namespace {

void mixCallback(void* user, float* out, int frames, int channels) {
  auto* mixer = static_cast<Mixer*>(user);
  if (channels == mixer->channels()) {
    mixer->mix(out, frames);
  } else {
    std::fill(out, out + static_cast<std::size_t>(frames) * channels, 0.0f);
  }
}

float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

}  // namespace

Engine::Engine() : state_(std::make_unique<State>()) {}

Engine::~Engine() { shutdown(); }

bool Engine::openMixer(int channels) {
  state_->mixer = std::make_unique<Mixer>(channels);
  state_->masterChannels = state_->mixer->channels();
  state_->cursor = 0;
  state_->submitted.fill(0);
  state_->cleared.fill(0);
  return true;
}

bool Engine::init() {
  if (isOpen()) return true;
  // The device thread starts before the mixer, which is sized by the
  // channels the device gave; until it is set the callback writes silence.
  platform::AudioDeviceInfo info;
  std::string error;
  auto callback = [](void* user, float* out, int frames, int channels) {
    Mixer* m = static_cast<State*>(user)->live.load(std::memory_order_acquire);
    if (m) {
      mixCallback(m, out, frames, channels);
    } else {
      std::fill(out, out + static_cast<std::size_t>(frames) * channels, 0.0f);
    }
  };
  if (!state_->device.open(kSampleRate, kMaxOutputChannels, callback, state_.get(), &info, &error)) {
    std::cerr << "Audio: no sound device (" << (error.empty() ? "no reason given" : error)
              << "), running silent\n";
    return false;
  }
  openMixer(info.channels);
  state_->live.store(state_->mixer.get(), std::memory_order_release);
  std::cout << "Audio: " << info.driver << " output, " << info.channels << " channel(s) at " << info.rate
            << " Hz, " << info.bufferFrames << " frames a block\n";
  return true;
}

bool Engine::initOffline(int channels) {
  if (isOpen()) return true;
  openMixer(channels);
  state_->offline = true;
  return true;
}

void Engine::markReady() {
  ready_.store(true, std::memory_order_release);
  if (state_->mixer) state_->mixer->setMasterGain(master_.load());
}

bool Engine::isOpen() const { return state_->mixer != nullptr; }

void Engine::play(const Sound& sound, float volume, float pan, float muffle, float pitch) {
  State& s = *state_;
  if (!s.mixer || !isReady() || sound.samples.empty()) return;

  int voice = -1;
  for (int i = 0; i < kVoiceCount; ++i) {
    const int slot = (s.cursor + i) % kVoiceCount;
    if (!s.busy(slot)) {
      voice = slot;
      break;
    }
  }
  // Every voice busy: the one at the cursor is taken over mid-sound.
  if (voice < 0) voice = s.cursor;
  s.cursor = (s.cursor + 1) % kVoiceCount;

  MixCommand c;
  c.kind = MixCommand::Play;
  c.index = static_cast<std::uint8_t>(voice);
  c.serial = s.submitted[voice] + 1;
  c.samples = sound.samples.data();
  c.count = static_cast<std::uint32_t>(std::min<std::size_t>(sound.samples.size(), 0xFFFFFFFFu));
  c.volume = std::clamp(finiteOr(volume, 0.0f), 0.0f, 8.0f);
  c.pitch = clampPitch(pitch);
  c.filter = muffleFrequency(muffle);
  panLevels(finiteOr(pan, 0.0f), s.masterChannels, c.levels.data());
  if (!s.mixer->push(c)) return;  // the mixer is far behind: this sound is lost
  s.submitted[voice] = c.serial;
  if (s.offline) s.journal.push_back({&sound, volume, pan, muffle, pitch, voice});
}

int Engine::startLoop(const Sound& sound) {
  State& s = *state_;
  if (!s.mixer || sound.samples.empty() || s.loops.size() >= static_cast<std::size_t>(kMaxLoops)) return -1;
  MixCommand c;
  c.kind = MixCommand::StartLoop;
  c.index = static_cast<std::uint8_t>(s.loops.size());
  c.samples = sound.samples.data();
  c.count = static_cast<std::uint32_t>(std::min<std::size_t>(sound.samples.size(), 0xFFFFFFFFu));
  // Beds are not panned: the middle of the first two outputs, as a one-shot at pan 0.
  panLevels(0.0f, s.masterChannels, c.levels.data());
  if (!s.mixer->push(c)) return -1;
  s.loops.push_back({static_cast<int>(c.index), 0.0f, 0.0f});
  return static_cast<int>(s.loops.size()) - 1;
}

void Engine::setLoopVolume(int handle, float volume) {
  State& s = *state_;
  if (handle < 0 || handle >= static_cast<int>(s.loops.size())) return;
  s.loops[handle].target = std::clamp(finiteOr(volume, 0.0f), 0.0f, 1.0f);
}

void Engine::updateLoops(float dt, float rate) {
  State& s = *state_;
  if (!isReady() || !s.mixer) return;
  const float k = std::exp(-finiteOr(dt, 0.0f) * rate);
  for (Loop& loop : s.loops) {
    loop.current = loop.current + (loop.target - loop.current) * (1.0f - k);
    MixCommand c;
    c.kind = MixCommand::LoopVolume;
    c.index = static_cast<std::uint8_t>(loop.voice);
    c.volume = loop.current;
    s.mixer->push(c);  // a full ring only delays the glide by a frame
  }
}

void Engine::setMasterVolume(float level) {
  const float v = std::clamp(finiteOr(level, 0.0f), 0.0f, 1.0f);
  master_.exchange(v * v);
  if (isReady() && state_->mixer) state_->mixer->setMasterGain(v * v);
}

void Engine::stopAll() {
  State& s = *state_;
  if (!s.mixer) return;
  MixCommand c;
  c.kind = MixCommand::StopAll;
  // Refused only when the newest command queued is a StopAll, which stops
  // every sound handed over before this call all the same.
  s.mixer->push(c);
  s.cleared = s.submitted;
}

void Engine::shutdown() {
  State& s = *state_;
  const bool wasOpen = s.mixer != nullptr;
  s.device.close();  // the audio thread has stopped once this returns
  s.live.store(nullptr);
  if (wasOpen && !s.offline) {
    char line[96];
    std::snprintf(line, sizeof line, "Audio: closed after %.1f s of output, loudest sample %.3f\n",
                  static_cast<double>(s.mixer->framesMixed()) / kSampleRate, static_cast<double>(s.mixer->peak()));
    std::cout << line << std::flush;
  }
  s.loops.clear();
  s.mixer.reset();
  s.offline = false;
  s.journal.clear();
  ready_.exchange(false);
}

int Engine::masterChannels() const { return state_->masterChannels; }

void Engine::render(float* out, int frames) {
  if (state_->offline && state_->mixer) state_->mixer->mix(out, frames);
}

const std::vector<PlayRecord>& Engine::journal() const { return state_->journal; }
void Engine::clearJournal() { state_->journal.clear(); }

Loop Engine::loop(int handle) const {
  if (handle < 0 || handle >= static_cast<int>(state_->loops.size())) return {};
  return state_->loops[handle];
}

std::size_t Engine::loopCount() const { return state_->loops.size(); }
int Engine::cursor() const { return state_->cursor; }

}  // namespace audio
