#pragma once
// What the piles code keeps of a pile beside its stored record: the throw
// it fell with, whether it has settled, whose pack its pieces fly into, and
// its pebble bodies (at most 160, only for ore piles). The game keeps one
// body per pile id; a pile read from a save or a message starts without.
#include <glm/vec3.hpp>
#include <cstdint>
#include <vector>

namespace game {

// A pile is shown as at most this many pebble bodies.
inline constexpr std::size_t kMaxPebblesPerPile = 160;

struct Pebble {
  glm::vec3 position{0.0f};
  float orientation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  std::uint8_t kind = 0;
  std::uint8_t flag = 0;
  glm::vec3 restTarget{0.0f};
  bool hasRestTarget = false;
  bool moving = false;
  glm::vec3 velocity{0.0f};
  glm::vec3 spin{0.0f};
  int restCounter = 0;
};

struct PileBody {
  glm::vec3 velocity{0.0f};   // the throw, sent after the record in event 4
  bool atRest = false;
  std::uint8_t ownerSlot = 255;  // the player whose pack the pieces fly into
  bool restReported = false;
  int stepCounter = 0;
  double noPickupBefore = -1.0;  // a clock time; -1 none
  std::vector<Pebble> pebbles;
};

}  // namespace game
