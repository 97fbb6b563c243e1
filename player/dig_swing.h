#pragma once
// The local player's swing rhythm, without a window: while the dig button is
// held the tool swings in cycles of the swing length; halfway through a
// target swing the blow lands (and a short hit-stop holds the tool), halfway
// through a free swing the swing request goes out. The App searches the
// target each frame and acts on what a step reports.
#include "player/digging.h"

namespace game {

struct SwingInput {
  float dt = 0.0f;
  float swingSeconds = 0.4f;  // game::Game::digSwingSeconds
  float hitStop = 0.05f;      // feel.hitstop
  bool wants = false;         // the button is held (or --dig)
  bool down = false;
  bool marking = false;       // a site is being marked out
  bool carried = false;
  bool hasTarget = false;     // the search found a cell, tree or tussock this frame
};

struct SwingOutput {
  bool strike = false;     // a target swing's blow lands now
  bool sendSwing = false;  // a free swing reached its middle
  bool whoosh = false;     // the swing sound, once a cycle at 40 %
};

struct DigSwing {
  float timer = 0.0f;      // seconds into the current swing
  bool struck = false;     // the current target swing's blow has landed
  bool airSwing = false;   // this frame swings without a target
  float hitStop = 0.0f;    // seconds the tool still holds after a blow
  bool cueDone = false;    // the swing sound has played this cycle

  SwingOutput step(const SwingInput& in);
  // The first-person tool's pose for this swing.
  float pose(float swingSeconds) const { return swingPose(timer, std::max(swingSeconds, 0.05f)); }
};

}  // namespace game
