#pragma once
// The local player's side of the animals: the animal in front of them, the
// line that tells what it is and what the use key would do to it, the
// Corral's bench and trough lines, and sending what those lines offer. They
// read the local copy of the game and change nothing themselves; with `act`
// set each sends the request its text offers.
#include <glm/vec3.hpp>
#include <cstdint>
#include <string>

#include "game/game.h"

namespace game {

// The nearest animal in front of the player (feet at `position`, looking
// along `look`) within 3.4 m, 0 when none.
std::int32_t animalInFront(const Game& game, const glm::vec3& position, const glm::vec3& look);
// Species, age, sex and condition, and the use key's offer ("{E}: ...").
void animalStatusText(Game& game, std::string& out, std::int32_t id, bool act);
// At the Corral's bench (rope, or with `alternative` a poncho) or trough.
void corralPrompt(Game& game, const glm::vec3& position, std::string& out, bool act, bool alternative);
// Let go of every animal the local player leads, one request each.
void releaseLedAnimals(Game& game);
bool nearTrough(const Game& game, const glm::vec3& position);
bool nearCorralBench(const Game& game, const glm::vec3& position);

}  // namespace game
