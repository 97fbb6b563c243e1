#pragma once
// Small shared helpers of the scene builders: the orientations of models
// laid down or turned. Rx, Ry and Rz turn about the world axes by the
// right-hand rule; the results are the upper 3 x 3 of the product.
#include <glm/mat3x3.hpp>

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

}  // namespace render
