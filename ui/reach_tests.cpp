/*
 * Answers what the player stands at or looks at by testing points against fixed or tuned
 * distances, keeping nothing between calls. Walk-up spots are judged from the feet: a height band
 * around y = 0, then the distance across the ground. Plots, sites, trees and tussocks are found
 * along the view ray from the eye. An index returned points into the caller's own list, with -1
 * for none, so it holds only while that list keeps its order.
 */
#include "ui/reach_tests.h"

#include <cmath>

#include <glm/geometric.hpp>

#include "core/tuning.h"
#include "game/game.h"
#include "town/town.h"
#include "town/trees.h"

namespace ui {
namespace {

// Height is ignored, so callers test y apart.
float horizontal(const glm::vec3& a, const glm::vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// The first finished site of a kind, or null.
const town::Site* firstBuilt(const town::Town& town, int building) {
  // Checked before the cast to one byte, where -1 would turn into 255 and 256 into 0, a different
  // kind.
  if (building < 0 || building >= town::kBuildingCount) return nullptr;
  const int index = town.indexOfBuilt(static_cast<std::uint8_t>(building));
  return index >= 0 ? &town.sites[static_cast<std::size_t>(index)] : nullptr;
}

}  // namespace

bool nearProjectBoard(const glm::vec3& p) { return std::fabs(p.y) < 3.0f && horizontal(p, kProjectBoardPoint) < 3.0f; }

bool nearBenchOf(const town::Town& town, const glm::vec3& p, int building) {
  const town::Site* s = firstBuilt(town, building);
  // The null test must come first, since the bench point is placed through the site. Height is
  // measured from y = 0, not from the site.
  return s != nullptr && std::fabs(p.y) <= 3.0f && horizontal(p, town::Site::toWorld(*s, town::kBenchPoint)) < 1.7f;
}

bool nearInfirmaryShelf(const town::Town& town, const glm::vec3& p) {
  const town::Site* s = firstBuilt(town, static_cast<int>(town::Building::Infirmary));
  return s != nullptr && std::fabs(p.y) <= 3.0f && horizontal(p, town::Site::toWorld(*s, town::kRevivePackSpot)) < 1.2f;
}

int doorInReach(const town::Town& town, const glm::vec3& p) {
  // Negated so that a NaN height also gives -1.
  if (!(std::fabs(p.y) < 1.5f)) return -1;
  for (std::size_t i = 0; i < town.sites.size(); ++i) {
    const town::Site& s = town.sites[i];
    if (s.finished && town::hasDoor(s.building) && horizontal(p, town::Site::doorPoint(s)) < 2.0f) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

std::optional<game::Plot> plotUnderCrosshair(const ReachView& v, int markKind) {
  if (markKind == static_cast<int>(town::Building::Storehouse)) return town::fixedPlot(static_cast<std::uint8_t>(markKind));
  if (!(v.look.y < -0.05f)) return std::nullopt;
  // The ray meets y = 0 after t look lengths: an eye at 1.6 with look.y -0.5 gives t = 3.2. The
  // guard above keeps the divisor off zero.
  const float t = -v.eye.y / v.look.y;
  const float x = v.eye.x + t * v.look.x, z = v.eye.z + t * v.look.z;
  return game::plotOfPosition({x, 0.0f, z});
}

int siteUnderCrosshair(const town::Town& town, const ReachView& v) {
  if (v.position.y < -2.0f || v.look.y >= -0.05f) return -1;
  const float t = -v.eye.y / v.look.y;
  const float x = v.eye.x + t * v.look.x, z = v.eye.z + t * v.look.z;
  const game::Plot plot = game::plotOfPosition({x, 0.0f, z});
  // The 14 m run from the feet to the plot's centre, not to the point looked at.
  if (horizontal(v.position, game::plotCenter(plot.x, plot.z)) > 14.0f) return -1;
  for (std::size_t i = 0; i < town.sites.size(); ++i) {
    const town::Site& s = town.sites[i];
    if (s.plotX == plot.x && s.plotZ == plot.z && !s.finished) return static_cast<int>(i);
  }
  return -1;
}

bool canGiveAtWinch(const town::Town& town, const tuning::Table& tuning, bool guardianFallen,
                    const game::ItemCounts& pack, const ReachView& view) {
  if (!lookingAtWinch(view) || !town.checkProject(town::kLiftProject, guardianFallen, nullptr)) return false;
  const game::ItemCounts left = town.remainingCost(tuning, town::kLiftProject);
  // One kind both needed and carried is enough: 1 iron against 4 missing passes, 10 wood against
  // none missing does not. giveableCounts lists the same six kinds, and the two must match for the
  // prompt to agree with this test.
  for (game::ItemKind kind : {game::ItemKind::Coal, game::ItemKind::Iron, game::ItemKind::AncientGlass,
                              game::ItemKind::Wood, game::ItemKind::Hay, game::ItemKind::Fleece}) {
    if (left[kind] > 0 && pack[kind] > 0) return true;
  }
  return false;
}

bool lookingAtWinch(const ReachView& v) {
  if (!(std::fabs(v.position.y) <= 3.0f)) return false;
  const glm::vec3 to = kWinchPoint - v.eye;
  const float length = glm::length(to);
  if (!(length < 3.2f) || length <= 0.0f) return false;
  // A cosine of 0.75 allows about 41 degrees off the line to the winch; this holds only for a unit
  // look.
  return glm::dot(to / length, v.look) > 0.75f;
}

bool downedWithinReach(const game::Player& player, const glm::vec3& position) {
  return player.down != 0 && glm::distance(player.shownPosition, position) < kDownedReach;
}

int downedPlayerInReach(const game::Game& game, const glm::vec3& position) {
  for (int slot = 0; slot < game::kMaxPlayers; ++slot) {
    const game::Player& p = game.players[static_cast<std::size_t>(slot)];
    // Someone the local player already carries still counts; someone another player carries does
    // not.
    if (slot == game.localSlot || !p.inUse || (p.carriedBy >= 0 && p.carriedBy != game.localSlot)) continue;
    if (downedWithinReach(p, position)) return slot;
  }
  return -1;
}

int treeInReach(const std::vector<town::Tree>& trees, const std::vector<std::int32_t>& cut, std::int32_t expedition,
                const tuning::Table& tuning, const ReachView& view) {
  if (view.position.y < -2.0f) return -1;
  const glm::vec3& e = view.eye;
  const glm::vec3& d = view.look;
  const float a = d.x * d.x + d.z * d.z;
  // A nearly vertical look has no ground direction, and a is a divisor below.
  if (a < 0.0001f) return -1;
  const float reach = tuning.get("player.reach", 3.5f);
  const float regrow = tuning.get("tree.regrow_expeditions", 3.0f);
  float best = reach;
  int found = -1;
  for (int i = 0; i < static_cast<int>(trees.size()); ++i) {
    const town::Tree& t = trees[static_cast<std::size_t>(i)];
    const float w = t.position.x - e.x, b = t.position.z - e.z;
    // A cheap first cut; the extra metre keeps any trunk of up to 0.85 m radius that the later
    // tests could accept.
    if (std::sqrt(w * w + b * b) > reach + 1.0f) continue;
    if (!town::standsAgain(cut, i, expedition, regrow)) continue;
    // Where the ray, seen from above, passes closest to the trunk's axis, as a length along the
    // unit look. With look (0.8, -0.6, 0) and a tree 2 m ahead in x, s = 1.6 / 0.64 = 2.5, and
    // from an eye at 1.6 the ray is then at height 0.1.
    const float s = (w * d.x + b * d.z) / a;
    // best starts at the reach, so this one test is both the limit and the nearest so far.
    if (!(s > 0.0f) || s > best) continue;
    const float px = e.x + d.x * s - t.position.x, pz = e.z + d.z * s - t.position.z;
    if (std::sqrt(px * px + pz * pz) > t.trunkRadius + 0.15f) continue;
    const float y = e.y + s * d.y;
    if (y < t.position.y || y > t.position.y + 3.0f) continue;
    best = s;
    found = i;
  }
  return found;
}

int tussockInReach(const std::vector<town::HayPatch>& tussocks, const std::vector<std::int32_t>& cut,
                   std::int32_t expedition, const tuning::Table& tuning, const ReachView& view) {
  if (view.position.y < -2.0f) return -1;
  const glm::vec3& e = view.eye;
  const glm::vec3& d = view.look;
  const float reach = tuning.get("player.reach", 3.5f) + 0.5f;
  const float regrow = tuning.get("hay.regrow_expeditions", 2.0f);
  float best = 1e9f;
  int found = -1;
  for (int i = 0; i < static_cast<int>(tussocks.size()); ++i) {
    const town::HayPatch& h = tussocks[static_cast<std::size_t>(i)];
    if (std::fabs(h.position.x - e.x) > reach + 1.0f || std::fabs(h.position.z - e.z) > reach + 1.0f) continue;
    // The target is a point 0.4 of the way up the tussock, and its distances are taken in all
    // three dimensions, unlike the flat trunk test.
    const glm::vec3 aim = h.position + glm::vec3(0.0f, 0.4f * h.height, 0.0f);
    const float along = glm::dot(aim - e, d);
    // An equal distance replaces the earlier: the later tussock wins a tie.
    if (!(along > 0.0f) || along > reach || along > best) continue;
    // e + d * along is the ray's nearest point to the aim, so this is how far the view misses it.
    if (glm::length(aim - (e + d * along)) > h.size + 0.35f) continue;
    if (!town::standsAgain(cut, i, expedition, regrow)) continue;
    best = along;
    found = i;
  }
  return found;
}

}  // namespace ui
