#pragma once
// The records of the ore seams: made by the mine layout and the vein stage,
// carved into the cells in one go near the end of generation.
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

namespace game {

// The defaults are the placeholder seams of the mine layout.
struct IronSeam {
  glm::vec3 centre{0.0f};
  glm::vec3 u{1.0f, 0.0f, 0.0f};  // unit, horizontal: the seam's length
  glm::vec3 v{0.0f, 1.0f, 0.0f};  // unit, steep: up within the seam's plane
  glm::vec3 w{0.0f, 0.0f, 1.0f};  // the seam's normal
  float alongU = 10.0f;  // half extent along u
  float up = 6.0f;       // extent along +v
  float down = 6.0f;     // extent along -v
  float thickness = 1.5f;
  std::uint64_t seed = 0;  // a 32-bit integer draw
};

struct CoalSeam {
  glm::vec3 centre{0.0f};
  float radius = 12.0f;
  float thickness = 1.6f;
  float amplitude = 0.6f;  // height of the layer's waviness
  float slopeX = 0.0f;     // rise per metre
  float slopeZ = 0.0f;
  std::uint64_t seed = 0;
};

// Four draws: heading, side, tilt, seed.
IronSeam makeIronSeam(std::uint64_t& state, const glm::vec3& centre, float alongU, float up,
                      float down, float thickness);

// The seams of the vein stage, placed on the generator's point lists with
// the vein stream; appended to the lists.
void placeVeinSeams(std::uint64_t& veinState, const std::vector<glm::vec3>& allPoints,
                    std::vector<IronSeam>& ironSeams, std::vector<CoalSeam>& coalSeams);

}  // namespace game
