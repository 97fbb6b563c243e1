/*
 * Turns a guardian's record into boxes and beams appended to the caller's lists. drawGuardian
 * picks the rubble for a beaten guardian and stops there; otherwise it works out the facing axes
 * and the wind-up fraction once and passes them to the arm and rockfall helpers, so all parts
 * share one pose. Nothing is kept between calls: the pose follows from the record, the tuning and
 * the time alone.
 */
#include "scene/guardian_drawing.h"

#include <algorithm>
#include <cmath>

namespace render {
namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

// The heap a beaten guardian leaves: two layers of three blocks.
void drawRubble(const game::Guardian& g, VertexList& lit) {
  for (int i = 0; i < 6; ++i) {
    // For i = 4 the offset is (0, 1.0, -0.4): middle column, upper layer, back row. The offsets
    // ignore the guardian's angle, and i also serves as each block's own turn in radians.
    const glm::vec3 offset(static_cast<float>(i % 3) - 1.0f, 0.4f + 0.6f * static_cast<float>(i / 3),
                           0.8f * static_cast<float>(i % 2) - 0.4f);
    addBoxAt(lit, g.position + offset, glm::vec3(0.45f), kGuardianStone, static_cast<float>(i));
  }
}

// The arm and fist of one side (-1 its right, +1 its left).
void drawArm(const game::Guardian& g, float side, float windup, const glm::vec3& forward, const glm::vec3& left,
             VertexList& lit, VertexList& glow) {
  // The resting pose, with the hand 1.4 above the guardian's position. A full wind-up lifts it by
  // 2.2, to 3.6.
  float reach = 0.6f, height = 2.2f * windup, spread = 0.0f, sideFactor = 1.0f;
  if (g.state == static_cast<std::uint8_t>(game::GuardianState::WindingUp) &&
      g.attack == static_cast<std::uint8_t>(game::GuardianAttack::Sweep)) {
    // The sign is undone by the factor of side below, so both hands drift to the guardian's left:
    // at full wind-up from 1.9 to 2.7 and from -1.9 to -1.1.
    spread = 0.8f * windup * side;
  }
  if (g.state == static_cast<std::uint8_t>(game::GuardianState::Striking)) {
    switch (static_cast<game::GuardianAttack>(g.attack)) {
      case game::GuardianAttack::Slam:
        reach = 2.2f;
        height = -0.6f;
        break;
      case game::GuardianAttack::Sweep:
        // The arms swing across the body.
        reach = 1.2f;
        height = -0.6f;
        // With the negative side factor this puts the left hand at -0.15 and the right hand at
        // 0.99, each past the body's middle.
        spread = -1.4f * side;
        sideFactor = -0.3f;
        break;
      case game::GuardianAttack::Rockfall:
        reach = 1.2f;
        height = 2.6f;  // fists raised
        break;
      default:
        reach = 1.2f;
        height = -0.6f;
        break;
    }
  }
  const float across = (spread + 1.9f) * side * sideFactor;
  const glm::vec3 hand = g.position + reach * forward + across * left + glm::vec3(0.0f, height + 1.4f, 0.0f);
  const glm::vec3 shoulder = g.position + 1.6f * side * left + glm::vec3(0.0f, 3.0f, 0.0f);
  addBeam(lit, shoulder, hand, 0.35f, kGuardianArm);
  addBoxAt(lit, hand, glm::vec3(0.5f), kGuardianFist, g.angle);
  // The shell's half size is a little over the fist's 0.5, so it encloses the fist instead of
  // sharing its faces.
  if (windup > 0.0f) addBoxAt(glow, hand, glm::vec3(0.52f), 0.6f * windup * kGuardianGlow, g.angle);
}

// The warning rings of a rockfall, and during the strike the rocks that
// drop 6 m onto them in its first quarter second.
void drawRockTargets(const game::Guardian& g, float radius, float windup, VertexList& lit, VertexList& glow) {
  const std::size_t count = std::min<std::size_t>(g.rockTargets.size(), game::kMaxRockTargets);
  for (std::size_t j = 0; j < count; ++j) {
    const glm::vec3 q = g.rockTargets[j];
    const float y = q.y + 0.04f;
    for (int k = 0; k < 12; ++k) {
      const float a0 = kTwoPi * static_cast<float>(k) / 12.0f, a1 = kTwoPi * static_cast<float>(k + 1) / 12.0f;
      const glm::vec3 from(q.x + radius * std::cos(a0), y, q.z + radius * std::sin(a0));
      const glm::vec3 to(q.x + radius * std::cos(a1), y, q.z + radius * std::sin(a1));
      // The rings depend on no state, only on the record holding targets. Outside a wind-up windup
      // is 0, which leaves them at brightness 0.4; a full one reaches 1.4.
      addBeam(glow, from, to, 0.05f, (windup + 0.4f) * kRockWarning);
    }
    if (g.state == static_cast<std::uint8_t>(game::GuardianState::Striking)) {
      // The drop is 6 at timer 0, 3 at 0.125 and 0 from 0.25 on, where the rock then stays.
      const float drop = 6.0f * (1.0f - std::min(4.0f * g.timer, 1.0f));
      addBoxAt(lit, glm::vec3(q.x, y + 0.6f + drop, q.z), glm::vec3(0.8f), kGuardianStone, static_cast<float>(j));
    }
  }
}

}  // namespace

