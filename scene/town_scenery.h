#pragma once
// The surface town round the shaft head, rebuilt into the frame's lists each
// frame from the game's state: the rope bundle and bucket at the winch, the
// stone gate with its glowing strokes, the project notice board, what stands
// on every building site (turned by its site), the trees and their stumps,
// the hay tussocks and their stubble, the guardian's heart once it is in
// town, and the outlines of the plots players are marking out. The shaft
// head and the lift are the lift drawing's. Headless: it only appends.
#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <vector>

#include "render/scene.h"
#include "scene/mesh_primitives.h"
#include "scene/props.h"

namespace town {
struct Town;
}

namespace render {

// One plot outline of a player marking out a site.
struct PlotOutline {
  std::int32_t plotX = 0, plotZ = 0;
  int turns = 0;
  glm::vec3 colour{0.0f};
};

// The outline colours: the local player's green where the plot is allowed,
// else red; another player's in their colour, dimmed where not allowed.
glm::vec3 ownOutlineColour(bool allowed);
glm::vec3 otherOutlineColour(const glm::vec3& playerColour, bool allowed);

class FrameGatherer;

struct TownSceneryInput {
  glm::vec3 eye{0.0f};
  float time = 0.0f;
  float cageY = 0.0f;
  const town::Town* town = nullptr;
  const std::vector<std::int32_t>* treesCut = nullptr;  // expedition felled per tree, -1 standing
  const std::vector<std::int32_t>* hayCut = nullptr;    // expedition cut per tussock, -1 standing
  std::int32_t expedition = 0;
  float treeRegrow = 3.0f;  // tree.regrow_expeditions
  float hayRegrow = 2.0f;   // hay.regrow_expeditions
  const PropSet* props = nullptr;
  const std::vector<float>* doorAngles = nullptr;  // by site index; shorter means closed
  std::array<int, 7> costTotals{};                 // each building kind's cost summed
  std::array<PlotOutline, 6> outlines{};
  int outlineCount = 0;
  // Told where each site's drawing and the trees and hay begin, when given,
  // so that the frame keeps what stands still apart from what moves; the
  // trees and hay are then held where their drawing is kept rather than
  // copied into the lit list (FrameGatherer::holdLitPart).
  FrameGatherer* parts = nullptr;
};

// Nothing is drawn while the eye is more than 20 m down the shaft.
void drawTownScenery(const TownSceneryInput& in, VertexList& lit, VertexList& glow, std::vector<Light>& lights);

// The pieces, in their drawing order.
void drawWinchProps(const PropSet* props, VertexList& lit);
void drawGate(const PropSet* props, float time, VertexList& lit, VertexList& glow);
void drawNoticeBoard(VertexList& lit);
void drawSites(const TownSceneryInput& in, VertexList& lit, VertexList& glow, std::vector<Light>& lights);
void drawTrees(const TownSceneryInput& in, VertexList& lit);
void drawHay(const TownSceneryInput& in, VertexList& lit);
void drawHeart(float time, VertexList& lit, VertexList& glow);

}  // namespace render
