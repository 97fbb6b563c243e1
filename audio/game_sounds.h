#pragma once
// The game's sounds, made once at start-up and kept for the run, with the
// town beds, the cave drone and the rumble loop; and the sound state of the
// world being played (the calls heard, the guardian's strikes, the bells'
// strokes and the lift's voices).
#include <vector>

#include "audio/footsteps.h"
#include "audio/game_audio.h"
#include "audio/lift_sounds.h"
#include "audio/sound.h"

namespace audio {

struct GameSounds {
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
  std::vector<Bed> beds;  // the town ambience, in the bed list's order
  Bed drone;              // the cave drone
  BedRotation bedRotation;
  float townLevel = 0.3f;
  float caveLevel = 0.6f;
  int rumbleLoop = -1;
  TakePicker takePicker;
  Footsteps footsteps;
};

struct WorldSounds {
  CallMemory callMemory;
  GuardianThud guardianStrike;
  BellStrokes bellStrokes;
  LiftSounds liftSounds;
};

}  // namespace audio
