/*
 * Moves loose ore pebbles as flattened ellipsoids that fall, push one another, roll on the cave
 * surface and go to sleep. A pile's contents are turned into pebbles by spawning or syncing;
 * stepPebblePiles then lists the pebbles of all piles, slides those being corrected, and runs
 * fixed steps pile by pile. PebbleWorld carries that list, the grid of cells over it and the drift
 * since the grid was built, so anything that moves a listed pebble between grid builds must report
 * it through noteMove. Pebbles must not be added or removed while the list is in use. A separate
 * routine moves a whole pile as a single ball.
 */
#include "player/pebbles.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>

#include "core/random.h"
#include "player/body.h"

namespace game {
namespace {

// Several amounts in stepPebbles are per step and not scaled by this, such as the 0.2 of gravity
// and the exp(-0.2) spin decay, and stepPebblePiles counts steps with its own 60. Changing the
// rate means changing those too.
constexpr float kStep = 1.0f / 60.0f;
constexpr float kPi = 3.14159265358979f;
constexpr float kBottom = -160.0f;
// The reach of a contact on each axis: 1.03 times the largest sums of half
// widths (0.30) and half heights (0.18) of a pair.
constexpr float kReachXZ = 1.03f * 0.30f;
// A wider or taller entry in pebbleParams needs both reaches raised, or gatherPartners would miss
// contacts between the largest pebbles.
constexpr float kReachY = 1.03f * 0.18f;
constexpr float kCell = 0.5f;
// The grid is rebuilt once some pebble has moved this far since its build.
constexpr float kRebuildDrift = 0.2f;
constexpr float kSharedBox = 6.0f;

bool isOreKind(int k) { return k >= 1 && k <= 3; }

Quat normalised(const Quat& q) {
  const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (!(len > 0.0f)) return Quat{};
  return Quat{q.x / len, q.y / len, q.z / len, q.w / len};
}

// a then b: the rotation b applied after a is b (x) a.
Quat multiply(const Quat& b, const Quat& a) {
  return Quat{b.w * a.x + b.x * a.w + b.y * a.z - b.z * a.y, b.w * a.y - b.x * a.z + b.y * a.w + b.z * a.x,
              b.w * a.z + b.x * a.y - b.y * a.x + b.z * a.w, b.w * a.w - b.x * a.x - b.y * a.y - b.z * a.z};
}

// The axis must have unit length, or the result is not a unit quaternion.
Quat axisAngle(const glm::vec3& axis, float angle) {
  const float s = std::sin(angle * 0.5f);
  return Quat{axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f)};
}

// Holds only for a unit quaternion; it gives the same as q v q* with two cross products.
glm::vec3 rotate(const Quat& q, const glm::vec3& v) {
  const glm::vec3 u(q.x, q.y, q.z);
  const glm::vec3 t = 2.0f * glm::cross(u, v);
  return v + q.w * t + glm::cross(u, t);
}

Quat slerp(const Quat& a, Quat b, float t) {
  float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  // q and -q are the same turn, so flipping the sign takes the shorter way round.
  if (d < 0.0f) {
    b = Quat{-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  float wa, wb;
  // For nearly equal turns sin(theta) goes to zero and the division below would blow up; plain
  // linear weights are close enough there.
  if (d > 0.9995f) {
    wa = 1.0f - t;
    wb = t;
  } else {
    const float theta = std::acos(std::min(d, 1.0f));
    const float s = std::sin(theta);
    wa = std::sin((1.0f - t) * theta) / s;
    wb = std::sin(t * theta) / s;
  }
  return normalised(Quat{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb});
}

// The pebble's own generator, a value in [a, b].
float lcg(std::uint32_t& seed, float a, float b) {
  // Wraps modulo 2^32 by design. The upper 24 bits fit a float exactly, so the fraction stays
  // below 1.
  seed = seed * 1664525u + 1013904223u;
  return a + (b - a) * static_cast<float>(seed >> 8) * (1.0f / 16777216.0f);
}

// The side it points to follows the triangle's winding. A triangle without area gives a normal
// that is not finite, which the callers check for.
glm::vec3 faceNormal(const SurfaceTriangle& t) {
  return glm::normalize(glm::cross(t.p[1] - t.p[0], t.p[2] - t.p[0]));
}

// Takes a fixed amount off the length and stops at zero, so friction can halt a slide but not
// reverse it.
glm::vec3 shrinkToward0(const glm::vec3& v, float by) {
  const float len = glm::length(v);
  if (len <= by || !(len > 0.0f)) return glm::vec3(0.0f);
  return v * ((len - by) / len);
}

// Floor rather than a plain cast keeps cells even across zero: -0.1 falls in cell -1, not 0. The
// clamp keeps the value inside the 21 bits that cellKeyOf gives each axis.
std::int64_t cellOf(float v) {
  const float c = std::floor(v / kCell);
  return static_cast<std::int64_t>(std::clamp(c, -1.0e6f, 1.0e6f));
}

// The offset of 2^20 makes negative cells positive, so keys sort by x, then y, then z. Cells in a
// row along z are therefore neighbours in the sorted list, which gatherPartners relies on.
std::uint64_t cellKeyOf(std::int64_t x, std::int64_t y, std::int64_t z) {
  const auto b = [](std::int64_t v) { return static_cast<std::uint64_t>(v + (1 << 20)) & 0x1FFFFFu; };
  return (b(x) << 42) | (b(y) << 21) | b(z);
}

Pebble& pebbleOf(std::vector<Pile>& piles, const PebbleWorld::Ref& ref) {
  return piles[ref.pile].pebbles[ref.pebble];
}

// Remembers where each pebble stood in w.built, then sorts pebbles by cell so that each occupied
// cell is one run in cellRefs, starting at cellStart.
void buildGrid(std::vector<Pile>& piles, PebbleWorld& w) {
  const std::size_t n = w.refs.size();
  w.built.resize(n);
  std::vector<std::pair<std::uint64_t, std::uint32_t>> keyed(n);
  for (std::size_t i = 0; i < n; ++i) {
    const glm::vec3 p = pebbleOf(piles, w.refs[i]).position;
    w.built[i] = p;
    keyed[i] = {cellKeyOf(cellOf(p.x), cellOf(p.y), cellOf(p.z)), static_cast<std::uint32_t>(i)};
  }
  std::sort(keyed.begin(), keyed.end());
  w.cellKeys.clear();
  w.cellStart.clear();
  w.cellRefs.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (w.cellKeys.empty() || w.cellKeys.back() != keyed[i].first) {
      w.cellKeys.push_back(keyed[i].first);
      w.cellStart.push_back(static_cast<std::uint32_t>(i));
    }
    w.cellRefs[i] = keyed[i].second;
  }
  // One entry past the last cell, so that cellStart[k + 1] also ends the last run.
  w.cellStart.push_back(static_cast<std::uint32_t>(n));
  w.drift = 0.0f;
  w.gridBuilt = true;
}

// Every pebble that can touch a pebble at p, in list order: those the grid
// holds within the reach grown by the drift since its build.
void gatherPartners(const glm::vec3& p, PebbleWorld& w) {
  w.partners.clear();
  // No pebble has moved further than the drift on any axis since the build, so widening the box by
  // it finds pebbles that have left the cell they are filed under.
  const float rx = kReachXZ + w.drift, ry = kReachY + w.drift;
  const std::int64_t x0 = cellOf(p.x - rx), x1 = cellOf(p.x + rx);
  const std::int64_t y0 = cellOf(p.y - ry), y1 = cellOf(p.y + ry);
  const std::int64_t z0 = cellOf(p.z - rx), z1 = cellOf(p.z + rx);
  // With a box this large, walking the cells costs more than listing every pebble; the caller's
  // own distance test sorts them out.
  if (w.everyPebble || (x1 - x0 + 1) * (y1 - y0 + 1) * (z1 - z0 + 1) > 512) {
    for (std::uint32_t i = 0; i < w.refs.size(); ++i) w.partners.push_back(i);
    return;
  }
  for (std::int64_t y = y0; y <= y1; ++y) {
    for (std::int64_t x = x0; x <= x1; ++x) {
      // One search covers the whole row along z, because its keys lie next to each other.
      const std::uint64_t lo = cellKeyOf(x, y, z0), hi = cellKeyOf(x, y, z1);
      auto it = std::lower_bound(w.cellKeys.begin(), w.cellKeys.end(), lo);
      for (; it != w.cellKeys.end() && *it <= hi; ++it) {
        const std::size_t k = static_cast<std::size_t>(it - w.cellKeys.begin());
        for (std::uint32_t e = w.cellStart[k]; e < w.cellStart[k + 1]; ++e) w.partners.push_back(w.cellRefs[e]);
      }
    }
  }
  // Contacts are resolved one after another, so their order changes the result. List order makes
  // it independent of the cell layout and equal to the path that lists every pebble.
  std::sort(w.partners.begin(), w.partners.end());
}

// Measured from the position at the grid's build, not from the last move, so jitter on the spot
// does not add up. It indexes w.built and so needs a built grid.
void noteMove(PebbleWorld& w, std::uint32_t ref, const glm::vec3& now) {
  const glm::vec3 d = glm::abs(now - w.built[ref]);
  w.drift = std::max(w.drift, std::max(d.x, std::max(d.y, d.z)));
}

}  // namespace

// Kind 2 shares the default with unknown kinds. The half height must stay above zero, as
// stepPebbles divides by it.
PebbleParams pebbleParams(int kind) {
  switch (kind) {
    case 1: return {0.15f, 0.035f, 0.55f, 0.25f};
    case 3: return {0.14f, 0.05f, 0.42f, 0.35f};
    default: return {0.12f, 0.09f, 0.3f, 0.3f};
  }
}

// The state advances by a fixed amount and is then mixed, so the whole sequence follows from the
// starting state alone.
std::uint64_t PileDraws::next() {
  state += kGolden;
  return mix64(state);
}
float PileDraws::unit() { return static_cast<float>(next() >> 40) * (1.0f / 16777216.0f); }
float PileDraws::range(float a, float b) { return a + (b - a) * unit(); }

// u1 shares the unit length between two pairs of components, with squares adding to 1 - u1 and u1,
// and u2 and u3 give each pair its angle. This spreads orientations evenly over all rotations.
Quat randomOrientation(PileDraws& draws) {
  const float u1 = draws.unit(), u2 = draws.unit(), u3 = draws.unit();
  const float a = 2.0f * kPi * u2, b = 2.0f * kPi * u3;
  const float s1 = std::sqrt(1.0f - u1), s2 = std::sqrt(u1);
  return normalised(Quat{std::cos(a) * s1, std::sin(b) * s2, std::cos(b) * s2, std::sin(a) * s1});
}

// Turns the pebble by the smallest angle that lays its flat axis along n. Either face may end up
// on top, so the turn is at most a quarter; a pebble lying exactly upside down stays as it is.
Quat alignToNormal(const Quat& orientation, const glm::vec3& n) {
  glm::vec3 u = rotate(orientation, glm::vec3(0.0f, 1.0f, 0.0f));
  if (glm::dot(u, n) < 0.0f) u = -u;
  const glm::vec3 a = glm::cross(u, n);
  const float len = glm::length(a);
  if (!(len >= 0.00001f)) return orientation;
  const float angle = std::acos(std::clamp(glm::dot(u, n), -1.0f, 1.0f));
  return normalised(multiply(axisAngle(a / len, angle), orientation));
}

// Uses five draws in a fixed order. Adding or reordering draws changes every later pebble made
// from the same PileDraws.
Pebble makePebble(int kind, PileDraws& draws) {
  Pebble pebble;
  pebble.kind = static_cast<std::uint8_t>(kind);
  pebble.variant = static_cast<std::uint8_t>((draws.next() >> 32) & 3u);
  // Forcing the lowest bit keeps the seed from being zero.
  pebble.seed = static_cast<std::uint32_t>(draws.next() >> 32) | 1u;
  pebble.orientation = randomOrientation(draws);
  return pebble;
}

bool isPebblePile(const Pile& pile) {
  return !pile.leftPack && (pile.contents[1] + pile.contents[2] + pile.contents[3]) > 0;
}

int pebbleCount(const Pile& pile) {
  if (pile.leftPack) return 0;
  return std::min(pile.contents[1] + pile.contents[2] + pile.contents[3], static_cast<int>(kMaxPebblesPerPile));
}

// The mean in x and z, and the lowest underside in y, so the pile's position lies at its foot.
// Without pebbles the stored position stands.
glm::vec3 pileCentre(const Pile& pile) {
  if (pile.pebbles.empty()) return pile.position;
  double sx = 0.0, sz = 0.0;
  float bottom = std::numeric_limits<float>::max();
  for (const Pebble& p : pile.pebbles) {
    sx += p.position.x;
    sz += p.position.z;
    bottom = std::min(bottom, p.position.y - pebbleParams(p.kind).halfHeight);
  }
  const double n = static_cast<double>(pile.pebbles.size());
  return glm::vec3(static_cast<float>(sx / n), bottom, static_cast<float>(sz / n));
}

float densityAt(const CellGrid& grid, const glm::vec3& p) {
  // A position that is not finite counts as open space, which also keeps it from the integer casts
  // below.
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return 0.0f;
  // Samples sit at the middle of half-unit cells: x = 0.25 gives 0, exactly cell 0, and x = 0.5
  // gives 0.5, halfway between cells 0 and 1.
  const glm::vec3 c = glm::clamp(p * 2.0f - 0.5f, glm::vec3(-1.0e6f), glm::vec3(1.0e6f));
  const glm::vec3 f = glm::floor(c);
  const glm::vec3 t = c - f;
  const glm::ivec3 b(static_cast<int>(f.x), static_cast<int>(f.y), static_cast<int>(f.z));
  float d[8];
  // Bit 0 of i steps in x, bit 1 in y and bit 2 in z; the pairs blended below depend on this
  // order.
  for (int i = 0; i < 8; ++i) d[i] = cellDensity(grid.cellAt(b + glm::ivec3(i & 1, (i >> 1) & 1, (i >> 2) & 1)));
  const auto lerp = [](float a, float b2, float s) { return a + (b2 - a) * s; };
  const float y0 = lerp(lerp(d[0], d[1], t.x), lerp(d[4], d[5], t.x), t.z);
  const float y1 = lerp(lerp(d[2], d[3], t.x), lerp(d[6], d[7], t.x), t.z);
  return lerp(y0, y1, t.y);
}

// The draws are seeded by the pile's id alone, so the same id, contents, position and throw give
// the same pebbles. The negative stepTime makes stepPebblePiles start the clock on its first call
// without stepping.
void spawnPebbles(Pile& pile) {
  pile.pebbles.clear();
  pile.stepTime = -1.0f;
  if (pile.leftPack) return;
  PileDraws draws{mix64((static_cast<std::uint64_t>(pile.id) * kGolden) ^ 0xB0057ull)};
  for (int kind = 1; kind <= 3; ++kind) {
    for (int k = 0; k < pile.contents[kind] && pile.pebbles.size() < kMaxPebblesPerPile; ++k) {
      Pebble pebble = makePebble(kind, draws);
      // Each draw gets its own variable because the order in which function arguments are
      // evaluated is not fixed; drawing inside the vec3 could swap the axes.
      const float oz = draws.range(-0.05f, 0.05f), ox = draws.range(-0.05f, 0.05f);
      const float vz = draws.range(-0.6f, 0.6f), vy = draws.range(-0.1f, 0.5f), vx = draws.range(-0.6f, 0.6f);
      const float sz = draws.range(-9.0f, 9.0f), sy = draws.range(-9.0f, 9.0f), sx = draws.range(-9.0f, 9.0f);
      const float i = static_cast<float>(pile.pebbles.size());
      pebble.position = pile.position + glm::vec3(ox, pebbleParams(kind).halfHeight + 0.02f + 0.06f * i, oz);
      pebble.velocity = pile.throwVelocity + glm::vec3(vx, vy, vz);
      pebble.spin = glm::vec3(sx, sy, sz);
      pile.pebbles.push_back(pebble);
    }
  }
  if (!pile.pebbles.empty()) pile.settled = 0;
}

// Brings the pebbles in line with the pile's contents, leaving those that still belong where they
// lie. When the counts already match it returns early, so a settled pile stays settled.
void syncPebbles(Pile& pile, const CellGrid& grid) {
  if (pile.leftPack) {
    pile.pebbles.clear();
    return;
  }
  int wanted[4] = {0, 0, 0, 0};
  const int cap = static_cast<int>(kMaxPebblesPerPile);
  // Kinds fill the cap in order, so when a pile holds too much, kind 3 is cut first and kind 1
  // last.
  wanted[1] = std::min<int>(pile.contents[1], cap);
  wanted[2] = std::min<int>(pile.contents[2], cap - wanted[1]);
  wanted[3] = std::min<int>(pile.contents[3], cap - wanted[1] - wanted[2]);
  int held[4] = {0, 0, 0, 0};
  int other = 0;
  for (const Pebble& p : pile.pebbles) (isOreKind(p.kind) ? held[p.kind] : other)++;
  if (other == 0 && held[1] == wanted[1] && held[2] == wanted[2] && held[3] == wanted[3]) return;
  // Pebbles of no ore kind (from a damaged message) never belong.
  if (other) {
    std::erase_if(pile.pebbles, [](const Pebble& p) { return !isOreKind(p.kind); });
  }
  for (int kind = 1; kind <= 3; ++kind) {
    // Going from the back removes the newest pebbles first and keeps the remaining indices valid
    // after each erase.
    for (std::size_t i = pile.pebbles.size(); i-- > 0 && held[kind] > wanted[kind];) {
      if (pile.pebbles[i].kind != kind) continue;
      pile.pebbles.erase(pile.pebbles.begin() + static_cast<std::ptrdiff_t>(i));
      --held[kind];
    }
  }
  // Taken after the removals, so the new pebbles depend on the pile's id and on how many are left.
  const std::uint64_t count = pile.pebbles.size();
  PileDraws draws{mix64((count << 40) ^ (static_cast<std::uint64_t>(pile.id) * 2654435761ull) ^ 0x5EEDull)};
  const int total = wanted[1] + wanted[2] + wanted[3];
  std::vector<SurfaceTriangle> triangles;
  std::vector<ColumnHit> hits;
  bool collected = false;
  const glm::vec3 at = pile.position;
  for (int kind = 1; kind <= 3; ++kind) {
    const float hh = pebbleParams(kind).halfHeight;
    for (; held[kind] < wanted[kind]; ++held[kind]) {
      Pebble pebble = makePebble(kind, draws);
      const float a = 2.0f * kPi * draws.unit();
      const float i = static_cast<float>(pile.pebbles.size());
      // The square root spreads pebbles evenly over the disc's area, and the disc widens with the
      // count: radius 0.072 for the first pebble, 0.24 for the fifth.
      const float r = std::sqrt(draws.unit()) * (std::sqrt(i) * 0.7f + 0.6f) * 0.12f;
      const float offX = std::cos(a) * r, offZ = std::sin(a) * r;
      const float h = hh + 0.03f + 0.025f * i;
      if (!collected) {
        // The last pebble's disc plus a margin, so one collection of triangles serves every pebble
        // added here.
        const float half = (std::sqrt(static_cast<float>(total)) * 0.7f + 0.6f) * 0.12f + 0.3f;
        grid.trianglesInBox(glm::vec3(at.x - half, at.y - 0.8f, at.z - half),
                            glm::vec3(at.x + half, at.y + 1.6f, at.z + half), triangles);
        collected = true;
      }
      pebble.position = at + glm::vec3(offX, h, offZ);
      // Tries the full offset first, then spots ever nearer the pile's centre, until one has a
      // floor with headroom. If none has, the pebble keeps its unadjusted position.
      for (const float g : {1.0f, 0.5f, 0.25f, 0.125f}) {
        const float x = at.x + g * offX, z = at.z + g * offZ;
        columnHeights(triangles, x, z, hits);
        float floor = 0.0f;
        bool found = false;
        for (const ColumnHit& hit : hits) {
          // Only upward faces near the pile's height count, so a gallery above or below is not
          // taken for the floor.
          if (!hit.facesUp || hit.height < at.y - 0.6f || hit.height > at.y + 1.2f) continue;
          if (!found || std::fabs(hit.height - at.y) < std::fabs(floor - at.y)) floor = hit.height;
          found = true;
        }
        if (!found) continue;
        float ceiling = 1.0e9f;
        for (const ColumnHit& hit : hits) {
          if (hit.height > floor + 0.001f) ceiling = std::min(ceiling, hit.height);
        }
        if (!(ceiling > floor + 0.15f)) continue;
        // Starts from the stacked height, lifts it clear of the floor and lowers it under the
        // ceiling, the floor winning if both cannot hold. With half height 0.035, pile and floor
        // at 0, ceiling at 0.2 and ten pebbles before it, the wished 0.315 becomes 0.155.
        const float y = std::min(std::max(floor + hh + 0.03f, at.y + h), std::max(ceiling - hh - 0.01f, floor + hh + 0.01f));
        pebble.position = glm::vec3(x, y, z);
        break;
      }
      pebble.orientation = alignToNormal(pebble.orientation, glm::vec3(0.0f, 1.0f, 0.0f));
      pile.pebbles.push_back(pebble);
    }
  }
  pile.settled = 0;
  pile.settledSent = 0;
}

// Walks against the density gradient in moves of 0.05, straight up where the gradient is flat. The
// pebble is changed only on success; otherwise it stays where it was and false is returned.
bool pullPebbleOut(Pebble& pebble, const CellGrid& grid) {
  glm::vec3 p = pebble.position;
  for (int round = 0; round < 40; ++round) {
    if (densityAt(grid, p) < 0.35f) {
      pebble.position = p;
      pebble.velocity = glm::vec3(0.0f);
      pebble.spin = glm::vec3(0.0f);
      pebble.restTime = 0.0f;
      return true;
    }
    const glm::vec3 g(densityAt(grid, p + glm::vec3(0.1f, 0, 0)) - densityAt(grid, p - glm::vec3(0.1f, 0, 0)),
                      densityAt(grid, p + glm::vec3(0, 0.1f, 0)) - densityAt(grid, p - glm::vec3(0, 0.1f, 0)),
                      densityAt(grid, p + glm::vec3(0, 0, 0.1f)) - densityAt(grid, p - glm::vec3(0, 0, 0.1f)));
    const float len = glm::length(g);
    p += len > 0.0001f ? -g / len * 0.05f : glm::vec3(0.0f, 0.05f, 0.0f);
  }
  return false;
}

int wakePebbles(Pile& pile, const glm::vec3& point, float radius) {
  int woken = 0;
  for (Pebble& p : pile.pebbles) {
    // Pebbles already awake with no rest time are passed over, so the count covers only those
    // whose state changed.
    if (glm::length(p.position - point) < radius && (p.asleep || p.correcting || p.restTime != 0.0f)) {
      // A pebble sliding to the host's rest place wakes too: it falls from here.
      p.asleep = 0;
      p.correcting = 0;
      p.restTime = 0.0f;
      ++woken;
    }
  }
  if (woken) pile.settled = 0;
  return woken;
}

// Moves one pile by one step. Pebbles are handled in turn, each seeing the new places of those
// before it, and a contact may push or wake pebbles of other piles. The list in w must match the
// piles.
void stepPebbles(std::vector<Pile>& piles, std::size_t pileIndex, const CellGrid& grid, PebbleWorld& w,
                 PebbleStats& stats) {
  Pile& pile = piles[pileIndex];
  // 1. Broad phase.
  glm::vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
  bool any = false;
  for (const Pebble& p : pile.pebbles) {
    if (!p.awake()) continue;
    const float reach = glm::length(p.velocity) * kStep + pebbleParams(p.kind).halfHeight + 0.05f;
    lo = glm::min(lo, p.position - reach);
    hi = glm::max(hi, p.position + reach);
    any = true;
  }
  if (!any) return;
  // The surface is extracted once for the pile's step; each pebble then
  // keeps the triangles that reach its own box, the ones it would collect
  // itself. Only a pile scattered wider than kSharedBox collects per pebble.
  const glm::vec3 span = hi - lo;
  const bool shared = std::max(span.x, std::max(span.y, span.z)) <= kSharedBox;
  w.triangles.clear();
  if (shared) grid.trianglesInBox(lo, hi, w.triangles);
  // Rebuilt only here, before the pebbles move; during the loop the growing drift keeps the old
  // grid usable.
  if (!w.gridBuilt || w.drift > kRebuildDrift) buildGrid(piles, w);
  // Where this pile's pebbles start in the whole list.
  const std::uint32_t firstRef = w.pileFirst[pileIndex];

  for (std::size_t i = 0; i < pile.pebbles.size(); ++i) {
    Pebble& self = pile.pebbles[i];
    if (!self.awake()) continue;
    const std::uint32_t selfRef = firstRef + static_cast<std::uint32_t>(i);
    ++stats.steps;
    const PebbleParams prm = pebbleParams(self.kind);
    const float startY = self.position.y;
    const glm::vec3 start = self.position;
    {
      const float reach = glm::length(self.velocity) * kStep + prm.halfHeight + 0.05f;
      const glm::vec3 bl = self.position - reach, bh = self.position + reach;
      if (shared) {
        w.local.clear();
        for (const SurfaceTriangle& t : w.triangles) {
          const glm::vec3 tl = glm::min(t.p[0], glm::min(t.p[1], t.p[2]));
          const glm::vec3 th = glm::max(t.p[0], glm::max(t.p[1], t.p[2]));
          if (tl.x <= bh.x && th.x >= bl.x && tl.y <= bh.y && th.y >= bl.y && tl.z <= bh.z && th.z >= bl.z) {
            w.local.push_back(t);
          }
        }
      } else {
        w.local.clear();
        grid.trianglesInBox(bl, bh, w.local);
      }
    }
    // 1. Gravity.
    self.velocity.y = std::max(self.velocity.y - 0.2f, -25.0f);
    bool contact = false;
    // Of all contacts, the one whose normal points most upward becomes the support used for
    // friction and rest; approach keeps the hardest closing speed for the spin kick.
    glm::vec3 support(0.0f, 1.0f, 0.0f);
    float supportY = -std::numeric_limits<float>::max();
    float approach = 0.0f;
    // 2. Pebble contacts.
    gatherPartners(self.position, w);
    for (const std::uint32_t ref : w.partners) {
      if (ref == selfRef) continue;
      Pebble& other = pebbleOf(piles, w.refs[ref]);
      const PebbleParams op = pebbleParams(other.kind);
      const float M = prm.halfWidth + op.halfWidth, N = prm.halfHeight + op.halfHeight;
      const glm::vec3 d = self.position - other.position;
      if (!(std::fabs(d.x) < 1.03f * M && std::fabs(d.z) < 1.03f * M && std::fabs(d.y) < 1.03f * N)) continue;
      // Scaled so that V = 1 is just touching; up to 1.03 still counts as contact, with no push,
      // so resting pebbles do not flicker between touching and free. Two pebbles of kind 1 stacked
      // 0.063 apart have N = 0.07, so V = 0.9 and the push is 0.007.
      const float v2 = (d.x * d.x + d.z * d.z) / (M * M) + d.y * d.y / (N * N);
      if (!(v2 < 1.0609f)) continue;
      const float V = std::sqrt(v2);
      glm::vec3 n, push;
      // Coinciding centres give no direction, so this pebble is sent straight up.
      if (V < 0.0001f) {
        n = glm::vec3(0.0f, 1.0f, 0.0f);
        push = glm::vec3(-d.x, N - d.y, -d.z);
      } else {
        n = glm::normalize(glm::vec3(d.x / (M * M), d.y / (N * N), d.z / (M * M)));
        // The other pebble lies on top of this one. The contact is left to the upper pebble's
        // turn, so a load does not press the lower one into the floor.
        if (n.y < -0.5f) continue;
        push = V < 1.0f ? d / V - d : glm::vec3(0.0f);
      }
      const float pushLen = glm::length(push);
      // Deep overlaps are worked off over several steps instead of throwing the pebbles apart.
      if (pushLen > 0.04f) push *= 0.04f / pushLen;
      const float w0 = glm::dot(self.velocity - other.velocity, n);
      // Two awake pebbles side by side share the push and the closing speed. Otherwise this pebble
      // takes it all, since the other is bearing it or not moving.
      if (other.awake() && n.y < 0.5f) {
        self.position += push * 0.5f;
        other.position -= push * 0.5f;
        if (w0 < 0.0f) {
          self.velocity -= n * (w0 * 0.5f);
          other.velocity += n * (w0 * 0.5f);
        }
        noteMove(w, ref, other.position);
      } else {
        self.position += push;
        if (w0 < 0.0f) self.velocity -= n * w0;
      }
      // A sleeper wakes when shoved sideways by more than 0.03 or struck faster than 0.8; lighter
      // touches leave it asleep, so a heap can come to rest.
      if (other.asleep && !other.correcting &&
          ((n.y < 0.5f && std::min(pushLen, 0.04f) > 0.03f) || -w0 > 0.8f)) {
        other.asleep = 0;
        other.restTime = 0.0f;
      }
      approach = std::max(approach, -w0);
      contact = true;
      if (n.y > supportY) {
        supportY = n.y;
        support = n;
      }
    }
    // 3. Surface, in parts of the move.
    const glm::vec3 move = self.velocity * kStep;
    // Bounded as a float: a speed past any int (or none) must not reach the cast.
    const float parts = std::ceil(glm::length(move) / (0.8f * prm.halfHeight));
    // Each part is at most 0.8 of the half height, so the pebble does not skip over a surface,
    // until the cap of 24. At half height 0.035 and speed 6 the move is 0.1, giving 4 parts.
    const int k = parts > 1.0f ? (parts < 24.0f ? static_cast<int>(parts) : 24) : 1;
    const glm::vec3 part = move / static_cast<float>(k);
    for (int s = 0; s < k; ++s) {
      self.position += part;
      for (const SurfaceTriangle& t : w.local) {
        // Against the rock the pebble is a sphere of its half height; its width matters only
        // between pebbles.
        const glm::vec3 c = closestPointOnTriangle(self.position, t.p[0], t.p[1], t.p[2]);
        const float R = glm::length(self.position - c);
        if (!(R < prm.halfHeight)) continue;
        glm::vec3 n = R > 1.0e-6f ? (self.position - c) / R : faceNormal(t);
        if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z)) n = glm::vec3(0.0f, 1.0f, 0.0f);
        self.position += n * (prm.halfHeight - R);
        const float vn = glm::dot(self.velocity, n);
        if (vn < 0.0f) {
          const float impact = -vn;
          approach = std::max(approach, impact);
          glm::vec3 vt = self.velocity - n * vn;
          // Only impact above 0.5 costs sliding speed here. Gravity adds just 0.2 a step, so a
          // pebble merely lying on the ground is slowed by step 7 instead.
          vt = shrinkToward0(vt, std::max(impact - 0.5f, 0.0f) * prm.friction);
          // Slow landings do not bounce, or pebbles would not come to rest.
          const float e = impact > 1.5f ? prm.restitution : 0.0f;
          self.velocity = vt - n * vn * e;
        }
        contact = true;
        if (n.y > supportY) {
          supportY = n.y;
          support = n;
        }
      }
    }
    // 4. Tunnelling guard.
    glm::vec3 hit, hitNormal;
    // Checks the straight line from where the step began, pushes by other pebbles included, and
    // puts a pebble that crossed a face back on its near side.
    if (raycastTriangles(w.local, start, self.position, hit, &hitNormal)) {
      self.position = hit + hitNormal * prm.halfHeight;
      const float into = glm::dot(self.velocity, hitNormal);
      if (into < 0.0f) self.velocity -= hitNormal * into;
      contact = true;
      if (hitNormal.y > supportY) {
        supportY = hitNormal.y;
        support = hitNormal;
      }
    }
    // 5. Lost inside the rock.
    if (!contact && densityAt(grid, self.position) > 0.6f) {
      if (pullPebbleOut(self, grid)) {
        ++stats.pulled;
        stats.lastPulledPile = pile.id;
        stats.lastPulledPosition = self.position;
        // The continue skips the noteMove at the end of the loop, so the jump is reported here.
        noteMove(w, selfRef, self.position);
        continue;
      }
    }
    if (!contact) support = glm::vec3(0.0f, 1.0f, 0.0f);
    // 6. Spin kick on a hard knock.
    if (approach > 1.2f) {
      const float dz = lcg(self.seed, -1.0f, 1.0f), dy = lcg(self.seed, -1.0f, 1.0f), dx = lcg(self.seed, -1.0f, 1.0f);
      const glm::vec3 dir(dx, dy, dz);
      const float len = glm::length(dir);
      if (len > 0.1f) self.spin += dir / len * std::min(approach, 6.0f) * lcg(self.seed, 1.5f, 3.5f);
    }
    const float speedBefore = glm::length(self.velocity);
    const float keep = std::exp(-0.2f);
    if (contact) {
      // 7. Rolling and friction.
      const glm::vec3 n = support;
      const float wn = glm::dot(self.velocity, n);
      glm::vec3 vt = self.velocity - n * wn;
      // On level ground this takes off the friction factor times 0.2, matching gravity's gain per
      // step. The floor of 0.2 on n.y keeps some drag on steep faces.
      vt = shrinkToward0(vt, prm.friction * 12.0f * std::max(0.2f, n.y) * kStep);
      self.velocity = n * wn + vt;
      const float c = self.kind == 2 ? 1.0f : 0.25f;
      // The cross product over the half height is the spin of rolling without slipping. Spin
      // closes about 18% of the gap to it each step, and kinds other than 2 aim for only a quarter
      // of it.
      self.spin = glm::cross(n, vt) / prm.halfHeight * c * (1.0f - keep) + keep * self.spin;
      // A slow pebble tips gradually onto its flat side, so it does not snap round when it falls
      // asleep.
      if (n.y > 0.3f && speedBefore < (self.kind == 2 ? 0.4f : 1.2f)) {
        self.orientation = slerp(self.orientation, alignToNormal(self.orientation, n), 1.0f - std::exp(-1.0f / 6.0f));
      }
    } else {
      // 8. Spin fades slowly in the air.
      self.spin *= std::exp(-0.005f);
    }
    // 9. Orientation.
    const float spinLen = glm::length(self.spin);
    const float angle = spinLen * kStep;
    if (angle > 0.00001f) self.orientation = normalised(multiply(axisAngle(self.spin / spinLen, angle), self.orientation));
    // 10. Rest.
    if (contact && support.y > 0.3f && glm::length(self.velocity) < 0.12f) {
      self.restTime += kStep;
      // Takes about 18 slow, supported steps in a row; a single faster or unsupported one starts
      // the count again.
      if (self.restTime >= 0.3f) {
        self.asleep = 1;
        self.velocity = glm::vec3(0.0f);
        self.spin = glm::vec3(0.0f);
        self.orientation = alignToNormal(self.orientation, support);
      }
    } else {
      self.restTime = 0.0f;
    }
    // 11. Out of the cave's bottom.
    if (self.position.y < kBottom) {
      self.position.y = kBottom + prm.halfHeight;
      self.asleep = 1;
      self.velocity = glm::vec3(0.0f);
      self.spin = glm::vec3(0.0f);
      // Counts only a pebble that came from above, not one already lying at the bottom that was
      // woken and sank again.
      if (startY > kBottom + prm.halfHeight + 0.01f) ++stats.fallen;
    }
    noteMove(w, selfRef, self.position);
  }
}

