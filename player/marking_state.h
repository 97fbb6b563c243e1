#pragma once
// What the local player is placing or marking out in the world being
// played: the placing mode, the building and its turns, and the site whose
// cancelling was last asked for.

namespace game {

struct MarkingState {
  int placing = 0;          // 1 while marking out a site
  int markKind = 0, markTurns = 0;
  int markingBuilding = 0;  // the building chosen while marking out
  int cancelSite = -1;
  int cancelPlot[2] = {0, 0};
  double cancelTime = 0.0;
};

}  // namespace game
