#pragma once
// The lift's working sounds: the winch starting and stopping, the cage's
// rattle while it moves, the crank's clicks while someone winds and the
// whim animals' steps. The bells are BellStrokes (game_audio.h).
#include <glm/vec3.hpp>

#include <cstdint>
#include <functional>

#include "audio/sound.h"

namespace audio {

struct LiftVoices {
  const Sound* run = nullptr;    // the winch running
  const Sound* stop = nullptr;   // the winch stopping
  const Sound* click = nullptr;  // the crank
  const Sound* step = nullptr;   // a whim animal's step
  // One take of the rattle ("creak") set.
  std::function<const Sound&()> rattle;
};

// What the lift is doing this frame.
struct LiftSoundInput {
  float cageY = 0.0f;
  float speed = 0.0f;
  float eyeY = 0.0f;         // the listener's eye height
  bool someoneCranks = false;
  // The shown place of the last hitched animal, when one works the whim.
  bool whimWorking = false;
  glm::vec3 lastHitched{0.0f};
  std::int32_t frameCounter = 0;
};

struct LiftSounds {
  bool wasMoving = false;
  float clickRun = 0.0f;  // metres of motion toward the next crank click
  float stepRun = 0.0f;   // metres the whim's animals walked toward the next step
  float rattleTimer = 0.0f;

  using PlaceFn = std::function<void(const Sound& sound, const glm::vec3& position, float volume, float pitch)>;
  void tick(const LiftSoundInput& in, float dt, const LiftVoices& voices, const PlaceFn& place);
};

}  // namespace audio
