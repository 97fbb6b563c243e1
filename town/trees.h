#pragma once
// The trees round the town and the hay tussocks farther out on the steppe:
// generated from fixed seeds, the same on every machine and never stored.
// Their index in the list is their identity in messages.
#include <glm/vec3.hpp>
#include <cstdint>
#include <vector>

namespace town {

inline constexpr int kTreeCount = 110;
inline constexpr int kHayPatchCount = 140;

struct Tree {
  glm::vec3 position{0.0f};  // on the ground (y 0)
  float height = 0.0f;       // 6..12 m
  float trunkRadius = 0.0f;  // 0.16..0.30 m
  std::uint8_t variant = 0;  // a second look, for about 30 % of them
  float yaw = 0.0f;
};

struct HayPatch {
  glm::vec3 position{0.0f};
  float size = 0.0f;    // radius for aiming, 0.28..0.46 m
  float height = 0.0f;  // 0.45..0.70 m
  float yaw = 0.0f;
};

std::vector<Tree> makeTrees();
std::vector<HayPatch> makeHayPatches();
// Built once, on first use, from any thread.
const std::vector<Tree>& trees();
const std::vector<HayPatch>& hayPatches();

// Whether a felled tree or a cut tussock stands (again): its entry is -1 (or
// missing), or `regrow` expeditions (rounded) have passed since.
bool standsAgain(const std::vector<std::int32_t>& cut, int index, std::int32_t expedition, float regrow);

}  // namespace town
