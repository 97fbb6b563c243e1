// The crate's and the Storehouse's pieces (see lift_pieces.h).
#include "scene/lift_pieces.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

#include "town/lift.h"
#include "town/stock_spots.h"

namespace render {
namespace {

// Turns crate notices and stock moves into flying pieces and works out where each flight stands at
// its age. cratePiecesTick and storehouseTick compare what is shown with the real counts and
// append FlyingPiece records to one shared list. flyingPiecePose turns a record into a place, turn
// and scale, and ageFlyingPieces advances the list and prunes it. Places and looks come from
// hashes of a piece's index, so the same index gives the same result on every call without storing
// it.
constexpr float kPi = 3.14159265f;

// Theta is half the turn, as quaternions store it: a theta of pi is a full turn. The axis must not
// be zero, or the normalize divides by zero.
glm::quat turnAbout(const glm::vec3& axis, float theta) {
  const glm::vec3 a = glm::normalize(axis) * std::sin(theta);
  return glm::quat(std::cos(theta), a.x, a.y, a.z);
}

// The fixed 0.3 and 0.5 keep the vector away from zero whatever the hash gives, so the normalize
// is defined.
glm::vec3 spinFrom(std::uint32_t hash) {
  return glm::normalize(glm::vec3(town::pieceHash(hash + 5) - 0.5f, 0.3f, 0.5f));
}

// Flight time grows by 0.07 s per unit of distance and stops growing at 6 units, so a far player
// does not make a slow flight. At distance 4 with base 0.3 it is 0.28 + 0.3 = 0.58 s. With no
// anchor the caller's fixed time is used.
float flightFrom(const AnchorFn& anchor, int slot, std::int32_t animal, const glm::vec3& to, float base,
                 float withoutAnchor) {
  const std::optional<glm::vec3> at = anchor ? anchor(slot, animal) : std::nullopt;
  if (!at) return withoutAnchor;
  return std::min(glm::distance(*at, to), 6.0f) * 0.07f + base;
}

glm::vec3 worldPoint(const glm::mat4& m, const glm::vec3& local) { return glm::vec3(m * glm::vec4(local, 1.0f)); }

// A piece with a look, leaving `at` after its delay, spinning by its hash.
FlyingPiece pieceOf(const PieceLook& look, const glm::vec3& at, float delay) {
  FlyingPiece f;
  f.kind = look.kind;
  f.variant = look.variant;
  f.rotation = look.rotation;
  f.hash = look.hash;
  f.position = at;
  f.spinAxis = spinFrom(look.hash);
  f.delay = delay;
  return f;
}

bool isOre(int kind) { return kind >= 1 && kind <= 3; }

}  // namespace

// a and b must differ, since their difference is the divisor. Outside the range the result holds
// at 0 or 1; a quarter of the way along gives 0.0625 * 2.5 = 0.156.
float smoothRange(float a, float b, float p) {
  const float s = std::clamp((p - a) / (b - a), 0.0f, 1.0f);
  return s * s * (3.0f - 2.0f * s);
}

// ---------------------------------------------------------------------------
// The crate
// ---------------------------------------------------------------------------

glm::mat4 crateTransform(float cageY, float p) {
  if (p < 0.0f) return glm::translate(glm::mat4(1.0f), glm::vec3(town::kCrateX, cageY, town::kCrateZ));
  // Each motion is a rising step times one minus a later step, so it goes out, holds and comes
  // back. The order is up, sideways, tilt, untilt, back, down; the ranges meet without
  // overlapping, so the crate is clear of the shaft before it tips.
  const float x = town::kCrateX - 2.9f * smoothRange(0.25f, 0.42f, p) * (1.0f - smoothRange(0.72f, 0.85f, p));
  // Between 0.25 and 0.85 the cageY terms cancel and the height is 4.85 wherever the cage stands.
  // At 0 and 1 it is cageY + 0.3, which the last translate takes back, so the pose joins the
  // resting one without a jump.
  const float y = cageY + 0.3f + (4.55f - cageY) * smoothRange(0.0f, 0.25f, p) * (1.0f - smoothRange(0.85f, 1.0f, p));
  const float tilt = 2.0f * smoothRange(0.42f, 0.55f, p) * (1.0f - smoothRange(0.62f, 0.72f, p));
  glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(x, y, town::kCrateZ));
  m = glm::rotate(m, tilt, glm::vec3(0.0f, 0.0f, 1.0f));
  // Moving down 0.3 after the rotation puts the pivot 0.3 above the crate's origin, so it tips
  // about that point and not its base.
  return glm::translate(m, glm::vec3(0.0f, -0.3f, 0.0f));
}

