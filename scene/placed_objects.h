#pragma once
// What the players placed or left in the world, drawn every frame from the
// game's lists: hung ropes, torches with their light, burnt torches,
// supports, laid planks, and the piles with their pebbles and the packs
// left below. Headless: it appends to vertex and light lists.
#include <glm/vec3.hpp>

#include <vector>

#include "core/tuning.h"
#include "render/scene.h"
#include "scene/lift_pieces.h"
#include "scene/mesh_primitives.h"
#include "scene/props.h"
#include "world/cell_grid.h"
#include "game/game_records.h"
#include "world/world_records.h"

namespace render {

// Every pebble of a pile at its place and turn, at the pebble size.
void addPilePebbles(VertexList& vertices, const game::Pile& pile, float pebbleSize);

// The pebbles taken from piles this frame, each set flying toward whoever
// took it (a taker with no anchor is left out), one after another.
void addPebbleFlights(const std::vector<game::FlyingPebble>& taken, const AnchorFn& anchor,
                      std::vector<FlyingPiece>& flying);

struct PlacedObjects {
  const std::vector<game::Rope>* ropes = nullptr;
  const std::vector<game::Torch>* torches = nullptr;
  const std::vector<game::Torch>* burntTorches = nullptr;
  const std::vector<game::Support>* supports = nullptr;
  const std::vector<game::Plank>* planks = nullptr;
  const std::vector<game::Pile>* piles = nullptr;
  const game::CellGrid* grid = nullptr;
  const tuning::Table* tuning = nullptr;
  const PropSet* props = nullptr;  // null: every prop drawn as its boxes
  glm::vec3 player{0.0f};          // the local player's feet: planks and piles within 60 m
  float time = 0.0f;               // seconds, for sway and flicker
  float pebbleSize = 1.0f;
};

// Ropes, torches, burnt torches, supports, planks and piles, in that order;
// flames and beacons into `glow`, torch and beacon lights into `lights`.
void drawPlacedObjects(const PlacedObjects& in, VertexList& lit, VertexList& glow, std::vector<Light>& lights);

// The outline of the cell being dug (the last of the dynamic scene), into
// `glow`: drawn while no tree is aimed at and either a target is active or
// the cell's wear (0 to 1) is above 0; brighter as the cell wears down.
// Twelve edges of the half-metre cube, along x, then y, then z.
void addDigTargetOutline(const glm::ivec3& cell, float wear, bool targetActive, int targetTree, VertexList& glow);

}  // namespace render
