#pragma once
// Cave-ins: dig a room out wide and its roof comes down.
//
// After every blow that removes rock the host measures the rock dug out
// round it. Above a warning volume the place becomes an unstable spot that
// trembles, more often and longer the closer it is to the limit; at the limit
// the roof over the dug space falls as slabs, and the broken rock heaps up as
// rubble where it lands. A support nearby holds the rock; the ground round
// the lift shaft and the guardian's lair never falls; after a collapse no new
// one starts close by for a while. The records here live only in the host's
// memory; the peers learn everything from events 32 and 1.
#include <glm/vec3.hpp>
#include <cstdint>
#include <vector>

namespace game {

// A place that trembles (host only, not saved).
struct UnstableSpot {
  glm::vec3 centre{0.0f};    // the centre of the cell of the blow that made it
  float level = 0.0f;        // 0..0.99: how close the dug volume was to the limit
  double lastTremor = -100;  // game clock of the last tremor
  double nextTremor = 0;     // game clock when the next one is due
  double unstableUntil = 0;  // game clock after which the spot is dropped
};

// A recent collapse: no new cave-in starts within kCooldownRadius of it.
struct CaveInCooldown {
  glm::vec3 centre{0.0f};
  double expiry = 0;  // collapse time + cavein.cooldown
  bool active = true;
};

// A slab of roof as event 32 carries it (33 bytes).
struct CollapseSlab {
  glm::vec3 centre{0.0f};
  glm::vec3 half{0.0f};  // half extents, metres
  float landY = 0.0f;    // the floor it lands on
  std::uint8_t material = 0;
  float delay = 0.0f;  // seconds after the wind-up
};

// The host's record of one slab on its way down, until it lands and hurts
// whoever stands under it and heaps its rubble.
struct LandingRock {
  float x = 0.0f;
  float landY = 0.0f;
  float z = 0.0f;
  float radius = 0.0f;  // the larger of the slab's half widths in x and z
  glm::vec3 epicentre{0.0f};
  double landTime = 0;
  std::vector<std::uint8_t> rubble;  // one material per rubble cell
};

// What the check after a blow found.
enum class CaveInCheck { Nothing, Unstable, Collapse };

namespace cavein {
// The guardian's lair never comes down.
inline constexpr glm::vec3 kLairCentre{30.0f, -66.0f, -28.0f};
inline constexpr float kLairRadius = 17.0f;
// Nothing at or above this height falls or trembles.
inline constexpr float kSurfaceLine = -2.0f;
inline constexpr float kCooldownRadius = 8.0f;
inline constexpr float kSpotMatchRadius = 6.0f;
inline constexpr int kCeilingSearch = 10;
inline constexpr float kLevelCap = 0.99f;
inline constexpr std::size_t kMaxSlabs = 200;
// Cells from this height up (their bottom 8 m or less below the surface)
// never fall.
inline constexpr int kTopFallingCellY = -16;
inline constexpr double kRockHitGap = 2.0;
inline constexpr int kRubbleRolls = 24;
inline constexpr int kRubbleReach = 12;
}  // namespace cavein

// The centre of a half-metre cell.
inline glm::vec3 cellCentre(const glm::ivec3& c) {
  return (glm::vec3(c) + glm::vec3(0.5f)) * 0.5f;
}

}  // namespace game