glm::vec3 cratePiecePosition(int i, int shownCount) {
  if (i < 0) {
    // Adding 24 rounds up to whole layers of 25: 30 pieces make 54 / 25 = 2 layers, a surface at
    // 0.17 + 0.19 = 0.36.
    const int layers = (std::clamp(shownCount, 0, kCratePiecesShown) + 24) / 25;
    return {0.0f, static_cast<float>(layers) * 0.085f + 0.19f, 0.0f};
  }
  i = std::min(i, kCratePiecesShown - 1);
  const std::uint32_t h = static_cast<std::uint32_t>(i + 1) * 0x85ebca77u;
  // Pieces fill a 5 by 5 grid, layer by layer. Index 37 is layer 1, cell 12, column 2, row 2: the
  // middle of the second layer, before the small hashed shift.
  const int layer = i / 25, cell = i % 25, column = cell % 5, row = cell / 5;
  return {static_cast<float>(column) * 0.18f - 0.36f + (town::pieceHash(h) - 0.5f) * 0.06f,
          (static_cast<float>(layer) + 0.5f) * 0.085f + 0.07f,
          static_cast<float>(row) * 0.18f - 0.36f + (town::pieceHash(h + 3) - 0.5f) * 0.06f};
}

PieceLook cratePieceLook(int i, int kind) {
  // Index 0 and the negative fill-surface index share one seed, so a piece without a slot still
  // gets a valid look.
  const std::uint32_t a = i < 1 ? 1u : static_cast<std::uint32_t>(i + 1);
  const std::uint32_t h = a * 0x85ebca77u;
  PieceLook look;
  look.kind = static_cast<std::uint8_t>(kind);
  look.variant = static_cast<std::uint8_t>((h >> 11) & 3u);
  look.hash = h;
  look.rotation = turnAbout(glm::vec3(town::pieceHash(h + 1) - 0.5f, 1.0f, town::pieceHash(h + 2) - 0.5f),
                            kPi * town::pieceHash(h + 7));
  return look;
}

