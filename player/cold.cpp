// Lamp fuel and the cold.
#include "player/cold.h"

#include <algorithm>

namespace game {

float lampFuelSeconds(const tuning::Table& tuning, bool lampMakerBuilt) {
  const float full = tuning.get("lamp.fuel_seconds", 420.0f);
  return lampMakerBuilt ? full * tuning.get("lampmaker.fuel_mul", 1.5f) : full;
}

// An unlit lamp keeps its fuel; at the default drain of 1 a unit of fuel is one second of light.
float drainLamp(const tuning::Table& tuning, float fuel, float dt, bool lit) {
  if (!lit) return fuel;
  return std::max(0.0f, fuel - tuning.get("lamp.drain_per_second", 1.0f) * dt);
}

bool isColdAt(const tuning::Table& tuning, const glm::vec3& position, float hour) {
  if (position.y < kDeepColdY) return true;
  if (belowGround(position)) return false;
  // The cold hours run across midnight, hence "or": with the defaults 23 and 5 are cold, 12 is
  // not.
  return hour >= tuning.get("cold.dusk_hour", 17.2f) || hour < tuning.get("cold.dawn_hour", 9.8f);
}

}  // namespace game
