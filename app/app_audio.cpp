// App: the game's sound. Starts the sound card and the game's sounds (made
// and kept at their levels by audio::GameSounds), and places sounds around
// the local player. The rules live in audio/.
#include <iostream>
#include <utility>
#include <vector>

#include "app/app.h"

void App::startAudio() {
  // 1-3. The beds, the drone and the levels.
  sounds.readBeds(*tuning);
  // 4. The sound card; without one the game runs silent and builds nothing.
  if (!audio) audio = std::make_unique<audio::Engine>();
  if (!audio->init()) return;
  // 5-11. Every sound, the first bed and the drone, then ready.
  sounds.make(*audio);
}

void App::selectTownBed(int index) { sounds.selectTownBed(index, audio && audio->isOpen()); }

void App::audioTick(float dt) {
  // The game's sound cues are taken every frame, heard or not.
  const std::vector<const char*> cues = game ? std::exchange(game->soundCues, {}) : std::vector<const char*>{};
  if (!audio || !audio->isOpen()) return;
  const bool inWorld = mode == 2 && game != nullptr;
  sounds.ambienceTick(*audio, dt, inWorld, played->view.position().y, played->shows.shake());

  if (!inWorld) return;
  playSoundCues(cues);
  creatureCalls(dt);
  footstepsTick(dt);
  played->sounds.guardianTick(*audio, game->guardian.get(), played->view.position(), sounds.guardianThud);
}

void App::playSoundCues(const std::vector<const char*>& cues) {
  const audio::CueVoices voices{&sounds.crunch, &sounds.knock, &sounds.swish, &sounds.softThud, &sounds.knock};
  audio::cueSounds(cues, voices, eyePosition(), placeInWorld());
}

void App::playAt(const audio::Sound& sound, const glm::vec3& at, float volume, float pitch) {
  if (!audio) return;
  audio::playAt(*audio, {eyePosition(), played->view.yaw()}, game ? &game->world.grid : nullptr, sound, at, volume, pitch);
}

audio::PlaceFn App::placeInWorld() {
  return [this](const audio::Sound& s, const glm::vec3& at, float v, float p) { playAt(s, at, v, p); };
}

const audio::Sound& App::pickTake(const audio::TakeList& list) { return sounds.pickTake(list); }

void App::creatureCalls(float dt) {
  const audio::CallVoices voices{&sounds.alpacaHum, &sounds.guanacoAlarm, &sounds.alpacaAlarm, &sounds.guanacoGrunt};
  played->sounds.creatureCalls(game ? &game->world.creatures : nullptr, played->view.position(), runState.frameCount, time, dt, *tuning,
                       voices, placeInWorld());
}

void App::footstepsTick(float dt) {
  if (sounds.footsteps.sets.empty()) return;
  audio::LocalWalker walker;
  walker.position = played->view.position();
  walker.velocity = played->view.velocity();
  walker.onGround = played->view.onGround();
  walker.supportKind = played->view.supportKind();
  walker.holdingRope = played->view.heldRope() >= 0;
  walker.freeFlight = played->view.freeFlight();
  walker.crouching = played->view.crouching();
  sounds.footsteps.tick(*audio, walker, game.get(), eyePosition(), runState.frameCount, dt, tuning->get("audio.own_steps", 0.3f),
                 tuning->get("audio.others_steps", 0.6f),
                 placeInWorld());
}

void App::blowSounds() {
  if (!game) return;
  const std::vector<game::Blow> blows = std::exchange(game->blows, {});
  const audio::BlowVoices voices{&sounds.clankLow, &sounds.guanacoAlarm, &sounds.alpacaAlarm, &sounds.guanacoGrunt};
  audio::blowSounds(blows, game->world.creatures, voices,
                    placeInWorld());
}

void App::liftBellSounds() {
  if (!game) return;
  for (const game::BellRing& ring : std::exchange(game->lift.bellRings, {})) {
    played->sounds.ringBell(ring.position, ring.rings, time);
    played->shows.bellSwung(game::swingingBell(ring.position), time);
  }
  played->sounds.bellsTick(time, sounds.liftBell,
                   placeInWorld());
}
