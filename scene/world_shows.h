#pragma once
// The shows of the world being played that live between frames: the dig
// feedback, the cave's debris and shaking with the developer cave-in's
// timeline, the lift's held action and bells, the crate's and Storehouse's
// pieces and those flying between them, and the town's doors.
#include <glm/vec3.hpp>

#include <cstddef>
#include <functional>
#include <vector>

#include "game/lift_controls.h"
#include "scene/cave_effects.h"
#include "scene/dig_feedback.h"
#include "scene/lift_drawing.h"

namespace game {
struct FallingRock;
struct FlyingPebble;
struct Impact;
}  // namespace game

namespace render {

class WorldShows {
public:
  // [SECTION] The dig feedback: hits, chips, sparks, dust and the camera's
  // kick, stepped and drawn by the dig's own functions.
  DigEffects& dig() { return digFx; }
  const DigEffects& dig() const { return digFx; }

  // [SECTION] The cave's effects. A frame's tremors, collapses and landed
  // rock become shaking, sounds and debris; the debris and dust go into the
  // dig feedback's lists, which move and are drawn with them.
  void caveEffectsStep(const std::vector<game::Impact>& records, const std::vector<game::FallingRock>& slabs,
                       double gameClock, float dt, const EffectFrame& at);
  const CaveEffects& cave() const { return caveFx; }
  // The shake at the eye as the last step left it, 0..3.
  float shake() const { return shakeAmplitude; }

  // [SECTION] The developer cave-in: where it comes down, and its timeline
  // from where the last frame ended, so a frame boundary that the run time
  // rounds either way neither skips a step nor fires it twice.
  void aimCaveIn(const glm::vec3& point) {
    caveInAt = point;
    caveInElapsed = 0.0;
  }
  const glm::vec3& caveInPoint() const { return caveInAt; }
  // The start of this frame's span of the timeline ending at `elapsed`.
  double caveInSpan(double elapsed, float dt);
  double caveInReached() const { return caveInElapsed; }

  // [SECTION] The lift: the key held on it and the bells' swings.
  game::LiftHold& liftHold() { return lift; }
  const game::LiftHold& liftHold() const { return lift; }
  void bellSwung(int bell, double now) { lift.swingStart[static_cast<std::size_t>(bell)] = now; }

  // [SECTION] The crate's and Storehouse's pieces and those in flight.
  // The pebbles the piles gave up this frame fly to whoever took them; then
  // every flight ages.
  void pebbleFlightsStep(const std::vector<game::FlyingPebble>& taken, float dt, const AnchorFn& anchor);
  void cratePiecesStep(const std::vector<game::CrateNotice>& loads, const game::ItemCounts& crate, float cageY,
                       float tipProgress, double now, const AnchorFn& anchor, const PieceSoundFn& sound);
  void storehouseStep(const std::vector<game::ItemNotice>& notices, const StorehouseInput& in, float dt,
                      const AnchorFn& anchor, const PieceSoundFn& sound);
  // Drawing the crate, the Storehouse and the flights (the inputs' show and
  // flight lists are these).
  void drawCrate(VertexList& lit, CrateDrawInput in) const;
  void drawStorehouse(VertexList& lit, StorehouseDrawInput in);
  void drawFlyingPieces(VertexList& lit, const AnchorFn& anchor, const glm::mat4& crate, float pebbleSize) const;
  const CrateShow& crateShow() const { return crate; }
  const StorehouseShow& storehouseShow() const { return storehouse; }
  const std::vector<FlyingPiece>& flyingPieces() const { return flying; }

  // [SECTION] The town's doors: each swings toward open (1.75 rad) or shut
  // at 3.5 rad/s, one angle per site.
  void doorsStep(float dt, std::size_t sites, const std::function<bool(int site)>& open);
  const std::vector<float>& doorAngles() const { return doors; }

private:
  DigEffects digFx;
  CaveEffects caveFx;
  float shakeAmplitude = 0.0f;
  glm::vec3 caveInAt{0.0f};
  double caveInElapsed = 0.0;  // how far its sequence had got at the last frame
  game::LiftHold lift;
  CrateShow crate;
  StorehouseShow storehouse;
  std::vector<FlyingPiece> flying;
  std::vector<float> doors;
};

}  // namespace render
