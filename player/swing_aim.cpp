// The local player's aim and swing between the target search and the HUD.
#include "player/swing_aim.h"

#include <algorithm>

namespace game {

void SwingAim::aimAtTree(int treeIndex, float treeWear, const glm::vec3& at) {
  tree = treeIndex;
  tussock = -1;
  targetSet = true;
  wear = treeWear;
  point = at;
}

void SwingAim::aimAtTussock(int tussockIndex, float hayWear, const glm::vec3& at) {
  tussock = tussockIndex;
  tree = -1;
  targetSet = true;
  wear = hayWear;
  point = at;
}

void SwingAim::aimAtCell(const glm::ivec3& target, float cellWear, const glm::vec3& at) {
  tree = -1;
  tussock = -1;
  cell = target;
  targetSet = true;
  wear = cellWear;
  point = at;
}

bool SwingAim::takeBossHit(float cooldown) {
  if (bossHitCooldown > 0.0f) return false;
  bossHitCooldown = cooldown;
  return true;
}

SwingOutput SwingAim::swingStep(SwingInput in) {
  in.hasTarget = targetSet;
  return digSwing.step(in);
}

void SwingAim::finishAim(float dt) {
  // Nothing aimed at: the bar fades over half a second.
  if (!targetSet) wear = std::max(0.0f, wear - 2.0f * dt);
  shownHitting = targetSet;
  shownCell = cell;
  shownTree = targetSet ? tree : -1;
  shownTussock = targetSet ? tussock : -1;
  shownProgress = wear;
}

bool SwingAim::notePackFull() {
  if (packFullNoted) return false;
  packFullNoted = true;
  return true;
}

}  // namespace game
