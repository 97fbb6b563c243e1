/*
 * Turns one player's ShownPlayer record into lights, boxes and beams, keeping nothing between
 * calls. lampLit decides both whether addLampLights adds anything and whether the lamp box on the
 * figure glows, so the two agree. A figure hangs on one matrix: figureTransform poses it,
 * addPlayerFigure sets its boxes in that frame, and figureHand carries the grip through it so the
 * tool turns and crouches with the body. figureSwing comes before figureHand, which takes its
 * result.
 */
#include "scene/dynamic_scene.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

#include "game/game.h"
#include "scene/scene_helpers.h"

namespace render {

glm::vec3 playerColor(const game::Game& game, int slot) {
  if (!game::validSlot(slot)) return glm::vec3(0.7f);
  return slotColor(slot, static_cast<std::int8_t>(game.players[static_cast<std::size_t>(slot)].colour));
}

bool lampLit(const ShownPlayer& p) { return p.lampTier > 0 && p.lampOn && p.strength > 0.0f; }

glm::vec3 lampPosition(const ShownPlayer& p) {
  if (p.lampTier < 2) {
    if (p.local) {
      // Right and forward are both level, so the lamp keeps its height below the eye while the
      // player looks up or down.
      const glm::vec3 right = glm::normalize(glm::cross(p.look, glm::vec3(0.0f, 1.0f, 0.0f)));
      const glm::vec3 forward = glm::normalize(glm::vec3(p.look.x + 0.0001f, 0.0001f, p.look.z + 0.0001f));
      return p.eye - 0.25f * right - glm::vec3(0.0f, 0.55f, 0.0f) + 0.25f * forward;
    }
    return p.position + glm::vec3(0.0f, p.down ? 0.3f : 1.15f, 0.0f);
  }
  if (p.local) return p.eye + glm::vec3(0.0f, 0.12f, 0.0f);
  return p.position + glm::vec3(0.0f, p.down ? 0.3f : 1.78f, 0.0f);
}

bool addLampLights(const ShownPlayer& p, const LampTuning& tuning, float time, std::vector<Light>& lights,
                   std::vector<SpotLight>& spots) {
  if (!lampLit(p)) return false;
  // Fuel dims the brightness in full but the reach only in part: at s = 0.25 a reach of 14 becomes
  // 14 * 0.6625, about 9.3. The flicker moves between 0.7 and 1, and the slot shifts its phase so
  // that players' lamps do not waver in step.
  const float s = p.strength;
  // A lamp low on fuel flickers.
  const float flicker =
      s >= 1.0f ? 1.0f : 0.85f + 0.15f * std::sin(23.0f * time + static_cast<float>(p.slot)) * std::sin(7.3f * time);
  const glm::vec3 at = lampPosition(p);
  const float intensity = tuning.lensIntensity * tuning.intensity * s * flicker;
  const float reach = tuning.reach * (0.55f + 0.45f * s) * tuning.lensReach;
  if (p.lampTier < 2) {
    lights.push_back({at, kLampColour, intensity, reach});
    return true;
  }
  // At yaw and pitch 0 this gives -Z, the side of the figure that carries the lamp box.
  const glm::vec3 d = p.local ? p.look
                              : glm::vec3(-std::sin(p.yaw) * std::cos(p.pitch), std::sin(p.pitch),
                                          -std::cos(p.yaw) * std::cos(p.pitch));
  spots.push_back({at + 0.12f * d, d, kLampColour, tuning.lensIntensity * tuning.headlampIntensity * s * flicker,
                   tuning.coneCos, p.local ? 0.12f : 1.0f});
  lights.push_back({at, kLampColour, tuning.spill * intensity, reach * 0.5f});
  return true;
}

glm::mat4 figureTransform(const ShownPlayer& p) {
  // The calls apply to a point in reverse order: the crouch squash first, then the yaw, then the
  // move to the feet.
  glm::mat4 m = glm::rotate(glm::translate(glm::mat4(1.0f), p.position), p.yaw, glm::vec3(0.0f, 1.0f, 0.0f));
  if (p.crouching && !p.down && !p.carried) m = glm::scale(m, glm::vec3(1.0f, 0.68f, 1.0f));
  if (p.down) {
    // Read from the last call up: the body drops by 0.5 so it turns about a point above the feet,
    // tips a quarter turn with its front upward, then rises 0.25 to lie on the ground.
    m = glm::translate(m, glm::vec3(0.0f, 0.25f, 0.0f));
    m = glm::rotate(m, 1.5708f, glm::vec3(1.0f, 0.0f, 0.0f));
    m = glm::translate(m, glm::vec3(0.0f, -0.5f, 0.0f));
  }
  return m;
}

void addPlayerFigure(const ShownPlayer& p, VertexList& lit, VertexList& glow) {
  const glm::mat4 m = figureTransform(p);
  auto box = [&](VertexList& list, const glm::vec3& centre, const glm::vec3& half, const glm::vec3& colour) {
    addBox(list, glm::translate(m, centre), half, colour);
  };
  box(lit, {0.0f, 0.45f, 0.0f}, {0.16f, 0.45f, 0.13f}, 0.5f * p.colour);
  box(lit, {0.0f, 1.15f, 0.0f}, {0.25f, 0.3f, 0.15f}, p.colour);
  if (p.poncho) {
    box(lit, {0.0f, 1.22f, 0.0f}, {0.34f, 0.24f, 0.19f}, p.ponchoColour);
    // The band is 0.005 larger than the poncho on each side, so their faces do not coincide.
    box(lit, {0.0f, 1.12f, 0.0f}, {0.345f, 0.025f, 0.195f}, {0.85f, 0.7f, 0.35f});
  }
  box(lit, {0.0f, 1.58f, 0.0f}, glm::vec3(0.13f), kSkinColour);
  box(lit, {0.0f, 1.72f, 0.0f}, {0.16f, 0.04f, 0.16f}, 2.0f * kDarkIron);
  if (p.lampTier == 2 || p.lampTier == 1) {
    const bool on = lampLit(p);
    const glm::vec3 centre = p.lampTier == 2 ? glm::vec3(0.0f, 1.7f, -0.17f) : glm::vec3(0.2f, 1.0f, -0.16f);
    const glm::vec3 half = p.lampTier == 2 ? glm::vec3(0.05f, 0.04f, 0.03f) : glm::vec3(0.06f);
    box(on ? glow : lit, centre, half, on ? 1.5f * kLampColour : kUnlitLampBody);
  }
}

float figureSwing(bool local, float sinceSwing) {
  if (local) return -0.15f;
  // The stroke runs from -0.5 to 0.5 in 0.12 s, then eases back toward 0 until 0.4 s; at 0.26 s it
  // is 0.25. A negative time, like a late one, gives the rest pose.
  const float a = sinceSwing;
  if (a >= 0.0f && a < 0.12f) return a / 0.12f - 0.5f;
  if (a >= 0.0f && a < 0.4f) return (1.0f - (a - 0.12f) / 0.28f) * 0.5f;
  return -0.15f;
}

HandPose figureHand(const glm::mat4& figure, float swing) {
  // phi tilts the tool from upright toward the front: about 0.4 rad at rest, -0.4 at the start of
  // a stroke and 1.9 at its end. The side vector is the way the axis moves as phi grows.
  const float phi = 2.3f * swing + 0.75f;
  HandPose pose;
  pose.hand = glm::vec3(figure * glm::vec4(-0.32f, 1.05f, -0.15f, 1.0f));
  pose.axis = glm::normalize(glm::vec3(figure * glm::vec4(0.0f, std::cos(phi), -std::sin(phi), 0.0f)));
  pose.side = glm::normalize(glm::vec3(figure * glm::vec4(0.0f, -std::sin(phi), -std::cos(phi), 0.0f)));
  return pose;
}

float figureToolScale(int tier) { return tier >= 1 ? 0.57f : 0.24f; }

void addFigureToolBoxes(int tier, const HandPose& pose, VertexList& lit) {
  const glm::vec3& h = pose.hand;
  const glm::vec3& a = pose.axis;
  const glm::vec3& b = pose.side;
  if (tier < 1) {
    addBeam(lit, h, h + 0.1f * a, 0.016f, 0.45f * kWoodColour);
    addBeam(lit, h + 0.1f * a, h + 0.24f * a, 0.01f, kBladeColour);
    return;
  }
  addBeam(lit, h, h + 0.55f * a, 0.016f, 0.6f * kWoodColour);
  // The head's longer end points along side, the way the tool swings.
  addBeam(lit, h + 0.55f * a - 0.12f * b, h + 0.55f * a + 0.22f * b, 0.02f, 1.4f * kDarkIron);
}

}  // namespace render
