#pragma once
// The crew's comfort: how long a lamp burns, how it burns down, and where
// the cold bites (the deep layer always, the upper cave never, the surface
// from dusk to dawn). Pure functions over the tuning; the host's player
// tick, the local movement and the HUD all call them.
#include <glm/vec3.hpp>

#include "core/tuning.h"

namespace game {

// Below this the cave is the surface no more (the HUD's "Depth" starts here).
inline constexpr float kSurfaceLineY = -2.0f;
// Below this the deep layer is cold at any hour.
inline constexpr float kDeepColdY = -72.0f;

inline bool belowGround(const glm::vec3& position) { return position.y < kSurfaceLineY; }

// A full lamp in seconds of burning: lamp.fuel_seconds, longer once a
// Lamp-maker is finished.
float lampFuelSeconds(const tuning::Table& tuning, bool lampMakerBuilt);
// The plain burning of a lit lamp over dt, never below 0.
float drainLamp(const tuning::Table& tuning, float fuel, float dt, bool lit);
// The cold of a place at an hour of the day (0..24).
bool isColdAt(const tuning::Table& tuning, const glm::vec3& position, float hour);

}  // namespace game
