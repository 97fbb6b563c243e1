#pragma once
// The local player's side of the lift: what E and R do at the crank, in the
// cage and at a station's post, how a held key turns a ring into winding, the
// prompt, and which bell swings for a ring. Every decision about the cage
// itself is the host's; these only send requests and read the game.
#include <glm/vec3.hpp>
#include <array>
#include <string>

namespace game {

class Game;

// What the local player holds at the lift.
enum class LiftHeld : int {
  None = 0,
  Winding = 1,      // at the crank
  Hauling = 2,      // the hand line in the cage
  CordRung = 3,     // the cage's cord just rung, its key still held
  BellRung = 4,     // a station's bell just rung where the cage can be let down
  LettingDown = 5,  // the brake cord
};

inline constexpr int kLiftBells = 5;  // station posts 0..2, the cage, the top signal bell
inline constexpr float kLiftHoldSeconds = 0.35f;

struct LiftHold {
  LiftHeld action = LiftHeld::None;
  int key = 0;            // the key that started it
  double pressTime = 0.0; // when E rang a bell
  std::array<double, kLiftBells> swingStart{-100.0, -100.0, -100.0, -100.0, -100.0};

  bool holding() const { return action != LiftHeld::None; }
};

// The cage hangs above this station, and a brake cord can let it down.
bool canLetDown(const Game& game, int station);
// How many of the local player's led guanacos a hitch request from here
// would put on the whim (0 away from a finished whim).
int whimHitchCount(const Game& game, const glm::vec3& position);
// R at the lift: wind or haul down. False when it did nothing (R then places a rope).
bool startLiftDown(Game& game, LiftHold& hold, const glm::vec3& position, int key);
// What R does when no site is being marked out: nothing while a lift hold is
// in progress (R does not interrupt the crank, the hand line or a cord);
// otherwise the lift's R, and where that started nothing the caller hangs a
// rope. Lifting a teammate is no lift hold.
enum class RPress : int { Nothing, Lift, Rope };
RPress pressR(Game& game, LiftHold& hold, const glm::vec3& position, int key);
// E at the lift: hitch, wind up, ring the cord or a station's bell.
bool useLift(Game& game, LiftHold& hold, const glm::vec3& position, double now, int key);
// Once a frame: keeps or ends the held action.
void liftHoldStep(Game& game, LiftHold& hold, const glm::vec3& position, bool keyDown, bool mouseCaptured, double now);
// The lift's prompt line for the local player, empty when none.
std::string liftPrompt(const Game& game, const LiftHold& hold, const glm::vec3& position);

// The bell a ring at this position swings: 0..2 the posts, 3 the cage, 4 the top.
int swingingBell(const glm::vec3& ringPosition);
// A bell's swing angle, radians, t seconds after its ring.
float bellSwing(float t);
// Height of a cage height's mark on the depth gauge behind the crank.
float liftGaugeHeight(const Game& game, float height);

}  // namespace game
