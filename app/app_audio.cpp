// App: the game's sound. Loads and builds every sound at start-up, keeps the
// town beds, the cave drone and the rumble at their levels, and places
// sounds around the local player. The rules live in audio/.
#include <algorithm>
#include <iostream>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app.h"
#include "asset_formats/asset_path.h"
#include "audio/synth.h"

namespace {

std::string townSoundPath(const std::string& key) { return assets::assetPath("sounds/town/" + key); }

}  // namespace

void App::startAudio() {
  // 1-3. The beds, the drone and the levels.
  beds.clear();
  for (auto& [key, name] : audio::readBedList(assets::assetPath("sounds/town/beds.txt"))) {
    audio::Bed bed;
    bed.key = key;
    bed.name = name;
    beds.push_back(std::move(bed));
  }
  drone.key = "deep_drone.wav";
  drone.name = "DEEP DRONE";
  townLevel = std::clamp(tuning->get("audio.town_level", 0.3f), 0.0f, 1.0f);
  caveLevel = std::clamp(tuning->get("audio.cave_level", 0.6f), 0.0f, 1.0f);

  // 4. The sound card; without one the game runs silent and builds nothing.
  if (!audio) audio = std::make_unique<audio::Engine>();
  if (!audio->init()) return;

  // 5-9. Effects, cave-in sounds, the lift, footsteps, the guardian and the calls.
  knock = audio::makeKnock();
  clankHigh = audio::makeClankHigh();
  clankBright = audio::makeClankBright();
  clankLow = audio::makeClankLow();
  ting = audio::makeTing();
  crunch = audio::makeCrunch();
  swish = audio::makeSwish();
  loadCaveInSounds();
  makeLiftSounds();
  footsteps.sets.load(audio::footstepsFolder(), 0.8f, 12);
  guardianThud = audio::makeGuardianThud();
  alpacaHum = audio::makeAlpacaHum();
  guanacoAlarm = audio::makeGuanacoAlarm();
  alpacaAlarm = audio::makeAlpacaAlarm();
  guanacoGrunt = audio::makeGuanacoGrunt();

  // 10-11. The first bed and the drone (decoded in the background), then ready.
  if (!beds.empty()) startBed(beds.front());
  startBed(drone);
  audio->markReady();
}

void App::startBed(audio::Bed& bed) {
  if (!audio || !audio->isOpen()) return;
  audio::beginBedLoad(bed, townSoundPath(bed.key));
}

void App::selectTownBed(int index) {
  if (index >= static_cast<int>(beds.size())) return;
  bedRotation.choice = index < 0 ? -1 : index;
  if (bedRotation.choice >= 0) startBed(beds[bedRotation.choice]);
  std::cout << "town ambience: " << (bedRotation.choice < 0 ? std::string("in turn") : beds[bedRotation.choice].name)
            << "\n";
}

bool App::loadCaveTakes(const std::string& kind, audio::TakeList& takes) {
  takes.clear();
  for (int n = 1; n <= 9; ++n) {
    audio::Sound take;
    if (audio::loadSound(assets::assetPath("sounds/cave/" + kind + "_" + std::to_string(n) + ".wav"), take) &&
        !take.samples.empty()) {
      takes.push_back(std::move(take));
    }
  }
  return !takes.empty();
}

void App::loadCaveInSounds() {
  if (!loadCaveTakes("creak", creakTakes)) creakTakes.push_back(audio::makeCreakSubstitute());
  if (!loadCaveTakes("grit", gritTakes)) gritTakes.push_back(audio::makeGritSubstitute());
  if (!loadCaveTakes("crack", crackTakes)) crackTakes.push_back(audio::makeCrackSubstitute());
  if (!loadCaveTakes("crash", crashTakes)) crashTakes.push_back(audio::makeCrashSubstitute());
  std::cout << "cave-in sounds: " << creakTakes.size() << " creak, " << gritTakes.size() << " grit, "
            << crackTakes.size() << " crack, " << crashTakes.size() << " crash take(s)\n";
  collapseBoom = audio::makeBoom();
  rumble = audio::Sound{};
  if (!audio::loadSound(assets::assetPath("sounds/cave/rumble.wav"), rumble) || rumble.samples.empty()) {
    rumble = audio::makeRumbleSubstitute();
  }
  rumbleLoop = audio->startLoop(rumble);
}

void App::makeLiftSounds() {
  liftBell = audio::makeLiftBell();
  liftClunk = audio::makeLiftClunk();
  winchSqueal = audio::makeWinchSqueal();
  crankClick = audio::makeCrankClick();
  softThud = audio::makeSoftThud();
}

