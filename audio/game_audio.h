#pragma once
// The game's side of the sound, without the application: ambience beds and
// their rotation, the levels of town, cave and menus, sounds placed around
// the listener, take picking, the animals' calls and the guardian's strike.
// The application glue (app/app_audio.cpp) feeds these from the game.
#include <glm/vec3.hpp>

#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "audio/engine.h"
#include "audio/sound.h"

namespace game {
class CellGrid;
struct Blow;
struct Creature;
struct Guardian;
}  // namespace game
namespace tuning {
class Table;
}

namespace audio {

// Below this height (metres) the player is underground.
inline constexpr float kUndergroundY = -2.0f;

// One ambience bed: a recording under "sounds/town/" looping on its own voice.
struct Bed {
  std::string key;   // file name under sounds/town/
  std::string name;  // shown in the menus and the log
  Sound samples;     // empty until first started
  int loop = -1;
  bool failed = false;
  // The recording being decoded off the main thread, once asked for.
  std::future<Sound> pending;
  bool loading() const { return pending.valid(); }
};

// A bed key names a file in the town sounds folder and nothing else.
bool isPlainFileName(const std::string& key);
// The (key, name) pairs of the bed list, in file order; an unreadable file
// gives none. Keys that are not plain file names are refused with a line on
// the error stream.
std::vector<std::pair<std::string, std::string>> readBedList(const std::string& path);

// Starts decoding `path` on a worker thread unless the bed has a loop, has
// failed, or is loading already.
void beginBedLoad(Bed& bed, const std::string& path);
// Takes a finished decode: starts the bed's loop (silent) or marks it failed
// with "ambience: can't read <path>" on the error stream. True once the bed
// has an outcome (loop or failure) this call.
bool finishBedLoad(Bed& bed, Engine& engine, const std::string& path, bool wait = false);

// The rotation of the town beds: each runs to its end, then a 7-second
// equal-power crossfade hands over to the next.
struct BedRotation {
  int current = 0;
  int choice = -1;  // a bed chosen in the menus; -1 in turn
  float timeOnBed = 0.0f;
  float crossfade = -1.0f;

  // Advances by dt with the beds' lengths in seconds (0 for one not loaded
  // or failed) and fills one weight per bed. Returns the bed to start now
  // (the next one, as a crossfade begins), or -1.
  int tick(float dt, const std::vector<float>& lengths, std::vector<float>& weights);
};

// The bed and drone levels: underground the drone at the cave level; in
// town the beds at the town level; outside a world the beds at half of it.
struct AmbienceLevels {
  float bed = 0.0f;
  float drone = 0.0f;
};
AmbienceLevels ambienceLevels(bool inWorld, float playerY, float townLevel, float caveLevel);
// The rumble's target: the cave effects' shake × 0.6, underground only.
float rumbleLevel(bool inWorld, float playerY, float shake);

// Where the local player hears from.
struct Listener {
  glm::vec3 ear{0.0f};
  float yaw = 0.0f;  // right-hand direction (cos yaw, 0, −sin yaw)
};

// How a sound at a place reaches the listener: silent from 35 m, a
// quadratic fall-off, pan by direction, muffled by distance and by rock on
// the line of sight (the last metre before the source is not tested).
struct Placement {
  bool audible = false;
  float volume = 0.0f;
  float pan = 0.0f;
  float muffle = 0.0f;
};
Placement placeSound(const Listener& listener, const glm::vec3& position, float volume, const game::CellGrid* grid);
// Plays `sound` at `position` through the engine as placeSound hears it.
void playAt(Engine& engine, const Listener& listener, const game::CellGrid* grid, const Sound& sound,
            const glm::vec3& position, float volume, float pitch);

// A silent sound that is never filled, for empty take lists.
const Sound& silentSound();

// The take picker: never the same index twice in a row from one list. One
// state and one last index for every list.
struct TakePicker {
  std::uint32_t state = 0;
  std::uint32_t last = 0;
  const Sound& pick(const TakeList& list);
};

// The four animal voices.
struct CallVoices {
  const Sound* alpacaHum = nullptr;
  const Sound* guanacoAlarm = nullptr;
  const Sound* alpacaAlarm = nullptr;
  const Sound* guanacoGrunt = nullptr;
};

// What the calls remember between frames.
struct CallMemory {
  struct Entry {
    float gait = 0.0f;
    float timer = 0.0f;
  };
  std::map<std::uint32_t, Entry> creatures;
  std::map<std::uint32_t, double> herdAlarms;
};

using PlaceFn = std::function<void(const Sound& sound, const glm::vec3& position, float volume, float pitch)>;

// One frame of the animals' calls as heard at `listenerPosition` (the
// player's feet). Nothing is heard from underground.
void creatureCalls(CallMemory& memory, const std::vector<game::Creature>* creatures, const glm::vec3& listenerPosition,
                   std::int32_t frameCounter, double now, float dt, const tuning::Table& tuning,
                   const CallVoices& voices, const PlaceFn& place);

// Blows that landed: the blow's clank at the hit point, then the voice of
// what was struck (an animal by its species, a guanaco when it is gone;
// anything else the person's grunt), lower when it was brought down.
struct BlowVoices {
  const Sound* blow = nullptr;
  const Sound* guanacoHurt = nullptr;
  const Sound* alpacaHurt = nullptr;
  const Sound* personHurt = nullptr;
};
void blowSounds(const std::vector<game::Blow>& blows, const std::vector<game::Creature>& creatures,
                const BlowVoices& voices, const PlaceFn& place);

// The game's named sound cues ("dug", "pickup", "rope", "support",
// "door_open", "door_close") as they are heard: each at the listener's ear,
// since a cue carries no place and is the player's own doing or nearby, and
// a frame's repeats of one cue (a collapse changes a thousand cells) once.
// A name without a sound plays nothing.
struct CueVoices {
  const Sound* dug = nullptr;      // a cell, a tree or a tussock gave way
  const Sound* pickup = nullptr;   // something went into a pack
  const Sound* rope = nullptr;     // a rope was hung
  const Sound* support = nullptr;  // a support, a torch or a plank was set
  const Sound* door = nullptr;     // a door opened (higher) or closed (lower)
};
void cueSounds(const std::vector<const char*>& cues, const CueVoices& voices, const glm::vec3& ear,
               const PlaceFn& place);

// The lift's bells: each ring of a bell is that many strokes at its place,
// 0.55 s apart, played as their time comes.
struct BellStrokes {
  struct Stroke {
    double time = 0.0;
    glm::vec3 position{0.0f};
  };
  std::vector<Stroke> pending;
  void ring(const glm::vec3& position, int rings, double now);
  void tick(double now, const Sound& bell, const PlaceFn& place);
};

// The guardian's strike: one thud on the first frame of each strike within 40 m.
struct GuardianThud {
  bool wasStriking = false;
  void tick(Engine& engine, const game::Guardian* guardian, const glm::vec3& listenerPosition, const Sound& thud);
};

}  // namespace audio
