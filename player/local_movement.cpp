/*
 * Each step turns the held keys and the player's condition into a move input and movement
 * constants, then hands both to stepBody. The order matters: the rope and the cage are settled
 * first, being carried ends the step early, and crouching is decided before the constants that
 * depend on it. Developer flight moves the body directly and skips the controller. The body,
 * crouch state and timers live on in LocalMovement between steps, while the fall to report and the
 * log lines go back in the outcome. The free functions beside it work out the eye, the look, the
 * nearest rope and the cost of a fall.
 */
#include "player/local_movement.h"

#include <glm/geometric.hpp>

#include <cmath>
#include <cstdio>

#include "core/tuning.h"
#include "player/items.h"

namespace game {

// One entry per rope in the same order, so body.ropeIndex fits both lists.
std::vector<RopeEntry> ropeEntries(const std::vector<Rope>& ropes) {
  std::vector<RopeEntry> out;
  out.reserve(ropes.size());
  for (const Rope& r : ropes) out.push_back({r.top.x, r.top.y, r.top.z, r.length});
  return out;
}

int nearestRope(const glm::vec3& feet, const std::vector<RopeEntry>& ropes, float maxDistance) {
  float best = maxDistance;
  int result = -1;
  for (std::size_t i = 0; i < ropes.size(); ++i) {
    const RopeEntry& r = ropes[i];
    // A rope with its top at 10 and length 6 can be grabbed with the feet from 2.3 to 10.5, so its
    // lower end may hang as high as 1.7 above them.
    if (!(feet.y <= r.y + 0.5f && r.y - r.length <= feet.y + 1.7f)) continue;
    const float d = glm::length(glm::vec2(feet.x - r.x, feet.z - r.z));
    // Strictly nearer, so a rope exactly at maxDistance is not taken and the first of two equal
    // ones wins.
    if (d < best) {
      best = d;
      result = static_cast<int>(i);
    }
  }
  return result;
}

glm::vec3 eyeOf(const glm::vec3& feet, bool down, float crouchAmount) {
  // The eye sits 1.55 above the feet standing and 0.95 fully crouched; a downed player's 0.45
  // ignores the crouch.
  const float e = down ? 0.45f : 1.55f - 0.6f * crouchAmount;
  return {feet.x, feet.y + e, feet.z};
}

glm::vec3 lookOf(float yaw, float pitch) {
  return {-std::sin(yaw) * std::cos(pitch), std::sin(pitch), -std::cos(yaw) * std::cos(pitch)};
}

float fallDamage(const tuning::Table& tuning, float height) {
  if (!validFallHeight(height)) return 0.0f;
  const float safe = tuning.get("player.fall_safe", 4.5f);
  const float perMetre = tuning.get("player.fall_damage_per_m", 9.0f);
  // With the default tuning a fall of 6.5 costs (6.5 - 4.5) * 9 = 18.
  return height > safe ? (height - safe) * perMetre : 0.0f;
}

void LocalMovement::place(const glm::vec3& feet) {
  body.position = feet;
  body.velocity = glm::vec3(0.0f);
  body.ropeIndex = -1;
  body.fallTop = feet.y;
  ropeId = 0;
}

MoveOutcome LocalMovement::step(const MoveContext& c) {
  MoveOutcome out;
  static const Player kFresh;
  const Player& me = c.me ? *c.me : kFresh;
  const std::vector<Rope> kNoRopes;
  const std::vector<Rope>& ropeList = c.ropes ? *c.ropes : kNoRopes;
  const std::vector<ColliderBox> kNoBoxes;
  const std::vector<ColliderCapsule> kNoCapsules;
  const std::vector<ColliderBox>& boxes = c.boxes ? *c.boxes : kNoBoxes;
  const std::vector<ColliderCapsule>& capsules = c.capsules ? *c.capsules : kNoCapsules;
  const float dt = c.dt;

  // 1. The climbed rope, found again by its id when the list changed.
  const auto count = static_cast<std::int32_t>(ropeList.size());
  // If the rope at index 0 goes, a climber at index 2 is found again at 1 by the id; when the id
  // is gone the climber lets go. An id of 0 means none was noted yet, so the index is taken as it
  // stands.
  if (body.ropeIndex >= 0 && ropeId != 0 && (body.ropeIndex >= count || ropeList[body.ropeIndex].id != ropeId)) {
    body.ropeIndex = -1;
    for (std::int32_t i = 0; i < count; ++i) {
      if (ropeList[i].id == ropeId) body.ropeIndex = i;
    }
  }
  ropeId = body.ropeIndex >= 0 && body.ropeIndex < count ? ropeList[body.ropeIndex].id : 0;

  // 2. Riding the cage.
  if (body.grounded && body.groundId == 1) body.position.y += c.cageY - lastCageHeight;
  // Noted on each step, riding or not, so that stepping onto the cage later does not add its
  // earlier travel.
  lastCageHeight = c.cageY;

  // 3. Being carried.
  if (me.carriedBy >= 0) {
    crouched = false;
    out.crouchFlag = false;
    body.position = me.shownPosition;
    body.velocity = glm::vec3(0.0f);
    body.ropeIndex = -1;
    body.fallTop = body.position.y;
    return out;
  }

  // 4. Keys.
  MoveInput input;
  input.yaw = c.yaw;
  bool wish = false;
  // While the keys are unreadable wish stays false, so the player stands up where there is room,
  // but crouchToggled is kept and the crouch returns with the keys.
  if (c.keysReadable) {
    input.forward = (c.keys.forward ? 1.0f : 0.0f) - (c.keys.back ? 1.0f : 0.0f);
    input.strafe = (c.keys.right ? 1.0f : 0.0f) - (c.keys.left ? 1.0f : 0.0f);
    input.jump = c.keys.jump;
    input.run = c.keys.run;
    if (c.crouchToggleSetting) {
      // Only the press itself flips the toggle; holding the key does not flip it again.
      if (c.keys.crouch && !crouchKeyWasDown) crouchToggled = !crouchToggled;
      wish = crouchToggled;
    } else {
      wish = c.keys.crouch;
    }
    crouchKeyWasDown = c.keys.crouch;
  }

  // 5. Crouching, and staying crouched where there is no room to stand.
  const bool onRope = body.ropeIndex >= 0;
  const bool allowed = !me.down && !onRope && me.carrying < 0 && !c.freeFly;
  // Cleared here so that a toggled crouch does not come back after a rope, a carry or a flight.
  if (!allowed) crouchToggled = false;
  bool crouch = wish && allowed;
  if (crouch) input.run = false;
  if (crouched && !wish && allowed && c.world &&
      !bodyFits(body.position, 1.7f, *c.world, boxes, capsules)) {
    crouch = true;
    input.run = false;
  }
  crouched = crouch;
  // The eased amount closes 16% of the gap in a step of 0.016 s. The cap at 1 keeps a long step
  // from overshooting.
  crouchAmount += ((crouch ? 1.0f : 0.0f) - crouchAmount) * std::min(1.0f, 10.0f * dt);
  out.crouchFlag = crouched;

  // 6. The --walk seconds.
  if (walkTimer > 0.0f) {
    input.forward = 1.0f;
    walkTimer -= dt;
  }
  // 7. A downed player cannot walk.
  if (me.down) {
    input.strafe = input.forward = 0.0f;
    input.jump = input.run = false;
  }
  // 8. Developer flight: no collision.
  if (c.freeFly) {
    // The look must not be straight up or down, where the sideways vector has no length to
    // normalize. mouseLook stops the pitch at 1.5, just short of that.
    const glm::vec3 side = glm::normalize(glm::vec3(-c.look.z, 0.0f, c.look.x));
    body.position += (c.look * input.forward + side * input.strafe + glm::vec3(0.0f, input.jump ? 1.0f : 0.0f, 0.0f)) *
                     (input.run ? 25.0f : 8.0f) * dt;
    body.velocity = glm::vec3(0.0f);
    body.fallTop = body.position.y;
    return out;
  }
  // 9. The movement constants.
  MoveParams p;
  const tuning::Table& t = c.tuning ? *c.tuning : tuning::Table::instance();
  p.walkSpeed = t.get("player.walk_speed", 4.2f);
  p.runSpeed = t.get("player.run_speed", 6.5f);
  p.jumpSpeed = t.get("player.jump_speed", 6.3f);
  p.gravity = t.get("player.gravity", 18.0f);
  p.climbSpeed = t.get("player.climb_speed", 2.2f);
  // A carrier bears both packs and the person: 12 + 30 + 8 = 50 gives a walk factor of 0.48 by
  // default. Cold and crouching slow only the walk; climbing depends on the load alone.
  float load = packWeight(t, me.pack);
  if (me.carrying >= 0) {
    load += t.get("carry.person_weight", 30.0f);
    if (c.carried) load += packWeight(t, c.carried->pack);
  }
  p.walkFactor = carrySpeedFactor(t, load, false);
  if (c.inCold) p.walkFactor *= t.get("cold.speed_mul", 0.85f);
  if (crouched) p.walkFactor *= t.get("player.crouch_speed_mul", 0.45f);
  p.climbFactor = carrySpeedFactor(t, load, true);
  // The standing height must match the 1.7 tested by bodyFits above, or a player could rise into a
  // ceiling.
  p.height = crouched ? 1.15f : 1.7f;

  // 10-11. Ropes, then the controller.
  const std::vector<RopeEntry> ropes = ropeEntries(ropeList);
  if (body.ropeIndex >= static_cast<std::int32_t>(ropes.size())) body.ropeIndex = -1;
  if (!c.world) return out;
  // Copied before stepBody moves the body, so the log lines tell where the step began.
  const glm::vec3 before = body.position;
  out.step = stepBody(body, input, p, *c.world, boxes, capsules, ropes, dt);
  out.stepped = true;

  // 12-14. The fall report and the body lines.
  const StepResult& r = out.step;
  if (r.fallHeight > 0.5f && validFallHeight(r.fallHeight)) out.fall = r.fallHeight;
  char line[160];
  if (r.steppedBack) {
    if (c.clock - lastStepBackTime > 3.0) {
      std::snprintf(line, sizeof line, "body: a step into the rock taken back at (%.2f, %.2f, %.2f)%s", before.x,
                    before.y, before.z, crouched ? ", crouched" : "");
      out.lines.emplace_back(line);
    }
    // Renewed even when no line was written, so steady pushing against rock logs once, and again
    // only after a pause of more than 3 s.
    lastStepBackTime = c.clock;
  }
  if (r.stuck != 0) {
    std::snprintf(line, sizeof line, "body: found in the rock at (%.2f, %.2f, %.2f): %s", before.x, before.y, before.z,
                  r.stuck > 0 ? "put where it stands clear" : "no room near, left there");
    out.lines.emplace_back(line);
  }
  return out;
}

}  // namespace game
