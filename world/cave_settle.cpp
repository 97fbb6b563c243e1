/*
 * Fits the planned frames, track and carts to the cells as they stand, so a later change to the
 * cave's shape would leave them out of place. Each item is settled on its own against a grid that
 * is only read, in parallel; afterwards the calling thread rebuilds the three lists in planned
 * order, without the items that found no footing.
 */
#include "world/cave_settle.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/worker_pool.h"

namespace game {
namespace {

constexpr float kNoCeiling = 1e9f;

// A frame across a passage stands on both feet with room under its cap; a
// frame over a shaft is always kept, levelled on what its probes find.
std::optional<MineSupport> settleSupport(const CellGrid& grid, MineSupport s) {
  auto ground = [&grid](float x, float y, float z) { return grid.groundBelow({x, y, z}, 2.0f); };
  const glm::vec3 p = s.position;
  if (s.overShaft != 0) {
    // A NaN probe counts as no ground and is left out of the mean; with no hit the planned height
    // stays. Hits at -20.0 and -20.2 alone give -20.1 - 0.04 = -20.14.
    const float probes[4] = {ground(p.x + s.width, p.y + 1.0f, p.z), ground(p.x - s.width, p.y + 1.0f, p.z),
                             ground(p.x, p.y + 1.0f, p.z + s.width), ground(p.x, p.y + 1.0f, p.z - s.width)};
    float sum = 0.0f;
    int count = 0;
    for (const float g : probes)
      if (!std::isnan(g)) {
        sum += g;
        ++count;
      }
    if (count >= 1) s.position.y = sum / static_cast<float>(count) - 0.04f;
    return s;
  }
  const glm::vec3 a = s.across * s.width;
  const glm::vec3 left{p.x - a.x, p.y - a.y, p.z - a.z};
  const glm::vec3 right{p.x + a.x, p.y + a.y, p.z + a.z};
  const float gl = ground(left.x, left.y + 1.0f, left.z);
  const float gr = ground(right.x, right.y + 1.0f, right.z);
  if (std::isnan(gl) || std::isnan(gr)) return std::nullopt;
  const float top = std::max(gl, gr);
  if (top > p.y + 0.6f) return std::nullopt;
  float lowest = kNoCeiling;
  for (const glm::vec3& f : {left, right}) {
    const float c = grid.ceilingAbove({f.x, top + 0.6f, f.z}, 4.5f);
    if (!std::isnan(c)) lowest = std::min(lowest, c);
  }
  // With no ceiling found the planned cap height stands; otherwise the cap sits 0.22 under the
  // lower ceiling. With top at -20, a ceiling at -17.9 leaves 1.88 and passes, one at -18.3 leaves
  // 1.48 and fails.
  const float roof = (lowest > 1e8f ? (s.height + p.y) + 0.22f : lowest) - 0.22f;
  if (roof - top < 1.6f) return std::nullopt;
  const float base = std::min(gl, gr);
  s.position.y = base;
  // Feet are measured from the lower ground and sunk by 0.04: gl = -20.0 and gr = -20.3 give 0.26
  // and -0.04.
  s.footLeft = gl - base - 0.04f;
  s.footRight = gr - base - 0.04f;
  s.height = roof - base;
  return s;
}

// A planned piece of track becomes pieces of at most 1.5 m lying on the
// ground, broken where the ground falls away or rises over the line.
std::vector<RailPiece> settleRail(const CellGrid& grid, const RailPiece& piece) {
  const glm::vec3 &a = piece.a, &b = piece.b;
  const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  const float length = std::sqrt((dx * dx + dy * dy) + dz * dz);
  // At least one step, so that a piece of zero length does not divide by zero below; 4 m becomes
  // three steps.
  const std::int32_t count = std::max(1, static_cast<std::int32_t>(std::ceil(length / 1.5f)));
  std::vector<RailPiece> out;
  glm::vec3 previous{0.0f};
  bool previousValid = false;
  for (std::int32_t i = 0; i <= count; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(count);
    const glm::vec3 p{a.x * (1.0f - t) + b.x * t, a.y * (1.0f - t) + b.y * t, a.z * (1.0f - t) + b.z * t};
    const float g = grid.groundBelow({p.x, p.y + 0.9f, p.z}, 1.8f);
    // A piece needs two good points in a row: good, good, bad, good, good yields two pieces with a
    // gap around the bad point.
    if (!std::isnan(g) && g < p.y + 0.45f) {
      const glm::vec3 here{p.x, g, p.z};
      if (previousValid) out.push_back({previous, here});
      previous = here;
      previousValid = true;
    } else {
      previous = p;
      previousValid = false;
    }
  }
  return out;
}

std::optional<MineCart> settleCart(const CellGrid& grid, MineCart cart) {
  const glm::vec3 p = cart.position;
  const float g = grid.groundBelow({p.x, p.y + 1.0f, p.z}, 2.0f);
  if (std::isnan(g) || g > p.y + 0.4f) return std::nullopt;
  cart.position.y = g;
  return cart;
}

// Settles every item of a list on the pool and keeps the results in order.
template <class T, class Result, class Settle>
std::vector<Result> settleAll(WorkerPool& pool, const std::vector<T>& items, Settle settle) {
  // The slots are sized beforehand, one per item, so concurrent calls write to different elements
  // and need no lock.
  std::vector<Result> results(items.size());
  pool.parallelFor(items.size(), [&](std::size_t i) { results[i] = settle(items[i]); });
  return results;
}

}  // namespace

void settleFeatures(CellGrid& grid, WorkerPool& pool) {
  const CellGrid& g = grid;
  FeatureLists& f = grid.featureLists;

  const auto supports = settleAll<MineSupport, std::optional<MineSupport>>(
      pool, f.supports, [&g](const MineSupport& s) { return settleSupport(g, s); });
  const auto rails = settleAll<RailPiece, std::vector<RailPiece>>(
      pool, f.rails, [&g](const RailPiece& r) { return settleRail(g, r); });
  const auto carts = settleAll<MineCart, std::optional<MineCart>>(
      pool, f.carts, [&g](const MineCart& c) { return settleCart(g, c); });

  // The lists are emptied only now because the settling above reads its items from them.
  f.supports.clear();
  for (const auto& s : supports)
    if (s) f.supports.push_back(*s);
  f.rails.clear();
  for (const auto& pieces : rails) f.rails.insert(f.rails.end(), pieces.begin(), pieces.end());
  f.carts.clear();
  for (const auto& c : carts)
    if (c) f.carts.push_back(*c);
}

void settleFeatures(CellGrid& grid) { settleFeatures(grid, gamePool()); }

}  // namespace game
