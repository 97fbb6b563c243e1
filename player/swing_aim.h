#pragma once
// The local player's swing and what it aims at in the world being played:
// the swing's state, the target the view picks, what the HUD shows of it,
// and when each slot last swung.
#include <glm/vec3.hpp>

#include "player/dig_swing.h"

namespace game {

struct SwingAim {
  DigSwing swing;
  glm::vec3 swingPoint{0.0f};
  bool hasTarget = false;
  int targetTree = -1, targetTussock = -1;
  glm::ivec3 targetCell{0};
  float targetWear = 0.0f;
  int aimedPart = 0, aimedId = 0;
  float bossHitCooldown = 0.0f;
  float lastSwingTime[6] = {0, 0, 0, 0, 0, 0};  // App time of each slot's last swing or dig seen
  bool packFullNoted = false;
  // What the HUD shows of the view and the tools (the game step keeps them).
  glm::ivec3 aimedCell{0};
  int aimedTree = -1, aimedTussock = -1;
  bool hitting = false;
  float hitProgress = 0.0f;
};

}  // namespace game
