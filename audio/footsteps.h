#pragma once
// Footsteps: five recordings (grass, leaves, mud, stone, wood), each a row
// of single steps cut into takes, and a step timer per walker that lays a
// step down whenever a stride's distance has been covered.
#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <string>

#include "audio/engine.h"
#include "audio/game_audio.h"
#include "audio/sound.h"

namespace game {
class Game;
}

namespace audio {

enum Ground : std::uint8_t { Grass = 0, Leaves = 1, Mud = 2, Stone = 3, Wood = 4 };
enum Gait : int { Walk = 0, Run = 1, Crouch = 2 };

// "grass", "leaves", "mud", "stone", "wood", or "?".
const char* groundName(int kind);

struct GaitInfo {
  float strideFactor;
  float gain;
  float range;  // how far another player's steps are heard (m)
};
const GaitInfo& gaitInfo(int gait);

struct FootstepSets {
  std::array<TakeList, 5> lists;
  std::uint32_t pickerState = 0x9E3779B9u;
  std::uint32_t last = 0;

  // <folder>/<ground>.wav for the five kinds, each split into at most
  // maxTakes takes normalised to peak; returns the number of takes. A
  // recording that can't be read is named on the error stream.
  std::size_t load(const std::string& folder, float peak, std::uint64_t maxTakes);
  // A take of that kind, or of the first kind that has takes; silence when none.
  const Sound& pick(std::uint8_t kind);
  bool empty() const;
};

struct StepTimer {
  float stride = 1.5f;   // metres per step at a walk
  float carried = 0.0f;  // distance since the last step

  // The step's gain when one falls due this frame, else 0.
  float advance(float distance, bool moving, int gait, float largest);
};

// What the local player's movement tells the footsteps.
struct LocalWalker {
  glm::vec3 position{0.0f};
  glm::vec3 velocity{0.0f};
  bool onGround = false;
  int supportKind = -1;  // 0 or more on a built surface (the cage is one)
  bool holdingRope = false;
  bool freeFlight = false;
  bool crouching = false;
};

struct Footsteps {
  FootstepSets sets;
  StepTimer own;
  glm::vec3 ownLast{0.0f};
  std::array<StepTimer, 6> slots{};
  std::array<glm::vec3, 6> slotLast{};

  // One frame: the local player's steps straight through the engine, the
  // others' at their place through `place`.
  void tick(Engine& engine, const LocalWalker& local, const game::Game* game, const glm::vec3& eye,
            std::int32_t frameCounter, float dt, float ownLevel, float othersLevel, const PlaceFn& place);
};

// The footsteps folder: data/footsteps beside the program, else the
// development tree's data/footsteps.
std::string footstepsFolder();

}  // namespace audio
