#include "creatures/species.h"

#include <algorithm>
#include <cmath>

namespace game {

SpeciesParams speciesParams(const tuning::Table& tuning, std::uint8_t species) {
  const bool guanaco = species == 1;
  const TuningSection section{&tuning, guanaco ? "guanaco." : "alpaca."};
  SpeciesParams p;
  p.walkSpeed = section.get("walk_speed", guanaco ? 1.4f : 1.2f);
  p.runSpeed = section.get("run_speed", guanaco ? 9.0f : 6.0f);
  const int capacity = std::max(1, static_cast<int>(std::floor(tuning.get("pack.capacity", 30.0f) + 0.5f)));
  p.packCapacity = std::max(1, guanaco ? capacity : capacity / 2);
  return p;
}

const SpeciesInfo& speciesInfo(std::uint8_t species) {
  static const SpeciesInfo alpaca{"alpaca", 0.9f};
  static const SpeciesInfo guanaco{"guanaco", 1.1f};
  return species == 1 ? guanaco : alpaca;
}

}  // namespace game
