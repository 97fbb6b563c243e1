/*
 * Advances one swing timer per frame and reports when the sound, the blow or the swing request is
 * due. A step runs as a free swing, a target swing or neither; the last clears the timer and
 * flags, so the next swing starts from zero.
 */
#include "player/dig_swing.h"

#include <algorithm>

namespace game {

SwingOutput DigSwing::step(const SwingInput& in) {
  SwingOutput out;
  const float s = std::max(in.swingSeconds, 0.05f);
  const bool may = in.wants && !in.down && in.marking == false;
  airSwing = may && !in.carried && !in.hasTarget;
  const bool targetSwing = may && in.hasTarget;

  auto advance = [&](float by) {
    const float before = timer;
    timer += by;
    if (!cueDone && before < 0.4f * s && 0.4f * s <= timer) {
      cueDone = true;
      out.whoosh = true;
    }
    return before;
  };

  if (airSwing) {
    const float before = advance(in.dt);
    if (before < 0.5f * s && 0.5f * s <= timer) out.sendSwing = true;
    if (timer >= s) {
      timer -= s;
      cueDone = false;
    }
    struck = false;
    hitStop = 0.0f;
  } else if (targetSwing) {
    float by = in.dt;
    // The hold is paid out of dt first: a hold of 0.05 s against frames of 0.03 stops the first
    // and leaves 0.01 for the second.
    if (hitStop > 0.0f) {
      const float held = std::min(in.dt, hitStop);
      hitStop -= held;
      by -= held;
    }
    advance(by);
    if (!struck && timer >= 0.5f * s) {
      // The blow lands at exactly the middle; a long frame's overshoot is
      // dropped, so no blow is lost or doubled.
      struck = true;
      timer = 0.5f * s;
      hitStop = std::max(in.hitStop, 0.0f);
      out.strike = true;
    }
    if (timer >= s) {
      timer -= s;
      struck = false;
      cueDone = false;
    }
  } else {
    timer = 0.0f;
    struck = false;
    hitStop = 0.0f;
    cueDone = false;
  }
  return out;
}

}  // namespace game