void App::audioTick(float dt) {
  // The game's sound cues are taken every frame, heard or not.
  const std::vector<const char*> cues = game ? std::exchange(game->soundCues, {}) : std::vector<const char*>{};
  if (!audio || !audio->isOpen()) return;
  // Beds whose recording has been decoded start their (silent) loops.
  for (audio::Bed& bed : beds) audio::finishBedLoad(bed, *audio, townSoundPath(bed.key));
  audio::finishBedLoad(drone, *audio, townSoundPath(drone.key));

  const bool inWorld = mode == 2 && game != nullptr;
  const audio::AmbienceLevels levels = audio::ambienceLevels(inWorld, position.y, townLevel, caveLevel);

  std::vector<float> lengths(beds.size()), weights;
  for (std::size_t i = 0; i < beds.size(); ++i) {
    lengths[i] = static_cast<float>(beds[i].samples.samples.size()) / 48000.0f;
  }
  const int start = bedRotation.tick(dt, lengths, weights);
  if (start >= 0) startBed(beds[start]);
  for (std::size_t i = 0; i < beds.size(); ++i) {
    if (beds[i].loop >= 0) audio->setLoopVolume(beds[i].loop, levels.bed * weights[i]);
  }
  if (drone.loop >= 0) audio->setLoopVolume(drone.loop, levels.drone);
  if (rumbleLoop >= 0) audio->setLoopVolume(rumbleLoop, audio::rumbleLevel(inWorld, position.y, shakeAmplitude));
  audio->updateLoops(dt, 1.5f);

  if (!inWorld) return;
  playSoundCues(cues);
  creatureCalls(dt);
  footstepsTick(dt);
  guardianStrike.tick(*audio, game->guardian.get(), position, guardianThud);
}

void App::playSoundCues(const std::vector<const char*>& cues) {
  // A frame's repeats of one cue (a collapse changes a thousand cells) are
  // heard once. The cues are the local player's own doing or nearby, so
  // they play at the eye.
  std::vector<std::string_view> heard;
  for (const char* cue : cues) {
    const std::string_view name(cue);
    if (std::find(heard.begin(), heard.end(), name) != heard.end()) continue;
    heard.push_back(name);
    const audio::Sound* sound = name == "dug" ? &crunch
                                : name == "pickup" ? &knock
                                : name == "rope" ? &swish
                                : name == "support" ? &softThud
                                : nullptr;
    if (sound) playAt(*sound, eyePosition(), 0.5f, 1.0f);
  }
}

void App::playAt(const audio::Sound& sound, const glm::vec3& at, float volume, float pitch) {
  if (!audio) return;
  audio::playAt(*audio, {eyePosition(), yaw}, game ? &game->world.grid : nullptr, sound, at, volume, pitch);
}

audio::PlaceFn App::placeInWorld() {
  return [this](const audio::Sound& s, const glm::vec3& at, float v, float p) { playAt(s, at, v, p); };
}

const audio::Sound& App::pickTake(const audio::TakeList& list) { return takePicker.pick(list); }

void App::creatureCalls(float dt) {
  const audio::CallVoices voices{&alpacaHum, &guanacoAlarm, &alpacaAlarm, &guanacoGrunt};
  audio::creatureCalls(callMemory, game ? &game->world.creatures : nullptr, position, frameCount, time, dt, *tuning,
                       voices, placeInWorld());
}

void App::footstepsTick(float dt) {
  if (footsteps.sets.empty()) return;
  audio::LocalWalker walker;
  walker.position = position;
  walker.velocity = velocity;
  walker.onGround = onGround;
  walker.supportKind = supportKind;
  walker.holdingRope = heldRope >= 0;
  walker.freeFlight = freeFlight;
  walker.crouching = crouching;
  footsteps.tick(*audio, walker, game.get(), eyePosition(), frameCount, dt, tuning->get("audio.own_steps", 0.3f),
                 tuning->get("audio.others_steps", 0.6f),
                 placeInWorld());
}

void App::blowSounds() {
  if (!game) return;
  const std::vector<game::Blow> blows = std::exchange(game->blows, {});
  const audio::BlowVoices voices{&clankLow, &guanacoAlarm, &alpacaAlarm, &guanacoGrunt};
  audio::blowSounds(blows, game->world.creatures, voices,
                    placeInWorld());
}

void App::liftBellSounds() {
  if (!game) return;
  for (const game::BellRing& ring : std::exchange(game->lift.bellRings, {})) {
    bellStrokes.ring(ring.position, ring.rings, time);
    liftHold.swingStart[static_cast<std::size_t>(game::swingingBell(ring.position))] = time;
  }
  bellStrokes.tick(time, liftBell,
                   placeInWorld());
}
