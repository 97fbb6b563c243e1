#pragma once
// The local player's movement: keys into a move input, the movement
// constants from the tuning, the load, the cold and crouching, the cage
// ride, a rope followed by its id, being carried and the developer flight,
// then one controller step. Headless: the App hands in what it read.
#include <glm/vec3.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "player/body.h"
#include "player/player.h"
#include "world/world_records.h"

namespace tuning {
class Table;
}

namespace game {

// The keys the movement reads (held now).
struct MoveKeys {
  bool forward = false, back = false, left = false, right = false;  // W S A D
  bool jump = false, run = false, crouch = false;                   // Space, Left Shift, Left Control
};

// What one step reads besides the keys.
struct MoveContext {
  const BodyWorld* world = nullptr;
  const tuning::Table* tuning = nullptr;
  const std::vector<Rope>* ropes = nullptr;
  const std::vector<ColliderBox>* boxes = nullptr;
  const std::vector<ColliderCapsule>* capsules = nullptr;
  const Player* me = nullptr;       // the local player's record (null: a fresh one)
  const Player* carried = nullptr;  // the player being carried, when carrying
  MoveKeys keys;
  bool keysReadable = false;  // the mouse is captured (or --walk runs) and nothing takes the keys
  bool crouchToggleSetting = false;
  bool inCold = false;
  bool freeFly = false;
  float yaw = 0.0f;
  glm::vec3 look{0.0f, 0.0f, -1.0f};
  float cageY = 0.0f;
  double clock = 0.0;  // seconds, for the step-back line's pause
  float dt = 0.0f;
};

// What a step asks of the game and the log.
struct MoveOutcome {
  std::optional<float> fall;        // report this landing to the host
  std::vector<std::string> lines;   // body lines for the log
  bool crouchFlag = false;          // the local player's crouch flag
  StepResult step;
  bool stepped = false;             // the controller ran (not carried, not flying)
};

class LocalMovement {
public:
  Body body;
  std::uint32_t ropeId = 0;
  float lastCageHeight = 0.0f;
  float yaw = 0.0f, pitch = 0.0f;
  bool crouched = false;
  float crouchAmount = 0.0f;
  bool crouchToggled = false;
  bool crouchKeyWasDown = false;
  double lastStepBackTime = -100.0;
  float walkTimer = 0.0f;

  MoveOutcome step(const MoveContext& context);
  // The host (or a world start) put the player here.
  void place(const glm::vec3& feet);
};

// The rope entries of a rope list, in order.
std::vector<RopeEntry> ropeEntries(const std::vector<Rope>& ropes);
// The rope to grab from the feet within maxDistance horizontally, or -1.
int nearestRope(const glm::vec3& feet, const std::vector<RopeEntry>& ropes, float maxDistance);

// The eye over the feet, the look direction and the third-person camera.
glm::vec3 eyeOf(const glm::vec3& feet, bool down, float crouchAmount);
glm::vec3 lookOf(float yaw, float pitch);
// rayHit(origin, direction, maxDistance) gives the hit distance, or a
// negative value when nothing is hit.
template <class RayFn>
glm::vec3 cameraOf(const glm::vec3& eye, const glm::vec3& look, bool thirdPerson, RayFn&& rayHit);

// What a fall costs with the tuning (nothing up to the safe height, nothing
// for a bad height).
float fallDamage(const tuning::Table& tuning, float height);
// A fall height that may be sent or applied: finite and not negative.
inline bool validFallHeight(float height) { return std::isfinite(height) && height >= 0.0f; }

}  // namespace game

#include <glm/geometric.hpp>

template <class RayFn>
glm::vec3 game::cameraOf(const glm::vec3& eye, const glm::vec3& look, bool thirdPerson, RayFn&& rayHit) {
  if (!thirdPerson) return eye;
  const glm::vec3 back = glm::normalize(glm::vec3(-look.x, -look.y + 0.25f, -look.z));
  const float hit = rayHit(eye, back, 3.5f);
  const float distance = hit >= 0.0f ? std::max(hit - 0.3f, 0.3f) : 3.2f;
  return eye + back * distance;
}