void cratePiecesTick(CrateShow& show, const std::vector<game::CrateNotice>& loads, const game::ItemCounts& crate,
                     float cageY, float tipProgress, double now, const AnchorFn& anchor,
                     std::vector<FlyingPiece>& flying, const PieceSoundFn& sound) {
  const glm::mat4 pose = crateTransform(cageY, tipProgress);
  for (const game::CrateNotice& load : loads) {
    show.lastChange = now;
    // A positive count goes into the crate, a negative one comes out. The loop below runs over the
    // whole total to keep the shown list right, while n limits just the flights.
    const int total = std::abs(load.count);
    const int n = std::min(total, kMaxFlightsPerRecord);
    // Starts are spread over at most 0.7 s: 40 pieces leave 0.0175 s apart, 10 pieces 0.05 s
    // apart.
    const float stagger = std::min(0.7f / static_cast<float>(std::max(n, 1)), 0.05f);
    for (int i = 0; i < total; ++i) {
      // -2 stands for the fill surface. It remains for kinds that are not ore, and for ore taken
      // out when no shown piece of its kind is left.
      int pos = -2;
      if (isOre(load.kind)) {
        if (load.count > 0) {
          show.shown.push_back(load.kind);
          pos = static_cast<int>(show.shown.size()) - 1;
        } else {
          // The newest piece of the kind leaves. Erasing it moves later pieces down one slot, so
          // slot numbers are positions in the list and not lasting names.
          for (int k = static_cast<int>(show.shown.size()) - 1; k >= 0; --k) {
            if (show.shown[static_cast<std::size_t>(k)] != load.kind) continue;
            show.shown.erase(show.shown.begin() + k);
            pos = k;
            break;
          }
        }
      }
      // Past the flight limit, or above the last visible slot, the list has changed but nothing
      // flies.
      if (i >= n || pos >= kCratePiecesShown) continue;
      const PieceLook look = cratePieceLook(pos, load.kind);
      const glm::vec3 at = worldPoint(pose, cratePiecePosition(pos, static_cast<int>(show.shown.size())));
      FlyingPiece f = pieceOf(look, at, static_cast<float>(i) * stagger);
      if (load.count > 0) {
        f.lands = true;
        // The slot is kept as well as the point because flyingPiecePose works it out again from
        // the current crate pose, so the piece follows a moving crate.
        f.targetCrateSlot = pos;
        f.endPoint = at;
        if (load.animalId != 0) f.sourceAnimal = static_cast<std::int32_t>(load.animalId);
        else f.sourceSlot = load.slot;
        f.startScale = 0.3f;
        f.endScale = 1.0f;
        f.arcHeight = 0.45f;
        // An animal is looked up with slot -1. The 0.44 s fallback is the time for a distance of
        // 2: 0.14 + 0.3.
        f.flightTime = flightFrom(anchor, load.animalId != 0 ? -1 : load.slot,
                                  static_cast<std::int32_t>(load.animalId), at, 0.3f, 0.44f);
      } else {
        // With lands left false the flight ends at the player, and ageFlyingPieces drops it if
        // that player's anchor goes.
        f.sourceCrateSlot = pos;
        f.targetSlot = load.slot;
        f.startScale = 1.0f;
        f.endScale = 0.25f;
        f.arcHeight = 0.3f;
        f.flightTime = flightFrom(anchor, load.slot, 0, at, 0.25f, 2.0f * 0.07f + 0.25f);
      }
      flying.push_back(f);
    }
    if (load.count != 0 && sound) {
      sound(PieceSound::Clatter, {town::kCrateX, cageY + 0.5f, town::kCrateZ}, 0.6f, load.count > 0 ? 0.9f : 1.1f);
    }
  }
  // Quiet or empty: the shown pieces follow the counts.
  if (crate.total() != 0 && now - show.lastChange <= 1.5) return;
  // Missing pieces are added on top and surplus ones taken from the newest end, so the pieces that
  // stay keep their order. With five shown and three in the crate, the last two of that kind go.
  for (int kind = 1; kind <= 3; ++kind) {
    int have = static_cast<int>(std::count(show.shown.begin(), show.shown.end(), static_cast<std::uint8_t>(kind)));
    for (; have < crate[kind]; ++have) show.shown.push_back(static_cast<std::uint8_t>(kind));
    for (int k = static_cast<int>(show.shown.size()) - 1; k >= 0 && have > crate[kind]; --k) {
      if (show.shown[static_cast<std::size_t>(k)] != kind) continue;
      show.shown.erase(show.shown.begin() + k);
      --have;
    }
  }
}

// ---------------------------------------------------------------------------
// The Storehouse
// ---------------------------------------------------------------------------

namespace {

// Holds any spot number to a valid index for the spot table.
int clampSpot(int spot) { return std::clamp(spot, 0, kStorehouseSpots - 1); }

}  // namespace

glm::vec3 storehouseSpotPosition(int spot) { return town::kStockSpots[static_cast<std::size_t>(clampSpot(spot))].point; }
float storehouseSpotRadius(int spot) { return town::kStockSpots[static_cast<std::size_t>(clampSpot(spot))].radius; }

