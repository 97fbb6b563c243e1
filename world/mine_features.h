#pragma once
// The old mine's furniture that cave generation places and the grid keeps:
// timber frames, pieces of track and abandoned carts. They never change
// during play; scene building and the colliders read them.
#include <glm/vec3.hpp>
#include <cstdint>
#include <vector>

namespace game {

// A timber frame across a passage.
struct MineSupport {
  glm::vec3 position{0.0f};          // the floor point under the frame's middle
  glm::vec3 across{1.0f, 0.0f, 0.0f};  // unit horizontal vector across the passage
  float width = 1.2f;
  float height = 2.4f;
  std::uint8_t overShaft = 0;  // 1 for the frame over a shaft between levels
  std::uint8_t style = 0;      // 0..3
  std::uint8_t pad[2] = {0, 0};
  float footLeft = 0.0f;   // feet heights relative to position, 0 until settled
  float footRight = 0.0f;
};

// One straight piece of track.
struct RailPiece {
  glm::vec3 a{0.0f};
  glm::vec3 b{0.0f};
};

struct MineCart {
  glm::vec3 position{0.0f};
  float yaw = 0.0f;
  std::uint8_t tipped = 0;  // the cart lies on its side
};

struct FeatureLists {
  std::vector<MineSupport> supports;
  std::vector<RailPiece> rails;
  std::vector<MineCart> carts;
};

}  // namespace game
