#pragma once
// The local player's view, body and hands in the world being played: where
// the eye stands and looks, the movement that carries it, the mouse as the
// view last read it, and the held keys' timers. One lives for one world.
#include <glm/vec3.hpp>

#include <vector>

#include "player/colliders.h"
#include "player/local_movement.h"

namespace game {

struct LocalView {
  glm::vec3 position{0.0f};
  glm::vec3 velocity{0.0f};
  float yaw = 0.0f;
  float pitch = 0.0f;
  bool onGround = false;
  int supportKind = -1;  // 0 or more on a built surface, 1 the lift's cage
  bool crouching = false;
  int heldRope = -1;
  bool freeFlight = false;
  bool thirdPerson = false;
  bool autoPickup = true;
  LocalMovement mover;
  glm::vec3 walkStart{0.0f};  // where the --walk seconds began
  std::vector<ColliderBox> colliderBoxes;
  std::vector<ColliderCapsule> colliderCapsules;

  // The mouse as the last game step read it.
  double lastCursorX = 0.0, lastCursorY = 0.0;
  bool cursorValid = false;
  bool clickConsumed = false;
  bool leftWasDown = false, rightWasDown = false;

  // Held keys and what they count toward.
  float downTime = 0.0f;
  float getUpHold = 0.0f;
  float giveUpHold = 0.0f;  // seconds Space is held while down
  float backToTownTimer = -1.0f;
  glm::vec3 backToTownStart{0.0f};
  float backToTownHealth = 0.0f;
  float stockTakeHold = -1.0f;
  bool liftHoldActive = false;
};

}  // namespace game