PebbleStats stepPebblePiles(std::vector<Pile>& piles, const CellGrid& grid, float dt, PebbleWorld& w) {
  PebbleStats stats;
  w.refs.clear();
  w.pileFirst.resize(piles.size());
  for (std::uint32_t p = 0; p < piles.size(); ++p) {
    w.pileFirst[p] = static_cast<std::uint32_t>(w.refs.size());
    for (std::uint32_t i = 0; i < piles[p].pebbles.size(); ++i) w.refs.push_back({p, i});
  }
  // The list is new, so a grid from an earlier call would point at the wrong pebbles.
  w.gridBuilt = false;
  if (!(dt >= 0.0f) || !std::isfinite(dt)) dt = 0.0f;
  for (std::size_t p = 0; p < piles.size(); ++p) {
    Pile& pile = piles[p];
    if (pile.pebbles.empty()) continue;
    // Closes a share of the remaining gap, about 13% at 60 calls a second; from dt = 0.125 on it
    // lands at once.
    const float f = std::min(8.0f * dt, 1.0f);
    for (std::uint32_t i = 0; i < pile.pebbles.size(); ++i) {
      Pebble& pebble = pile.pebbles[i];
      if (!pebble.correcting) continue;
      pebble.position += (pebble.target - pebble.position) * f;
      if (glm::length(pebble.target - pebble.position) <= 0.004f) {
        pebble.position = pebble.target;
        pebble.correcting = 0;
      }
      // An earlier pile's step may already have built the grid, and this slide must then count as
      // drift. Otherwise the coming build reads the new position anyway.
      if (w.gridBuilt) noteMove(w, w.pileFirst[p] + i, pebble.position);
    }
    const bool anyAwake = std::any_of(pile.pebbles.begin(), pile.pebbles.end(), [](const Pebble& q) { return q.awake(); });
    // Resetting the clock while all sleep means a woken pile does not catch up on the time it
    // slept.
    if (pile.stepTime < 0.0f || !anyAwake) {
      pile.stepTime = 0.0f;
      continue;
    }
    const int n = static_cast<int>((pile.stepTime + dt) * 60.0f);
    // All n steps are taken off the clock though at most 6 are run, so after a long frame the pile
    // lags instead of piling up work. With 0.01 left over and dt = 0.03, n is 2 and about 0.0067
    // remains.
    pile.stepTime = pile.stepTime + dt - static_cast<float>(n) / 60.0f;
    for (int s = 0; s < std::min(n, 6); ++s) stepPebbles(piles, p, grid, w, stats);
  }
  // A second pass, since a later pile's step can still push or wake pebbles of an earlier one.
  for (Pile& pile : piles) {
    if (pile.pebbles.empty()) continue;
    pile.position = pileCentre(pile);
    const bool still = std::all_of(pile.pebbles.begin(), pile.pebbles.end(),
                                   [](const Pebble& q) { return q.asleep && !q.correcting; });
    pile.settled = still ? 1 : 0;
    if (!still) pile.settledSent = 0;
    for (const Pebble& q : pile.pebbles) stats.awake += q.awake() ? 1 : 0;
  }
  return stats;
}

