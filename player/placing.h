#pragma once
// Placing ropes, supports, planks and torches: where the local player's keys
// put each one (found from the feet or the eye and the view), and the
// host's own checks of a sent place. Pure functions over the grid and the
// colliders; the App sends what they find.
#include <glm/vec3.hpp>

#include <cstdint>
#include <optional>
#include <vector>

#include "player/colliders.h"
#include "world/cell_grid.h"
#include "world/world_records.h"

namespace game {

// The host's rule for a support: it stands on the top face of a solid cell
// with air above (within 5 cm of that face). A finite position is needed.
bool supportStandsAt(const CellGrid& grid, const glm::vec3& position);
// A rope's length as the host hangs it: at least 1 m, at most the tuning's
// longest (itself never below 1 m); not-a-number gives 1 m.
float clampRopeLength(float length, float longest);

struct RopeSpot {
  glm::vec3 top{0.0f};
  float length = 0.0f;
};
// The edge in front of the feet (forward by yaw) that a rope hangs over, and
// the rope's length down to the floor (+0.2 m) or `longest`; none when a
// wall comes first or there is no drop within 2 m.
std::optional<RopeSpot> findRopeSpot(const CellGrid& grid, const glm::vec3& feet, float yaw, float longest);

// Where a support goes: the centre of the top face of the cell the look ray
// meets through its top within reach; none for a side face or a ceiling.
std::optional<glm::vec3> findSupportSpot(const CellGrid& grid, const glm::vec3& eye, const glm::vec3& look, float reach);

struct PlankSpot {
  glm::vec3 position{0.0f};  // the centre of the top face
  std::uint8_t alongZ = 0;
};
// The plank laid from the feet along the facing axis (x on a tie); none when
// any probe along its length meets rock.
std::optional<PlankSpot> findPlankSpot(const CellGrid& grid, const glm::vec3& feet, float yaw);

struct TorchSpot {
  glm::vec3 point{0.0f};   // where the flame sits, 0.12 m out from the surface
  glm::vec3 normal{0.0f};  // out of the surface
};
// The rock or collider box (not the cage floor) the look ray meets first
// within reach.
std::optional<TorchSpot> findTorchSpot(const CellGrid& grid, const std::vector<ColliderBox>& boxes,
                                       const glm::vec3& eye, const glm::vec3& look, float reach);

// The ray's entry into the box [lo, hi] at t >= 0: false when it misses. The
// axis it enters through (-1 when it starts inside) and the side (-1 the low
// face, +1 the high one) come back too.
bool rayEntersBox(const glm::vec3& origin, const glm::vec3& direction, const glm::vec3& lo, const glm::vec3& hi,
                  float& entry, int& axis, float& side);

// The laid plank under the look ray within reach (its box grown by 5 cm), 0
// when none or when rock lies more than 5 cm in front of it.
std::uint32_t plankUnderRay(const CellGrid& grid, const std::vector<Plank>& planks, const glm::vec3& eye,
                            const glm::vec3& look, float reach);

}  // namespace game
