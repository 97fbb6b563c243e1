#pragma once
// Pebble physics: the bodies of ore piles. Every peer makes a pile's pebbles
// from its id and contents with seeded draws and steps them at a fixed 60
// steps a second in list order, so peers hold the same pebbles from the
// same events; the host's rest positions settle what little drifts apart.
//
// Contacts between pebbles are looked up in a grid of cells rebuilt when
// the pebbles have moved far, and the partners found are tested in the
// order of the whole pebble list, so the result is the one a test against
// every pebble gives.
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "world/cave_surface.h"
#include "world/cell_grid.h"
#include "world/world_records.h"

namespace game {

struct PebbleParams {
  float halfWidth;
  float halfHeight;  // also the radius against the cave surface
  float friction;
  float restitution;
};
PebbleParams pebbleParams(int kind);

// The pile generators: S += G, then the splitmix64 finaliser of S + G.
struct PileDraws {
  std::uint64_t state = 0;
  std::uint64_t next();
  float unit();                 // top 24 bits x 2^-24
  float range(float a, float b);
};

// One frame's stepping.
struct PebbleStats {
  int awake = 0;
  int steps = 0;
  int pulled = 0;
  int fallen = 0;
  std::uint32_t lastPulledPile = 0;
  glm::vec3 lastPulledPosition{0.0f};
};

Quat randomOrientation(PileDraws& draws);
Quat alignToNormal(const Quat& orientation, const glm::vec3& normal);
Pebble makePebble(int kind, PileDraws& draws);

// A pebble pile: not a left pack and holding coal, iron or ancient glass.
bool isPebblePile(const Pile& pile);
// 0 for a left pack, else min(coal + iron + ancient glass, 160).
int pebbleCount(const Pile& pile);
// The mean x and z of the pebbles and the lowest pebble bottom; the pile's
// own position when it has none.
glm::vec3 pileCentre(const Pile& pile);
// The cave's density, trilinear over the eight surrounding cell centres.
float densityAt(const CellGrid& grid, const glm::vec3& p);

// A pile's pebbles when it arrives, from its id, contents and throw.
void spawnPebbles(Pile& pile);
// Brings the pebbles in line with the contents: surplus off the end kind by
// kind, missing ones laid flat on the floor round the pile.
void syncPebbles(Pile& pile, const CellGrid& grid);
// Walks a pebble out of rock along the density; false (unchanged) when 40
// steps of 0.05 m do not get it out.
bool pullPebbleOut(Pebble& pebble, const CellGrid& grid);
// Pebbles closer than radius to point wake; returns how many.
int wakePebbles(Pile& pile, const glm::vec3& point, float radius);

// Scratch kept between frames so stepping allocates nothing once warm.
struct PebbleWorld {
  struct Ref {
    std::uint32_t pile;
    std::uint32_t pebble;
  };
  std::vector<Ref> refs;            // every pebble of every pile, in order
  std::vector<std::uint32_t> pileFirst;  // per pile: its first entry in refs
  std::vector<glm::vec3> built;     // positions when the grid was built
  std::vector<std::uint64_t> cellKeys;   // sorted
  std::vector<std::uint32_t> cellStart;  // per key: first entry in cellRefs
  std::vector<std::uint32_t> cellRefs;   // indices into refs, grouped by key
  bool everyPebble = false;         // test every pebble as a partner (the grid's reference)
  float drift = 0.0f;               // largest move of any pebble since the build
  bool gridBuilt = false;
  std::vector<SurfaceTriangle> triangles;  // the pile step's surface
  std::vector<SurfaceTriangle> local;      // what reaches one pebble
  std::vector<std::uint32_t> partners;
  std::vector<ColumnHit> hits;
};

// Every pile's pebbles for one frame of dt seconds (positions and settled
// flags of pebble piles follow).
PebbleStats stepPebblePiles(std::vector<Pile>& piles, const CellGrid& grid, float dt, PebbleWorld& world);
// One fixed step of 1/60 s of pile index p's awake pebbles.
void stepPebbles(std::vector<Pile>& piles, std::size_t p, const CellGrid& grid, PebbleWorld& world,
                 PebbleStats& stats);

// A ball pile's fall for one fixed step (the ball of radius 0.12 above its
// position); true when it came to rest.
bool stepBallPile(Pile& pile, const CellGrid& grid, float dt, std::vector<SurfaceTriangle>& scratch);

}  // namespace game
