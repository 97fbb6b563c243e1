// Dig feedback: what each blow makes (flash, sparks, dust, chips, debris,
// struck blocks and taken lumps), how it moves, and how it is drawn.
//
// [SECTION] Colours and small helpers
// [SECTION] Making the feedback of a blow
// [SECTION] Struck blocks and lumps
// [SECTION] Strike rings
// [SECTION] Motion
// [SECTION] Drawing
#include "scene/dig_feedback.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "core/random.h"
#include "scene/mesh_primitives.h"
#include "world/cave_surface.h"

namespace render {
namespace {

constexpr float kTwoPi = 6.2831853f;
// Both the ring jitter and the crack stream add this increment before calling finalise, because
// finalise alone maps 0 to 0 and has no step of its own.
constexpr std::uint64_t kGamma = 0x9e3779b97f4a7c15ull;

// Drops entries from the front. The lists are filled with push_back, so the front holds the
// oldest: ten entries with a limit of eight lose the first two. A list at or under the limit is
// untouched.
template <class T>
void keepNewest(std::vector<T>& list, std::size_t limit) {
  if (list.size() > limit) list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(limit));
}

// A vector shorter than 0.01, or one whose length is infinite or NaN, yields the fallback. Callers
// can then use the result as a direction without dividing by almost nothing.
glm::vec3 unitOr(const glm::vec3& v, const glm::vec3& fallback) {
  const float len = glm::length(v);
  return len >= 0.01f && std::isfinite(len) ? v / len : fallback;
}

// The splitmix64 finaliser alone (no increment).
std::uint64_t finalise(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}
// Keeps the top 24 bits and divides by 2^24. A float holds 24 bits exactly, so the result stays in
// 0 (included) to 1 (excluded) and cannot round up to 1.
float uniformOf(std::uint64_t v) { return static_cast<float>(v >> 40) * (1.0f / 16777216.0f); }

// The seeded stream of the effects: each draw advances by G and hashes.
struct Stream {
  // Each draw changes this state, so adding, removing or skipping a draw shifts the values of
  // everything drawn after it for the same blow.
  std::uint64_t s;
  float u() { return game::randomRange(s, 0.0f, 1.0f); }
  float range(float a, float b) { return a + u() * (b - a); }
  std::uint32_t whole() { return game::nextU32(s); }
};

// The facing frame of a blow: n out of the wall toward the hitter, t1 along
// the wall, t2 roughly up.
struct Facing {
  glm::vec3 n, t1, t2;
};
// With n = (0,0,1) this gives t1 = (-1,0,0) and t2 = (0,1,0). An eye that coincides with the hit
// falls back to n pointing straight up.
Facing facingOf(const glm::vec3& eye, const glm::vec3& hit) {
  Facing f;
  f.n = unitOr(eye - hit, glm::vec3(0.0f, 1.0f, 0.0f));
  // When n is nearly vertical the up axis would make the cross product almost zero, so the x axis
  // stands in. On a floor hit t2 is therefore horizontal: n = (0,1,0) gives t2 = (1,0,0).
  const glm::vec3 r = std::fabs(f.n.y) > 0.9f ? glm::vec3(1.0f, 0.0f, 0.0f) : glm::vec3(0.0f, 1.0f, 0.0f);
  f.t1 = glm::normalize(glm::cross(f.n, r));
  f.t2 = glm::cross(f.t1, f.n);
  return f;
}

std::uint8_t materialOf(const game::HitMark& hit) { return hit.material == 0 ? 2 : hit.material; }

glm::vec3 materialColour(std::uint8_t m) { return game::materialColor(static_cast<game::Material>(m)); }

// Decides which cells can have a StruckBlock with cracks, scars and taken lumps, and which strike
// rings are lifted off the surface.
bool isOreBlock(std::uint8_t m) { return m == 4 || m == 5 || m == 7; }

// The cell's high byte as a ring remembers it (outside: 255 below, 0 above).
std::uint8_t stateOf(const game::CellGrid& grid, const glm::ivec3& cell) {
  return game::cellFill(grid.cellAt(cell));
}

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] Colours and small helpers
// ---------------------------------------------------------------------------

glm::vec3 strikeMarkColor(std::uint8_t material) {
  if (material == 4) return {1.28f, 1.408f, 1.6f};
  if (material == 7) return {0.63f, 1.98f, 2.25f};
  return {2.2f, 1.1f, 0.308f};
}

// The base radius of a block's marks. drawStruckBlocks multiplies it by 0.9 for a scar and 1.1 for
// a crack ring, and sizes the side cracks from it too.
float strikeMarkScale(std::uint8_t material) {
  if (material == 4) return 0.044f;
  if (material == 7) return 0.121f;
  return 0.077f;
}

glm::vec3 scarBaseColor(std::uint8_t material) {
  static const glm::vec3 kBase[11] = {{1.0f, 0.0f, 1.0f},      {0.3f, 0.25f, 0.19f},  {0.36f, 0.33f, 0.3f},
                                      {0.22f, 0.21f, 0.23f},   {0.035f, 0.035f, 0.042f}, {0.85f, 0.38f, 0.12f},
                                      {0.26f, 0.3f, 0.27f},    {0.3f, 0.62f, 0.66f},  {0.12f, 0.11f, 0.12f},
                                      {0.2f, 0.26f, 0.24f},    {0.44f, 0.3f, 0.22f}};
  // Entry 0 is the answer for 0 and for numbers above 10, which keeps the index inside the eleven
  // entries. Extending the table means moving this bound as well.
  return material >= 1 && material <= 10 ? kBase[material] : kBase[0];
}

