#pragma once
// What the animals stand on and walk round: the town's obstacle rectangles,
// the animals' copy of them with rails round the shaft, the floor an animal
// can step onto (town ground, the cage, the cave's floor with headroom), and
// the free spot near an animal the cave's changes left in rock.
#include <glm/vec3.hpp>
#include <cstdint>
#include <optional>
#include <vector>

#include "creatures/steering.h"
#include "town/town.h"
#include "world/cave_surface.h"

namespace game {

class CellGrid;

// The shaft square first, then the fixed yard pieces, the heart's plinth
// once the guardian is beaten, every finished building (a Corral by its
// walls, so its doorway stays open) and every standing tree's trunk.
ObstacleList buildTownObstacles(const town::Town& town, const std::vector<std::int32_t>& treesCut,
                                std::int32_t expedition, float regrowExpeditions);
// The town list with the shaft square replaced by rails on three sides;
// the +z side stays open so animals can walk into the cage.
void animalObstacles(const ObstacleList& townList, ObstacleList& out);

// The floor height an animal at `from` can step onto at (px, pz), NaN where
// it cannot stand: the cage floor in the shaft, 0 on the surface, the cave's
// floor at most 0.8 m up or 1.5 m down with 1.6 m of headroom below.
float creatureFloorHeight(const CellGrid& grid, float cageFloor, const glm::vec3& from, float px, float pz);

// The cave's surface round one animal, extracted once and kept while the
// animal stays inside it and the cave does not change: the steering step
// probes the floor up to 34 times a tick, and each probe of the grid would
// extract the surface round its column again. Answers exactly what
// creatureFloorHeight answers.
class FloorCache {
public:
  float floorHeight(const CellGrid& grid, float cageFloor, const glm::vec3& from, float px, float pz,
                    std::uint32_t caveStamp);

private:
  bool covers(float x, float yLow, float yHigh, float z) const;
  void prepare(const CellGrid& grid, const glm::vec3& at);
  std::vector<SurfaceTriangle> triangles_;
  std::vector<ColumnHit> hits_;
  glm::vec3 min_{0.0f}, max_{0.0f};
  bool ready_ = false;
  std::uint32_t stamp_ = 0;
};

// Whether the feet stand in rock (checked a little above them, where the
// body starts).
bool standsInRock(const CellGrid& grid, const glm::vec3& feet);

// Where an animal the cave's changes left in rock stands again: its own
// spot when free, else the nearest free spot in rings up to 10 m round it
// (the shaft left out), else beside the lift at the first station.
// Nothing when it stands fine.
std::optional<glm::vec3> recoverySpot(const CellGrid& grid, const glm::vec3& position);

}  // namespace game