// A heap size below 1 counts as 1, so callers can clamp to capacity - 1 without an empty range.
int storehouseSpotCapacity(int spot, int heapSize) {
  constexpr int kRacks[3] = {96, 80, 60};
  return spot <= 2 ? std::max(heapSize, 1) : kRacks[clampSpot(spot) - 3];
}

// For a bin this is one fixed point for all n; a piece's own place on the heap comes from
// stockPieceTarget.
glm::vec3 stockPieceSpot(int spot, int n, int heapSize) {
  (void)heapSize;
  n = std::max(n, 0);
  if (spot <= 2) return {town::binCentreX(spot), 0.0f, 1.25f};
  if (spot == 3) return town::woodPiecePosition(std::min(n, 95));
  const bool hay = spot == town::kHaySlot;
  // Five pieces share a layer, so n = 37 lies in layer 7. The cap holds larger n in the top layer,
  // and the hashed shifts below keep the five from lying on one spot.
  const int layer = std::min(n / 5, hay ? 15 : 11);
  const glm::vec3 base = town::stackSlotPosition(spot, layer);
  const float rise = (hay ? 0.22f : 0.2f) * 0.8f;
  const float zJitter = hay ? 0.4f : 0.4f * 0.25f;
  return base + glm::vec3((town::pieceHash(static_cast<std::uint32_t>(n) * 97u + 3u) - 0.5f) * 0.25f, rise,
                          (town::pieceHash(static_cast<std::uint32_t>(n) * 31u + 7u) - 0.5f) * zJitter);
}

// The show is taken by reference for its heaps. storehouseTick calls placeUpTo for a bin before
// asking for places here.
glm::vec3 stockPieceTarget(StorehouseShow& show, int spot, int n, int heapSize) {
  if (spot >= 0 && spot <= 2) return show.heaps[static_cast<std::size_t>(spot)].pebblePosition(n);
  return stockPieceSpot(spot, n, heapSize);
}

PieceLook stockPieceLook(int spot, int n, const glm::vec3& place) {
  // Unsigned arithmetic wraps, so any spot and n give a defined hash. n is not held to the
  // capacity, so pieces past it still differ in look.
  const std::uint32_t h = static_cast<std::uint32_t>(spot) * 0x360d5a3fu - static_cast<std::uint32_t>(n + 1) * 0x61c8864fu;
  PieceLook look;
  look.kind = static_cast<std::uint8_t>(town::kStockSpots[static_cast<std::size_t>(clampSpot(spot))].kind);
  look.variant = static_cast<std::uint8_t>((h >> 9) & 3u);
  look.hash = h;
  look.position = place;
  look.rotation = turnAbout(glm::vec3(town::pieceHash(h + 1) - 0.5f, 1.0f, town::pieceHash(h + 2) - 0.5f),
                            kPi * town::pieceHash(h));
  return look;
}

