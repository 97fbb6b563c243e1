/*
 * Turns the state of the game into engine calls or calls to a `place` callback, keeping what must
 * last between frames in structs the caller owns. A bed goes through beginBedLoad, which decodes
 * on another thread, then finishBedLoad, which has to be polled before the bed gets a loop.
 * BedRotation gives the weight of each bed and asks for the next one when a fade begins. The
 * one-shot sounds follow another path: creature calls, blows, cues and bell strokes choose a
 * sound, a volume and a pitch and hand them to `place`, while playAt and the guardian's thud go
 * straight to the engine.
 */
#include "audio/game_audio.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iostream>
#include <random>
#include <string_view>

#include "audio/sound_files.h"
#include "audio/synth.h"
#include "core/text_util.h"
#include "creatures/creature_record.h"
#include "creatures/species.h"
#include "game/game_records.h"
#include "creatures/guardian.h"
#include "world/cell_grid.h"

namespace audio {

namespace {

constexpr float kPi = 3.14159265358979323846f;

}  // namespace

bool isPlainFileName(const std::string& key) {
  if (key.empty() || key == "." || key == "..") return false;
  // Read as unsigned, so bytes above 127, as in UTF-8 names, pass instead of counting as negative
  // and failing the control character test. Refusing separators and the colon keeps a key from
  // reaching another folder or drive.
  for (unsigned char c : key) {
    if (c == '/' || c == '\\' || c == ':' || c < 32 || c == 127) return false;
  }
  return true;
}

std::vector<std::pair<std::string, std::string>> readBedList(const std::string& path) {
  std::vector<std::pair<std::string, std::string>> beds;
  std::ifstream in(path, std::ios::binary);
  if (!in) return beds;
  std::string line, key, value;
  while (std::getline(in, line)) {
    if (!splitKeyValueLine(line, key, value) || key.empty()) continue;
    if (!isPlainFileName(key)) {
      std::cerr << "ambience: " << path << ": refused bed '" << key << "': not a plain file name\n";
      continue;
    }
    beds.emplace_back(key, value.empty() ? key : value);
  }
  return beds;
}

void beginBedLoad(Bed& bed, const std::string& path) {
  if (bed.loop >= 0 || bed.failed || bed.loading()) return;
  // The path is copied into the task, since the caller's string may be gone before the decode
  // ends. The worker never touches the bed. It returns its own Sound, and a failed read is
  // recognised later by its empty samples.
  bed.pending = std::async(std::launch::async, [path] {
    Sound sound;
    loadSound(path, sound);
    return sound;
  });
}

bool finishBedLoad(Bed& bed, Engine& engine, const std::string& path, bool wait) {
  if (!bed.loading()) return false;
  // A wait of zero seconds is a poll, so a frame isn't held up by a decode still running. With
  // `wait` set the test is skipped and get() below blocks until the result is there.
  if (!wait && bed.pending.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
  // get() also empties the future, so loading() is false from here on and the outcome is reported
  // once.
  Sound sound = bed.pending.get();
  if (sound.samples.empty()) {
    std::cerr << "ambience: can't read " << path << "\n";
    bed.failed = true;
    return true;
  }
  bed.samples = std::move(sound);
  bed.loop = engine.startLoop(bed.samples);
  // No voice for it (the engine closed or out of loop voices): never retried.
  if (bed.loop < 0) bed.failed = true;
  return true;
}

int BedRotation::tick(float dt, const std::vector<float>& lengths, std::vector<float>& weights) {
  const int n = static_cast<int>(lengths.size());
  weights.assign(lengths.size(), 0.0f);
  // A chosen bed freezes the rotation: neither the time nor a fade in progress moves on, so going
  // back to -1 resumes exactly where it stopped.
  if (choice >= 0 && choice < n) {
    weights[choice] = 1.0f;
    return -1;
  }
  if (n == 0) return -1;
  if (current < 0 || current >= n) current = 0;
  const int next = (current + 1) % n;
  const float length = lengths[current];
  timeOnBed += dt;
  int start = -1;
  // The fade starts 7 s before the end, so a 60 s bed starts fading at 53 s and is gone by 60 s.
  // The floor of 7 s covers short beds and those of length 0, which are passed over after 7 s
  // instead of at once. A lone bed never fades.
  if (crossfade < 0.0f && n >= 2 && timeOnBed >= std::max(7.0f, length - 7.0f)) {
    crossfade = 0.0f;
    start = next;
  }
  if (crossfade >= 0.0f) {
    crossfade += dt / 7.0f;
    if (crossfade >= 1.0f) {
      current = next;
      // The new bed has already had the 7 s of the fade, so they count towards its time. Starting
      // from 0 would place its own fade 7 s too late, past the end of the recording.
      timeOnBed = 7.0f;
      crossfade = -1.0f;
    }
  }
  if (crossfade >= 0.0f) {
    // The squares of the two weights add up to 1, which keeps the loudness even. Halfway through,
    // both are about 0.707.
    weights[current] = std::cos(crossfade * kPi / 2.0f);
    weights[next] = std::sin(crossfade * kPi / 2.0f);
  } else {
    weights[current] = 1.0f;
  }
  return start;
}

AmbienceLevels ambienceLevels(bool inWorld, float playerY, float townLevel, float caveLevel) {
  if (!inWorld) return {townLevel * 0.5f, 0.0f};
  if (playerY < kUndergroundY) return {0.0f, caveLevel};
  return {townLevel, 0.0f};
}

float rumbleLevel(bool inWorld, float playerY, float shake) {
  if (!inWorld || !(playerY < kUndergroundY)) return 0.0f;
  const float v = shake * 0.6f;
  // std::clamp would let a NaN through to the loop volume, so it is caught first. A shake of 1
  // gives 0.6, and one of 2 gives 1.2, cut to 1.
  return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
}

Placement placeSound(const Listener& listener, const glm::vec3& position, float volume, const game::CellGrid* grid) {
  Placement out;
  const glm::vec3 v = position - listener.ear;
  const float d = glm::length(v);
  if (!(d < 35.0f)) return out;  // also a position that is not a number
  out.audible = true;
  // Closer than this the direction means little and d may be zero, so the sound stays centred and
  // the division is avoided.
  if (d > 0.3f) {
    const glm::vec3 right(std::cos(listener.yaw), 0.0f, -std::sin(listener.yaw));
    // The dot product over the distance is the sine of the angle from straight ahead or behind. A
    // source directly to the right pans to 0.8, so it never sits wholly in one ear.
    out.pan = 0.8f * std::clamp(glm::dot(v, right) / d, -1.0f, 1.0f);
  }
  const float h = d / 35.0f;
  out.muffle = 0.6f * std::clamp(h, 0.0f, 1.0f);
  // The 1.2 m limit keeps the ray, cut short by a metre, at a positive length. At 17.5 m the
  // muffle is 0.3, or 0.85 behind rock, and the volume is a quarter.
  if (grid && d > 1.2f) {
    if (grid->raycast(listener.ear, v / d, d - 1.0f).hit) out.muffle = std::min(out.muffle + 0.55f, 1.0f);
  }
  out.volume = volume * (1.0f - h) * (1.0f - h);
  return out;
}

void playAt(Engine& engine, const Listener& listener, const game::CellGrid* grid, const Sound& sound,
            const glm::vec3& position, float volume, float pitch) {
  if (!engine.isOpen() || sound.samples.empty()) return;
  const Placement p = placeSound(listener, position, volume, grid);
  if (p.audible) engine.play(sound, p.volume, p.pan, p.muffle, pitch);
}

const Sound& silentSound() {
  static const Sound silent;
  return silent;
}

const Sound& TakePicker::pick(const TakeList& list) {
  if (list.empty()) return silentSound();
  if (list.size() == 1) return list[0];
  const auto count = static_cast<std::uint32_t>(list.size());
  state = state * 1664525u + 1013904223u;
  // Stepping 1 to count - 1 places on from the last index can't land on it again: with 4 takes and
  // last = 2 the choices are 3, 0 and 1. The state's upper bits are used because the low bits of
  // such a generator repeat quickly.
  const std::uint32_t chosen = (last + 1u + ((state >> 16) % (count - 1u))) % count;
  last = chosen;
  return list[chosen];
}

void creatureCalls(CallMemory& memory, const std::vector<game::Creature>* creatures, const glm::vec3& listenerPosition,
                   std::int32_t frameCounter, double now, float dt, const tuning::Table& tuning,
                   const CallVoices& voices, const PlaceFn& place) {
  if (!creatures || listenerPosition.y < kUndergroundY) {
    // Forgetting the animals gives them new timers when the listener comes back up. The herds'
    // alarm times are kept.
    memory.creatures.clear();
    return;
  }
  // Seeded from the frame number, so the same frame with the same animals in the same order draws
  // the same values.
  std::mt19937 g(static_cast<std::uint32_t>(frameCounter) * 0x9E3779B1u);
  // Built afresh each frame, so animals no longer in the list drop out of the memory.
  std::map<std::uint32_t, CallMemory::Entry> next;
  auto call = [&](const Sound* sound, const glm::vec3& at, float volume, float pitch) {
    if (sound && place) place(*sound, at, volume, pitch);
  };
  for (const game::Creature& animal : *creatures) {
    const auto id = static_cast<std::uint32_t>(animal.id);
    const float d = glm::length(animal.shownPosition - listenerPosition);
    float lastGait = animal.gait, timer = 0.0f;
    const auto known = memory.creatures.find(id);
    if (known != memory.creatures.end()) {
      lastGait = known->second.gait;
      timer = known->second.timer;
    } else {
      timer = 4.0f + 30.0f * synthUniform(g);
    }
    const game::SpeciesParams params = game::speciesParams(tuning, animal.species);
    const bool guanaco = animal.species == static_cast<std::uint8_t>(game::Species::Guanaco);
    const bool wild = animal.state == static_cast<std::uint8_t>(game::CreatureState::Wild);
    const glm::vec3 at = animal.shownPosition + glm::vec3(0.0f, game::speciesInfo(animal.species).bodyHeight + 0.5f, 0.0f);
    // Each animal keeps a pitch of its own, from 0.9 to 1.1 by its id: id 3 gives 1.0.
    const float pitch = 0.9f + static_cast<float>(id % 7u) * 0.2f / 6.0f;

    // A wild animal that has just broken into a run alarms its herd, once in 6 s.
    if (wild && lastGait < 1.6f * params.walkSpeed && animal.gait > 0.5f * params.runSpeed) {
      const auto herd = static_cast<std::uint32_t>(animal.traderId);  // a wild animal's herd number
      const auto heard = memory.herdAlarms.find(herd);
      const double lastAlarm = heard != memory.herdAlarms.end() ? heard->second : 0.0;
      // A herd too far off to be heard doesn't use up its 6 s, so it can still sound the alarm
      // once within 60 m.
      if (now - lastAlarm > 6.0 && d < 60.0f) {
        memory.herdAlarms[herd] = now;
        call(guanaco ? voices.guanacoAlarm : voices.alpacaAlarm, at, 0.75f, pitch);
        // Holds back the idle call so that it doesn't follow right on the alarm.
        timer = std::max(timer, 8.0f);
      }
    }
    timer -= dt;
    if (timer <= 0.0f) {
      // Drawn again even when the animal is too far away or moving too fast to call, so it misses
      // that turn instead of calling the moment it qualifies. A wild guanaco has no idle call.
      timer = 12.0f + 35.0f * synthUniform(g);
      if (d < 25.0f && animal.gait < 1.5f * params.walkSpeed) {
        if (!guanaco) {
          call(voices.alpacaHum, at, 0.35f, pitch);
        } else if (!wild) {
          call(voices.guanacoGrunt, at, 0.3f, pitch);
        }
      }
    }
    next[id] = {animal.gait, timer};
  }
  memory.creatures = std::move(next);
}

void blowSounds(const std::vector<game::Blow>& blows, const std::vector<game::Creature>& creatures,
                const BlowVoices& voices, const PlaceFn& place) {
  if (!place) return;
  auto say = [&](const Sound* sound, const glm::vec3& at, float volume, float pitch) {
    if (sound) place(*sound, at, volume, pitch);
  };
  for (const game::Blow& blow : blows) {
    say(voices.blow, blow.position, 0.5f, 0.55f);
    if (blow.targetType == 0) {
      const game::Creature* animal = nullptr;
      for (const game::Creature& c : creatures) {
        if (static_cast<std::uint32_t>(c.id) == blow.targetId) {
          animal = &c;
          break;
        }
      }
      const bool guanaco = !animal || animal->species == static_cast<std::uint8_t>(game::Species::Guanaco);
      say(guanaco ? voices.guanacoHurt : voices.alpacaHurt, blow.position, blow.flag ? 0.9f : 0.7f,
          blow.flag ? 0.8f : 1.05f);
    } else {
      say(voices.personHurt, blow.position, 0.8f, blow.flag ? 0.7f : 0.85f);
    }
  }
}

void cueSounds(const std::vector<const char*>& cues, const CueVoices& voices, const glm::vec3& ear,
               const PlaceFn& place) {
  if (!place) return;
  struct Heard {
    const char* name;
    const Sound* CueVoices::*sound;
    float pitch;
  };
  // One door sound, higher as the door swings open, lower as it falls shut.
  static constexpr Heard kCues[] = {
      {"dug", &CueVoices::dug, 1.0f},         {"pickup", &CueVoices::pickup, 1.0f},
      {"rope", &CueVoices::rope, 1.0f},       {"support", &CueVoices::support, 1.0f},
      {"door_open", &CueVoices::door, 1.2f},  {"door_close", &CueVoices::door, 0.85f},
  };
  constexpr float kCueVolume = 0.5f;
  std::vector<std::string_view> heard;
  for (const char* cue : cues) {
    if (!cue) continue;
    const std::string_view name(cue);
    // Compared by text, not by pointer, so equal names from different places in the program still
    // count as one cue.
    if (std::find(heard.begin(), heard.end(), name) != heard.end()) continue;
    heard.push_back(name);
    for (const Heard& h : kCues) {
      if (name != h.name) continue;
      if (const Sound* sound = voices.*h.sound) place(*sound, ear, kCueVolume, h.pitch);
      break;
    }
  }
}

void BellStrokes::ring(const glm::vec3& position, int rings, double now) {
  // Three rings at time 10 are due at 10, 10.55 and 11.1.
  for (int k = 0; k < rings; ++k) pending.push_back({now + 0.55 * k, position});
}

// Strokes still to come are moved to the front of the same vector; `kept` never passes the stroke
// being read, so nothing unread is overwritten. `place` must not ring this same object, since
// growing the vector would break the loop. Due strokes are dropped even when `place` is empty.
void BellStrokes::tick(double now, const Sound& bell, const PlaceFn& place) {
  std::size_t kept = 0;
  for (const Stroke& stroke : pending) {
    if (stroke.time <= now) {
      if (place) place(bell, stroke.position, 0.9f, 1.0f);
    } else {
      pending[kept++] = stroke;
    }
  }
  pending.resize(kept);
}

void GuardianThud::tick(Engine& engine, const game::Guardian* guardian, const glm::vec3& listenerPosition,
                        const Sound& thud) {
  if (!guardian) return;
  const bool striking = guardian->state == 3;
  // The start of a strike is used up whatever the distance, so coming within 40 m during a strike
  // plays nothing.
  if (striking && !wasStriking) {
    const float d = glm::length(listenerPosition - guardian->position);
    if (d < 40.0f) {
      const float h = d / 40.0f;
      // Full volume up to 8 m, then falling: at 20 m it is 0.7 with a muffle of 0.5. The thud has
      // no direction.
      engine.play(thud, std::clamp(1.2f - h, 0.1f, 1.0f), 0.0f, h, 1.0f);
    }
  }
  wasStriking = striking;
}

}  // namespace audio