float guardianWindup(const game::Guardian& guardian, const tuning::Table& tuning) {
  if (guardian.state != static_cast<std::uint8_t>(game::GuardianState::WindingUp)) return 0.0f;
  // The floor of 0.1 keeps a zero or negative tuned duration from dividing by zero or turning the
  // fraction round.
  const float seconds = std::max(guardian.windupSeconds(tuning), 0.1f);
  return std::clamp(guardian.timer / seconds, 0.0f, 1.0f);
}

void drawGuardian(const game::Guardian& g, const tuning::Table& tuning, float time, VertexList& lit,
                  VertexList& glow, VertexList& weakPoints) {
  if (g.beaten()) {
    drawRubble(g, lit);
    return;
  }
  const float a = g.angle;
  // Angle 0 faces +z with +x on the left.
  const glm::vec3 forward(std::sin(a), 0.0f, std::cos(a)), left(std::cos(a), 0.0f, -std::sin(a));
  const float w = guardianWindup(g, tuning);
  const bool asleep = g.state == static_cast<std::uint8_t>(game::GuardianState::Asleep);
  // Only chest, head, eye and seam take the bob; base and arms stay still.
  const float bob = asleep ? 0.0f : 0.04f * std::sin(2.0f * time);
  const glm::vec3 p = g.position;

  addBoxAt(lit, p + glm::vec3(0.0f, 0.9f, 0.0f), {0.9f, 0.9f, 0.8f}, kGuardianStone, a);
  addBoxAt(lit, p + glm::vec3(0.0f, 2.5f + bob, 0.0f), {1.3f, 0.8f, 1.0f}, kGuardianChest, a);
  addBoxAt(lit, p + 0.35f * forward + glm::vec3(0.0f, 3.6f + bob, 0.0f), {0.55f, 0.45f, 0.5f}, kGuardianStone, a);
  // The eye brightens as an attack winds up.
  addBoxAt(glow, p + 0.86f * forward + glm::vec3(0.0f, 3.7f + bob, 0.0f), {0.3f, 0.07f, 0.03f},
           asleep ? kGuardianEyeAsleep : (2.0f * w + 0.8f) * kGuardianGlow, a);
  drawArm(g, -1.0f, w, forward, left, lit, glow);
  drawArm(g, 1.0f, w, forward, left, lit, glow);
  addBoxAt(glow, p + 1.01f * forward + glm::vec3(0.0f, 2.5f + bob, 0.0f), {0.06f, 0.7f, 0.02f},
           (1.5f * w + 0.25f) * kGuardianGlow, a);
  for (int i = 0; i < 3; ++i) {
    const float health = g.weakPoints[static_cast<std::size_t>(i)];
    if (health > 0.0f) {
      // A live point shrinks with its health, from a half size of 0.32 at health 1 towards 0.18
      // near 0.
      addBoxAt(weakPoints, g.weakPointPosition(i), glm::vec3(0.18f + 0.14f * health), kWeakPointLive, a);
    } else {
      addBoxAt(lit, g.weakPointPosition(i), glm::vec3(0.2f), kWeakPointSpent, a);
    }
  }
  drawRockTargets(g, tuning.get("boss.rock_radius", 2.0f), w, lit, glow);
}

}  // namespace render