void storehouseTick(StorehouseShow& show, const std::vector<game::ItemNotice>& notices, const StorehouseInput& in,
                    float dt, const AnchorFn& anchor, std::vector<FlyingPiece>& flying, const PieceSoundFn& sound) {
  for (const game::ItemNotice& n : notices) show.pending.push_back({n.slot, n.kind, n.count, 0.0f});
  // Moves are kept for later frames, so one that arrives before its stock count changes can still
  // explain the change.
  for (StorehouseShow::Pending& p : show.pending) p.age += dt;

  // The bins shake while pieces come down their chutes.
  for (float& s : show.shake) s = std::max(s - dt, 0.0f);
  for (const FlyingPiece& f : flying) {
    if (f.viaCount < 1 || f.targetBin < 0 || f.targetBin > 2) continue;
    // A chute piece shakes its bin from 35% of its flight to the end: with delay 0.6 and flight
    // time 1.5, from age 1.125 to 2.1. The max keeps a stronger shake going.
    if (f.age >= f.delay + 0.35f * f.flightTime && f.age <= f.delay + f.flightTime) {
      float& s = show.shake[static_cast<std::size_t>(f.targetBin)];
      s = std::max(s, 0.5f);
    }
  }

  const glm::vec3 pour = worldPoint(in.crate, {-0.3f, 0.5f, 0.0f});
  bool sounded = false;
  for (int i = 0; i < kStorehouseSpots; ++i) {
    const int kind = town::kStockSpots[static_cast<std::size_t>(i)].kind;
    const int stock = in.stock ? (*in.stock)[kind] : 0;
    int& shownCount = show.shownCounts[static_cast<std::size_t>(i)];
    // On the first call, with no finished Storehouse, or with the eye far below ground, the count
    // jumps to the stock without flights or sound.
    if (shownCount < 0 || !in.finished || in.eyeY < -20.0f) {
      shownCount = stock;
      continue;
    }
    if (stock == shownCount) continue;

    // The difference, explained by the stock moves of this kind.
    struct Part {
      int source;
      int count;
    };
    std::vector<Part> parts;
    int left = stock - shownCount;
    for (auto it = show.pending.begin(); it != show.pending.end() && left != 0;) {
      // A move explains the change only if its kind matches and it goes the same way.
      if (it->kind != kind || it->count == 0 || (it->count > 0) != (left > 0)) {
        ++it;
        continue;
      }
      // take carries the sign of the change, so the same subtractions serve both ways. With 6 to
      // explain and moves of +4 and +5, the parts are 4 and 2, and the second move keeps 3.
      const int take = std::min(std::abs(left), std::abs(it->count)) * (left > 0 ? 1 : -1);
      parts.push_back({it->source, take});
      it->count -= take;
      left -= take;
      if (it->count == 0) it = show.pending.erase(it);
      else ++it;
    }
    // Whatever no move explains becomes a part with source -2. The parts then add up to the whole
    // difference.
    if (left != 0) parts.push_back({-2, left});

    const int cap = storehouseSpotCapacity(i, in.heapSize);
    // The running count before each part. From 10, adding three uses indices 10, 11, 12; removing
    // three uses 9, 8, 7.
    int at = shownCount;
    for (const Part& part : parts) {
      const bool incoming = part.count > 0;
      const int n = std::min(std::abs(part.count), kMaxFlightsPerRecord);
      const float stagger = std::min(0.7f / static_cast<float>(std::max(n, 1)), 0.05f);
      // A heap's targets are placed in one go for the whole part.
      if (i <= 2 && n > 0) {
        // The highest index this part touches. With a capacity of 600, adding 5 at 598 gives 602,
        // which is held to 599, so 600 places are asked for.
        const int last = incoming ? at + n - 1 : at - 1;
        show.heaps[static_cast<std::size_t>(i)].placeUpTo(std::clamp(last, 0, cap - 1) + 1);
      }
      // Unexplained additions get no flight; they simply show up in the count.
      for (int j = 0; j < n && !(incoming && part.source == -2); ++j) {
        const int k = incoming ? at + j : at - 1 - j;
        const glm::vec3 place = stockPieceTarget(show, i, std::clamp(k, 0, cap - 1), in.heapSize);
        const PieceLook look = stockPieceLook(i, k, place);
        FlyingPiece f = pieceOf(look, place, static_cast<float>(j) * stagger);
        f.startScale = 1.0f;
        f.endScale = 0.25f;
        f.arcHeight = 0.3f;
        if (!incoming && part.source < 0) {
          // Taken away unseen: it sinks where it lies.
          f.lands = true;
          // A rack or stack piece sinks slightly in place; a heap piece slides forward to near the
          // floor. Both shrink to nothing.
          f.endPoint = i > 2 ? place - glm::vec3(0.0f, 0.05f, 0.0f) : glm::vec3(place.x, 0.03f, place.z + 0.55f);
          f.endScale = 0.0f;
          f.arcHeight = 0.05f;
          f.flightTime = 0.5f;
        } else if (!incoming) {
          f.targetSlot = part.source;
          f.flightTime = flightFrom(anchor, part.source, 0, place, 0.22f, 2.0f * 0.07f + 0.22f);
        } else {
          f.lands = true;
          f.endPoint = place;
          // A piece past the capacity has no place of its own, so it names no bin and the shake
          // loop above passes over it.
          if (k < cap) f.targetBin = i;
          if (part.source >= 0) {
            f.sourceSlot = part.source;
            f.startScale = 0.3f;
            f.endScale = 1.0f;
            f.flightTime = flightFrom(anchor, part.source, 0, place, 0.3f, 2.0f * 0.07f + 0.3f);
          } else if (i > 2) {
            f.position = pour;
            f.endScale = 1.0f;
            f.arcHeight = 1.5f;
            f.flightTime = 0.9f;
          } else {
            // Down the bin's chute.
            const std::uint32_t h = look.hash;
            // Here y is a sideways offset, not a height. It is scaled by 0.6 at the later points,
            // so the stream narrows down the chute.
            const float y = (town::pieceHash(h) - 0.5f) * 0.5333333f;
            const float x = town::binCentreX(i);
            f.position = pour + glm::vec3((town::pieceHash(h + 4) - 0.5f) * 0.3f, 0.0f, (town::pieceHash(h + 9) - 0.5f) * 0.6f);
            f.via = {glm::vec3(x + y, 1.88f, (town::pieceHash(h + 11) - 0.5f) * 1.2f - 1.2f),
                     glm::vec3(x + 0.6f * y, 1.96f, 0.1f), glm::vec3(x + 0.6f * y, 1.13f, 0.85f)};
            f.viaCount = 3;
            f.endScale = 1.0f;
            f.flightTime = 1.3f + town::pieceHash(h + 13) * 0.3f;
            // Replaces the stagger set above: pieces leave a steady 0.06 s apart, so 40 of them
            // take 2.34 s to start.
            f.delay = static_cast<float>(j) * 0.06f;
          }
        }
        flying.push_back(f);
      }
      if (!incoming && i <= 2) show.shake[static_cast<std::size_t>(i)] = 0.9f;
      // One sound per call covers all the spots. Unexplained parts make none and do not use up the
      // turn.
      if (!sounded && part.source != -2 && sound) {
        sounded = true;
        if (part.source == -1) sound(PieceSound::Grit, {-4.2f, 4.2f, -1.2f}, 0.8f, 1.1f);
        else sound(PieceSound::Clatter, storehouseSpotPosition(i), 0.7f, 1.0f);
      }
      at += part.count;
    }
    shownCount = stock;
  }
  // Moves older than 2 s are dropped, so they cannot be matched to an unrelated change later.
  show.pending.erase(std::remove_if(show.pending.begin(), show.pending.end(),
                                    [](const StorehouseShow::Pending& p) { return p.age > 2.0f; }),
                     show.pending.end());
}

