#pragma once
// What the local player's swing strikes besides cells, trees and hay: the
// guardian's weak point along the view, and the animal, trader or player
// under the crosshair. Pure queries over the local copy of the game; the
// App's swing sends the requests.
#include <glm/vec3.hpp>

#include <cstdint>

#include "game/game.h"

namespace game {

// The kind (0 an animal, 1 a trader, 2 a player) and id (the animal's or
// trader's id, a player's slot + 1) of a being aimed at; id 0 is nothing.
struct AimedBeing {
  int kind = 0;
  std::int32_t id = 0;
};

// The unbroken weak point nearest along the view within `reach` and half a
// metre of the look ray, not behind rock; -1 none (and for a beaten or
// missing guardian). `at` gets its position.
int aimedWeakPoint(const Game& game, const glm::vec3& eye, const glm::vec3& look, float reach, glm::vec3* at);
// The being under the crosshair within player.reach + 0.3, not behind rock.
// Only a player of the one strikable name is ever aimed at.
AimedBeing aimedBeing(const Game& game, const glm::vec3& eye, const glm::vec3& look);

}  // namespace game
