#pragma once
// The host's reach rules for the animals and the Corral's points, shared by
// the animal requests and the prompts that offer them.
#include <cstdint>

#include "game/game.h"

namespace game {

// An animal a player feeds, leads or shears stands this near (ground plane)
// and within this height of them.
inline constexpr float kAnimalReach = 3.5f;
inline constexpr float kAnimalReachHeight = 2.5f;
// A led animal walks in a line up to about 6 m behind its leader; it is
// beside them (for penning, hitching and the packs) within these.
inline constexpr float kLedReach = 8.0f;
inline constexpr float kLedReachHeight = 4.0f;
// The town's ground: the Corral, the whim and the benches are worked from
// within this height of it.
inline constexpr float kTownHeightWindow = 3.0f;

// The animal with that id when it stands within reach of the player.
Creature* animalInReach(Game& game, const Player& player, std::int32_t id);
bool ledAnimalNear(const Creature& c, const Player& player);
bool ledAnimalNear(const Creature& c, const glm::vec3& leader);
// What a hitch request puts on the whim: the draft animals that `slot` leads
// and that walk beside the leader standing at `leader`, one to each free arm
// while arms last. The host hitches by this rule and the prompt offers by it.
bool hitchableToWhim(const Creature& c, int slot, const glm::vec3& leader);
int freeWhimArms(const Game& game);
int whimHitchable(const Game& game, int slot, const glm::vec3& leader);
// Puts pieces into the player's pack as far as its room allows (only the
// storable kinds count); the rest falls as a new pile 1 m above the player.
// The caller sends the pack.
void giveToPlayer(Game& game, int slot, int kind, int count);
glm::vec3 corralBenchPoint(const town::Site& corral);
glm::vec3 corralTroughPoint(const town::Site& corral);

}  // namespace game
