#pragma once
// The static shapes the local player's movement collides with: boxes
// (axis-aligned, or oriented with a centre, half extents and axes) and
// capsules; and the old mine's timbering as segments, which the colliders
// and the scene both build from one timber frame.
//
// Built here: the lift yard's fixed pieces, the cage floor, the guardian,
// underground near the player the timbering, the mine carts and the rock
// spheres of the chunk meshes, and on the surface the trees, the planks and
// the finished buildings. Everything in town that stops a player is drawn.
#include <glm/mat3x3.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <functional>
#include <vector>

#include "town/town.h"
#include "world/mine_features.h"
#include "world/world_records.h"

namespace game {

class CellGrid;

struct ColliderBox {
  glm::vec3 min{0.0f}, max{0.0f};  // for an oriented box, the bounds of the turned box
  std::int32_t kind = 0;           // 0 solid, 1 the lift cage's floor, 2 a plank
  std::uint8_t axisAligned = 1;
  std::uint8_t oriented = 0;
  glm::vec3 centre{0.0f};
  glm::vec3 halfExtents{0.0f};
  glm::mat3 rotation{1.0f};  // columns: the box's own x, y and z axes
};

struct ColliderCapsule {
  glm::vec3 a{0.0f}, b{0.0f};
  float radius = 0.0f;
  std::int32_t kind = 0;
};

// One piece of timbering: a post (0), cap beam (1), brace (2), stub post (3)
// or lying beam (4), drawn in the darker wood when `dark` is set.
struct TimberSegment {
  glm::vec3 a{0.0f}, b{0.0f};
  float radius = 0.1f;
  std::uint8_t kind = 0;
  std::uint8_t dark = 0;
  float shade = 1.0f;
};

// The segments of one timber frame across a passage, by its style; none for
// the frame over a shaft (a floor frame). Clears `out` first.
void slopeBoxes(const MineSupport& frame, std::vector<TimberSegment>& out);

// An oriented box with its world bounds.
ColliderBox orientedBox(const glm::vec3& centre, const glm::vec3& halfExtents, const glm::mat3& rotation,
                        std::int32_t kind);
ColliderBox alignedBox(const glm::vec3& min, const glm::vec3& max, std::int32_t kind);

// A standing tree's trunk as the colliders see it.
struct TreeCollider {
  glm::vec3 position{0.0f};
  float height = 0.0f;
  float trunkRadius = 0.0f;
};

// v turned by quarter turns about y: 1 gives (-z, y, x), 2 (-x, y, -z), 3 (z, y, -x).
glm::vec3 turnQuarter(const glm::vec3& v, int turns);
// A laid plank's box: 0.5 x 2.5 m, 0.06 m thick under its top face.
ColliderBox plankBounds(const Plank& plank);
// A plot-local box of a site turned by its quarter turns and moved to the
// plot's centre.
void siteBoxToWorld(const town::Site& site, const glm::vec3& localMin, const glm::vec3& localMax, glm::vec3& outMin,
                    glm::vec3& outMax);

// What the static collider pass reads.
struct ColliderScene {
  const CellGrid* grid = nullptr;
  glm::vec3 player{0.0f};  // feet
  float cageY = 0.0f;
  bool guardianStanding = false;  // present and not beaten
  glm::vec3 guardianPosition{0.0f};
  // The collision boxes (kind 1) of the cart model in model space, and the
  // cart's model matrix; without a model one box is put round the cart.
  const std::vector<std::pair<glm::vec3, glm::vec3>>* cartParts = nullptr;
  std::function<glm::mat4(const MineCart&)> cartTransform;
  // The surface trees, the felled list (expedition felled, -1 standing) and
  // how many expeditions a felled tree takes to grow back.
  const std::vector<TreeCollider>* trees = nullptr;
  const std::vector<std::int32_t>* treesCut = nullptr;
  std::int32_t expedition = 0;
  float regrowExpeditions = 3.0f;
  const std::vector<Plank>* planks = nullptr;
  const std::vector<town::Site>* sites = nullptr;
  const std::vector<std::uint8_t>* doors = nullptr;  // per site, nonzero open
  // The chunk meshes' rock spheres (centre, radius).
  const std::vector<glm::vec4>* rockSpheres = nullptr;
};

// Clears both lists and fills them in a fixed order.
void buildStaticColliders(const ColliderScene& scene, std::vector<ColliderBox>& boxes,
                          std::vector<ColliderCapsule>& capsules);

}  // namespace game