// ---------------------------------------------------------------------------
// [SECTION] Making the feedback of a blow
// ---------------------------------------------------------------------------

void addHitChips(DigEffects& fx, const game::HitMark& hit, const BlowMoment& at) {
  if (fx.chipsOn) {
    const std::uint8_t m = materialOf(hit);
    glm::vec3 base = materialColour(m);
    if (hit.tree >= 0) {
      base = {0.55f, 0.4f, 0.24f};
    } else if (hit.hayPatch >= 0) {
      base = {0.78f, 0.7f, 0.38f};
    }
    const Facing f = facingOf(at.eye, hit.point);
    const int frame = at.frame;
    // Gives 4 to 6 chips. Adding 3 and taking the remainder again keeps a negative frame in range,
    // and a negative slot counts as 0. Frame 10 with slot 1: 11 % 3 = 2, so 6 chips.
    const int k = ((frame + std::max(hit.slot, 0)) % 3 + 3) % 3 + 4;
    for (int i = 0; i < k; ++i) {
      // The chips use no random stream: frame and index alone set their paths, so the same blow
      // repeats them. Steps of 2.39996 radians, the golden angle, spread them around the wall
      // normal without overlapping.
      const float theta = static_cast<float>(((frame % 17) + 17) % 17) * 0.37f + 2.39996f * static_cast<float>(i);
      // Runs from 0 to 6/7 and drives outward speed, brightness and life together, so faster chips
      // are also brighter and last longer. In frame 10, chip 0 gets 3/7 and chip 1 gets 1/7.
      const float s = static_cast<float>((((frame + 5 * i) % 7) + 7) % 7) / 7.0f;
      Particle p;
      p.position = hit.point + 0.08f * f.n;
      p.velocity = 1.1f * (std::cos(theta) * f.t1 + std::sin(theta) * f.t2) + (1.2f + 1.4f * s) * f.n +
                   glm::vec3(0.0f, 1.2f, 0.0f);
      p.color = base * (0.8f + 0.4f * s);
      p.life = 0.7f + 0.4f * s;
      p.glow = 0;
      fx.particles.push_back(p);
    }
  }
  // Runs even with chips switched off, so the shared particle list is held to its limit either
  // way.
  keepNewest(fx.particles, kMaxDigParticles);
}

