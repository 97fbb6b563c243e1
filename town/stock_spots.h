#pragma once
// Where the town's stock lies at the Storehouse, the yard a pack is tipped in,
// and how near the crate a player works it: the places the host checks a
// player against and the client aims at.
#include <glm/vec3.hpp>

#include <array>

namespace town {

// One of the Storehouse's six spots: the three ore bins, the wood rack, the
// hay and the fleece stacks, in the order of the storable kinds.
struct StockSpot {
  int kind;          // the item kind kept there
  glm::vec3 point;   // what the aim ray is tested against
  float radius;      // the spot's aim radius (and the host's margin)
};

// Bin i's x is -2.8 - (i + 0.5) x 2.8 / 3.
inline constexpr std::array<StockSpot, 6> kStockSpots = {{
    {1, {-2.8f - 0.5f * 0.93333334f, 0.45f, 0.95f}, 0.55f},
    {2, {-2.8f - 1.5f * 0.93333334f, 0.45f, 0.95f}, 0.55f},
    {3, {-2.8f - 2.5f * 0.93333334f, 0.45f, 0.95f}, 0.55f},
    {6, {-10.0f, 0.7f, -4.3f}, 1.3f},
    {9, {-7.45f, 0.8f, -4.15f}, 0.95f},
    {10, {-10.4f, 0.5f, -2.2f}, 0.75f},
}};

// The spot that keeps a kind, -1 for a kind the stock does not take.
inline int stockSpotOfKind(int kind) {
  for (int i = 0; i < static_cast<int>(kStockSpots.size()); ++i) {
    if (kStockSpots[static_cast<std::size_t>(i)].kind == kind) return i;
  }
  return -1;
}

// The Storehouse's yard, where a pack is tipped into the stock (a player's
// feet; the building must stand as well).
inline bool inStorehouseYard(const glm::vec3& p) {
  return p.y > -3.0f && p.y < 3.0f && p.x > -11.5f && p.x < -2.6f && p.z > -5.5f && p.z < 3.2f;
}

// A player works the crate (at town::kCrateX, kCrateZ of the lift) from
// within kCrateReach on the ground plane and kCrateHeight of the cage.
inline constexpr float kCrateReach = 2.0f;
inline constexpr float kCrateHeight = 2.5f;

}  // namespace town
