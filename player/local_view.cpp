// The local player's view between steps: placing and moving the body, the
// mouse look, and the timers of the held keys.
#include "player/local_view.h"

#include <glm/vec2.hpp>
#include <glm/geometric.hpp>

#include <algorithm>

namespace game {

namespace {
constexpr float kGetUpSeconds = 2.5f;
constexpr float kStockTakeSeconds = 0.45f;
constexpr float kUndergroundY = -2.0f;
constexpr double kMouseTurnPerPixel = 0.0022;  // radians at sensitivity 1
}  // namespace

void LocalView::teleport(const glm::vec3& at) {
  feet = at;
  moving = glm::vec3(0.0f);
  rope = -1;
  mover.place(feet);
}

void LocalView::enter(std::optional<float> cageY, float walkSeconds) {
  mover.place(feet);
  // Without this the first step would take the whole gap between the old noted height and the
  // cage's as travel, and shift a rider by it.
  if (cageY) mover.lastCageHeight = *cageY;
  mover.walkTimer = walkSeconds;
  walkFrom = feet;
}

MoveOutcome LocalView::move(const MoveContext& context) {
  // Whatever placed the player since the last step (a start option, the
  // host) moved the feet; the body follows them.
  if (mover.body.position != feet) mover.place(feet);
  // These overwrite what place has just cleared, so placeAt keeps the speed and the rope, while
  // teleport drops both.
  mover.body.velocity = moving;
  mover.body.ropeIndex = rope;
  const MoveOutcome out = mover.step(context);
  feet = mover.body.position;
  moving = mover.body.velocity;
  rope = mover.body.ropeIndex;
  // What the local footsteps read.
  grounded = mover.body.grounded;
  support = mover.body.grounded ? mover.body.groundId : -1;
  crouched = mover.crouched;
  return out;
}

void LocalView::mouseLook(bool captured, double cursorX, double cursorY, double sensitivity) {
  if (captured && cursorValid) {
    const double k = sensitivity * kMouseTurnPerPixel;
    // At sensitivity 1, 100 pixels to the right turn the yaw by -0.22.
    turn -= static_cast<float>((cursorX - lastCursorX) * k);
    tilt = std::clamp(static_cast<float>(tilt - (cursorY - lastCursorY) * k), -1.5f, 1.5f);
  }
  lastCursorX = cursorX;
  lastCursorY = cursorY;
  cursorValid = true;
}

bool LocalView::downStep(bool down, bool carried, bool spaceHeld, float dt) {
  if (!down) {
    downFor = 0.0f;
    getUp = 0.0f;
    return false;
  }
  if (feet.y < kUndergroundY && !carried) downFor += dt;
  if (!spaceHeld) {
    getUp = 0.0f;
  } else if (getUp >= 0.0f) {
    getUp += dt;
    if (getUp >= kGetUpSeconds) {
      // The negative value blocks a second request while Space stays down; letting go sets it back
      // to 0.
      getUp = -1.0f;
      return true;
    }
  }
  return false;
}

void LocalView::startBackToTown(float health) {
  backToTownFrom = feet;
  backToTown = 0.0f;
  backToTownHealth = health;
}

LocalView::Countdown LocalView::backToTownStep(bool blocked, float health, float dt, float seconds) {
  if (backToTown < 0.0f) return Countdown::Idle;
  // Only travel along the ground plane counts, so rising or sinking in place does not call it off.
  const float moved = glm::length(glm::vec2(feet.x - backToTownFrom.x, feet.z - backToTownFrom.z));
  // The 0.01 lets tiny health differences pass: from 50, a drop to 49.995 keeps counting.
  if (blocked || moved > 0.4f || health < backToTownHealth - 0.01f) {
    backToTown = -1.0f;
    return Countdown::CalledOff;
  }
  backToTown += dt;
  if (backToTown >= seconds) {
    // Negative means idle, so Done, like CalledOff, is returned once and the next step gives Idle.
    backToTown = -1.0f;
    return Countdown::Done;
  }
  return Countdown::Counting;
}

bool LocalView::stockTakeStep(bool stillHeld, float dt) {
  if (stockTake < 0.0f) return false;
  if (!stillHeld) {
    stockTake = -1.0f;
    return false;
  }
  stockTake += dt;
  if (stockTake < kStockTakeSeconds) return false;
  // Ending the hold here makes the fill due once; another needs startStockTake again.
  stockTake = -1.0f;
  return true;
}

}  // namespace game
