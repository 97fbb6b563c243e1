#pragma once
// A building site as the snow tests lay them out.
#include <cstdint>

#include "town/town.h"

namespace test_support {

inline town::Site townSite(town::Building building, int px, int pz, int turns, bool finished) {
  town::Site s;
  s.building = static_cast<std::uint8_t>(building);
  s.plotX = px;
  s.plotZ = pz;
  s.turns = static_cast<std::uint8_t>(turns);
  s.finished = finished;
  return s;
}

}  // namespace test_support