// Builds a blow's flash, sparks, dust and break chips from one stream, then sets the kick and
// pause for the local player. hitStop is only ever raised here, and only by a local break.
void digHitFeedback(DigEffects& fx, const game::HitMark& hit, const BlowMoment& at, bool broke, float& hitStop,
                    float hitstopBreak) {
  const bool stone = hit.tree < 0;
  const std::uint8_t m = materialOf(hit);
  const auto frame64 = static_cast<std::uint64_t>(static_cast<std::int64_t>(at.frame));
  // Slot, frame and the broke flag seed the stream, so the same blow looks the same wherever it is
  // replayed. Sparks draw before dust, so switching sparks off also changes the dust of that blow.
  Stream r{game::mix64((static_cast<std::uint64_t>(static_cast<std::int64_t>(hit.slot) + 7) * 97u) ^
                       (frame64 * 2654435761ull) ^ (broke ? 1540483477ull : 0ull))};
  const Facing f = facingOf(at.eye, hit.point);

  // These defaults serve stone without a branch of its own below. Material 10 replaces only the
  // dust colour and keeps the default flash and sparks.
  glm::vec3 flash{1.0f, 0.86f, 0.62f}, dust{0.5f, 0.44f, 0.37f};
  glm::vec3 sparkColours[3] = {{1.0f, 0.82f, 0.5f}, {1.0f, 0.62f, 0.26f}, {1.0f, 0.92f, 0.7f}};
  if (!stone) {
    flash = {0.9f, 0.75f, 0.5f};
    dust = {0.55f, 0.43f, 0.28f};
  } else if (m == 4) {
    flash = {0.75f, 0.85f, 1.0f};
    dust = {0.22f, 0.22f, 0.25f};
    sparkColours[0] = {0.81f, 0.89f, 1.0f};
    sparkColours[1] = {0.6f, 0.7f, 0.95f};
    sparkColours[2] = {0.35f, 0.37f, 0.43f};
  } else if (m == 5) {
    flash = {1.0f, 0.55f, 0.2f};
    dust = {0.52f, 0.34f, 0.24f};
    sparkColours[0] = {1.0f, 0.59f, 0.24f};
    sparkColours[1] = {1.0f, 0.71f, 0.41f};
    sparkColours[2] = {0.93f, 0.46f, 0.17f};
  } else if (m == 7) {
    flash = {0.4f, 1.0f, 1.1f};
    dust = {0.4f, 0.55f, 0.56f};
    sparkColours[0] = {0.35f, 1.1f, 1.25f};
    sparkColours[1] = {0.6f, 1.2f, 1.3f};
    sparkColours[2] = {0.25f, 0.8f, 0.9f};
  } else if (m == 10) {
    dust = {0.52f, 0.38f, 0.29f};
  }

  // 1. Flash.
  if (fx.flashOn) fx.hitFlashes.push_back({hit.point + 0.12f * f.n, flash, at.time, broke ? 4.5f : 3.0f});
  keepNewest(fx.hitFlashes, kMaxHitFlashes);

  // 2. Sparks, off stone only.
  if (stone && fx.sparksOn) {
    // A break throws 10 to 14 sparks and an ordinary blow 12 to 20, but those of a break are
    // faster and larger.
    const int count = broke ? 10 + static_cast<int>(r.whole() % 5) : 12 + static_cast<int>(r.whole() % 9);
    for (int i = 0; i < count; ++i) {
      const float theta = r.range(0.0f, kTwoPi);
      const float out = r.range(0.3f, 1.0f);
      // The outward part is at least 0.3, so the sum is never zero and can be normalised. The t2
      // part runs from -0.4 to 1.0, which tilts the spray toward t2.
      const glm::vec3 dir = glm::normalize(0.8f * std::cos(theta) * f.t1 + out * f.n +
                                           (0.3f + 0.7f * std::sin(theta)) * f.t2);
      const float speed = broke ? r.range(2.2f, 5.6f) : r.range(1.6f, 4.2f);
      // About four sparks in five take a material colour; the rest are near white and brighter.
      const bool coloured = r.u() >= 0.2f;
      Spark s;
      s.color = coloured ? sparkColours[r.whole() % 3] * 1.7f : glm::vec3(1.0f, 0.96f, 0.86f) * 2.2f;
      s.position = hit.point + 0.06f * f.n;
      s.velocity = dir * speed;
      // maxLife keeps the starting value because drawSparksAndFlashes fades and shrinks a spark by
      // life / maxLife.
      s.life = s.maxLife = r.range(0.3f, 0.6f);
      s.size = r.range(0.0f, 0.006f) * (broke ? 1.4f : 1.0f) + (coloured ? 0.006f : 0.008f);
      // Only coloured sparks of material 4 can become embers, at a chance of 0.4. The last draw
      // happens only when the first two tests hold, so other materials do not spend it.
      s.ember = coloured && m == 4 && r.u() < 0.4f ? 1 : 0;
      fx.sparks.push_back(s);
    }
    keepNewest(fx.sparks, kMaxSparks);
  }

  // 3. Dust.
  if (fx.dustOn) {
    const int puffs = broke ? 5 : 4 + static_cast<int>(r.whole() % 2);
    for (int i = 0; i < puffs; ++i) {
      DustPuff d;
      d.position = hit.point + r.range(0.03f, 0.08f) * f.n + r.range(-0.06f, 0.06f) * f.t1 +
                   r.range(-0.05f, 0.05f) * f.t2;
      // The part along n is always positive, so puffs drift away from the wall while spreading a
      // little to the sides.
      d.velocity = r.range(-0.22f, 0.22f) * f.t1 + r.range(0.05f, 0.35f) * f.n + r.range(-0.1f, 0.12f) * f.t2;
      d.color = r.range(0.85f, 1.15f) * dust;
      d.age = 0.0f;
      d.lifetime = r.range(1.4f, 2.6f);
      d.startSize = r.range(0.025f, 0.05f);
      // Ends at 0.22 to 0.30 for a break and 0.14 to 0.22 otherwise. Both lie above the largest
      // start size of 0.05, so a puff always grows.
      d.endSize = r.range(0.0f, 0.08f) + (broke ? 0.22f : 0.14f);
      d.opacity = broke ? 0.26f : 0.18f;
      fx.dustPuffs.push_back(d);
    }
  }
  keepNewest(fx.dustPuffs, kMaxDigDustPuffs);

  // 4. Chips of a break.
  if (broke && fx.chipsOn) {
    const glm::vec3 base = stone ? materialColour(m) : glm::vec3(0.55f, 0.4f, 0.24f);
    for (int i = 0; i < 6; ++i) {
      const float theta = r.range(0.0f, kTwoPi);
      const float F = r.u();
      Particle p;
      p.position = hit.point + 0.08f * f.n;
      p.velocity = 1.3f * (std::cos(theta) * f.t1 + std::sin(theta) * f.t2) + (1.4f + 1.6f * F) * f.n +
                   glm::vec3(0.0f, 1.0f, 0.0f);
      p.color = base * (0.8f + 0.4f * F);
      p.life = 0.8f + 0.5f * F;
      p.glow = 0;
      fx.particles.push_back(p);
    }
    keepNewest(fx.particles, kMaxDigParticles);
  }

  // 5. The local player's kick and pause.
  if (!at.local) return;
  // An ordinary blow always restarts the kick, at a smaller angle and push than a break, and
  // leaves hitStop alone.
  if (!broke) {
    fx.kickStart = at.time;
    fx.kickAngle = 0.5f;
    fx.kickPush = 0.015f;
    return;
  }
  // Measured before kickStart is touched, because the pause below needs the time since the
  // previous kick. A break within 0.15 s keeps that kick's start and only enlarges it, so the
  // motion does not jump back to its beginning.
  const float e = at.time - fx.kickStart;
  if (e > 0.15f) fx.kickStart = at.time;
  fx.kickAngle = 0.9f;
  fx.kickPush = 0.025f;
  // The pause is shortened by the time already passed since the kick: with hitstopBreak at 0.1 and
  // e at 0.04 it is 0.06. A break 0.3 s or more after the last kick adds no pause, and a longer
  // pause already running is kept.
  if (e < 0.3f) hitStop = std::max(hitStop, hitstopBreak - std::max(e, 0.0f));
}

