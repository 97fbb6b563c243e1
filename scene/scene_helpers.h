#pragma once
// Small shared helpers of the scene builders: the orientations of models
// laid down or turned, a lamp's brightness by its fuel and the lenses, the
// tuning prefix of a torch, the depth band of a height, the projection of a
// world point to the window, turning what a building added by its site, the
// colour of a player and the size of the marks on struck blocks. Rx, Ry and
// Rz turn about the world axes by the right-hand rule; the orientations are
// the upper 3 x 3 of the product.
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/scene.h"
#include "render/static_vertex.h"

namespace tuning {
class Table;
}
namespace town {
struct Site;
struct Town;
}  // namespace town

namespace render {

// A model built along +Y lies along -Z, turned by the heading.
glm::mat3 layAlongHeading(float heading);
// A model built along +Y lies along +X, turned by the heading.
glm::mat3 layAcrossHeading(float heading);
// Ry(heading) * Rx(-tilt).
glm::mat3 tiltThenTurn(float heading, float tilt);
glm::mat3 turnY(float heading);

// A lamp's brightness 0..1 by its fuel f of a full lamp's c: full down to
// `lowFraction` of a lamp, then dimming linearly to `dimFloor`; 0 when out.
float lampFuelFactor(float fuel, float capacity, float lowFraction = 0.2f, float dimFloor = 0.25f);
// Once the town has made lenses, lamps shine brighter (lens.intensity_mul)
// and further (lens.reach_mul); otherwise both are 1.
float lensIntensityMul(const town::Town& town, const tuning::Table& tuning);
float lensReachMul(const town::Town& town, const tuning::Table& tuning);
// The tuning prefix of a torch kind: "hay_torch" for 1, "torch" otherwise.
const char* torchKey(int kind);

// The window pixel of a world point under a view-projection whose Y is
// flipped (y grows downwards); false behind or close to the eye (clip w of
// 0.05 or less) and beyond 1.2 of the clip range on either axis.
bool worldToScreen(const glm::mat4& viewProjection, const glm::vec3& point, float width, float height,
                   glm::vec2& out);

// A player's colour from the colour choice read as a signed byte: 0..9 a
// palette colour (10 and more colour 0), negative the slot's own colour
// (grey for a slot outside 0..5).
glm::vec3 slotColor(int slot, std::int8_t choice);
// The size factor of the marks on a struck block by its material.
float strikeMarkScale(int material);
// Where a player standing at `position` facing `heading` holds an item.
glm::vec3 heldItemPoint(const glm::vec3& position, float heading);

// Turns what a building added since the start indices by its site's
// quarter turns about the plot's centre: the positions and normals of the
// lit and glow lists, the positions of the lights.
void turnAdded(const town::Site& site, std::vector<StaticVertex>& lit, std::size_t litStart,
               std::vector<StaticVertex>& glow, std::size_t glowStart, std::vector<Light>& lights,
               std::size_t lightStart);

}  // namespace render

namespace game {
// 0 at y >= -8 m, 1 down to -72 m, 2 below.
int depthLayerAt(float y);
}  // namespace game
