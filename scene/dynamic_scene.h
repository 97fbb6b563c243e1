#pragma once
// The players as the world frame draws them: each player's lamp or headlamp
// light, their figure of boxes with the lamp on it, and the tool in a
// figure's hand (a model when one is loaded, else a few beams). Headless
// rules over what the App gathers of each slot; the App calls them slot by
// slot and builds nothing it keeps.
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <vector>

#include "render/scene.h"
#include "scene/mesh_primitives.h"

namespace game {
class Game;
}

namespace render {

// A player's colour by the slot's colour choice from the palette; grey
// for a slot outside 0..5.
glm::vec3 playerColor(const game::Game& game, int slot);

// Colours of the players and what they carry (linear RGB).
inline constexpr glm::vec3 kLampColour{1.0f, 0.78f, 0.48f};
inline constexpr glm::vec3 kWoodColour{0.42f, 0.3f, 0.18f};
inline constexpr glm::vec3 kDarkIron{0.16f, 0.16f, 0.18f};
inline constexpr glm::vec3 kSkinColour{0.75f, 0.6f, 0.5f};
inline constexpr glm::vec3 kUnlitLampBody{0.2f, 0.2f, 0.2f};
inline constexpr glm::vec3 kBladeColour{0.5f, 0.5f, 0.52f};

// What one player slot shows this frame.
struct ShownPlayer {
  int slot = 0;
  bool local = false;          // the player at this machine
  glm::vec3 position{0.0f};    // feet
  float yaw = 0.0f;
  float pitch = 0.0f;
  int lampTier = 0;            // 0 none, 1 hand lamp, 2 headlamp
  float strength = 0.0f;       // the lamp's fuel factor
  bool lampOn = false;
  bool crouching = false;
  bool down = false;
  bool carried = false;
  bool poncho = false;         // the pack holds one
  glm::vec3 colour{0.7f};
  glm::vec3 ponchoColour{0.7f};
  // The local player's eye and view.
  glm::vec3 eye{0.0f};
  glm::vec3 look{0.0f, 0.0f, -1.0f};
};

// The tuning of lamp light, with the town's lens factors.
struct LampTuning {
  float intensity = 9.0f;           // lamp.intensity
  float reach = 14.0f;              // lamp.reach
  float headlampIntensity = 26.0f;  // headlamp.intensity
  float coneCos = 0.89f;            // headlamp.cone_cos
  float spill = 0.35f;              // headlamp.spill
  float lensIntensity = 1.0f;
  float lensReach = 1.0f;
};

bool lampLit(const ShownPlayer& p);
// Where the player's lamp hangs: held low on the left for the local player,
// on the hat for a headlamp, at the body otherwise (lower when down).
glm::vec3 lampPosition(const ShownPlayer& p);
// The lights of a lit lamp at `time` seconds: a point light for a hand
// lamp; a spot light and a point light of spill for a headlamp. False and
// nothing added when the lamp is not lit.
bool addLampLights(const ShownPlayer& p, const LampTuning& tuning, float time, std::vector<Light>& lights,
                   std::vector<SpotLight>& spots);

// The figure's frame: at the feet turned by the yaw, squashed when
// crouching (not when down or carried), laid on its back when down.
glm::mat4 figureTransform(const ShownPlayer& p);
// Legs, body, the poncho, head, hat and the lamp (lit into `glow`).
void addPlayerFigure(const ShownPlayer& p, VertexList& lit, VertexList& glow);

// The swing of a tool in another player's hand `sinceSwing` seconds after
// their last swing; the local player's figure never swings.
float figureSwing(bool local, float sinceSwing);
struct HandPose {
  glm::vec3 hand{0.0f}, axis{0.0f}, side{0.0f};
};
HandPose figureHand(const glm::mat4& figure, float swing);
// The tool's length along its axis as a figure holds it.
float figureToolScale(int tier);
// The beams of a knife (tier 0) or a pickaxe, for a figure without models.
void addFigureToolBoxes(int tier, const HandPose& pose, VertexList& lit);

}  // namespace render
