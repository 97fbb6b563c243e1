// The local player's marking out: the building chosen, its turns toward
// the player, and the two-step cancelling of a site.
#include "player/marking_state.h"

#include <glm/geometric.hpp>

#include <algorithm>

#include "town/town.h"

namespace game {

namespace {
// The Storehouse's front is fixed by the town's plan.
constexpr int kStorehouseKind = static_cast<int>(town::Building::Storehouse);
constexpr int kFirstDigitKinds[5] = {
    static_cast<int>(town::Building::Forge), static_cast<int>(town::Building::LampMaker),
    static_cast<int>(town::Building::Infirmary), static_cast<int>(town::Building::Corral),
    static_cast<int>(town::Building::CarpentersShed)};
}  // namespace

void MarkingState::begin(int kind, const glm::vec3& look) {
  marking = true;
  markKind = std::clamp(kind, 0, town::kBuildingCount - 1);
  // The site's front faces the player: the front that looks most against the view.
  const glm::vec3 fronts[4] = {{0, 0, 1}, {-1, 0, 0}, {0, 0, -1}, {1, 0, 0}};
  int best = 0;
  for (int t = 1; t < 4; ++t) {
    if (glm::dot(fronts[t], look) < glm::dot(fronts[best], look)) best = t;
  }
  markTurns = markKind == kStorehouseKind ? 0 : best;
}

void MarkingState::chooseByDigit(int digit) {
  if (digit >= 1 && digit <= 5) markKind = kFirstDigitKinds[digit - 1];
}

void MarkingState::turn(bool back) {
  if (markKind != kStorehouseKind) markTurns = (markTurns + (back ? 3 : 1)) % 4;
}

bool MarkingState::askCancel(int site, int plotX, int plotZ, bool givenSomething, double clock) {
  const bool confirmed =
      cancelIndex == site && cancelPlot[0] == plotX && cancelPlot[1] == plotZ && clock < cancelAskedAt + 4.0;
  if (!givenSomething || confirmed) {
    cancelIndex = -1;
    return true;
  }
  cancelIndex = site;
  cancelPlot[0] = plotX;
  cancelPlot[1] = plotZ;
  cancelAskedAt = clock;
  return false;
}

}  // namespace game