// Returns true once the pile has come to rest. Its position is the underside of the ball; the
// collision works on a centre one radius higher.
bool stepBallPile(Pile& pile, const CellGrid& grid, float dt, std::vector<SurfaceTriangle>& triangles) {
  constexpr float kRadius = 0.12f;
  if (pile.position.y < kBottom || !std::isfinite(pile.position.y)) {
    // Back on the floor under the point where it fell through; a point too
    // far below for that search to climb out of the bedrock is looked at
    // from the bottom of the cave up.
    float ground = kBottom;
    if (std::isfinite(pile.position.x + pile.position.z)) {
      const float y = std::isfinite(pile.position.y) ? pile.position.y : kBottom;
      ground = cellFloorBelow(grid, glm::vec3(pile.position.x, y, pile.position.z)).y;
      if (!(ground >= kBottom)) ground = cellFloorBelow(grid, glm::vec3(pile.position.x, kBottom, pile.position.z)).y;
    }
    pile.position.y = std::max(ground, kBottom);
    pile.ballVelocity = glm::vec3(0.0f);
    pile.settled = 1;
    return true;
  }
  glm::vec3& v = pile.ballVelocity;
  v.y = std::max(v.y - 18.0f * dt, -20.0f);
  const glm::vec3 move = v * dt;
  triangles.clear();
  grid.trianglesInBox(glm::min(pile.position, pile.position + move) - 0.5f,
                      glm::max(pile.position, pile.position + move) + 0.5f, triangles);
  // Bounded as a float: a speed past any int (or none) must not reach the cast.
  const float steps = std::ceil(glm::length(move) / 0.08f);
  const int n = steps > 1.0f ? (steps < 1.0e9f ? static_cast<int>(steps) : 1000000000) : 1;
  glm::vec3 centre = pile.position + glm::vec3(0.0f, kRadius, 0.0f);
  bool ground = false;
  // Parts are at most 0.08, shorter than the radius, so the ball does not pass through faces.
  // Beyond 256 parts the rest of the move is dropped rather than the parts made longer.
  for (int s = 0; s < std::min(n, 256); ++s) {
    centre += move / static_cast<float>(n);
    for (const SurfaceTriangle& t : triangles) {
      const glm::vec3 c = closestPointOnTriangle(centre, t.p[0], t.p[1], t.p[2]);
      const float R = glm::length(centre - c);
      if (!(R < kRadius)) continue;
      glm::vec3 nrm = R > 1.0e-6f ? (centre - c) / R : faceNormal(t);
      if (!std::isfinite(nrm.x) || !std::isfinite(nrm.y) || !std::isfinite(nrm.z)) nrm = glm::vec3(0.0f, 1.0f, 0.0f);
      centre += nrm * (kRadius - R);
      const float vn = glm::dot(v, nrm);
      // Removes only the speed into the surface: the ball slides on without bouncing.
      if (vn < 0.0f) v -= nrm * vn;
      if (nrm.y > 0.7f) ground = true;
    }
  }
  pile.position = centre - glm::vec3(0.0f, kRadius, 0.0f);
  if (ground) {
    // Keeps 2% of the level speed after a second on the ground, whatever the frame rate.
    const float keep = std::pow(0.02f, dt);
    v.x *= keep;
    v.z *= keep;
    if (glm::length(v) < 0.4f) {
      v = glm::vec3(0.0f);
      pile.settled = 1;
      return true;
    }
  }
  return false;
}

}  // namespace game
