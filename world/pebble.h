#pragma once
// One pebble of an ore pile: a small rigid body every peer simulates itself
// from the same seeded start (player/pebbles.* steps them).
#include <glm/vec3.hpp>
#include <cstddef>
#include <cstdint>

namespace game {

// A pile is shown as at most this many pebble bodies, whatever its counts.
inline constexpr std::size_t kMaxPebblesPerPile = 160;

struct Quat {
  float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
  bool operator==(const Quat&) const = default;
};

struct Pebble {
  std::uint8_t kind = 0;     // 1 coal, 2 iron, 3 ancient glass
  std::uint8_t variant = 0;  // shape variant 0..3 for drawing
  glm::vec3 position{0.0f};  // centre, metres
  glm::vec3 velocity{0.0f};
  Quat orientation;
  glm::vec3 spin{0.0f};      // rad/s in world axes
  float restTime = 0.0f;     // seconds spent slow on a floor
  std::uint8_t asleep = 0;
  std::uint8_t correcting = 0;  // sliding toward the host's rest position
  glm::vec3 target{0.0f};
  std::uint32_t seed = 1;    // odd state of the pebble's own generator

  bool awake() const { return !asleep && !correcting; }
  bool operator==(const Pebble&) const = default;
};

}  // namespace game
