#pragma once
// The guardian as the frame draws it from its record: a great block-built
// stone body with a glowing eye slit and chest seam that brighten as an
// attack winds up, arms that rise, swing and slam with the attack, its three
// weak points (the live ones into their own list, which the frame shades
// apart), and the warning rings of a rockfall with the rocks dropping onto
// them. A beaten guardian is a heap of six blocks.
#include "core/tuning.h"
#include "creatures/guardian.h"
#include "scene/mesh_primitives.h"

namespace render {

inline constexpr glm::vec3 kGuardianStone{0.22f, 0.24f, 0.28f};
inline constexpr glm::vec3 kGuardianChest{0.242f, 0.264f, 0.308f};
inline constexpr glm::vec3 kGuardianArm{0.209f, 0.228f, 0.266f};
inline constexpr glm::vec3 kGuardianFist{0.198f, 0.216f, 0.252f};
inline constexpr glm::vec3 kGuardianGlow{0.35f, 0.75f, 0.9f};
inline constexpr glm::vec3 kGuardianEyeAsleep{0.0525f, 0.1125f, 0.135f};
inline constexpr glm::vec3 kWeakPointLive{1.0f, 0.45f, 0.15f};
inline constexpr glm::vec3 kWeakPointSpent{0.05f, 0.05f, 0.05f};
inline constexpr glm::vec3 kRockWarning{1.0f, 0.35f, 0.1f};

// How far the present attack is wound up, 0..1 (0 outside a wind-up).
float guardianWindup(const game::Guardian& guardian, const tuning::Table& tuning);

// The guardian at `time` seconds of the platform's clock (its bob): stone
// into `lit`, the eye, seams, wind-up shells and rings into `glow`, the live
// weak points into `weakPoints`. Appends only.
void drawGuardian(const game::Guardian& guardian, const tuning::Table& tuning, float time, VertexList& lit,
                  VertexList& glow, VertexList& weakPoints);

}  // namespace render
