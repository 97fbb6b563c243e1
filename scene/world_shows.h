#pragma once
// The shows of the world being played that live between frames: the dig
// feedback, the cave's debris and shaking with the developer cave-in's
// timeline, the lift's held action and bells, the crate's and Storehouse's
// pieces and those flying between them, and the town's doors.
#include <glm/vec3.hpp>

#include <vector>

#include "game/lift_controls.h"
#include "scene/cave_effects.h"
#include "scene/dig_feedback.h"
#include "scene/lift_drawing.h"

namespace render {

struct WorldShows {
  DigEffects digFx;
  // Debris, dust, falling rocks and the shake of tremors and collapses.
  CaveEffects caveFx;
  float shakeAmplitude = 0.0f;  // the cave effects' camera shake
  glm::vec3 caveInPoint{0.0f};  // where the developer cave-in comes down
  double caveInElapsed = 0.0;   // how far its sequence had got at the last frame
  game::LiftHold liftHold;
  CrateShow crateShow;
  StorehouseShow storehouseShow;
  std::vector<FlyingPiece> flyingPieces;
  std::vector<float> doorAngles;
};

}  // namespace render
