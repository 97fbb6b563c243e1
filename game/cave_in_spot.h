#pragma once
// The developer cave-in's place (--cave-in): the nearest room about 4.5 m
// across and 2.5 to 4 m high round the player, with a place to stand 5 m
// off from which the whole room can be watched.
#include <glm/vec3.hpp>

#include <vector>

#include "world/cell_grid.h"

namespace game {

struct CaveInSpot {
  glm::vec3 point{0.0f};  // the centre of the room's floor cell
  glm::vec3 stand{0.0f};  // where the watcher stands
};

// Searches the cells within 50 of the player's cell in x and z and 16 in y;
// false when no room qualifies.
bool findCaveInSpot(const CellGrid& grid, const glm::vec3& player, CaveInSpot& out);

// One step of the developer cave-in's sequence after world entry: a tremor
// or the collapse (level 1) at the spot, and screenshots along the way.
struct CaveInStep {
  double t = 0;        // seconds after world entry
  float level = -1.0f;  // below 0: no cave-in
  bool shot = false;
  int shotNumber = 0;  // 1 for the first screenshot of the sequence
};

// The steps with e0 < t <= e, in order: those a frame from e0 to e seconds
// after entry reaches.
std::vector<CaveInStep> caveInStepsDue(double e0, double e);

}  // namespace game
