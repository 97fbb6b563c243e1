#pragma once
// The walking and climbing controller: one game step of the local player's
// body against the cave surface, the static boxes and capsules, and the hung
// ropes. The body is a column of three spheres; a step never ends in rock.
#include <glm/vec3.hpp>

#include <cstdint>
#include <vector>

#include "player/colliders.h"

namespace game {

class CellGrid;
struct SurfaceTriangle;

struct Body {
  glm::vec3 position{0.0f};  // the feet
  glm::vec3 velocity{0.0f};
  bool grounded = false;
  std::int32_t groundId = -1;  // -1 the cave surface, else the kind stood on
  float fallTop = 0.0f;        // highest height since the body was last on the ground
  std::int32_t ropeIndex = -1;
  // Seconds until a body stuck in rock with no free place near is searched
  // for a free place again (the search is not run every step).
  float stuckRetry = 0.0f;
};

struct MoveInput {
  float strafe = 0.0f;   // -1..1, positive to the right
  float forward = 0.0f;  // -1..1, positive ahead
  float yaw = 0.0f;
  bool jump = false;
  bool run = false;
};

struct MoveParams {
  float walkSpeed = 4.2f;
  float runSpeed = 6.5f;
  float jumpSpeed = 6.3f;
  float gravity = 18.0f;
  float climbSpeed = 2.2f;
  float walkFactor = 1.0f;
  float climbFactor = 1.0f;
  float height = 1.7f;
};

struct StepResult {
  float fallHeight = 0.0f;  // 0 when there was no landing
  bool steppedBack = false;
  std::int32_t stuck = 0;  // +1 freed from rock, -1 in rock with no room near
};

// One hung rope: its line's x and z, the top's height and the length.
struct RopeEntry {
  float x = 0.0f, y = 0.0f, z = 0.0f, length = 0.0f;
};

// How long a body stuck with no free place near waits before the next search.
inline constexpr float kStuckRetrySeconds = 0.5f;

// The rock the body collides with. The cell grid is the game's; tests and
// tools can hand in plain triangles.
class BodyWorld {
public:
  virtual ~BodyWorld() = default;
  virtual void triangles(const glm::vec3& min, const glm::vec3& max, std::vector<SurfaceTriangle>& out) const = 0;
  virtual bool insideRock(const glm::vec3& p) const = 0;
  virtual bool isSolidAt(const glm::vec3& p) const = 0;
};

class GridBodyWorld final : public BodyWorld {
public:
  explicit GridBodyWorld(const CellGrid& grid) : grid_(grid) {}
  void triangles(const glm::vec3& min, const glm::vec3& max, std::vector<SurfaceTriangle>& out) const override;
  bool insideRock(const glm::vec3& p) const override;
  bool isSolidAt(const glm::vec3& p) const override;

private:
  const CellGrid& grid_;
};

StepResult stepBody(Body& body, const MoveInput& input, const MoveParams& params, const BodyWorld& world,
                    const std::vector<ColliderBox>& boxes, const std::vector<ColliderCapsule>& capsules,
                    const std::vector<RopeEntry>& ropes, float dt);
StepResult stepBody(Body& body, const MoveInput& input, const MoveParams& params, const CellGrid& grid,
                    const std::vector<ColliderBox>& boxes, const std::vector<ColliderCapsule>& capsules,
                    const std::vector<RopeEntry>& ropes, float dt);

// Pushes the sphere out of every shape it overlaps (triangles, then boxes,
// then capsules, each contact applied at once). groundOut and groundIdOut
// are written only on a walkable contact. True when anything touched.
bool resolveSphere(glm::vec3& centre, float radius, const std::vector<SurfaceTriangle>& triangles,
                   const std::vector<ColliderBox>& boxes, const std::vector<ColliderCapsule>& capsules,
                   glm::vec3& velocity, bool& groundOut, std::int32_t& groundIdOut);

bool bodyFits(const glm::vec3& feet, float height, const BodyWorld& world, const std::vector<ColliderBox>& boxes,
              const std::vector<ColliderCapsule>& capsules);
bool bodyFits(const glm::vec3& feet, float height, const CellGrid& grid, const std::vector<ColliderBox>& boxes,
              const std::vector<ColliderCapsule>& capsules);

// Moves a body found in rock to the nearest free place (straight up first,
// then rings around it); false, and the body left alone, when none is free.
bool freeStuckBody(Body& body, float height, const BodyWorld& world, const std::vector<ColliderBox>& boxes,
                   const std::vector<ColliderCapsule>& capsules);
bool freeStuckBody(Body& body, float height, const CellGrid& grid, const std::vector<ColliderBox>& boxes,
                   const std::vector<ColliderCapsule>& capsules);

glm::vec3 closestPointOnTriangle(const glm::vec3& p, const glm::vec3& a, const glm::vec3& b, const glm::vec3& c);
glm::vec3 closestPointOnSegment(const glm::vec3& p, const glm::vec3& a, const glm::vec3& b);
glm::vec3 closestPointOnBox(const ColliderBox& box, const glm::vec3& p);

}  // namespace game
