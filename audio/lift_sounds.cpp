// The lift's working sounds (see lift_sounds.h).
#include "audio/lift_sounds.h"

#include <cmath>

namespace audio {

void LiftSounds::tick(const LiftSoundInput& in, float dt, const LiftVoices& voices, const PlaceFn& place) {
  auto play = [&](const Sound* sound, const glm::vec3& at, float volume, float pitch) {
    if (sound && place) place(*sound, at, volume, pitch);
  };
  // Heard from the cage or from the winch head, whichever is nearer in height.
  const glm::vec3 cage(0.0f, in.cageY + 1.0f, 0.0f), head(0.0f, 7.0f, -1.0f);
  // With the eye at 5 and the cage point at -10, the distances are 15 and 2, so the winch head is
  // used. A tie goes to the cage.
  const glm::vec3 source = std::fabs(cage.y - in.eyeY) <= std::fabs(head.y - in.eyeY) ? cage : head;
  const bool moving = std::fabs(in.speed) > 0.02f;
  if (wasMoving && !moving) {
    play(voices.stop, {0.0f, 0.6f, -3.5f}, 0.6f, 1.0f);
    play(voices.run, cage, 0.6f, 1.2f);
  } else if (!wasMoving && moving) {
    play(voices.run, source, 0.8f, 1.0f);
    play(voices.run, head, 0.5f, 0.9f);
  }
  wasMoving = moving;
  // The timers below stand still while the lift is stopped and carry on from there at the next
  // start.
  if (!moving) return;

  rattleTimer -= dt;
  if (rattleTimer <= 0.0f) {
    if (voices.rattle && place) place(voices.rattle(), source, 0.18f, 1.6f);
    // The gap varies with the frame number, from 1.6 s to about 2.3 s, so the rattle doesn't keep
    // a strict beat.
    rattleTimer = 1.6f + static_cast<float>(in.frameCounter % 7) * 0.8f / 7.0f;
  }
  clickRun += std::fabs(in.speed) * dt / 0.28f;
  // Passed after 0.14 of travel in either direction. The run restarts even when nobody cranks.
  if (clickRun > 0.5f) {
    clickRun = 0.0f;
    if (in.someoneCranks) play(voices.click, {1.25f, 0.6f, -3.5f}, 0.5f, 1.0f);
  }
  stepRun += std::fabs(in.speed) * 0.32f * 2.55f * dt;
  // The run keeps growing while the whim is idle, so a step can fall as soon as it works again.
  if (stepRun > 0.55f && in.whimWorking) {
    stepRun = 0.0f;
    play(voices.step, in.lastHitched, 0.35f, 0.9f + static_cast<float>(in.frameCounter % 5) * 0.04f);
  }
}

}  // namespace audio
