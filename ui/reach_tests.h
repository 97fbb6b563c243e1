#pragma once
// What the local player is at or looking at in the town: the project board,
// a finished building's bench, the Infirmary's shelf, a door, the winch, a
// building site or a plot on the ground, a downed teammate, a hay tussock. Small geometric tests over the
// player's feet, eye and view and the town record; they change nothing and
// are asked every frame by the prompt and on every key by the use key.
#include <glm/vec3.hpp>

#include <cstdint>
#include <optional>
#include <vector>

#include "world/cell_grid.h"
#include "world/item_counts.h"

namespace tuning {
class Table;
}
namespace game {
class Game;
struct Player;
}  // namespace game
namespace town {
struct HayPatch;
struct Tree;
struct Site;
struct Town;
}  // namespace town

namespace ui {

struct ReachView {
  glm::vec3 position{0.0f};  // the feet
  glm::vec3 eye{0.0f};
  glm::vec3 look{0.0f, 0.0f, -1.0f};  // unit
};

// Where the notice board stands, and the winch's delivery point.
inline constexpr glm::vec3 kProjectBoardPoint{-3.0f, 0.0f, -9.0f};
inline constexpr glm::vec3 kWinchPoint{0.0f, 0.6f, -3.5f};

// Within 3 m of the board, less than 3 m from the ground.
bool nearProjectBoard(const glm::vec3& position);
// At the bench of the first finished site of that kind (within 1.7 m).
bool nearBenchOf(const town::Town& town, const glm::vec3& position, int building);
// At the revive-pack shelf of the first finished Infirmary (within 1.2 m).
bool nearInfirmaryShelf(const town::Town& town, const glm::vec3& position);
// The first finished Forge, Lamp-maker or Infirmary whose door is within
// 2 m, standing on the ground; -1 none.
int doorInReach(const town::Town& town, const glm::vec3& position);
// The unfinished site on the plot the view points down at, within 14 m;
// -1 none, and none in the mine.
int siteUnderCrosshair(const town::Town& town, const ReachView& view);
// The plot the view meets the ground on; none at or above the horizon. The
// Storehouse is only ever marked on its own plot.
std::optional<game::Plot> plotUnderCrosshair(const ReachView& view, int markKind);
// Facing the winch from within 3.2 m of it.
bool lookingAtWinch(const ReachView& view);

// Facing the winch with something in the pack that the lift's project
// still needs, while that project may take it.
bool canGiveAtWinch(const town::Town& town, const tuning::Table& tuning, bool guardianFallen,
                    const game::ItemCounts& pack, const ReachView& view);

// A downed teammate is in reach under 2.5 m from where they are shown, so
// that the use key, the revive key and the prompt agree at the edge.
inline constexpr float kDownedReach = 2.5f;
bool downedWithinReach(const game::Player& player, const glm::vec3& position);
// The first other slot (in slot order, not the nearest) whose player is
// down within reach and carried by nobody or by the local player; -1 none.
int downedPlayerInReach(const game::Game& game, const glm::vec3& position);

// The standing tree of `trees` whose trunk the view meets within reach
// ("player.reach" along the ground): the nearest along the ray (the later
// on a tie), within its trunk's radius + 0.15 m and no higher than 3 m up
// it; a felled one stands again "tree.regrow_expeditions" expeditions
// after its fall; -1 none, and none in the mine.
int treeInReach(const std::vector<town::Tree>& trees, const std::vector<std::int32_t>& cut, std::int32_t expedition,
                const tuning::Table& tuning, const ReachView& view);
// The tussock of `tussocks` the view aims at within reach ("player.reach"
// + 0.5 along the view): the nearest along the ray (the later on a tie)
// that stands, a cut one standing again "hay.regrow_expeditions"
// expeditions after its cut; -1 none, and none in the mine.
int tussockInReach(const std::vector<town::HayPatch>& tussocks, const std::vector<std::int32_t>& cut,
                   std::int32_t expedition, const tuning::Table& tuning, const ReachView& view);

}  // namespace ui
