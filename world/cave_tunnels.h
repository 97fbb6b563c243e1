#pragma once
// The natural caves: the tunnel walk and the fixed skeleton every cave has
// (entry shaft, first room at -14 m, deep room at -88 m, two ramps down to
// the deep hall, branches, a west tunnel, the deep level's spokes and sump),
// its body drawn from the main stream. Only the distance field is written.
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "world/cave_field.h"

namespace game {

struct TunnelParams {
  glm::vec3 start{0.0f};
  float heading = 0.0f;  // radians; a step moves (cos, sin) in x and z
  std::int32_t steps = 0;
  float radiusMin = 0.0f, radiusMax = 0.0f;
  float yMin = 0.0f, yMax = 0.0f;  // the band the walk's height stays in
  float wander = 0.0f;             // the largest random height change per step
  bool hasTarget = false;
  glm::vec3 target{0.0f};
};

// Carves the tunnel into the field and returns its points, the start first
// (and the target last when it has one).
std::vector<glm::vec3> walkTunnel(CaveField& field, std::uint64_t& state,
                                  const TunnelParams& params);

struct RampEnds {
  glm::vec3 rampEnd{0.0f};  // the first ramp's last point
  glm::vec3 dropEnd{0.0f};  // 14 m below it, where the second ramp starts
};

// Stage 1, before the mine: shaft, rooms and the two ramps. Fills mainPath
// (ramp 1's points, then ramp 2's).
RampEnds carveShaftRoomsAndRamps(CaveField& field, std::uint64_t& mainState,
                                 std::vector<glm::vec3>& mainPath);
// Stage 1 continued: five branches off the ramps and the west tunnel, their
// points appended to allPoints.
void carveBranches(CaveField& field, std::uint64_t& mainState,
                   const std::vector<glm::vec3>& mainPath, std::vector<glm::vec3>& allPoints);
// Stage 3, after the mine: deep hall, seven spokes and the sump.
void carveDeepLevel(CaveField& field, std::uint64_t& mainState,
                    std::vector<glm::vec3>& deepPoints);

}  // namespace game
