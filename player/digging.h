#pragma once
// Digging's rules that need no game object: what can be dug and how hard it
// is, the power of the crew's tool, which cells one blow reaches, the wear a
// cell keeps between blows, and the pose curve of a swing.
#include <glm/vec3.hpp>
#include <cstdint>
#include <vector>

#include "core/tuning.h"
#include "town/town.h"
#include "world/cell_grid.h"

namespace game {

// The host's wear of one cell (or a tree or tussock) between blows.
struct WearEntry {
  float wear = 0.0f;          // power taken since the wear began
  std::uint8_t material = 0;  // the cell's low byte when it began
  std::uint8_t state = 0;     // and its high byte
  float chunkAt = -1.0f;      // trees and hay: the wear at which the next chunk breaks off
};

// "hard.rock" for rock and rusty rock, "hard.deep_rock", "hard.coal",
// "hard.iron", "hard.fungal", "hard.glass"; "" for what cannot be dug.
const char* hardnessKey(std::uint8_t material);
// Exactly the materials with a hardness key.
inline bool isDiggable(std::uint8_t material) { return hardnessKey(material)[0] != '\0'; }

// One blow's power: the knife's or the tier's pickaxe, times the Forge's
// factor once a Forge stands.
float toolPower(const town::Town& town, const tuning::Table& tuning);
// One blow's power on a tree (no Forge factor).
float chopPower(const town::Town& town, const tuning::Table& tuning);
bool hasFinishedForge(const town::Town& town);

struct SpreadCell {
  glm::ivec3 cell{0};
  float weight = 0.0f;  // (0, 1]
};
// The cells a blow on `struck` at `hit` reaches: the struck cell first at
// weight 1, then every diggable cell of the grid within `radius` of the hit
// point (full weight within `fullRadius`), y outermost, then z, then x.
void digSpread(const CellGrid& grid, const glm::ivec3& struck, const glm::vec3& hit, float radius, float fullRadius,
               std::vector<SpreadCell>& out);

// The pose of the first-person tool at `timer` seconds into a swing of
// `swingSeconds`: 0 at rest, winding up to -0.6, striking to +0.5 at the
// middle, a small wobble, then back to 0.
float swingPose(float timer, float swingSeconds);

// Whether the struck cell can be reached by a blow from the eye: it has a
// face open to air, or the first solid cell along the cell ray from the eye
// to the hit point is the cell itself. A buried cell is neither.
bool cellReachable(const CellGrid& grid, const glm::ivec3& cell, const glm::vec3& eye, const glm::vec3& hit);

}  // namespace game

namespace game {

// The nearest face of an ore (material 4, 5 or 7) a player can stand at:
// three open cells out from it along x or z, room to stand at the third
// (three open cells above, solid below). False when the grid has none.
struct OreFace {
  glm::ivec3 ore{0};
  glm::vec3 standAt{0.0f};  // the standing cell's feet point
};
bool findOreFace(const CellGrid& grid, std::uint8_t material, const glm::vec3& from, OreFace& out);
// The yaw and pitch that look from `eye` at `target` (yaw 0 looks along -z).
void faceToward(const glm::vec3& eye, const glm::vec3& target, float& yaw, float& pitch);

}  // namespace game
