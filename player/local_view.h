#pragma once
// The local player's view, body and hands in the world being played: where
// the eye stands and looks, the movement that carries it, the mouse as the
// view last read it, and the held keys' timers. One lives for one world.
#include <glm/vec3.hpp>

#include <optional>
#include <vector>

#include "player/colliders.h"
#include "player/local_movement.h"

namespace game {

class LocalView {
public:
  // [SECTION] Where the feet stand and the eye looks.
  const glm::vec3& position() const { return feet; }
  const glm::vec3& velocity() const { return moving; }
  float yaw() const { return turn; }
  float pitch() const { return tilt; }
  // A start option or a test put the feet here; the body follows at the
  // next move.
  void placeAt(const glm::vec3& at) { feet = at; }
  void setLook(float yaw, float pitch) {
    turn = yaw;
    tilt = pitch;
  }
  // A placement from the world or the host: standing still, off any rope,
  // the body with it.
  void teleport(const glm::vec3& at);
  // Entering the world here: the body placed at rest, the cage as it is now
  // (when there is a game), and the --walk seconds starting from this spot.
  void enter(std::optional<float> cageY, float walkSeconds);
  const glm::vec3& walkStart() const { return walkFrom; }

  // [SECTION] The body as the last move left it.
  bool onGround() const { return grounded; }
  int supportKind() const { return support; }  // 0 or more on a built surface, 1 the lift's cage
  bool crouching() const { return crouched; }
  // A toggled crouch ends when the crouch setting changes, and stays ended
  // when the setting comes back to TOGGLE.
  void endCrouch() {
    crouched = false;
    mover.crouchToggled = false;
  }
  int heldRope() const { return rope; }
  void holdRope(int index) { rope = index; }
  // One step of the local movement: the body takes up what was placed since
  // the last step, moves, and the view follows it.
  MoveOutcome move(const MoveContext& context);
  const LocalMovement& movement() const { return mover; }
  bool walking() const { return mover.walkTimer > 0.0f; }
  void setWalkSeconds(float seconds) { mover.walkTimer = seconds; }
  // The collision lists the move and the torch spot are built into, kept
  // so that each frame writes into the same room.
  std::vector<ColliderBox>& colliderBoxes() { return boxes; }
  std::vector<ColliderCapsule>& colliderCapsules() { return capsules; }
  const std::vector<ColliderBox>& colliderBoxes() const { return boxes; }
  const std::vector<ColliderCapsule>& colliderCapsules() const { return capsules; }

  // [SECTION] The view's modes.
  bool freeFlight() const { return flying; }
  void setFreeFlight(bool on) { flying = on; }
  bool thirdPerson() const { return behind; }
  void setThirdPerson(bool on) { behind = on; }
  bool autoPickup() const { return pickUp; }
  void setAutoPickup(bool on) { pickUp = on; }

  // [SECTION] The mouse. The view turns by the cursor's travel since the
  // last step, once it holds a position from this capture; the pitch stays
  // within -1.5..1.5.
  void mouseLook(bool captured, double cursorX, double cursorY, double sensitivity);
  // The next cursor position starts a new capture (the view does not jump).
  void forgetCursor() { cursorValid = false; }
  bool cursorHeld() const { return cursorValid; }
  // A left press already used (by a menu, the board or a placement) until
  // the button is let go.
  bool clickConsumed() const { return clickUsed; }
  void consumeClick() { clickUsed = true; }
  void releaseClick(bool leftDown) {
    if (clickUsed && !leftDown) clickUsed = false;
  }
  // Presses that were not down at the last step.
  bool freshLeft(bool leftDown) const { return leftDown && !leftWasDown; }
  bool freshRight(bool rightDown) const { return rightDown && !rightWasDown; }
  void buttonsSeen(bool leftDown, bool rightDown) {
    leftWasDown = leftDown;
    rightWasDown = rightDown;
  }

  // [SECTION] Held keys and what they count toward.
  // While down: the time down underground and not carried, and Space held
  // toward getting up (2.5 s; then held back until Space is let go). True
  // when the get-up request is to go now.
  bool downStep(bool down, bool carried, bool spaceHeld, float dt);
  float downTime() const { return downFor; }
  float getUpHold() const { return getUp; }
  float giveUpHold() const { return giveUp; }  // seconds Space is held while down

  // Back to town: a countdown from standing here with this health. It is
  // called off when `blocked` (down, carried or carrying), by a move of
  // more than 0.4 m or by lost health, and goes once `seconds` have passed.
  enum class Countdown { Idle, Counting, CalledOff, Done };
  void startBackToTown(float health);
  Countdown backToTownStep(bool blocked, float health, float dt, float seconds);
  float backToTownTimer() const { return backToTown; }

  // Filling the pack from a Storehouse spot: X held 0.45 s after a single
  // take. True when the fill is due now; anything else ends the hold.
  void startStockTake() { stockTake = 0.0f; }
  bool stockTaking() const { return stockTake >= 0.0f; }
  bool stockTakeStep(bool stillHeld, float dt);
  float stockTakeHold() const { return stockTake; }

  // E held to lift a teammate.
  bool liftingTeammate() const { return lifting; }
  void startLiftingTeammate() { lifting = true; }
  void stopLiftingTeammate() { lifting = false; }

private:
  glm::vec3 feet{0.0f};
  glm::vec3 moving{0.0f};
  float turn = 0.0f;
  float tilt = 0.0f;
  bool grounded = false;
  int support = -1;
  bool crouched = false;
  int rope = -1;
  bool flying = false;
  bool behind = false;
  bool pickUp = true;
  LocalMovement mover;
  glm::vec3 walkFrom{0.0f};
  std::vector<ColliderBox> boxes;
  std::vector<ColliderCapsule> capsules;

  double lastCursorX = 0.0, lastCursorY = 0.0;
  bool cursorValid = false;
  bool clickUsed = false;
  bool leftWasDown = false, rightWasDown = false;

  float downFor = 0.0f;
  float getUp = 0.0f;
  float giveUp = 0.0f;
  float backToTown = -1.0f;
  glm::vec3 backToTownFrom{0.0f};
  float backToTownHealth = 0.0f;
  float stockTake = -1.0f;
  bool lifting = false;
};

}  // namespace game
