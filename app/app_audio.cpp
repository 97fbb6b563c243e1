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
  sounds.beds.clear();
  for (auto& [key, name] : audio::readBedList(assets::assetPath("sounds/town/beds.txt"))) {
    audio::Bed bed;
    bed.key = key;
    bed.name = name;
    sounds.beds.push_back(std::move(bed));
  }
  sounds.drone.key = "deep_drone.wav";
  sounds.drone.name = "DEEP DRONE";
  sounds.townLevel = std::clamp(tuning->get("audio.town_level", 0.3f), 0.0f, 1.0f);
  sounds.caveLevel = std::clamp(tuning->get("audio.cave_level", 0.6f), 0.0f, 1.0f);

  // 4. The sound card; without one the game runs silent and builds nothing.
  if (!audio) audio = std::make_unique<audio::Engine>();
  if (!audio->init()) return;

  // 5-9. Effects, cave-in sounds, the lift, footsteps, the guardian and the calls.
  sounds.knock = audio::makeKnock();
  sounds.clankHigh = audio::makeClankHigh();
  sounds.clankBright = audio::makeClankBright();
  sounds.clankLow = audio::makeClankLow();
  sounds.ting = audio::makeTing();
  sounds.crunch = audio::makeCrunch();
  sounds.swish = audio::makeSwish();
  loadCaveInSounds();
  makeLiftSounds();
  sounds.footsteps.sets.load(audio::footstepsFolder(), 0.8f, 12);
  sounds.guardianThud = audio::makeGuardianThud();
  sounds.alpacaHum = audio::makeAlpacaHum();
  sounds.guanacoAlarm = audio::makeGuanacoAlarm();
  sounds.alpacaAlarm = audio::makeAlpacaAlarm();
  sounds.guanacoGrunt = audio::makeGuanacoGrunt();

  // 10-11. The first bed and the drone (decoded in the background), then ready.
  if (!sounds.beds.empty()) startBed(sounds.beds.front());
  startBed(sounds.drone);
  audio->markReady();
}

void App::startBed(audio::Bed& bed) {
  if (!audio || !audio->isOpen()) return;
  audio::beginBedLoad(bed, townSoundPath(bed.key));
}

void App::selectTownBed(int index) {
  if (index >= static_cast<int>(sounds.beds.size())) return;
  sounds.bedRotation.choice = index < 0 ? -1 : index;
  if (sounds.bedRotation.choice >= 0) startBed(sounds.beds[sounds.bedRotation.choice]);
  std::cout << "town ambience: " << (sounds.bedRotation.choice < 0 ? std::string("in turn") : sounds.beds[sounds.bedRotation.choice].name)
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
  if (!loadCaveTakes("creak", sounds.creakTakes)) sounds.creakTakes.push_back(audio::makeCreakSubstitute());
  if (!loadCaveTakes("grit", sounds.gritTakes)) sounds.gritTakes.push_back(audio::makeGritSubstitute());
  if (!loadCaveTakes("crack", sounds.crackTakes)) sounds.crackTakes.push_back(audio::makeCrackSubstitute());
  if (!loadCaveTakes("crash", sounds.crashTakes)) sounds.crashTakes.push_back(audio::makeCrashSubstitute());
  std::cout << "cave-in sounds: " << sounds.creakTakes.size() << " creak, " << sounds.gritTakes.size() << " grit, "
            << sounds.crackTakes.size() << " crack, " << sounds.crashTakes.size() << " crash take(s)\n";
  sounds.collapseBoom = audio::makeBoom();
  sounds.rumble = audio::Sound{};
  if (!audio::loadSound(assets::assetPath("sounds/cave/rumble.wav"), sounds.rumble) || sounds.rumble.samples.empty()) {
    sounds.rumble = audio::makeRumbleSubstitute();
  }
  sounds.rumbleLoop = audio->startLoop(sounds.rumble);
}

void App::makeLiftSounds() {
  sounds.liftBell = audio::makeLiftBell();
  sounds.liftClunk = audio::makeLiftClunk();
  sounds.winchSqueal = audio::makeWinchSqueal();
  sounds.crankClick = audio::makeCrankClick();
  sounds.softThud = audio::makeSoftThud();
}

