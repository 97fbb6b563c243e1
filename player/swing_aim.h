#pragma once
// The local player's swing and what it aims at in the world being played:
// the swing's state, the target the view picks, what the HUD shows of it,
// and when each slot last swung.
#include <glm/vec3.hpp>

#include "player/dig_swing.h"
#include "player/player.h"

namespace game {

class SwingAim {
public:
  // [SECTION] The target of this frame. Each frame starts with none; the
  // search then names a being, a tree, a tussock or a cell.
  void beginAim() { targetSet = false; }
  // A being under the crosshair (0 id: none); a blow at it, not a dig.
  void aimAtBeing(int part, int id) {
    beingPart = part;
    beingId = id;
  }
  void aimAtTree(int tree, float wear, const glm::vec3& point);
  void aimAtTussock(int tussock, float wear, const glm::vec3& point);
  void aimAtCell(const glm::ivec3& cell, float wear, const glm::vec3& point);
  // The guardian's weak points take a hit at most once a cooldown: the
  // cooldown runs every frame, and true here starts it again.
  void coolDown(float dt) { bossHitCooldown -= dt; }
  bool takeBossHit(float cooldown);

  bool hasTarget() const { return targetSet; }
  int targetTree() const { return tree; }
  int targetTussock() const { return tussock; }
  const glm::ivec3& targetCell() const { return cell; }
  float targetWear() const { return wear; }
  const glm::vec3& swingPoint() const { return point; }
  int aimedPart() const { return beingPart; }
  int aimedId() const { return beingId; }

  // [SECTION] The swing: its step with this frame's target, then, once the
  // frame's blows are sent, the wear bar fading when nothing is aimed at
  // and what the HUD shows.
  SwingOutput swingStep(SwingInput in);
  void finishAim(float dt);
  const DigSwing& swing() const { return digSwing; }
  // The hit-stop a blow's feedback holds the tool for.
  float& hitStop() { return digSwing.hitStop; }

  // What the HUD shows of the aim.
  bool hitting() const { return shownHitting; }
  float hitProgress() const { return shownProgress; }
  const glm::ivec3& aimedCell() const { return shownCell; }
  int aimedTree() const { return shownTree; }
  int aimedTussock() const { return shownTussock; }

  // [SECTION] When each slot last swung or dug, in the App's time: the
  // figures' arms swing from it.
  static constexpr int kSlots = kMaxPlayers;
  void swungAt(int slot, float time) { lastSwing[slot] = time; }
  float lastSwingTime(int slot) const { return lastSwing[slot]; }

  // [SECTION] The pack-full note: said once while the pack stays full.
  // True when it is to be said now.
  bool notePackFull();
  void packHasRoom() { packFullNoted = false; }
  bool packFullSaid() const { return packFullNoted; }

private:
  DigSwing digSwing;
  glm::vec3 point{0.0f};
  bool targetSet = false;
  int tree = -1, tussock = -1;
  glm::ivec3 cell{0};
  float wear = 0.0f;
  int beingPart = 0, beingId = 0;
  float bossHitCooldown = 0.0f;
  float lastSwing[kSlots] = {};
  bool packFullNoted = false;
  glm::ivec3 shownCell{0};
  int shownTree = -1, shownTussock = -1;
  bool shownHitting = false;
  float shownProgress = 0.0f;
};

}  // namespace game
