#pragma once
// Guanacos, alpacas and the trader as the frame draws them: figures of
// boxes and beams standing on the ground in their own frame (y up, z
// forward, x to the figure's left), placed by a pose matrix. A young animal
// is smaller, an alpaca's fleece thickens as it grows, a grazing animal
// lowers its head, tame animals wear a halter, pack animals carry bags and
// sometimes a lantern, and a led animal has a rope to its leader's hand.
// Rebuilt from the game's state every frame; headless.
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <vector>

#include "creatures/creature_record.h"
#include "creatures/species.h"
#include "creatures/trader.h"
#include "render/scene.h"
#include "scene/mesh_primitives.h"

namespace game {
class Game;
}

namespace render {

struct CreaturePose {
  float growth = 1.0f;  // 0 newborn .. 1 adult
  float fleece = 1.0f;  // 0 just shorn .. 1 full fleece
  bool grazing = false;
  bool packShown = false;
  glm::vec3 leadAnchor{0.0f};
  bool hasLead = false;
};

// The neck's base and top and the head's centre in figure space.
struct CreatureSkeleton {
  glm::vec3 neckBase{0.0f}, neckTop{0.0f}, headCentre{0.0f};
};

// T(position) * Ry(heading) * S(scale): the figure faces (sin h, 0, cos h).
glm::mat4 poseMatrix(const glm::vec3& position, float heading, float scale);
glm::vec3 transformPoint(const glm::mat4& m, const glm::vec3& p);
CreatureSkeleton creatureSkeleton(const game::SpeciesInfo& info, bool grazing);
glm::vec3 coatColor(const game::Creature& animal);
// The trader's lead hand, where an alpaca for sale is held.
glm::vec3 traderHandPoint(const game::Trader& trader);
// Where a standing animal's halter is, at its size for `growth`: the end of
// a lead tied to it.
glm::vec3 creatureLeadPoint(const game::Creature& animal, float growth);

void drawCreature(VertexList& lit, const game::Creature& animal, const CreaturePose& pose);
void drawTrader(VertexList& lit, const game::Trader& trader);

// What the figures need of the viewer: the eye, and the local player's own
// place and heading (a lead runs to the hand).
struct CreatureView {
  glm::vec3 eye{0.0f};
  glm::vec3 localPosition{0.0f};
  float localYaw = 0.0f;
  float time = 0.0f;  // seconds, for the grazing turns
};

// Every animal within 260 m of the eye and every trader within 300 m, with
// the fitted lanterns' cap, flame and light.
void drawCreatures(const game::Game& game, const CreatureView& view, VertexList& lit, VertexList& glow,
                   std::vector<Light>& lights);

}  // namespace render