// The burst leaves from p, which may be the point of an earlier blow on the same block; hit
// supplies only the material. The pieces go into the same list as the chips and share its limit.
void debrisBurst(DigEffects& fx, const game::HitMark& hit, const glm::vec3& eye, const glm::vec3& p, int frame) {
  if (!fx.chipsOn) return;
  const glm::vec3 n = unitOr(eye - p, glm::vec3(0.0f, 1.0f, 0.0f));
  const std::uint8_t m = materialOf(hit);
  const glm::vec3 base = glm::min(materialColour(m) * 1.4f, glm::vec3(1.0f));
  for (int i = 0; i < 8; ++i) {
    // Cycles through 0, 0.25, 0.5 and 0.75, so the eight pieces form two rounds of four speeds,
    // with d running from 1.6 to 2.5.
    const float c = static_cast<float>(i % 4) * 0.25f;
    const float d = 1.6f + 1.2f * c;
    const float theta = static_cast<float>(((frame % 13) + 13) % 13) + 2.39996f * static_cast<float>(i);
    Particle q;
    q.position = p + 0.06f * n;
    q.velocity = glm::vec3(0.9f * std::cos(theta) + d * n.x, d * n.y + 0.9f * (c + 1.4f), 0.9f * std::sin(theta) + d * n.z);
    q.color = base;
    q.life = 0.5f + 0.3f * c;
    // Material 4 goes to the lit list when drawn; the other materials glow.
    q.glow = m == 4 ? 0 : 1;
    fx.particles.push_back(q);
  }
  keepNewest(fx.particles, kMaxDigParticles);
}

// ---------------------------------------------------------------------------
// [SECTION] Struck blocks and lumps
// ---------------------------------------------------------------------------

bool takeNearestLump(const game::CellGrid& grid, std::uint64_t seed, const glm::ivec3& cell, const glm::vec3& eye,
                     const glm::vec3& hit, TakenLumps& taken, std::vector<glm::ivec3>& pendingChunks) {
  if (!game::CellGrid::inside(cell)) return false;
  std::vector<LumpAnchor> anchors;
  oreLumpAnchors(grid, cell, seed, anchors);
  // The aim from eye through hit; if the two coincide, straight down is used.
  const glm::vec3 d = unitOr(hit - eye, glm::vec3(0.0f, -1.0f, 0.0f));
  const std::uint64_t index = game::CellGrid::cellIndex(cell);
  const LumpAnchor* best = nullptr;
  float bestDistance = 0.0f;
  for (const LumpAnchor& a : anchors) {
    // Lumps already taken from this cell are passed over, so repeated blows work through the
    // remaining ones.
    if (taken.count({index, a.lumpNumber}) != 0) continue;
    const glm::vec3 v = a.position - eye;
    // Distance from the lump to the line of aim, found by removing the part of v along d. With d =
    // (0,0,1) and v = (0.3,0.4,2) the rest is (0.3,0.4,0), a distance of 0.5. On a tie the earlier
    // anchor wins.
    const float distance = glm::length(v - d * glm::dot(v, d));
    if (best == nullptr || distance < bestDistance) {
      best = &a;
      bestDistance = distance;
    }
  }
  // A cell with no lumps left changes neither the taken set nor the pending chunks.
  if (best == nullptr) return false;
  taken.insert({index, best->lumpNumber});
  const glm::ivec3 chunk = game::CellGrid::chunkOfCell(cell);
  // A chunk is queued once, however many of its lumps are taken before the list is emptied.
  if (std::find(pendingChunks.begin(), pendingChunks.end(), chunk) == pendingChunks.end()) pendingChunks.push_back(chunk);
  return true;
}

