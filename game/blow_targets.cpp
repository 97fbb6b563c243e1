/*
 * Finds what the view ray meets by measuring how far chosen points lie from it, not by testing
 * meshes. Distances along the ray come from dot products, so `look` must have length 1. Each query
 * keeps the nearest hit in `best` and casts against rock once, at the end, for the winner alone.
 * If rock hides that winner the answer is nothing, with no second choice behind it.
 */
#include "game/blow_targets.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "creatures/combat.h"
#include "creatures/species.h"

namespace game {
namespace {

// A target counts as hidden when rock lies this much nearer along the ray.
constexpr float kRockMargin = 0.3f;
// Traders and players are aimed at along a post from the knees to the head.
constexpr float kPersonLow = 0.4f, kPersonHigh = 1.5f, kPersonRadius = 0.38f;

bool hiddenByRock(const Game& game, const glm::vec3& eye, const glm::vec3& look, float distance) {
  const RayHit hit = game.world.grid.raycast(eye, look, distance);
  // For a target at 3.0 m, rock at 2.6 m hides it and rock at 2.8 m doesn't, so a body touching a
  // wall can still be struck.
  return hit.hit && hit.distance < distance - kRockMargin;
}

// Points at 0, 1/2 and 1 of the segment a..b: the nearest along the ray
// within `radius` of it and within `limit` (and `best`) wins.
bool segmentHit(const glm::vec3& eye, const glm::vec3& look, const glm::vec3& a, const glm::vec3& b, float radius,
                float limit, float& best) {
  bool found = false;
  for (float f : {0.0f, 0.5f, 1.0f}) {
    const glm::vec3 point = a + (b - a) * f;
    const float t = glm::dot(point - eye, look);
    // Written as a negation so that a NaN fails too, along with points behind the eye. `best`
    // carries over between calls, so a later target must be at least as near.
    if (!(t > 0.0f) || t > limit || t > best) continue;
    if (glm::length(eye + look * t - point) > radius) continue;
    best = t;
    found = true;
  }
  return found;
}

}  // namespace

int aimedWeakPoint(const Game& game, const glm::vec3& eye, const glm::vec3& look, float reach, glm::vec3* at) {
  if (!game.guardian || game.guardian->beaten()) return -1;
  const Guardian& g = *game.guardian;
  float best = reach;
  int chosen = -1;
  glm::vec3 where(0.0f);
  for (int k = 0; k < 3; ++k) {
    // A weak point with nothing left is broken and can't be aimed at.
    if (g.weakPoints[static_cast<std::size_t>(k)] <= 0.0f) continue;
    const glm::vec3 p = g.weakPointPosition(k);
    const glm::vec3 d = p - eye;
    const float along = glm::dot(d, look);
    if (along > 0.0f && along < best && glm::length(d - look * along) < 0.5f) {
      best = along;
      chosen = k;
      where = p;
    }
  }
  // `at` is written only after this test, so it stays untouched whenever the result is -1.
  if (chosen >= 0 && hiddenByRock(game, eye, look, best)) return -1;
  if (chosen >= 0 && at) *at = where;
  return chosen;
}

AimedBeing aimedBeing(const Game& game, const glm::vec3& eye, const glm::vec3& look) {
  // Falls back to 3.5 without tuning, which makes 3.8 m with the margin.
  const float reach = (game.tuning ? game.tuning->get("player.reach", 3.5f) : 3.5f) + 0.3f;
  float best = 1e9f;
  AimedBeing found;
  for (const Creature& c : game.world.creatures) {
    // A cheap first cut, 6.3 m at the default reach, that leaves room for long bodies whose middle
    // is farther off than their near end.
    if (glm::length(c.shownPosition - eye) > reach + 2.5f) continue;
    const SpeciesInfo& info = speciesInfo(c.species);
    const float s = std::sin(c.shownYaw), co = std::cos(c.shownYaw);
    const float length = info.bodyLength, neck = info.neckLength;
    const float width = std::max(info.bodyWidths[0], info.bodyWidths[1]);
    const float h = 0.85f * info.bodyHeight;
    // Forward is (sin yaw, cos yaw) on x and z. At yaw 0, a body 1 m long with a 0.5 m neck runs
    // from z -0.45 to z 0.7, and the head end is 0.25 m higher.
    const glm::vec3 tail = c.shownPosition + glm::vec3(-s * 0.45f * length, h, -co * 0.45f * length);
    const glm::vec3 head = c.shownPosition + glm::vec3(s * (0.5f * length + 0.4f * neck), h + 0.5f * neck,
                                                       co * (0.5f * length + 0.4f * neck));
    // The limit adds the body's radius because distance is measured to its middle line, while the
    // blow lands on its side.
    if (segmentHit(eye, look, tail, head, 0.75f * width, 0.75f * width + reach, best)) found = {0, c.id};
  }
  auto person = [&](const glm::vec3& feet) {
    if (glm::length(feet - eye) > reach + 2.5f) return false;
    return segmentHit(eye, look, feet + glm::vec3(0.0f, kPersonLow, 0.0f), feet + glm::vec3(0.0f, kPersonHigh, 0.0f),
                      kPersonRadius, reach + kPersonRadius, best);
  };
  for (const Trader& t : game.traders) {
    if (person(t.shownPosition)) found = {1, t.id};
  }
  for (int slot = 0; slot < kMaxPlayers; ++slot) {
    const Player& p = game.players[static_cast<std::size_t>(slot)];
    if (slot == game.localSlot || !p.inUse || p.down || !strikablePlayerName(p.name)) continue;
    // Slot + 1 keeps slot 0 apart from id 0, which means nothing was found.
    if (person(p.shownPosition)) found = {2, slot + 1};
  }
  if (found.id != 0 && hiddenByRock(game, eye, look, best)) return {};
  return found;
}

}  // namespace game
