#include "scene/scene_helpers.h"

#include <glm/gtc/matrix_transform.hpp>

namespace render {
namespace {

glm::mat3 turn(float angle, const glm::vec3& axis) { return glm::mat3(glm::rotate(glm::mat4(1.0f), angle, axis)); }
const glm::vec3 kX(1, 0, 0), kY(0, 1, 0), kZ(0, 0, 1);
constexpr float kHalfPi = 1.5707964f;

}  // namespace

glm::mat3 layAlongHeading(float heading) { return turn(heading, kY) * turn(-kHalfPi, kX); }
glm::mat3 layAcrossHeading(float heading) { return turn(heading, kY) * turn(-kHalfPi, kZ); }
glm::mat3 tiltThenTurn(float heading, float tilt) { return turn(heading, kY) * turn(-tilt, kX); }
glm::mat3 turnY(float heading) { return turn(heading, kY); }

float lampFuelFactor(float fuel, float capacity, float lowFraction, float dimFloor) {
  if (!(fuel > 0.0f) || !(capacity > 0.0f)) return 0.0f;
  const float r = fuel / capacity;
  if (r >= lowFraction) return 1.0f;
  return dimFloor + (1.0f - dimFloor) * r / lowFraction;
}

}  // namespace render