void digEventVisuals(DigEffects& fx, const game::CellGrid& grid, std::uint64_t seed, const game::HitMark& hit,
                     const BlowMoment& at, TakenLumps& taken, std::vector<glm::ivec3>& pendingChunks) {
  const std::uint8_t m = hit.material;
  if (!isOreBlock(m)) return;
  const glm::ivec3 cell(hit.cellX, hit.cellY, hit.cellZ);
  if (!game::CellGrid::inside(cell)) return;
  // There is at most one StruckBlock per cell: the search comes first, and a new one is added only
  // when it fails.
  auto it = std::find_if(fx.struckBlocks.begin(), fx.struckBlocks.end(),
                         [&](const StruckBlock& b) { return b.cell == cell; });
  const auto frame32 = static_cast<std::uint32_t>(at.frame);

  if (hit.finished) {
    if (hit.pieces > 0) {
      // Read before the erase below, which invalidates the iterator. A block with unspent blows
      // bursts where its cracks are rather than at this last hit.
      const glm::vec3 p = it != fx.struckBlocks.end() && it->hits >= 1 ? it->hitPoint : hit.point;
      debrisBurst(fx, hit, at.eye, p, at.frame);
    }
    if (it != fx.struckBlocks.end()) fx.struckBlocks.erase(it);
    const std::uint64_t index = game::CellGrid::cellIndex(cell);
    // The set is ordered by cell index first, so starting at the lowest lump number and stopping
    // when the index changes removes exactly this cell's lumps. A later block in the same cell
    // then starts with none taken.
    for (auto t = taken.lower_bound({index, INT32_MIN}); t != taken.end() && t->first == index;) t = taken.erase(t);
    return;
  }

  takeNearestLump(grid, seed, cell, at.eye, hit.point, taken, pendingChunks);
  if (it == fx.struckBlocks.end()) {
    fx.struckBlocks.push_back(StruckBlock{});
    // push_back may move the list, so the iterator is taken afresh.
    it = fx.struckBlocks.end() - 1;
    it->cell = cell;
  }
  StruckBlock& b = *it;
  b.material = m;
  if (hit.pieces < 1) {
    // The first blow fixes origin, point and seed. Later blows add cracks to that same pattern
    // instead of starting another one elsewhere.
    if (b.hits == 0) {
      b.origin = at.eye;
      b.hitPoint = hit.point;
      b.seed = (static_cast<std::uint32_t>(cell.z) * 283923481u) ^ (static_cast<std::uint32_t>(cell.y) * 689287499u) ^
               (static_cast<std::uint32_t>(cell.x) * 92837111u) ^ (frame32 * 2654435761u);
      b.crack = StrikeRing{};
    }
    // Only two times are stored. Further blows still raise hits, but they neither add cracks nor
    // restart the glow.
    if (b.hits < 2) b.hitTimes[b.hits] = at.time;
    b.hits += 1;
    return;
  }
  BlockPiece piece;
  // Without an earlier blow the scar is placed by this hit; otherwise it takes over the crack's
  // origin, point and seed, so it appears where the cracks were. The unsigned seed arithmetic may
  // wrap, which is harmless for a seed.
  if (b.hits < 1) {
    piece.origin = at.eye;
    piece.hitPoint = hit.point;
    piece.seed = 73u * static_cast<std::uint32_t>(cell.x) + static_cast<std::uint32_t>(cell.z) - frame32 * 1640531535u;
  } else {
    piece.origin = b.origin;
    piece.hitPoint = b.hitPoint;
    piece.seed = b.seed;
  }
  piece.time = at.time;
  b.pieces.push_back(piece);
  keepNewest(b.pieces, kMaxBlockPieces);
  // The piece has used up the blows, so the cracks disappear and the next blow starts a new
  // pattern. The scar's own ring is built when it is first drawn.
  b.hits = 0;
  b.crack = StrikeRing{};
  debrisBurst(fx, hit, at.eye, piece.hitPoint, at.frame);
}

// ---------------------------------------------------------------------------
// [SECTION] Strike rings
// ---------------------------------------------------------------------------

void buildStrikeRing(const game::CellGrid& grid, const glm::ivec3& cell, const glm::vec3& origin,
                     const glm::vec3& hit, std::uint32_t seed, float radius, StrikeRing& ring) {
  // Clears the old result first, so a missed ray leaves a ring that is not valid and that the
  // drawing code skips. The cell state is recorded even then.
  ring = StrikeRing{};
  ring.cellState = stateOf(grid, cell);
  // Cells are half a unit wide, so cell (2,0,0) starts at x = 1. The box reaches 0.7 past the cell
  // on every side to include the surface of its neighbours.
  const glm::vec3 lo = glm::vec3(cell) * 0.5f;
  std::vector<game::SurfaceTriangle> triangles;
  grid.trianglesInBox(lo - 0.7f, lo + glm::vec3(0.5f + 0.7f), triangles);
  const float lift = isOreBlock(game::cellMaterial(grid.cellAt(cell))) ? 0.075f : 0.0f;
  const glm::vec3 d = glm::length(hit - origin) > 0.01f ? glm::normalize(hit - origin) : glm::vec3(0.0f, -1.0f, 0.0f);
  glm::vec3 p, n;
  // Searches from 1.2 before the stored hit to 0.9 beyond it, because the surface may have moved
  // since the blow.
  if (!game::raycastTriangles(triangles, hit - 1.2f * d, hit + 0.9f * d, p, &n)) return;
  ring.valid = 1;
  const glm::vec3 c = p + lift * n;
  ring.center = c;
  ring.normal = n;
  const glm::vec3 ref = std::fabs(n.y) < 0.9f ? glm::vec3(0.0f, 1.0f, 0.0f) : glm::vec3(1.0f, 0.0f, 0.0f);
  const glm::vec3 t = glm::normalize(glm::cross(n, ref));
  const glm::vec3 b = glm::cross(n, t);
  std::uint64_t s = finalise(static_cast<std::uint64_t>(seed) + kGamma) + kGamma;
  ring.points.reserve(9);
  for (int i = 0; i < 9; ++i) {
    s += kGamma;
    const float u = uniformOf(finalise(s));
    // Nine points 40 degrees apart, starting at -90 degrees, so point 0 lies on the -b side.
    const float theta = static_cast<float>(i) / 9.0f * kTwoPi - 1.5708f;
    // Each point lies at 0.82 to 1.12 times the radius: a radius of 0.1 gives 0.082 to 0.112. The
    // b direction is squeezed by a further 0.9 below.
    const float k = radius * (0.82f + 0.3f * u);
    const glm::vec3 q = c + (0.9f * std::sin(theta) * b + std::cos(theta) * t) * k;
    glm::vec3 onSurface;
    // Projects the point onto the surface within 0.25 either way along the normal. A miss keeps
    // the flat point, so a valid ring always has nine points, which drawStruckBlocks relies on.
    if (game::raycastTriangles(triangles, q + 0.25f * n, q - 0.25f * n, onSurface, nullptr)) {
      ring.points.push_back(onSurface + lift * n);
    } else {
      ring.points.push_back(q);
    }
  }
}

// ---------------------------------------------------------------------------
// [SECTION] Motion
// ---------------------------------------------------------------------------

