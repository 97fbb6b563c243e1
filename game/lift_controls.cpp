/*
 * Turns the local player's keys into lift requests, and the lift's state into prompts, bell swings
 * and a gauge height. useLift() and pressR() start a press and note it in LiftHold; liftHoldStep()
 * must then run while it lasts, to turn a long press into a job and to give the job up on release.
 * Places are tested here without slack, and requests go out through the game's send calls, so
 * nothing here moves the cage itself.
 */
#include "game/lift_controls.h"

#include <algorithm>
#include <cmath>

#include "game/animal_rules.h"
#include "game/game.h"

namespace game {
namespace {

bool busyOrDown(const Player& p) { return p.down != 0 || p.carrying >= 0 || p.carriedBy >= 0; }

float horizontalDistance(const glm::vec3& a, float x, float z) {
  const float dx = a.x - x, dz = a.z - z;
  return std::sqrt(dx * dx + dz * dz);
}

void sendJob(Game& game, town::WindMode mode, int direction) {
  game.sendLiftControl(static_cast<int>(mode), direction);
}

}  // namespace

// Uses the same 0.3 m margin as handleLiftControl(), so the prompt does not offer a job the host
// would refuse for the cage's height.
bool canLetDown(const Game& game, int station) {
  return station > 0 && !game.lift.tipping() && game.lift.cageY > town::stationStopY(station) + 0.3f;
}

// Gives 0 before looking at any animal unless the whim house is finished and the player is within
// 3 m of height 0 and 2.5 m of the walking circle.
int whimHitchCount(const Game& game, const glm::vec3& position) {
  if (!game.world.town.hasFinished(town::Building::WhimHouse) || std::fabs(position.y) >= 3.0f ||
      horizontalDistance(position, town::kWhimX, town::kWhimZ) >= town::kWhimRadius + 2.5f) {
    return 0;
  }
  return whimHitchable(game, game.localSlot, position);
}

bool startLiftDown(Game& game, LiftHold& hold, const glm::vec3& position, int key) {
  if (game.world.town.liftLevel < 1 || game.lift.tipping() || busyOrDown(game.localPlayer())) return false;
  town::WindMode mode = town::WindMode::None;
  if (game.nearWinch(position, 0.0f)) {
    mode = town::WindMode::Crank;
  } else if (game.inShaftColumn(position, 0.0f)) {
    mode = town::WindMode::HandLine;
  } else {
    return false;
  }
  sendJob(game, mode, -1);
  // The cast relies on both enums numbering these jobs alike: Crank must equal Winding, and
  // HandLine must equal Hauling. pressTime is not set, since the job begins at once and no long
  // press is awaited.
  hold.action = static_cast<LiftHeld>(mode);
  hold.key = key;
  return true;
}

// R falls through to the rope when the lift can't take it, but does nothing while another lift
// hold is running.
RPress pressR(Game& game, LiftHold& hold, const glm::vec3& position, int key) {
  if (hold.holding()) return RPress::Nothing;
  return startLiftDown(game, hold, position, key) ? RPress::Lift : RPress::Rope;
}

bool useLift(Game& game, LiftHold& hold, const glm::vec3& position, double now, int key) {
  // Hitching comes before the lift's own uses, so near the whim with an animal ready the same key
  // hitches it.
  if (whimHitchCount(game, position) >= 1) {
    game.sendHitchWhim();
    return true;
  }
  if (game.world.town.liftLevel < 1 || game.lift.tipping()) return false;
  if (game.nearWinch(position, 0.0f)) {
    sendJob(game, town::WindMode::Crank, 1);
    hold.action = LiftHeld::Winding;
    hold.key = key;
    return true;
  }
  // In the cage a press rings at once; if the key stays down, liftHoldStep() goes on to hauling.
  if (game.inShaftColumn(position, 0.0f)) {
    game.sendRingBell(3);
    hold.action = LiftHeld::CordRung;
  } else {
    const int station = game.liftStationAt(position, 0.0f);
    if (station < 0) return false;
    game.sendRingBell(station);
    // With the cage not far enough above there is nothing to let down, so the ring is the whole
    // action and no hold begins.
    if (!canLetDown(game, station)) return true;
    hold.action = LiftHeld::BellRung;
  }
  hold.key = key;
  hold.pressTime = now;
  return true;
}

void liftHoldStep(Game& game, LiftHold& hold, const glm::vec3& position, bool keyDown, bool mouseCaptured,
                  double now) {
  if (!hold.holding()) return;
  bool inPlace = false;
  switch (hold.action) {
    case LiftHeld::Winding: inPlace = game.nearWinch(position, 0.0f); break;
    case LiftHeld::Hauling:
    case LiftHeld::CordRung: inPlace = game.inShaftColumn(position, 0.0f); break;
    // Covers the bell and the brake cord. Station 0 fails here, as it does in the host's check.
    default: inPlace = game.liftStationAt(position, 0.0f) >= 1; break;
  }
  // Letting go, losing the mouse, leaving the place or being busy all end the hold in the same
  // way.
  if (keyDown && mouseCaptured && inPlace && !busyOrDown(game.localPlayer())) {
    // The action changes as the job is sent, so the request goes out once and not on every frame.
    if (now - hold.pressTime > kLiftHoldSeconds) {
      if (hold.action == LiftHeld::CordRung) {
        sendJob(game, town::WindMode::HandLine, 1);
        hold.action = LiftHeld::Hauling;
      } else if (hold.action == LiftHeld::BellRung) {
        sendJob(game, town::WindMode::BrakeCord, 0);
        hold.action = LiftHeld::LettingDown;
      }
    }
    return;
  }
  // A plain ring needs no clearing; a job that was taken does.
  if (hold.action == LiftHeld::Winding || hold.action == LiftHeld::Hauling || hold.action == LiftHeld::LettingDown) {
    sendJob(game, town::WindMode::None, 0);
  }
  hold.action = LiftHeld::None;
}

std::string liftPrompt(const Game& game, const LiftHold& hold, const glm::vec3& position) {
  const int hitch = whimHitchCount(game, position);
  if (hitch == 1) return "{E}: hitch your guanaco to the whim";
  if (hitch > 1) return "{E}: hitch your guanacos to the whim";
  if (game.world.town.liftLevel < 1) return "";
  const bool atCrank = game.nearWinch(position, 0.0f);
  const bool inCage = game.inShaftColumn(position, 0.0f);
  const int station = game.liftStationAt(position, 0.0f);
  // While the crate tips no control answers, so this hides the other prompts at the lift.
  if (game.lift.tipping()) return atCrank || inCage || station >= 0 ? "Tipping the crate" : "";
  const std::string target = game.stationName(game.lift.targetY);
  if (atCrank) {
    if (hold.action != LiftHeld::Winding) return "Hold {E}: wind up   hold {R}: wind down";
    return game.liftMoving() ? "Winding the lift to " + target : "Winding";
  }
  if (inCage) {
    if (hold.action == LiftHeld::Hauling) return game.liftMoving() ? "Hauling to " + target : "Hauling";
    // A ring while a trip is on stops the cage where it can brake to; a
    // standing cage that was called elsewhere stays where it is.
    const char* ring = game.liftIsMoving() ? "{E}: ring to stop"
                       : game.liftMoving() ? "{E}: ring to keep the cage here"
                                           : "{E}: ring";
    return std::string(ring) + "   hold {E}: haul up   hold {R}: down";
  }
  if (station >= 0) {
    const float stop = town::stationStopY(station);
    if (std::fabs(game.lift.cageY - stop) < 0.3f && !game.liftMoving()) return "";
    if (hold.action == LiftHeld::LettingDown) return "Letting the cage down";
    const std::string suffix = canLetDown(game, station) ? "   hold {E}: let it down" : "";
    // The cage is already called here. If it is under way there is nothing to do; if it stands,
    // someone has to drive it, and letting it down is offered when it hangs above.
    if (game.liftMoving() && std::fabs(game.lift.targetY - stop) < 0.3f) {
      if (game.liftIsMoving()) return "The lift is coming";
      return suffix.empty() ? "Rung: waiting for someone to wind it" : "{E}: ring" + suffix;
    }
    return "{E}: ring for the lift" + suffix;
  }
  return "";
}

// Tells which bell a point belongs to: 4 for the signal bell at the top, a station's number near
// its post, and otherwise 3, the number the cage's cord also uses.
int swingingBell(const glm::vec3& p) {
  const glm::vec3 d = p - town::kTopSignalBell;
  if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) < 0.5f) return 4;
  for (int s = 0; s < town::kStationCount; ++s) {
    if (horizontalDistance(p, town::kPostX, town::kPostZ) < 0.5f &&
        std::fabs(p.y - (town::stationFloorY(s) + town::kStationBellAbove)) < 1.0f) {
      return s;
    }
  }
  return 3;
}

float bellSwing(float t) {
  if (t < 0.0f || t > 3.0f) return 0.0f;
  // A swing that dies away: the first peak is about 0.36 at 0.14 s, and by 3 s less than 0.004 is
  // left, so the cut to 0 does not show.
  return 0.45f * std::exp(-1.6f * t) * std::sin(11.0f * t);
}

float liftGaugeHeight(const Game& game, float h) {
  const int n = std::clamp(game.world.town.liftLevel, 1, town::kStationCount - 1);
  // Stays at the deepest open station if the cage hangs below its stop and no interval matches.
  float u = static_cast<float>(n);
  for (int k = 0; k < n; ++k) {
    const float upper = town::stationStopY(k), lower = town::stationStopY(k + 1);
    if (h >= lower) {
      // Counts in stations, not metres, so each gets an equal share of the gauge however far apart
      // they lie. Halfway between stops 1 and 2 of 2, u is 1.5 and the result 1.9 - 0.675 = 1.225;
      // the top gives 1.9 and the deepest stop 1.0.
      u = static_cast<float>(k) + (upper - h) / std::max(upper - lower, 0.01f);
      break;
    }
  }
  return 1.45f + 0.45f - u * 0.9f / static_cast<float>(n);
}

}  // namespace game
