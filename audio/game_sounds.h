#pragma once
// The game's sounds, made once at start-up and kept for the run, with the
// ambience that plays from them: the town beds in turn, the cave drone and
// the rumble loop at their levels. And the sound state of the world being
// played (the calls heard, the guardian's strikes, the bells' strokes and
// the lift's voices).
#include <cstdint>
#include <vector>

#include "audio/footsteps.h"
#include "audio/game_audio.h"
#include "audio/lift_sounds.h"
#include "audio/sound.h"

namespace tuning {
class Table;
}

namespace audio {

class Engine;

class GameSounds {
public:
  // The made sounds, read by whoever plays them.
  Sound liftBell, liftClunk, winchSqueal, crankClick, softThud;
  Sound knock, guardianThud, clankHigh, clankBright, ting, clankLow, crunch, swish;
  TakeList creakTakes, gritTakes, crackTakes, crashTakes;
  Sound collapseBoom, rumble;
  Sound alpacaHum, guanacoAlarm, alpacaAlarm, guanacoGrunt;
  // The dig hits by what was struck.
  const Sound& rockHitSound = clankHigh;
  const Sound& oreHitSound = clankBright;
  const Sound& glassHitSound = ting;
  const Sound& woodHitSound = clankLow;
  const Sound& hayHitSound = knock;
  Footsteps footsteps;

  // The bed list, the drone and the levels; needs no sound card.
  void readBeds(const tuning::Table& tuning);
  // Every effect, the cave-in, lift, guardian and animal sounds, the rumble
  // loop and the first bed and the drone, on an open engine; then ready.
  void make(Engine& engine);
  // The town bed the developer page chose (-1: in turn), said in the log.
  void selectTownBed(int index, bool soundOpen);
  // The beds, drone and rumble at their levels for where the player is.
  void ambienceTick(Engine& engine, float dt, bool inWorld, float feetY, float shake);
  // One take of a list, never the last one again.
  const Sound& pickTake(const TakeList& list) { return takePicker.pick(list); }

  // What the developer page shows and sets.
  std::vector<Bed>& townBeds() { return beds; }
  const std::vector<Bed>& townBeds() const { return beds; }
  int townBedChoice() const { return bedRotation.choice; }
  float* townLevelSetting() { return &townLevel; }
  float* caveLevelSetting() { return &caveLevel; }

private:
  bool loadCaveTakes(const std::string& kind, TakeList& takes);
  void loadCaveInSounds(Engine& engine);
  void makeLiftSounds();
  void startBed(Bed& bed, bool soundOpen);

  std::vector<Bed> beds;  // the town ambience, in the bed list's order
  Bed drone;              // the cave drone
  BedRotation bedRotation;
  float townLevel = 0.3f;
  float caveLevel = 0.6f;
  int rumbleLoop = -1;
  TakePicker takePicker;
};

// The sound state of the world being played: what each animal's calls
// remember, whether the guardian was striking, the bells' strokes still to
// come and the lift's running voices. One lives for one world.
class WorldSounds {
public:
  // One frame of the animals' calls as heard from the player's feet.
  void creatureCalls(const std::vector<game::Creature>* creatures, const glm::vec3& listenerPosition,
                     std::int32_t frameCounter, double now, float dt, const tuning::Table& tuning,
                     const CallVoices& voices, const PlaceFn& place) {
    audio::creatureCalls(callMemory, creatures, listenerPosition, frameCounter, now, dt, tuning, voices, place);
  }
  // The guardian's thud on the first frame of each strike.
  void guardianTick(Engine& engine, const game::Guardian* guardian, const glm::vec3& listenerPosition,
                    const Sound& thud) {
    guardianStrike.tick(engine, guardian, listenerPosition, thud);
  }
  // A bell rung `rings` times at `position`, and the strokes whose time has come.
  void ringBell(const glm::vec3& position, int rings, double now) { bellStrokes.ring(position, rings, now); }
  void bellsTick(double now, const Sound& bell, const PlaceFn& place) { bellStrokes.tick(now, bell, place); }
  // The winch, the cage's rattle, the crank and the whim's steps for this frame.
  void liftTick(const LiftSoundInput& in, float dt, const LiftVoices& voices, const PlaceFn& place) {
    liftSounds.tick(in, dt, voices, place);
  }

private:
  CallMemory callMemory;
  GuardianThud guardianStrike;
  BellStrokes bellStrokes;
  LiftSounds liftSounds;
};

}  // namespace audio
