// The App's glue for the lift: the keys, the held action, the prompt and
// the swinging bells. The rules are game/lift_controls.*.
#include "app/app.h"

#include <GLFW/glfw3.h>

namespace {

bool localPlayerFree(const game::Game& g) {
  const game::Player& p = g.localPlayer();
  return p.down == 0 && p.carrying < 0 && p.carriedBy < 0;
}

}  // namespace

bool App::useLift() {
  if (!game || game->localSlot < 0) return false;
  return game::useLift(*game, liftHold, position, time, GLFW_KEY_E);
}

bool App::startLiftDown() {
  if (!game || game->localSlot < 0 || placing != 0 || liftHold.holding() || !localPlayerFree(*game)) return false;
  return game::startLiftDown(*game, liftHold, position, GLFW_KEY_R);
}

void App::liftHoldTick(float dt) {
  (void)dt;
  if (!game || game->localSlot < 0) return;
  game::liftHoldStep(*game, liftHold, position, window.isKeyDown(liftHold.key), window.isMouseCaptured(), time);
}

std::string App::liftPrompt() const {
  if (!game || game->localSlot < 0) return "";
  return game::liftPrompt(*game, liftHold, position);
}

bool App::liftPromptHasUse() const { return liftPrompt().find("{E}") != std::string::npos; }
