#pragma once
// The host's developer set-ups of the command line that reach the world as
// the local player enters it: the hour of day, the town's pickaxe and lamp
// tiers, and a pack filled with coal. Each is applied only when given.
#include "game/game.h"

namespace game {

struct HostSetUps {
  float hour = -1.0f;    // below 0: not given
  int pickaxeTier = -1;  // below 0: not given
  int lampTier = -1;     // below 0: not given
};

// The hour (modulo 24), then the pickaxe tier (at most 3), then the lamp
// tier (at most 2, every slot's lamp lit and full). Host only.
void applyHostSetUps(Game& game, const HostSetUps& setUps);

// Tops the local player's pack up with coal to its capacity and tells
// everyone. Host only; nothing without a local slot.
void fillPackWithCoal(Game& game);

}  // namespace game
