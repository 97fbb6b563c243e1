// The world's shows between frames: the cave's effects, the developer
// cave-in's timeline, the pieces in flight and the town's doors.
#include "scene/world_shows.h"

#include <cmath>

#include "game/game_records.h"
#include "scene/placed_objects.h"

namespace render {

void WorldShows::caveEffectsStep(const std::vector<game::Impact>& records, const std::vector<game::FallingRock>& slabs,
                                 double gameClock, float dt, const EffectFrame& at) {
  // Both pointers are set again at each step: in a copied or moved WorldShows they would otherwise
  // still point into the object it came from.
  caveFx.particles = &digFx.particles;
  caveFx.dustPuffs = &digFx.dustPuffs;
  for (const game::Impact& record : records) eventEffects(caveFx, record, at);
  updateEffects(caveFx, slabs, gameClock, dt, at);
  shakeAmplitude = caveFx.currentShake;
}

// Call once a frame, as each call moves the stored end: with 2.0 stored, 2.1 returns 2.0 and
// stores 2.1, and a repeat gets an empty span.
double WorldShows::caveInSpan(double elapsed, float dt) {
  // A timeline that has jumped back, say from 2.1 to 0.5, has no usable last end, so the span is
  // one dt long.
  const double start = caveInElapsed <= elapsed ? caveInElapsed : elapsed - static_cast<double>(dt);
  caveInElapsed = elapsed;
  return start;
}

void WorldShows::pebbleFlightsStep(const std::vector<game::FlyingPebble>& taken, float dt, const AnchorFn& anchor) {
  addPebbleFlights(taken, anchor, flying);
  ageFlyingPieces(flying, dt, anchor);
}

void WorldShows::cratePiecesStep(const std::vector<game::CrateNotice>& loads, const game::ItemCounts& crateCounts,
                                 float cageY, float tipProgress, double now, const AnchorFn& anchor,
                                 const PieceSoundFn& sound) {
  cratePiecesTick(crate, loads, crateCounts, cageY, tipProgress, now, anchor, flying, sound);
}

void WorldShows::storehouseStep(const std::vector<game::ItemNotice>& notices, const StorehouseInput& in, float dt,
                                const AnchorFn& anchor, const PieceSoundFn& sound) {
  storehouseTick(storehouse, notices, in, dt, anchor, flying, sound);
}

void WorldShows::drawCrate(VertexList& lit, CrateDrawInput in) const {
  // `in` is a copy, so whatever the caller put in these two pointers is replaced.
  in.show = &crate;
  in.flying = &flying;
  // Without the qualifier the name would find this member function.
  render::drawCrate(lit, in);
}

void WorldShows::drawStorehouse(VertexList& lit, StorehouseDrawInput in) {
  in.flying = &flying;
  render::drawStorehouse(lit, storehouse, in);
}

void WorldShows::drawFlyingPieces(VertexList& lit, const AnchorFn& anchor, const glm::mat4& crateAt,
                                  float pebbleSize) const {
  render::drawFlyingPieces(lit, flying, anchor, crateAt, static_cast<int>(crate.shown.size()), pebbleSize);
}

void WorldShows::doorsStep(float dt, std::size_t sites, const std::function<bool(int site)>& open) {
  // Angles go by index: sites already there keep theirs, new ones start shut.
  doors.resize(sites, 0.0f);
  for (std::size_t i = 0; i < doors.size(); ++i) {
    float& angle = doors[i];
    const float target = open(static_cast<int>(i)) ? 1.75f : 0.0f;
    const float step = 3.5f * dt;
    // Landing on the target once it is within a step stops a door swinging past it and back: at dt
    // 0.2 it opens 0.7, 1.4, 1.75.
    angle = std::fabs(target - angle) <= step ? target : angle + (target > angle ? step : -step);
  }
}

}  // namespace render
