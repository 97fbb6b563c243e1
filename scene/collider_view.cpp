/*
 * Appends a wireframe of the collision shapes to the caller's vertex list. Each box near the
 * player is reduced to eight corners, which are joined by twelve beams, and each capsule becomes
 * one beam between its end points.
 */
#include "scene/collider_view.h"

#include <glm/geometric.hpp>

#include <algorithm>

namespace render {
namespace {

const glm::vec3 kCageFloor(2.0f, 1.8f, 0.2f), kFlagged(0.2f, 2.0f, 0.4f), kOther(2.0f, 0.8f, 0.1f),
    kCapsule(0.12f, 0.96f, 1.2f);

// Corners 0..3 round the bottom face, 4..7 above them.
void corners(const game::ColliderBox& box, glm::vec3 out[8]) {
  // The signs go round the face, so neighbours in the list share an edge and drawColliders can
  // join corner k to (k + 1) % 4; another order would draw diagonals.
  const float sx[4] = {-1, 1, 1, -1}, sz[4] = {-1, -1, 1, 1};
  for (int k = 0; k < 8; ++k) {
    const float y = k < 4 ? -1.0f : 1.0f;
    const float x = sx[k % 4], z = sz[k % 4];
    if (box.oriented) {
      out[k] = box.centre + x * box.halfExtents.x * box.rotation[0] + y * box.halfExtents.y * box.rotation[1] +
               z * box.halfExtents.z * box.rotation[2];
    } else {
      out[k] = glm::vec3(x < 0 ? box.min.x : box.max.x, y < 0 ? box.min.y : box.max.y, z < 0 ? box.min.z : box.max.z);
    }
  }
}

}  // namespace

void drawColliders(const std::vector<game::ColliderBox>& boxes, const std::vector<game::ColliderCapsule>& capsules,
                   const glm::vec3& player, VertexList& glow) {
  constexpr float kEdge = 0.012f;
  for (const game::ColliderBox& box : boxes) {
    // The allowance grows with the shape: a box with a 4 m diagonal is dropped once its centre is
    // over 64 m away.
    if (glm::distance(player, (box.min + box.max) * 0.5f) > glm::length(box.max - box.min) + 60.0f) continue;
    // Yellow for the cage floor, then by the box's flag (its axis-aligned
    // byte): green when set, orange when not.
    const glm::vec3 colour = box.kind == 1 ? kCageFloor : box.axisAligned ? kFlagged : kOther;
    glm::vec3 c[8];
    corners(box, c);
    for (int k = 0; k < 4; ++k) {
      const int j = (k + 1) % 4;
      addBeam(glow, c[k], c[j], kEdge, colour);
      addBeam(glow, c[k + 4], c[j + 4], kEdge, colour);
      addBeam(glow, c[k], c[k + 4], kEdge, colour);
    }
  }
  for (const game::ColliderCapsule& capsule : capsules) {
    if (glm::distance(player, (capsule.a + capsule.b) * 0.5f) > glm::length(capsule.b - capsule.a) + 60.0f) continue;
    // A capsule thinner than a box edge is widened to that edge, so it still shows.
    addBeam(glow, capsule.a, capsule.b, std::max(capsule.radius, kEdge), kCapsule);
  }
}

}  // namespace render