void stepParticles(std::vector<Particle>& particles, const game::CellGrid& grid, float dt) {
  for (Particle& p : particles) {
    p.life -= dt;
    // Exactly zero velocity marks a particle at rest: it gets no gravity or collision test and
    // simply waits for its life to run out.
    if (p.velocity == glm::vec3(0.0f)) continue;
    p.velocity.y -= 9.8f * dt;
    const glm::vec3 q = p.position + p.velocity * dt;
    bool contact = false;
    glm::vec3 at, normal(0.0f, 1.0f, 0.0f);
    // The flat ground at 0.02 is tried first, but only for particles starting at -2 or higher;
    // deeper ones are tested against the cave grid.
    if (p.position.y >= -2.0f && q.y < 0.02f) {
      contact = true;
      at = glm::vec3(q.x, 0.02f, q.z);
    } else if (grid.anySolidNear(q) || grid.anySolidNear(p.position)) {
      // Tests the whole path from old to new position, so a fast particle cannot pass through a
      // thin wall between two steps.
      contact = grid.segmentHit(p.position, q, at, &normal);
    }
    if (!contact) {
      p.position = q;
      continue;
    }
    p.position = at + normal * 0.012f;
    const float into = glm::dot(p.velocity, normal);
    // Removing 1.35 times the inward speed leaves a weak bounce: -2 becomes 0.7, and the damping
    // below makes it 0.42. A particle already moving away is not pushed again.
    if (into < 0.0f) p.velocity -= normal * into * 1.35f;
    p.velocity *= 0.6f;
    // Particles settle only on surfaces that face upward enough; on steep walls they keep falling.
    if (glm::length(p.velocity) < 0.4f && normal.y > 0.3f) p.velocity = glm::vec3(0.0f);
  }
  particles.erase(std::remove_if(particles.begin(), particles.end(), [](const Particle& p) { return p.life <= 0.0f; }),
                  particles.end());
}

void stepDustPuffs(std::vector<DustPuff>& puffs, float dt) {
  for (DustPuff& d : puffs) {
    d.age += dt;
    d.position += d.velocity * dt;
    // The clamp stops a step longer than 0.625 s from turning the drag into a reversed velocity.
    d.velocity *= std::max(0.0f, 1.0f - 1.6f * dt);
  }
  puffs.erase(std::remove_if(puffs.begin(), puffs.end(), [](const DustPuff& d) { return d.age >= d.lifetime; }),
              puffs.end());
}

void stepSparks(std::vector<Spark>& sparks, const game::CellGrid& grid, float dt) {
  for (Spark& s : sparks) {
    s.life -= dt;
    // Tests the position reached in the previous step, so a spark stops just inside the rock. Life
    // is counted down before this, so stuck sparks still expire.
    if (grid.isSolid(game::cellOfPosition(s.position))) {
      s.velocity = glm::vec3(0.0f);  // it sticks where it met the rock
      continue;
    }
    s.velocity.y -= 6.0f * dt;
    s.velocity *= std::max(0.0f, 1.0f - 1.2f * dt);
    s.position += s.velocity * dt;
  }
  sparks.erase(std::remove_if(sparks.begin(), sparks.end(), [](const Spark& s) { return s.life <= 0.0f; }),
               sparks.end());
}

void pruneHitFlashes(std::vector<HitFlash>& flashes, float now) {
  // Longer than the 0.2 s during which drawSparksAndFlashes lights a flash, so none is removed
  // while still visible.
  flashes.erase(std::remove_if(flashes.begin(), flashes.end(), [now](const HitFlash& f) { return now - f.start > 0.25f; }),
                flashes.end());
}

// ---------------------------------------------------------------------------
// [SECTION] Drawing
// ---------------------------------------------------------------------------

