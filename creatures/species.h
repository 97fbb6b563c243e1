#pragma once
// What each species is: the numbers tuning.txt can change (under "alpaca."
// and "guanaco.") and the fixed descriptor. Holds what the game reads so
// far: the gait speeds and the body height.
#include <cstdint>

#include "core/tuning.h"

namespace game {

struct SpeciesParams {
  float walkSpeed = 1.2f;  // m/s
  float runSpeed = 6.0f;   // m/s, in flight
  int packCapacity = 15;   // storable pieces its pack holds
};

struct SpeciesInfo {
  const char* name = "alpaca";  // tuning prefix and shown name
  float bodyHeight = 0.9f;      // metres above the feet of labels, hit points and calls
};

// From "<species>.walk_speed" and "<species>.run_speed"; missing keys take
// the defaults silently. The pack holds pack.capacity rounded for a guanaco,
// half of it for an alpaca, at least 1 either way.
SpeciesParams speciesParams(const tuning::Table& tuning, std::uint8_t species);
// Any species other than 1 (guanaco) is an alpaca.
const SpeciesInfo& speciesInfo(std::uint8_t species);

}  // namespace game