void App::audioTick(float dt) {
  // The game's sound cues are taken every frame, heard or not.
  const std::vector<const char*> cues = game ? std::exchange(game->soundCues, {}) : std::vector<const char*>{};
  if (!audio || !audio->isOpen()) return;
  // Beds whose recording has been decoded start their (silent) loops.
  for (audio::Bed& bed : sounds.beds) audio::finishBedLoad(bed, *audio, townSoundPath(bed.key));
  audio::finishBedLoad(sounds.drone, *audio, townSoundPath(sounds.drone.key));

  const bool inWorld = mode == 2 && game != nullptr;
  const audio::AmbienceLevels levels = audio::ambienceLevels(inWorld, played->view.position.y, sounds.townLevel, sounds.caveLevel);

  std::vector<float> lengths(sounds.beds.size()), weights;
  for (std::size_t i = 0; i < sounds.beds.size(); ++i) {
    lengths[i] = static_cast<float>(sounds.beds[i].samples.samples.size()) / 48000.0f;
  }
  const int start = sounds.bedRotation.tick(dt, lengths, weights);
  if (start >= 0) startBed(sounds.beds[start]);
  for (std::size_t i = 0; i < sounds.beds.size(); ++i) {
    if (sounds.beds[i].loop >= 0) audio->setLoopVolume(sounds.beds[i].loop, levels.bed * weights[i]);
  }
  if (sounds.drone.loop >= 0) audio->setLoopVolume(sounds.drone.loop, levels.drone);
  if (sounds.rumbleLoop >= 0) audio->setLoopVolume(sounds.rumbleLoop, audio::rumbleLevel(inWorld, played->view.position.y, played->shows.shakeAmplitude));
  audio->updateLoops(dt, 1.5f);

  if (!inWorld) return;
  playSoundCues(cues);
  creatureCalls(dt);
  footstepsTick(dt);
  played->sounds.guardianStrike.tick(*audio, game->guardian.get(), played->view.position, sounds.guardianThud);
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
    const audio::Sound* sound = name == "dug" ? &sounds.crunch
                                : name == "pickup" ? &sounds.knock
                                : name == "rope" ? &sounds.swish
                                : name == "support" ? &sounds.softThud
                                : nullptr;
    if (sound) playAt(*sound, eyePosition(), 0.5f, 1.0f);
  }
}

void App::playAt(const audio::Sound& sound, const glm::vec3& at, float volume, float pitch) {
  if (!audio) return;
  audio::playAt(*audio, {eyePosition(), played->view.yaw}, game ? &game->world.grid : nullptr, sound, at, volume, pitch);
}

audio::PlaceFn App::placeInWorld() {
  return [this](const audio::Sound& s, const glm::vec3& at, float v, float p) { playAt(s, at, v, p); };
}

const audio::Sound& App::pickTake(const audio::TakeList& list) { return sounds.takePicker.pick(list); }

void App::creatureCalls(float dt) {
  const audio::CallVoices voices{&sounds.alpacaHum, &sounds.guanacoAlarm, &sounds.alpacaAlarm, &sounds.guanacoGrunt};
  audio::creatureCalls(played->sounds.callMemory, game ? &game->world.creatures : nullptr, played->view.position, runState.frameCount, time, dt, *tuning,
                       voices, placeInWorld());
}

void App::footstepsTick(float dt) {
  if (sounds.footsteps.sets.empty()) return;
  audio::LocalWalker walker;
  walker.position = played->view.position;
  walker.velocity = played->view.velocity;
  walker.onGround = played->view.onGround;
  walker.supportKind = played->view.supportKind;
  walker.holdingRope = played->view.heldRope >= 0;
  walker.freeFlight = played->view.freeFlight;
  walker.crouching = played->view.crouching;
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
    played->sounds.bellStrokes.ring(ring.position, ring.rings, time);
    played->shows.liftHold.swingStart[static_cast<std::size_t>(game::swingingBell(ring.position))] = time;
  }
  played->sounds.bellStrokes.tick(time, sounds.liftBell,
                   placeInWorld());
}