namespace {

void addTriangle(std::vector<StaticVertex>& list, const glm::vec3& a, const glm::vec3& b, const glm::vec3& c,
                 const glm::vec3& n, const glm::vec3& ca, const glm::vec3& cb, const glm::vec3& cc) {
  list.push_back({a, n, ca});
  list.push_back({b, n, cb});
  list.push_back({c, n, cc});
}

// Used both for directions and for bringing light colours to unit length; the fallback is a warm
// orange.
glm::vec3 normalizeOr(const glm::vec3& v) {
  const float len = glm::length(v);
  return len > 1e-6f ? v / len : glm::vec3(1.0f, 0.6f, 0.3f);
}

// The crack stream of a block: restarted from its seed every frame, so the
// cracks keep their shape.
struct CrackStream {
  std::uint64_t s;
  float u() {
    s += kGamma;
    return uniformOf(finalise(s));
  }
};

// Roughens the polyline q with a jittered midpoint per segment, then draws as much of it as has
// grown by now. It takes one draw per segment even before the crack starts, which keeps later
// cracks on the same stream steady.
void drawCrack(CrackStream& stream, const std::vector<glm::vec3>& q, const glm::vec3& n, float start, float width,
               float now, const glm::vec3& g, std::vector<StaticVertex>& lit, std::vector<StaticVertex>& glow) {
  if (q.size() < 2) return;
  std::vector<glm::vec3> j;
  j.reserve(q.size() * 2);
  j.push_back(q[0]);
  for (std::size_t i = 1; i < q.size(); ++i) {
    const glm::vec3 v = q[i] - q[i - 1];
    const glm::vec3 side = glm::cross(n, v + glm::vec3(1e-6f));
    // The offset is up to a quarter of the segment's length to either side, in the plane of the
    // surface.
    const float o = 0.5f * stream.u() - 0.25f;
    j.push_back((q[i - 1] + q[i]) * 0.5f + normalizeOr(side) * o * glm::length(v));
    j.push_back(q[i]);
  }
  const float a = now - start;
  // A crack reaches full length in 0.14 s, so at 0.07 s half is drawn. Before its start this is 0
  // and the loop below does nothing, which is how delayed cracks stay hidden.
  const float e = std::clamp(a / 0.14f, 0.0f, 1.0f);
  float total = 0.0f;
  for (std::size_t i = 1; i < j.size(); ++i) total += glm::length(j[i] - j[i - 1]);
  float left = e * total;
  const float H = std::exp(-4.0f * a);
  const float I = std::exp(-2.2f * std::max(a, 0.0f));
  // Starts at 1.1 and drops below the 0.01 cutoff after about 1.9 s. From then on only the dark
  // beam is drawn.
  const float G = (0.45f * H + 0.65f) * I;
  for (std::size_t i = 1; i < j.size() && left > 0.0f; ++i) {
    const glm::vec3 from = j[i - 1];
    const float len = glm::length(j[i] - from);
    // The segment where the growth ends is cut to the remaining length; left then falls to zero or
    // below and ends the loop.
    const glm::vec3 to = len <= left ? j[i] : from + (j[i] - from) * (left / std::max(len, 1e-9f));
    left -= len;
    addBeam(lit, from, to, 0.006f * width, glm::vec3(0.035f, 0.03f, 0.025f));
    if (G > 0.01f) {
      // The glow beams sit slightly further out along n than the dark one, so they are not hidden
      // in it.
      addBeam(glow, from + 0.001f * n, to + 0.001f * n, 0.0065f * width, G * g);
      addBeam(glow, from + 0.002f * n, to + 0.002f * n, 0.0025f * width,
              G * (0.45f * g + glm::vec3(1.65f, 1.54f, 1.32f)));
    }
  }
}

}  // namespace

void drawStruckBlocks(DigEffects& fx, const game::CellGrid& grid, const glm::vec3& camera, float now,
                      std::vector<StaticVertex>& lit, std::vector<StaticVertex>& glow, std::vector<Light>& lights) {
  // 1. Blocks whose cell is no longer their material are gone.
  fx.struckBlocks.erase(std::remove_if(fx.struckBlocks.begin(), fx.struckBlocks.end(),
                                       [&](const StruckBlock& b) {
                                         return game::cellMaterial(grid.cellAt(b.cell)) != b.material;
                                       }),
                        fx.struckBlocks.end());
  for (StruckBlock& b : fx.struckBlocks) {
    const glm::vec3 centre = (glm::vec3(b.cell) + 0.5f) * 0.5f;
    if (glm::length(centre - camera) > 30.0f) continue;
    const std::uint8_t s = stateOf(grid, b.cell);
    const float h = strikeMarkScale(b.material);
    const glm::vec3 g = strikeMarkColor(b.material);
    const glm::vec3 m = scarBaseColor(b.material);

    // 3. Pieces that broke off: a dark rim and a fresh face.
    for (BlockPiece& piece : b.pieces) {
      // Rings are cached and rebuilt when the cell's fill changes, so marks follow the surface as
      // it is dug. The stored seed gives the same jitter each time.
      if (piece.ring.points.empty() || piece.ring.cellState != s) {
        buildStrikeRing(grid, b.cell, piece.origin, piece.hitPoint, piece.seed, 0.9f * h, piece.ring);
      }
      if (!piece.ring.valid) continue;
      const glm::vec3 C = piece.ring.center, n = piece.ring.normal;
      const std::vector<glm::vec3>& P = piece.ring.points;
      const glm::vec3 c0 = C + 0.004f * n;
      const glm::vec3 q = b.material == 4   ? glm::vec3(0.1f, 0.1f, 0.12f)
                          : b.material == 7 ? 0.7f * m
                                            : glm::vec3(0.62f * m.r, 0.5f * m.g, 0.45f * m.b);
      for (int i = 0; i < 9; ++i) {
        const int k = (i + 1) % 9;
        addTriangle(lit, c0, P[i] + 0.004f * n, P[k] + 0.004f * n, n, {0.05f, 0.04f, 0.035f},
                    {0.07f, 0.055f, 0.045f}, {0.07f, 0.055f, 0.045f});
        const float f = i % 2 == 1 ? 1.0f : 0.85f;
        // The face is the ring shrunk to 72 percent about its centre and raised above the dark
        // fan, which leaves the outer part showing as a rim.
        addTriangle(lit, C + 0.007f * n, 0.72f * P[i] + 0.28f * C + 0.006f * n, 0.72f * P[k] + 0.28f * C + 0.006f * n,
                    n, f * q, q, 0.9f * q);
      }
      if (b.material == 4) addBoxAt(glow, C + 0.01f * n, glm::vec3(0.004f), {1.04f, 1.144f, 1.3f});
      const float a = now - piece.time;
      // Fades from 4 to 0 over 0.3 s, so halfway through the strength is 2.
      if (a >= 0.0f && a < 0.3f) lights.push_back({C + 0.15f * n, normalizeOr(g), (1.0f - a / 0.3f) * 4.0f, 3.0f});
    }

    // 4. The block's cracks and glow after its blows.
    if (b.hits <= 0) continue;
    if (b.crack.points.empty() || b.crack.cellState != s) {
      buildStrikeRing(grid, b.cell, b.origin, b.hitPoint, b.seed, 1.1f * h, b.crack);
    }
    if (!b.crack.valid) continue;
    const glm::vec3 n = b.crack.normal;
    const glm::vec3 C = b.crack.center + 0.003f * n;
    glm::vec3 P[9];
    for (int i = 0; i < 9; ++i) P[i] = b.crack.points[static_cast<std::size_t>(i)] + 0.003f * n;
    // The seed is altered before hashing so that the cracks do not reuse the ring's jitter values.
    CrackStream stream{finalise((static_cast<std::uint64_t>(b.seed) ^ 0xc2acull) + kGamma) + kGamma};
    // A side crack starting at ring point k, turned by angle (radians) from the outward direction
    // within the surface plane.
    auto spur = [&](int k, float angle, float length) {
      const glm::vec3 e = glm::normalize(P[k] - C + glm::vec3(1e-6f));
      return std::vector<glm::vec3>{P[k], P[k] + (std::sin(angle) * glm::cross(n, e) + std::cos(angle) * e) * length};
    };
    const float t1 = b.hitTimes[0], t2 = b.hitTimes[1];
    // The first blow's cracks draw from the stream first, so the second blow adds its own without
    // changing their shape.
    drawCrack(stream, {P[1], P[2], P[3]}, n, t1, 1.0f, now, g, lit, glow);
    drawCrack(stream, spur(2, 0.5f, 0.6f * h), n, t1 + 0.03f, 0.8f, now, g, lit, glow);
    if (b.hits >= 2) {
      drawCrack(stream, {P[3], P[4], P[5], P[6], P[7], P[8]}, n, t2, 1.1f, now, g, lit, glow);
      drawCrack(stream, {P[8], P[0], P[1]}, n, t2 + 0.02f, 1.0f, now, g, lit, glow);
      drawCrack(stream, spur(5, -0.4f, 0.55f * h), n, t2 + 0.08f, 0.85f, now, g, lit, glow);
      // Runs from near P[6] through the centre to near P[2], joining the two sides, and starts
      // last of all.
      drawCrack(stream,
                {0.6f * P[6] + 0.4f * C + 0.0048f * n, C + 0.003f * n, 0.5f * P[2] + 0.5f * C + 0.0045f * n}, n,
                t2 + 0.1f, 0.7f, now, g, lit, glow);
    }
    // Counts from the last stored blow time, so a third blow does not brighten the light again. At
    // D = 0 the strength is 0.65 after one blow and 1.17 after two.
    const float D = now - (b.hits == 1 ? t1 : t2);
    if (D < 2.0f) {
      const float strength = (0.6f * std::exp(-3.0f * D) + 0.7f) * (b.hits < 2 ? 0.5f : 0.9f) * std::exp(-2.2f * D);
      lights.push_back({b.crack.center + 0.12f * n, normalizeOr(g), strength, 1.4f});
    }
  }
}