// ---------------------------------------------------------------------------
// Flight
// ---------------------------------------------------------------------------

std::optional<PiecePose> flyingPiecePose(const FlyingPiece& f, const AnchorFn& anchor, const glm::mat4& crate,
                                         int crateShown) {
  const bool waiting = f.delay > f.age;
  // A waiting piece from a player or animal is hidden. One from the crate or a fixed point is
  // drawn at its start, since w is 0 there.
  if (waiting && (f.sourceSlot >= 0 || f.sourceAnimal != 0)) return std::nullopt;
  const float w = std::clamp((f.age - f.delay) / std::max(f.flightTime, 1e-6f), 0.0f, 1.0f);
  PiecePose pose;
  // Half of 9 radians times w: the piece turns 9 radians over its flight, on top of its resting
  // turn.
  pose.rotation = turnAbout(f.spinAxis, 0.5f * 9.0f * w) * f.rotation;
  auto find = [&](int slot, std::int32_t animal) -> std::optional<glm::vec3> {
    return anchor ? anchor(slot, animal) : std::nullopt;
  };
  auto crateSlot = [&](int slot) { return worldPoint(crate, cratePiecePosition(slot, crateShown)); };

  if (f.viaCount >= 1) {
    glm::vec3 path[5];
    int points = 0;
    path[points++] = f.position;
    for (int k = 0; k < std::min(f.viaCount, 3); ++k) path[points++] = f.via[static_cast<std::size_t>(k)];
    path[points++] = f.endPoint;
    float length = 0.0f;
    for (int k = 1; k < points; ++k) length += glm::distance(path[k - 1], path[k]);
    // Distance travelled along the whole path, slow at first and faster towards the end. At w =
    // 0.5 it is 0.1625 + 0.175 = 0.3375 of the length.
    float remaining = (0.65f * w * w + 0.35f * w) * length;
    pose.position = path[0];
    if (!waiting) {
      for (int k = 1; k < points; ++k) {
        const float segment = glm::distance(path[k - 1], path[k]);
        // The last segment is taken even if rounding leaves a little over, so the piece ends at
        // endPoint.
        if (segment >= remaining || k == points - 1) {
          const float t = segment < 0.0001f ? 1.0f : std::min(remaining / segment, 1.0f);
          pose.position = path[k - 1] + (path[k] - path[k - 1]) * t;
          break;
        }
        remaining -= segment;
      }
    }
    pose.scale = 1.0f;
    return pose;
  }

  // A landing piece starts fast and settles; one flying to someone speeds up. Halfway through, e
  // is 0.75 or 0.25.
  const float e = f.lands ? 1.0f - (1.0f - w) * (1.0f - w) : w * w;
  std::optional<glm::vec3> from;
  // Sources are tried in order: animal, player, crate slot, stored position. Looking them up on
  // each call lets the start follow a moving source, and a vanished one falls through to the next.
  if (f.sourceAnimal != 0) from = find(-1, f.sourceAnimal);
  if (!from && f.sourceSlot >= 0) from = find(f.sourceSlot, 0);
  if (!from) from = f.sourceCrateSlot == -1 ? f.position : crateSlot(f.sourceCrateSlot);
  glm::vec3 to;
  if (f.lands) {
    to = f.targetCrateSlot == -1 ? f.endPoint : crateSlot(f.targetCrateSlot);
  } else {
    const std::optional<glm::vec3> taker = find(f.targetSlot, f.targetAnimal);
    to = taker ? *taker : f.position;
  }
  pose.position = *from * (1.0f - e) + to * e + glm::vec3(0.0f, std::sin(kPi * w) * f.arcHeight, 0.0f);
  // Shrinking happens in the last 40% of the flight, growing in the first 40%. Going from 1 to
  // 0.25, w = 0.8 gives s = 0.5 and a scale of 0.625.
  float s = f.startScale > f.endScale ? (w - 0.6f) / 0.4f : w / 0.4f;
  s = std::clamp(s, 0.0f, 1.0f);
  s = s * s * (3.0f - 2.0f * s);
  pose.scale = f.startScale * (1.0f - s) + f.endScale * s;
  return pose;
}

void ageFlyingPieces(std::vector<FlyingPiece>& flying, float dt, const AnchorFn& anchor) {
  for (FlyingPiece& f : flying) f.age += dt;
  flying.erase(std::remove_if(flying.begin(), flying.end(),
                              [&](const FlyingPiece& f) {
                                if (f.done()) return true;
                                // A landing piece needs no taker, so it stays until done even if
                                // its source has gone.
                                return !f.lands && !(anchor && anchor(f.targetSlot, f.targetAnimal));
                              }),
               flying.end());
}

}  // namespace render
