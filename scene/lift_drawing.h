#pragma once
// The lift and the Storehouse on screen: the shaft head with its sheave and
// winch, the cage with its posts, cables and signal lamp, the stations'
// posts, bells and cords, the counterweight, the depth gauge and the whim's
// rope; the crate with its pieces; the Storehouse's bins, heaps, racks and
// stacks; and the pieces in flight. Everything is rebuilt from the game's
// state every frame. Headless: it only appends vertices.
#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <functional>
#include <vector>

#include "render/static_vertex.h"
#include "scene/lift_pieces.h"

namespace game {
class Game;
}

namespace render {

using VertexList = std::vector<StaticVertex>;
// Draws a prop model (kind, position, turn); false when it is not loaded.
using PropFn = std::function<bool(int kind, const glm::vec3& position, const glm::mat3& turn)>;

// One ore piece (a heap's, the crate's or one in flight) of an item kind,
// turned by a quaternion: render::addOrePiece.
void addOreLump(VertexList& list, int kind, int variant, const glm::vec3& position, const glm::quat& rotation,
                float scale, float pebbleSize);

// The collar, headframe, sheave and winch over the shaft; they turn with the cage.
void drawShaftHead(VertexList& lit, float cageY);

// A bell hanging from p, swung by `swing` radians about the x axis.
void drawBell(VertexList& lit, const glm::vec3& p, float swing, float scale);

struct LiftDrawInput {
  const game::Game* game = nullptr;
  std::array<double, 5> swingStart{-100.0, -100.0, -100.0, -100.0, -100.0};
  double now = 0.0;
  PropFn prop;
};
// The bell posts, bells and cords, the counterweight, the gauge, the whim's
// rope, the cage and the stations (the crate is drawCrate's).
void drawLift(VertexList& lit, VertexList& glow, const LiftDrawInput& in);

struct CrateDrawInput {
  const game::ItemCounts* crate = nullptr;
  glm::mat4 transform{1.0f};
  const CrateShow* show = nullptr;
  const std::vector<FlyingPiece>* flying = nullptr;
  float pebbleSize = 1.0f;
};
void drawCrate(VertexList& lit, const CrateDrawInput& in);

struct StorehouseDrawInput {
  const game::ItemCounts* stock = nullptr;
  const std::vector<FlyingPiece>* flying = nullptr;
  int heapSize = 600;
  float tipProgress = -1.0f;
  glm::mat4 crate{1.0f};
  float pebbleSize = 1.0f;
};
// How many pieces of a spot are shown: the stock less what still flies
// there, held to the spot's capacity.
int shownAtSpot(int spot, const StorehouseDrawInput& in);
// The finished Storehouse: bins with chutes and flaps, heaps, fill boxes,
// the wood rack, the hay and fleece stacks, a roof and the crate's hoist.
void drawStorehouse(VertexList& lit, StorehouseShow& show, const StorehouseDrawInput& in);

void drawFlyingPieces(VertexList& lit, const std::vector<FlyingPiece>& flying, const AnchorFn& anchor,
                      const glm::mat4& crate, int crateShown, float pebbleSize = 1.0f);

}  // namespace render
