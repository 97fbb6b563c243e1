// Cave-ins on the host: the check after a dig blow, tremors of unstable
// spots, the collapse of a roof into falling slabs, and the rubble they heap
// when they land. The peers only apply events 32 and 1.
//
// [SECTION] Detection and tremors
// [SECTION] The collapse
// [SECTION] Landing and rubble
#include <algorithm>
#include <array>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include "core/random.h"
#include "player/digging.h"
#include "game/game.h"

namespace game {
namespace {

// The first solid cell among the `reach` cells above (x, y, z), looking
// upwards and stopping at the top of the grid; kNone when there is none.
constexpr int kNone = Game::kNoRest;
int roofAbove(const CellGrid& grid, int x, int y, int z, int reach) {
  for (int i = 1; i <= reach && y + i <= -1; ++i) {
    if (grid.isSolid(glm::ivec3(x, y + i, z))) return y + i;
  }
  return kNone;
}

// Covers the same cells as roofAbove for callers that need only a yes or no; the cell c itself is
// not tested.
bool solidAbove(const CellGrid& grid, const glm::ivec3& c, int reach) {
  for (int i = 1; i <= reach; ++i) {
    if (grid.isSolid(c + glm::ivec3(0, i, 0))) return true;
  }
  return false;
}

// A cell the roof can come down over: air, on a floor, with rock close above.
bool ceilingCell(const CellGrid& grid, const glm::ivec3& c) {
  return !grid.isSolid(c) && grid.isSolid(c - glm::ivec3(0, 1, 0)) && solidAbove(grid, c, cavein::kCeilingSearch);
}

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] Detection and tremors
// ---------------------------------------------------------------------------

bool Game::supportNear(const glm::vec3& point) const {
  // One support nearer than this is enough. It makes checkCaveIn return before counting anything,
  // and makes caveInTick drop a spot that was already unstable.
  const float radius = tuning->get("cavein.support_radius", 5.0f);
  return std::any_of(world.supports.begin(), world.supports.end(),
                     [&](const Support& s) { return glm::distance(s.position, point) < radius; });
}

// Judges one blow by the volume dug round it. The cheap exclusions come first, then the count over
// the sphere, then the cooldowns, and last the choice between nothing, an unstable spot and a
// collapse. Below the warning volume nothing is recorded, and a spot that already exists is not
// refreshed.
CaveInCheck Game::checkCaveIn(const glm::ivec3& c) {
  const glm::vec3 p = cellCentre(c);
  if (p.y >= cavein::kSurfaceLine) return CaveInCheck::Nothing;
  if (std::sqrt(p.x * p.x + p.z * p.z) < tuning->get("cavein.shaft_radius", 14.0f)) return CaveInCheck::Nothing;
  if (glm::distance(p, cavein::kLairCentre) < cavein::kLairRadius) return CaveInCheck::Nothing;
  if (supportNear(p)) return CaveInCheck::Nothing;
  const CellGrid& grid = world.grid;
  // What was dug is found by comparing each cell with the generated copy, so without that copy
  // there is nothing to count against.
  if (!grid.hasGeneratedCopy()) return CaveInCheck::Nothing;

  // The dug cells in a sphere round the blow, and those of them with a floor
  // under them and rock close above (the roof that can come down).
  const float R = 2.0f * tuning->get("cavein.radius", 4.0f);
  // R is in cells, two to the metre. The default radius of 4 gives R = 8, so the loops cover a
  // cube of 17 cells a side and the distance test keeps the sphere.
  const int m = static_cast<int>(std::ceil(R));
  int dug = 0;
  std::vector<glm::ivec3> ceiling;
  for (int dy = -m; dy <= m; ++dy) {
    for (int dz = -m; dz <= m; ++dz) {
      for (int dx = -m; dx <= m; ++dx) {
        if (static_cast<float>(dx * dx + dy * dy + dz * dz) > R * R) continue;
        const glm::ivec3 q = c + glm::ivec3(dx, dy, dz);
        if (!CellGrid::inside(q)) continue;
        const std::uint32_t i = CellGrid::cellIndex(q);
        // A cell counts as dug when it is empty now but held material when generated. Natural cave
        // air is left out, and a dug cell filled again with rubble no longer counts.
        if (cellMaterial(grid.cells[i]) != 0 || cellMaterial(grid.generated[i]) == 0) continue;
        ++dug;
        if (grid.isSolid(q - glm::ivec3(0, 1, 0)) && solidAbove(grid, q, cavein::kCeilingSearch)) ceiling.push_back(q);
      }
    }
  }
  // A cell is half a metre a side, so 0.125 cubic metres: 240 dug cells make the default warning
  // volume of 30, and 360 make 45.
  const float H = static_cast<float>(dug) * 0.125f;
  const float warn = tuning->get("cavein.warn_m3", 30.0f);
  // J stays at least 1 above warn whatever the tuning says, which keeps the division for the level
  // below from reaching zero.
  const float J = std::max(tuning->get("cavein.dug_m3", 45.0f), warn + 1.0f);

  std::erase_if(caveInCooldowns, [&](const CaveInCooldown& k) { return k.expiry <= clock; });
  for (const CaveInCooldown& k : caveInCooldowns) {
    // The cells a collapse takes out of the roof count as dug afterwards. Without this pause the
    // next blow close by could bring down another roof at once.
    if (k.active && glm::distance(k.centre, p) < cavein::kCooldownRadius) return CaveInCheck::Nothing;
  }
  if (H < warn) return CaveInCheck::Nothing;

  // The spot this blow belongs to: the nearest within the match radius.
  int spot = -1;
  float nearest = 0.0f;
  for (std::size_t i = 0; i < unstableSpots.size(); ++i) {
    const float d = glm::distance(unstableSpots[i].centre, p);
    if (spot < 0 || d < nearest) {
      spot = static_cast<int>(i);
      nearest = d;
    }
  }
  if (spot >= 0 && nearest > cavein::kSpotMatchRadius) spot = -1;

  // Volume alone is not enough. With no cell that has both a floor and a near roof, the place goes
  // on as an unstable spot, however much was dug.
  if (H >= J && !ceiling.empty()) {
    if (spot >= 0) unstableSpots.erase(unstableSpots.begin() + spot);
    collapseCaveIn(c, p, std::move(ceiling), H, J);
    return CaveInCheck::Collapse;
  }
  if (spot < 0) {
    unstableSpots.push_back(UnstableSpot{p});
    spot = static_cast<int>(unstableSpots.size()) - 1;
  }
  // The reference is taken only after the push_back above, which may move the vector's elements.
  UnstableSpot& s = unstableSpots[static_cast<std::size_t>(spot)];
  // The level runs from 0 at the warning volume towards 1 at J, and the cap holds it when H passes
  // J. With 30 and 45, a dug volume of 39 gives 0.6.
  s.level = std::clamp((H - warn) / (J - warn), 0.0f, cavein::kLevelCap);
  s.unstableUntil = clock + tuning->get("cavein.unstable_seconds", 120.0f);
  // Quick blows on the same spot renew its time and level but do not each start a tremor.
  if (clock - s.lastTremor >= tuning->get("cavein.tremor_gap", 1.2f)) startTremor(s);
  return CaveInCheck::Unstable;
}

// Sends one tremor and sets the time of the spot's next one. With the defaults, level 0.6 lasts
// 1.6 + 2.6 * 0.6 = 3.16 seconds.
void Game::startTremor(UnstableSpot& s) {
  const float seconds = tuning->get("cavein.tremor_seconds", 1.6f) + tuning->get("cavein.tremor_seconds_more", 2.6f) * s.level;
  net::Writer w = eventMessage(EventCode::Tremor);
  // The fields have the same order as in collapseCaveIn's message: kind, centre, level, seconds,
  // slab count. Kind 0 carries no slabs, so the count at the end is 0.
  w.putU8(0);
  w.putVec3(s.centre);
  w.putF32(s.level);
  w.putF32(seconds);
  w.putU8(0);
  broadcastEvent(w);
  s.lastTremor = clock;
  const float u = nextRandomFraction();
  const float mean = (1.0f - s.level) * tuning->get("cavein.tremor_every_first", 14.0f) +
                     s.level * tuning->get("cavein.tremor_every_last", 4.0f);
  // The wait varies by 30 percent either side of the mean. At level 0.6 the default mean is 0.4 *
  // 14 + 0.6 * 4 = 8 seconds, so the next tremor comes after 5.6 to 10.4 seconds.
  s.nextTremor = clock + (0.7f + 0.6f * u) * mean;
}

void Game::caveInTick() {
  for (std::size_t i = 0; i < unstableSpots.size();) {
    UnstableSpot& s = unstableSpots[i];
    if (s.unstableUntil <= clock || supportNear(s.centre)) {
      // The next spot moves into this index, so i is not advanced here.
      unstableSpots.erase(unstableSpots.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    if (clock >= s.nextTremor) startTremor(s);
    ++i;
  }

  // The slabs that have landed, in the order they were made.
  const float damage = tuning->get("cavein.damage", 35.0f);
  const float reach = tuning->get("cavein.rock_radius", 1.5f);
  // Rounded and clamped as an int before it is narrowed to a byte: a tuning of 300 gives 255,
  // where a bare cast would wrap to 44.
  const auto fill = static_cast<std::uint8_t>(
      std::clamp(static_cast<int>(tuning->get("cavein.rubble_fill", 200.0f) + 0.5f), 129, 255));
  for (std::size_t i = 0; i < landingRocks.size();) {
    if (landingRocks[i].landTime > clock) {
      ++i;
      continue;
    }
    // Moved out of the list before anyone is hurt or rubble is placed, so the steps below work on
    // their own rock and not on an element that the erase has shifted.
    const LandingRock rock = std::move(landingRocks[i]);
    landingRocks.erase(landingRocks.begin() + static_cast<std::ptrdiff_t>(i));
    for (int slot = 0; slot < kMaxPlayers; ++slot) {
      Player& pl = players[static_cast<std::size_t>(slot)];
      if (!pl.inUse || pl.down) continue;
      const float d = distanceXZ(pl.position, glm::vec3(rock.x, 0.0f, rock.z));
      // A slab from a full 2 x 2 column has a radius of 0.5, so 0.8 here, and the default reach of
      // 1.5 decides.
      if (d > std::max(rock.radius + 0.3f, reach)) continue;
      if (pl.position.y < rock.landY - 1.0f || pl.position.y > rock.landY + 2.5f) continue;
      double& last = lastRockHit[static_cast<std::size_t>(slot)];
      // Slabs of one collapse land close together. The gap is kept for each player, so a cluster
      // does not take health once per slab; a stored 0 means no hit so far.
      if (last > 0 && clock - last < cavein::kRockHitGap) continue;
      last = clock;
      setPlayerHealth(slot, pl.health - damage);
      // Players already down were skipped above, so this announces only a player whom this hit
      // brought down.
      if (pl.down) announce(pl.name + " was buried by falling rock");
    }
    placeRubble(rock, fill);
  }
}

void Game::debugCaveIn(const glm::vec3& point, float strength) {
  if (!isHost) return;
  if (strength < 1.0f) {
    // The spot is a local that never joins unstableSpots, so the tremor is sent once and the next
    // time set for it is lost.
    UnstableSpot once{point, std::clamp(strength, 0.0f, 1.0f)};
    startTremor(once);
    return;
  }
  const glm::ivec3 k = cellOfPosition(point);
  std::vector<glm::ivec3> ceiling;
  // Ceiling cells are gathered from a box 9 cells high and 13 wide, with none of checkCaveIn's
  // exclusions, volume count or cooldowns applied.
  for (int y = k.y - 4; y <= k.y + 4; ++y) {
    for (int z = k.z - 6; z <= k.z + 6; ++z) {
      for (int x = k.x - 6; x <= k.x + 6; ++x) {
        const glm::ivec3 c(x, y, z);
        if (CellGrid::inside(c) && ceilingCell(world.grid, c)) ceiling.push_back(c);
      }
    }
  }
  if (!ceiling.empty()) collapseCaveIn(k, point, std::move(ceiling), 50.0f, 45.0f);
}

void Game::broadcastCell(const glm::ivec3& cell, std::uint8_t material, std::uint8_t fill) {
  net::Writer w = eventMessage(EventCode::CellChanged);
  w.putI32(cell.x);
  w.putI32(cell.y);
  w.putI32(cell.z);
  w.putU8(material);
  w.putU8(fill);
  broadcastEvent(w);
}

// ---------------------------------------------------------------------------
// [SECTION] The collapse
// ---------------------------------------------------------------------------

void Game::collapseCaveIn(const glm::ivec3& c, const glm::vec3& p, std::vector<glm::ivec3> ceiling, float H, float J) {
  // The nearest ceiling cell is read with front() below, which needs a list that is not empty.
  if (ceiling.empty()) return;
  // Nearest to the blow first; equally near cells keep the order they were
  // found in, so every run of the same digging brings down the same slabs.
  auto d2 = [&](const glm::ivec3& q) {
    const glm::ivec3 d = q - c;
    return d.x * d.x + d.y * d.y + d.z * d.z;
  };
  std::stable_sort(ceiling.begin(), ceiling.end(), [&](const glm::ivec3& a, const glm::ivec3& b) { return d2(a) < d2(b); });
  // The dome is centred on this cell, the open floor cell nearest the blow, and not on the blow
  // itself.
  const glm::ivec3 f = ceiling.front();
  const glm::vec3 F = cellCentre(f);
  const CellGrid& grid = world.grid;

  const float windup = tuning->get("cavein.windup", 3.0f);
  const float spread = std::max(0.0f, tuning->get("cavein.spread_s", 1.5f));
  // The share by which the dug volume passes J, at most 1, widens and deepens the dome. H = 54
  // with J = 45 gives 0.2, so the default span grows from 2.5 to 2.7 and the dome from 2.0 to 2.2
  // metres.
  const float e = std::clamp((H - J) / std::max(J, 1.0f), 0.0f, 1.0f);
  const float span = tuning->get("cavein.span", 2.5f) * (1.0f + 0.4f * e);
  const float dome = tuning->get("cavein.dome_m", 2.0f) * (1.0f + 0.5f * e);
  const int slabCells = std::clamp(static_cast<int>(tuning->get("cavein.slab_cells", 2.0f) + 0.5f), 1, 4);
  const int domeCells = std::max(slabCells, static_cast<int>(std::lround(2.0f * dome)));
  const float bulk = std::clamp(tuning->get("cavein.bulk", 1.5f), 1.0f, 3.0f);

  // The 2 x 2 columns under the dome, by x, then z.
  const int R = static_cast<int>(std::ceil(2.0f * span)) + 1;
  std::vector<glm::ivec2> columns;
  for (int dx = -R; dx <= R; dx += 2) {
    for (int dz = -R; dz <= R; dz += 2) {
      // A column covers cells dx and dx + 1, so its middle lies dx + 0.5 cells from the centre of
      // f. The step of 2 keeps columns from overlapping, and no cell can fall in two slabs.
      const float ox = static_cast<float>(dx) + 0.5f, oz = static_cast<float>(dz) + 0.5f;
      if (0.5f * std::sqrt(ox * ox + oz * oz) <= span) columns.emplace_back(f.x + dx, f.z + dz);
    }
  }

  struct Slab {
    CollapseSlab record;
    std::vector<glm::ivec3> cells;
  };
  std::vector<Slab> slabs;
  for (const glm::ivec2& col : columns) {
    if (slabs.size() >= cavein::kMaxSlabs) break;
    const int x = col.x, z = col.y;
    const float cx = static_cast<float>(x + 1) * 0.5f, cz = static_cast<float>(z + 1) * 0.5f;
    const float t = std::clamp(std::sqrt((cx - F.x) * (cx - F.x) + (cz - F.z) * (cz - F.z)) / span, 0.0f, 1.0f);
    // The fall is deepest in the middle and thins towards the rim. With 4 dome cells, t = 0 gives
    // 4 and t = 0.5 gives 3; at t = 0.9 the formula gives 1, and the minimum for 2 slab cells
    // raises it to 2.
    const int depth = std::max(slabCells / 2 + 1, static_cast<int>(std::lround((1.0f - t * t) * static_cast<float>(domeCells))));

    Slab slab;
    std::array<int, 256> counts{};
    glm::vec3 lo(1e9f), hi(-1e9f);
    float landY = 1e9f;
    for (int k = 0; k < 4; ++k) {
      const int X = x + (k & 1), Z = z + (k >> 1);
      int y = f.y;
      // Finds this column's own floor near f.y: up at most 3 cells out of rock, then down at most
      // 4 to the first solid cell. A column with no floor in that range adds nothing to the slab.
      for (int climb = 0; climb < 3 && grid.isSolid(glm::ivec3(X, y, Z)); ++climb) ++y;
      if (grid.isSolid(glm::ivec3(X, y, Z))) continue;
      for (int step = 0; step < 4 && !grid.isSolid(glm::ivec3(X, y - 1, Z)); ++step) --y;
      if (!grid.isSolid(glm::ivec3(X, y - 1, Z))) continue;  // no floor
      const int yc = roofAbove(grid, X, y, Z, cavein::kCeilingSearch);
      if (yc == kNone) continue;
      bool fell = false;
      for (int i = 0; i < depth; ++i) {
        const glm::ivec3 q(X, yc + i, Z);
        // Leaving the loop, instead of skipping the cell, means that nothing above a cell that has
        // to stay can fall.
        if (!CellGrid::inside(q) || q.y >= cavein::kTopFallingCellY) break;
        const std::uint8_t material = cellMaterial(grid.cellAt(q));
        // Only what can be dug can fall.
        if (!isDiggable(material)) break;
        slab.cells.push_back(q);
        ++counts[material];
        lo = glm::min(lo, glm::vec3(q) * 0.5f);
        hi = glm::max(hi, glm::vec3(q) * 0.5f + glm::vec3(0.5f));
        fell = true;
      }
      // The slab lands at the lowest floor among the columns that gave it cells; y is the open
      // cell above the floor, so y * 0.5 is the floor's top.
      if (fell) landY = std::min(landY, static_cast<float>(y) * 0.5f);
    }
    if (slab.cells.empty()) continue;

    CollapseSlab& r = slab.record;
    r.centre = (lo + hi) * 0.5f;
    r.half = (hi - lo) * 0.5f;
    r.landY = landY;
    int most = 0;
    for (int m = 0; m < 256; ++m) {
      // The slab shows its commonest material; on a tie the lower number stays, because only a
      // larger count replaces it.
      if (counts[static_cast<std::size_t>(m)] > most) {
        most = counts[static_cast<std::size_t>(m)];
        r.material = static_cast<std::uint8_t>(m);
      }
    }
    // The middle falls first and the rim up to spread seconds later, with as much as 0.35 seconds
    // of scatter added.
    r.delay = 0.35f * nextRandomFraction() + t * spread;

    LandingRock rock;
    rock.x = r.centre.x;
    rock.landY = landY;
    rock.z = r.centre.z;
    rock.radius = std::max(r.half.x, r.half.z);
    rock.epicentre = F;
    const float bottom = r.centre.y - r.half.y;
    // The rock lands after the windup, its delay and a free fall from the slab's underside. A drop
    // of 2 metres takes about 0.64 seconds, so with a windup of 3 and a delay of 0.5 it lands
    // about 4.14 seconds from now.
    rock.landTime = clock + windup + r.delay + std::sqrt(2.0f * std::max(0.0f, bottom - landY) / 9.81f);
    const std::size_t n = slab.cells.size();
    const auto pieces = static_cast<std::size_t>(std::lround(static_cast<float>(n) * bulk));
    rock.rubble.reserve(pieces);
    // Broken rock takes more room: 16 cells at a bulk of 1.5 give 24 pieces, the last 8 repeating
    // the first 8 materials. They are read here because the cells are emptied at the end of this
    // method.
    for (std::size_t i = 0; i < pieces; ++i) rock.rubble.push_back(cellMaterial(grid.cellAt(slab.cells[i % n])));
    landingRocks.push_back(std::move(rock));
    slabs.push_back(std::move(slab));
  }
  // When no column gave a slab, no cooldown starts and no event is sent.
  if (slabs.empty()) return;

  caveInCooldowns.push_back({p, clock + tuning->get("cavein.cooldown", 20.0f), true});
  net::Writer w = eventMessage(EventCode::Tremor);
  w.putU8(1);
  w.putVec3(p);
  w.putF32(1.0f);
  w.putF32(windup);
  w.putU8(static_cast<std::uint8_t>(slabs.size()));
  for (const Slab& s : slabs) {
    w.putVec3(s.record.centre);
    w.putVec3(s.record.half);
    w.putF32(s.record.landY);
    w.putU8(s.record.material);
    w.putF32(s.record.delay);
  }
  broadcastEvent(w);
  // The roof leaves the grid at once; the slabs of event 32 are still to fall.
  for (const Slab& s : slabs) {
    for (const glm::ivec3& q : s.cells) broadcastCell(q, 0, 0);
  }
}

// ---------------------------------------------------------------------------
// [SECTION] Landing and rubble
// ---------------------------------------------------------------------------

int Game::columnRestY(int x, int y, int z) const {
  // Climbs out of rock first, then drops to the floor, at most 12 cells each way. The climb is
  // what lets rubble heap: a piece that meets earlier rubble in its column comes to rest on top of
  // it.
  const CellGrid& grid = world.grid;
  if (!CellGrid::inside(glm::ivec3(x, y, z))) return kNoRest;
  for (int i = 0; i < 12 && grid.isSolid(glm::ivec3(x, y, z)); ++i) ++y;
  if (grid.isSolid(glm::ivec3(x, y, z))) return kNoRest;
  for (int i = 0; i < 12 && !grid.isSolid(glm::ivec3(x, y - 1, z)); ++i) --y;
  return grid.isSolid(glm::ivec3(x, y - 1, z)) ? y : kNoRest;
}

// Handles the pieces one by one: pick a column, settle, roll downhill, then fill the cell or lose
// the piece. Each filled cell is part of the ground for the next piece, so the order matters.
void Game::placeRubble(const LandingRock& r, std::uint8_t fill) {
  const int x0 = static_cast<int>(std::floor(2.0f * r.x));
  // The 0.1 keeps rounding from picking the floor cell below. A landY of -6.5 gives 2 * -6.4 =
  // -12.8, so cell -13, whose bottom is at -6.5.
  const int y0 = static_cast<int>(std::floor(2.0f * (r.landY + 0.1f)));
  const int z0 = static_cast<int>(std::floor(2.0f * r.z));
  // The scatter either side of the middle, in cells: a radius of 0.5 gives 0 and leaves every
  // piece starting in the same column, a radius of 1 gives 1 and so 3 columns each way.
  const int h = std::max(0, static_cast<int>(std::floor(2.0f * r.radius)) - 1);
  const int ex = static_cast<int>(std::floor(2.0f * r.epicentre.x));
  const int ez = static_cast<int>(std::floor(2.0f * r.epicentre.z));
  static constexpr std::array<glm::ivec2, 4> kSteps{glm::ivec2(1, 0), glm::ivec2(-1, 0), glm::ivec2(0, 1), glm::ivec2(0, -1)};
  const CellGrid& grid = world.grid;

  for (const std::uint8_t material : r.rubble) {
    int x = x0, z = z0;
    if (h >= 1) {
      const auto width = static_cast<std::uint32_t>(2 * h + 1);
      const std::uint32_t a = static_cast<std::uint32_t>(nextRandom() >> 32);
      const std::uint32_t b = static_cast<std::uint32_t>(nextRandom() >> 32);
      x = x0 + static_cast<int>(a % width) - h;
      z = z0 + static_cast<int>(b % width) - h;
    }
    int v = columnRestY(x, y0, z);
    if (v == kNoRest) continue;  // the piece is lost
    // Downhill by whole steps of more than two cells, never far from where
    // the roof came down.
    for (int round = 0; round < cavein::kRubbleRolls; ++round) {
      // The first direction tried is random, so between equal slopes the pieces do not always roll
      // the same way.
      const std::uint32_t d = static_cast<std::uint32_t>(nextRandom() >> 32) & 3u;
      int best = v, bx = x, bz = z;
      bool found = false;
      for (std::uint32_t j = 0; j < 4; ++j) {
        const glm::ivec2 dir = kSteps[(d + j) & 3u];
        const int nx = x + dir.x, nz = z + dir.y;
        if (std::abs(nx - ex) > cavein::kRubbleReach || std::abs(nz - ez) > cavein::kRubbleReach) continue;
        const glm::ivec3 side(nx, v, nz);
        // The neighbour has to be open at the piece's own height, or the piece would roll through
        // a wall.
        if (!CellGrid::inside(side) || grid.isSolid(side)) continue;
        const int g = columnRestY(nx, v, nz);
        // From v = -10 a neighbour at -12 is refused and one at -13 taken. After that, another
        // direction wins only if it is at least 2 cells lower still, here -15.
        if (g == kNoRest || g > v || g >= v - 2 || g >= best - 1) continue;
        best = g;
        bx = nx;
        bz = nz;
        found = true;
      }
      if (!found) break;
      x = bx;
      z = bz;
      v = best;
    }
    const glm::ivec3 rest(x, v, z);
    if (!CellGrid::inside(rest) || grid.isSolid(rest)) continue;
    // Never into a player or onto a pile: such pieces are lost, not moved.
    const glm::vec3 centre = cellCentre(rest);
    const float bottom = static_cast<float>(v) * 0.5f;
    const bool inPlayer = std::any_of(players.begin(), players.end(), [&](const Player& pl) {
      // Compares the half-metre cell with a body 1.8 metres tall standing at the player's
      // position. Players who are down count too, since only inUse is asked.
      return pl.inUse && distanceXZ(pl.position, centre) < 0.6f && bottom < pl.position.y + 1.8f &&
             pl.position.y < bottom + 0.5f;
    });
    if (inPlayer) continue;
    const bool onPile = std::any_of(world.piles.begin(), world.piles.end(),
                                    [&](const Pile& pile) { return glm::distance(pile.position, centre) < 0.7f; });
    if (onPile) continue;
    broadcastCell(rest, material, fill);
  }
}

}  // namespace game
