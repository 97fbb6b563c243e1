// The game's sounds and the ambience that plays from them (see game_sounds.h).
#include "audio/game_sounds.h"

#include <algorithm>
#include <iostream>
#include <string>
#include <utility>

#include "asset_formats/asset_path.h"
#include "audio/engine.h"
#include "audio/sound_files.h"
#include "audio/synth.h"
#include "core/tuning.h"

namespace audio {

namespace {

std::string townSoundPath(const std::string& key) { return assets::assetPath("sounds/town/" + key); }

}  // namespace

// Must run before make(), which starts the first bed of this list. Reading again replaces the
// beds, along with their loop numbers.
void GameSounds::readBeds(const tuning::Table& tuning) {
  beds.clear();
  for (auto& [key, name] : readBedList(assets::assetPath("sounds/town/beds.txt"))) {
    Bed bed;
    bed.key = key;
    bed.name = name;
    beds.push_back(std::move(bed));
  }
  drone.key = "deep_drone.wav";
  drone.name = "DEEP DRONE";
  townLevel = std::clamp(tuning.get("audio.town_level", 0.3f), 0.0f, 1.0f);
  caveLevel = std::clamp(tuning.get("audio.cave_level", 0.6f), 0.0f, 1.0f);
}

void GameSounds::make(Engine& engine) {
  // Effects, cave-in sounds, the lift, footsteps, the guardian and the calls.
  knock = makeKnock();
  clankHigh = makeClankHigh();
  clankBright = makeClankBright();
  clankLow = makeClankLow();
  ting = makeTing();
  crunch = makeCrunch();
  swish = makeSwish();
  loadCaveInSounds(engine);
  makeLiftSounds();
  footsteps.sets.load(footstepsFolder(), 0.8f, 12);
  guardianThud = makeGuardianThud();
  alpacaHum = makeAlpacaHum();
  guanacoAlarm = makeGuanacoAlarm();
  alpacaAlarm = makeAlpacaAlarm();
  guanacoGrunt = makeGuanacoGrunt();

  // The first bed and the drone (decoded in the background), then ready.
  const bool open = engine.isOpen();
  // Only the first bed is decoded up front; the others wait until the rotation reaches them or
  // they are chosen. The engine is marked ready without waiting for these decodes, which
  // ambienceTick collects later.
  if (!beds.empty()) startBed(beds.front(), open);
  startBed(drone, open);
  engine.markReady();
}

void GameSounds::startBed(Bed& bed, bool soundOpen) {
  if (!soundOpen) return;
  beginBedLoad(bed, townSoundPath(bed.key));
}

void GameSounds::selectTownBed(int index, bool soundOpen) {
  // An index past the end leaves the present choice as it was, while any negative one becomes -1.
  if (index >= static_cast<int>(beds.size())) return;
  bedRotation.choice = index < 0 ? -1 : index;
  // Asked for here because the rotation never requests a bed while one is chosen. Without this, a
  // bed not yet loaded would stay silent.
  if (bedRotation.choice >= 0) startBed(beds[bedRotation.choice], soundOpen);
  std::cout << "town ambience: " << (bedRotation.choice < 0 ? std::string("in turn") : beds[bedRotation.choice].name)
            << "\n";
}

bool GameSounds::loadCaveTakes(const std::string& kind, TakeList& takes) {
  takes.clear();
  // Gaps in the numbering do no harm: with creak_1 and creak_3 alone the list holds two takes.
  for (int n = 1; n <= 9; ++n) {
    Sound take;
    if (loadSound(assets::assetPath("sounds/cave/" + kind + "_" + std::to_string(n) + ".wav"), take) &&
        !take.samples.empty()) {
      takes.push_back(std::move(take));
    }
  }
  return !takes.empty();
}

void GameSounds::loadCaveInSounds(Engine& engine) {
  // A made sound stands in for a kind without recordings, so each of the four lists holds at least
  // one take.
  if (!loadCaveTakes("creak", creakTakes)) creakTakes.push_back(makeCreakSubstitute());
  if (!loadCaveTakes("grit", gritTakes)) gritTakes.push_back(makeGritSubstitute());
  if (!loadCaveTakes("crack", crackTakes)) crackTakes.push_back(makeCrackSubstitute());
  if (!loadCaveTakes("crash", crashTakes)) crashTakes.push_back(makeCrashSubstitute());
  std::cout << "cave-in sounds: " << creakTakes.size() << " creak, " << gritTakes.size() << " grit, "
            << crackTakes.size() << " crack, " << crashTakes.size() << " crash take(s)\n";
  collapseBoom = makeBoom();
  rumble = Sound{};
  // A failed read may leave the sound in any state, so both the result and the samples are
  // checked. The loop is started last, once `rumble` has its final contents.
  if (!loadSound(assets::assetPath("sounds/cave/rumble.wav"), rumble) || rumble.samples.empty()) {
    rumble = makeRumbleSubstitute();
  }
  rumbleLoop = engine.startLoop(rumble);
}

void GameSounds::makeLiftSounds() {
  liftBell = makeLiftBell();
  liftClunk = makeLiftClunk();
  winchSqueal = makeWinchSqueal();
  crankClick = makeCrankClick();
  softThud = makeSoftThud();
}

// The order matters: finished decodes first, so that the lengths and loops used below are current,
// then the rotation, then the volumes, and updateLoops last so it sees this frame's targets.
void GameSounds::ambienceTick(Engine& engine, float dt, bool inWorld, float feetY, float shake) {
  // Beds whose recording has been decoded start their (silent) loops.
  for (Bed& bed : beds) finishBedLoad(bed, engine, townSoundPath(bed.key));
  finishBedLoad(drone, engine, townSoundPath(drone.key));

  const AmbienceLevels levels = ambienceLevels(inWorld, feetY, townLevel, caveLevel);

  std::vector<float> lengths(beds.size()), weights;
  for (std::size_t i = 0; i < beds.size(); ++i) {
    // The sample count over 48000 gives seconds, so 2,400,000 samples make 50 s. A bed not yet
    // decoded gives 0, which the rotation accepts.
    lengths[i] = static_cast<float>(beds[i].samples.samples.size()) / 48000.0f;
  }
  const int start = bedRotation.tick(dt, lengths, weights);
  // Decoding begins along with the fade, so the bed joins in as soon as a later frame finds it
  // finished, at whatever weight the fade has then reached.
  if (start >= 0) startBed(beds[start], engine.isOpen());
  for (std::size_t i = 0; i < beds.size(); ++i) {
    if (beds[i].loop >= 0) engine.setLoopVolume(beds[i].loop, levels.bed * weights[i]);
  }
  if (drone.loop >= 0) engine.setLoopVolume(drone.loop, levels.drone);
  if (rumbleLoop >= 0) engine.setLoopVolume(rumbleLoop, rumbleLevel(inWorld, feetY, shake));
  engine.updateLoops(dt, 1.5f);
}

}  // namespace audio
