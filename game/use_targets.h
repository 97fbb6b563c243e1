#pragma once
// What the use key and its prompt reach around the local player: the pile
// at the feet, the led pack animals, the teammate in front, the Storehouse's
// yard and spots. Pure queries over the game; the App acts on them.
#include <glm/vec3.hpp>

#include <string>
#include <vector>

#include "game/game.h"
#include "town/workshops.h"

namespace game {

// Not a left pack, only storable kinds, and coal, iron or ancient glass
// among them.
bool isOrePile(const Pile& pile);
// The pile nearest to the feet + 0.5 m within 2.6 m (the earlier on a tie),
// -1 none.
int nearestPileIndex(const std::vector<Pile>& piles, const glm::vec3& feet);
// The animals `slot` leads that carry a pack, within 8 m on the ground
// plane and 4 m in height of that player.
std::vector<const Creature*> ledPackAnimals(const Game& game, int slot);
// The prompt at a pile while the pack is full.
std::string pilePrompt(const Game& game, const Pile& pile);
// The local line the use key writes when a full pack's ore pile goes to the
// led animals: empty when none of them has room.
std::string ledLoadLine(const Game& game, const Pile& pile);
// The other standing player the look ray meets first within 2.5 m, -1 none.
int playerInFront(const Game& game, const glm::vec3& eye, const glm::vec3& look);
// A finished Storehouse and the feet in its yard.
bool atTipSpot(const Game& game, const glm::vec3& feet);
// What a tip would store: the storable kinds of the pack and of the led pack
// animals' packs.
ItemCounts broughtCounts(const Game& game, int slot);
// The Storehouse spot (0..5) the look ray meets within reach in the yard,
// -1 none.
int storehouseSpotAt(const Game& game, const glm::vec3& feet, const glm::vec3& eye, const glm::vec3& look, float reach);

// At the Carpenter's bench, X makes a support and Z planks: empty when the
// pack and the stock together pay the price, else the host's refusal
// ("Support: needs 2 wood"), said at once since nothing is sent.
std::string carpenterRefusal(const Game& game, int slot, town::Recipe recipe);

}  // namespace game
