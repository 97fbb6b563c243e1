/*
 * Scatters trees and hay patches in rings round the origin and tells whether a felled one has
 * grown back. Both lists come from fixed seeds, so an index means the same tree on each run; one
 * more or one fewer draw would shift everything after it. They are built on first use and then
 * shared.
 */
#include "town/trees.h"

#include <cmath>

#include <glm/geometric.hpp>

#include "core/random.h"
#include "world/fixed_math.h"

namespace town {
namespace {

constexpr float kTwoPi = 6.2831853f;

struct Xorshift {
  std::uint32_t s;
  float u() { return game::xorshiftFloat(s); }
};

template <class T>
bool tooNear(const std::vector<T>& list, const glm::vec3& p, float distance) {
  for (const T& t : list) {
    if (glm::length(t.position - p) < distance) return true;
  }
  return false;
}

}  // namespace

std::vector<Tree> makeTrees() {
  std::vector<Tree> out;
  Xorshift r{1592622821u};
  while (out.size() < static_cast<std::size_t>(kTreeCount)) {
    const float angle = kTwoPi * r.u();
    // The exponent above 1 crowds trees towards the inner edge: a draw of 0.5 gives about 52 + 70
    // x 0.33 = 75 m, short of the middle at 87 m.
    const float radius = 52.0f + 70.0f * game::fixedPow(r.u(), 1.6f);
    const glm::vec3 p(game::fixedCos(angle) * radius, 0.0f, game::fixedSin(angle) * radius);
    // A rejected spot has used up its two draws, so the next try gets a new place.
    if (tooNear(out, p, 3.5f)) continue;
    Tree t;
    t.position = p;
    t.variant = r.u() < 0.3f ? 1 : 0;
    t.height = 6.0f + 6.0f * r.u();
    t.trunkRadius = 0.16f + 0.14f * r.u();
    t.yaw = kTwoPi * r.u();
    out.push_back(t);
  }
  return out;
}

std::vector<HayPatch> makeHayPatches() {
  std::vector<HayPatch> out;
  Xorshift r{201429157u};
  while (out.size() < static_cast<std::size_t>(kHayPatchCount)) {
    const float angle = kTwoPi * r.u();
    const float radius = 51.0f + 90.0f * game::fixedPow(r.u(), 1.3f);
    const glm::vec3 p(game::fixedCos(angle) * radius, 0.0f, game::fixedSin(angle) * radius);
    if (tooNear(out, p, 2.0f)) continue;
    HayPatch h;
    h.position = p;
    h.size = 0.28f + 0.18f * r.u();
    h.height = 0.45f + 0.25f * r.u();
    h.yaw = kTwoPi * r.u();
    out.push_back(h);
  }
  return out;
}

const std::vector<Tree>& trees() {
  static const std::vector<Tree> list = makeTrees();
  return list;
}

const std::vector<HayPatch>& hayPatches() {
  static const std::vector<HayPatch> list = makeHayPatches();
  return list;
}

bool standsAgain(const std::vector<std::int32_t>& cut, int index, std::int32_t expedition, float regrow) {
  // An index the list doesn't cover counts as not cut, as does a negative entry.
  if (index < 0 || static_cast<std::size_t>(index) >= cut.size()) return true;
  const std::int32_t felled = cut[static_cast<std::size_t>(index)];
  if (felled < 0) return true;
  // The whole number of expeditions nearest the tuning's value, halves
  // upward; compared as a double, so that no value of the tuning file, however
  // large or negative, overflows on its way to a whole number.
  const double r = std::floor(static_cast<double>(regrow) + 0.5);
  // Felled on expedition 4 with regrow 2.5, r is 3 and it stands again from expedition 7.
  return static_cast<double>(expedition) >= static_cast<double>(felled) + r;
}

}  // namespace town
