/*
 * Turns an arm number and the whim's turn into a point at height 0.
 */
#include "town/lift.h"

namespace town {

glm::vec3 whimArmPosition(int arm, float turn) {
  const float angle = static_cast<float>(arm) * 1.5707963f + turn;
  return {kWhimX + kWhimRadius * std::cos(angle), 0.0f, kWhimZ + kWhimRadius * std::sin(angle)};
}

}  // namespace town
