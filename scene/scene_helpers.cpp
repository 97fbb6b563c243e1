/*
 * Calculations the scene builders share: rotations composed from one axis-angle helper, brightness
 * and reach factors, a projection to window pixels and small lookups by kind. Nothing changes
 * between calls. turnAdded alone edits its caller's lists: a building is appended unturned first,
 * then turned from the start indices noted before it was added.
 */
#include "scene/scene_helpers.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <string>

#include "core/player_colors.h"
#include "core/tuning.h"
#include "town/town.h"
#include "world/cell_grid.h"

namespace render {
namespace {

glm::mat3 turn(float angle, const glm::vec3& axis) { return glm::mat3(glm::rotate(glm::mat4(1.0f), angle, axis)); }
const glm::vec3 kX(1, 0, 0), kY(0, 1, 0), kZ(0, 0, 1);
constexpr float kHalfPi = 1.5707964f;

}  // namespace

// The right factor acts first: the turn about x lays +Y along -Z, and the heading then swings that
// about y. The order matters.
glm::mat3 layAlongHeading(float heading) { return turn(heading, kY) * turn(-kHalfPi, kX); }
glm::mat3 layAcrossHeading(float heading) { return turn(heading, kY) * turn(-kHalfPi, kZ); }
glm::mat3 tiltThenTurn(float heading, float tilt) { return turn(heading, kY) * turn(-tilt, kX); }
glm::mat3 turnY(float heading) { return turn(heading, kY); }

float lampFuelFactor(float fuel, float capacity, float lowFraction, float dimFloor) {
  // Negated tests, so that NaN also gives 0 and a zero capacity never reaches the division.
  if (!(fuel > 0.0f) || !(capacity > 0.0f)) return 0.0f;
  const float r = fuel / capacity;
  if (r >= lowFraction) return 1.0f;
  // Meets 1 at lowFraction without a jump: with the defaults, 10 of 100 gives 0.25 + 0.75 * 0.1 /
  // 0.2 = 0.625.
  return dimFloor + (1.0f - dimFloor) * r / lowFraction;
}

float lensIntensityMul(const town::Town& town, const tuning::Table& tuning) {
  static const std::string key = "lens.intensity_mul";  // made once: a frame's lookups allocate nothing
  return town.lenses ? tuning.get(key, 1.25f) : 1.0f;
}

float lensReachMul(const town::Town& town, const tuning::Table& tuning) {
  static const std::string key = "lens.reach_mul";
  return town.lenses ? tuning.get(key, 1.35f) : 1.0f;
}

const char* torchKey(int kind) { return kind == 1 ? "hay_torch" : "torch"; }

bool worldToScreen(const glm::mat4& viewProjection, const glm::vec3& point, float width, float height,
                   glm::vec2& out) {
  const glm::vec4 clip = viewProjection * glm::vec4(point, 1.0f);
  // Dividing by a w below 0 would mirror the point into view; `out` is left untouched on either
  // false return.
  if (!(clip.w > 0.05f)) return false;
  const float x = clip.x / clip.w, y = clip.y / clip.w;
  // The margin lets `out` lie a tenth of the window outside it: x = 1.2 gives 1.1 * width. Depth
  // is not tested.
  if (!(std::fabs(x) <= 1.2f) || !(std::fabs(y) <= 1.2f)) return false;
  out = {(x * 0.5f + 0.5f) * width, (y * 0.5f + 0.5f) * height};
  return true;
}

glm::vec3 slotColor(int slot, std::int8_t choice) {
  const app::Colour c = app::playerColour(choice, slot);
  return {c[0], c[1], c[2]};
}

float strikeMarkScale(int material) {
  if (material == static_cast<int>(game::Material::Coal)) return 0.044f;
  if (material == static_cast<int>(game::Material::AncientGlass)) return 0.121f;
  return 0.077f;
}

glm::vec3 heldItemPoint(const glm::vec3& position, float heading) {
  return {position.x + 0.27f * std::cos(heading), position.y + 1.0f, position.z - 0.27f * std::sin(heading)};
}

void turnAdded(const town::Site& site, std::vector<StaticVertex>& lit, std::size_t litStart,
               std::vector<StaticVertex>& glow, std::size_t glowStart, std::vector<Light>& lights,
               std::size_t lightStart) {
  // The low two bits keep the count in 0..3, so 5 turns act as one.
  const int t = site.turns & 3;
  if (t == 0) return;
  const float cx = (static_cast<float>(site.plotX) + 0.5f) * 6.0f, cz = (static_cast<float>(site.plotZ) + 0.5f) * 6.0f;
  // The quarter turn of an offset from the plot's centre.
  auto turned = [t](float dx, float dz) {
    // Swaps and sign changes turn exactly, without sines: one turn takes the offset (1, 0) to (0,
    // 1), three take it to (0, -1).
    if (t == 1) return glm::vec2(-dz, dx);
    if (t == 2) return glm::vec2(-dx, -dz);
    return glm::vec2(dz, -dx);
  };
  auto movePoint = [&](glm::vec3& p) {
    const glm::vec2 d = turned(p.x - cx, p.z - cz);
    p.x = cx + d.x;
    p.z = cz + d.y;
  };
  auto turnList = [&](std::vector<StaticVertex>& list, std::size_t start) {
    for (std::size_t i = start; i < list.size(); ++i) {
      movePoint(list[i].position);
      const glm::vec2 n = turned(list[i].normal.x, list[i].normal.z);
      list[i].normal.x = n.x;
      list[i].normal.z = n.y;
    }
  };
  turnList(lit, litStart);
  turnList(glow, glowStart);
  for (std::size_t i = lightStart; i < lights.size(); ++i) movePoint(lights[i].position);
}

}  // namespace render

namespace game {

int depthLayerAt(float y) {
  if (y >= -8.0f) return 0;
  if (y >= -72.0f) return 1;
  return 2;
}

}  // namespace game