void drawSparksAndFlashes(const DigEffects& fx, float now, std::vector<StaticVertex>& glow,
                          std::vector<StaticVertex>& lit, std::vector<Light>& lights) {
  for (const HitFlash& f : fx.hitFlashes) {
    const float a = now - f.start;
    if (a < 0.0f || a >= 0.2f) continue;
    // Squared below, so the flash falls off quickly: after 0.1 s it has a quarter of its strength.
    const float k = 1.0f - a / 0.2f;
    lights.push_back({f.position, f.color, f.strength * k * k, 3.0f});
  }
  for (const Spark& s : fx.sparks) {
    const float f = std::clamp(s.life / std::max(s.maxLife, 1e-6f), 0.0f, 1.0f);
    const float size = (0.5f * f + 0.5f) * s.size;
    if (s.ember) {
      addBoxAt(lit, s.position, glm::vec3(size), 0.25f * s.color);
    } else {
      // The streak trails 0.03 s of travel behind the spark and barely leads it: at speed 4 the
      // tail is 0.12 long. Brightness falls to 0.4 of the colour and width to half as life runs
      // out.
      addBeam(glow, s.position - 0.03f * s.velocity, s.position + 0.002f * s.velocity, 0.5f * size,
              (0.6f * f * f + 0.4f) * s.color);
    }
  }
}

void drawDebrisParticles(const std::vector<Particle>& particles, std::vector<StaticVertex>& lit,
                         std::vector<StaticVertex>& glow) {
  for (const Particle& p : particles) {
    // Full size, 0.022, until 0.4 s of life remain, then shrinking to 0.3 of that at 0.12 s, so
    // debris dwindles instead of vanishing at once.
    const float s = std::min(std::max(2.5f * p.life, 0.3f), 1.0f) * 0.022f;
    if (p.glow) {
      addBoxAt(glow, p.position, glm::vec3(s), p.color * 1.6f);
    } else {
      addBoxAt(lit, p.position, glm::vec3(s), p.color);
    }
  }
}

// Always restarts the kick, with an angle and push between those of a hit and a break. It moves
// kickStart too, so a break that follows in digHitFeedback measures its pause from here.
void blowKick(DigEffects& fx, float time) {
  fx.kickStart = time;
  fx.kickAngle = 0.6f;
  fx.kickPush = 0.02f;
}

}  // namespace render
