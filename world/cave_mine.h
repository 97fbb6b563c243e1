#pragma once
// The old mine: straight-walled passages with timber frames, track and
// abandoned carts, side branches ending in small workings, rubble mounds, a
// room-and-pillar stope, deeper levels along iron seams with stopes raised
// up them, and the ramps and shafts that join the levels.
//
// Everything draws from the mine stream only, in a fixed order, and writes
// the distance field, the grid's feature lists and the generator's point
// lists; no cell is written here (the mounds wait in the context for the
// cell pass).
#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "world/cave_field.h"
#include "world/cave_seams.h"
#include "world/mine_features.h"

namespace game {

// A rubble heap: a cone over its base centre.
struct Mound {
  glm::vec3 position{0.0f};
  float radius = 0.0f;
  float height = 0.0f;
};

struct MineContext {
  CaveField& field;
  std::uint64_t& state;  // the mine stream
  FeatureLists& features;
  std::vector<glm::vec3>& allPoints;
  std::vector<Mound> mounds;
};

// The mine keeps off the grid's outer 12 m, the top 10 m, the lift column
// below -16 m and the deep hall below -52 m.
bool isOutsideMineArea(const glm::vec3& p);

// [SECTION] Passages

// Plans a passage of 3 m steps; stops early where it would leave the mine area.
std::vector<glm::vec3> minePath(MineContext& ctx, const glm::vec3& start, float heading,
                                float length, float wander, float drop);
// Carves a polyline with its walkable samples, and optionally its frames and track.
void carveMinePassage(MineContext& ctx, const std::vector<glm::vec3>& path, bool withSupports,
                      bool withRails, float halfWidth, float height);
// Carves a main passage and adds side branches, mounds and a cart.
std::vector<glm::vec3> decoratePassage(MineContext& ctx, std::vector<glm::vec3> path,
                                       std::int32_t branchRate);
// A raise, a grid of drifts or a chamber at a branch's end.
void deadEndFeature(MineContext& ctx, const glm::vec3& end, float heading);

// [SECTION] Layout

// The index of the first point nearest to position in x and z; 0 when empty.
std::size_t nearestPointXZ(const std::vector<glm::vec3>& points, const glm::vec3& position);
// A room-and-pillar stope off a passage; its coal seam comes back in `coal`.
bool roomAndPillar(MineContext& ctx, const glm::vec3& start, float heading, CoalSeam& coal);
// The longest unbroken run of allowed points along a seam at height levelY.
std::vector<glm::vec3> levelRun(MineContext& ctx, const IronSeam& seam, float levelY, float sign);
// Stopes raised up a seam from a level.
void stopesAlongSeam(MineContext& ctx, const IronSeam& seam, const std::vector<glm::vec3>& level,
                     float levelY);
// A ramp and two shafts between an upper and a lower passage.
void connectLevels(MineContext& ctx, const std::vector<glm::vec3>& upper,
                   const std::vector<glm::vec3>& lower);

// What the mine's layout leaves for the rest of generation.
struct MineLayout {
  std::vector<std::vector<glm::vec3>> passages;  // one per level, in level order
  std::int32_t levelsBuilt = 0;                  // deeper levels that followed a seam
};

// The whole mine: first level, stope, cross seam, three deeper levels, their
// connections and the deepest level's link to the natural ramp.
MineLayout layOutMineLevels(MineContext& ctx, const std::vector<glm::vec3>& mainPath,
                            std::vector<IronSeam>& ironSeams, std::vector<CoalSeam>& coalSeams);

}  // namespace game
