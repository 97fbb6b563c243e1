#pragma once
// The developer's view of the collision shapes (--colliders): the edges of
// every box and every capsule near the player, glowing over the world. It
// only draws what it is given.
#include <glm/vec3.hpp>

#include <vector>

#include "player/colliders.h"
#include "scene/mesh_primitives.h"

namespace render {

// Twelve thin edges per box (yellow for the cage floor, green for a box
// with its flag, the axis-aligned byte, set, orange for the rest) and a cyan beam per capsule, leaving
// out shapes farther from `player` than their own size plus 60 m.
void drawColliders(const std::vector<game::ColliderBox>& boxes, const std::vector<game::ColliderCapsule>& capsules,
                   const glm::vec3& player, VertexList& glow);

}  // namespace render
