/*
 * Rebuilds the shapes that block the player as boxes and capsules, keeping nothing between calls.
 * buildStaticColliders empties both lists, adds the fixed yard pieces, then timbering and carts
 * when the player is underground, then trees, planks and finished buildings, and last the rock
 * spheres. slopeBoxes breaks a timber frame into segments, whose kind decides between a box, a
 * capsule and nothing. Much is filtered by distance from scene.player, so the lists hold only near
 * that point.
 */
#include "player/colliders.h"

#include "town/trees.h"
#include "town/yard_shapes.h"

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>

#include <cmath>

#include "world/cell_grid.h"

namespace game {

// Sets out the feet p0 and p1, the tops t0 and t1 over them and the top's middle c; the style then
// picks which points timber joins.
void slopeBoxes(const MineSupport& frame, std::vector<TimberSegment>& out) {
  out.clear();
  if (frame.overShaft) return;
  const glm::vec3 up(0.0f, 1.0f, 0.0f);
  const glm::vec3& o = frame.position;
  const glm::vec3& d = frame.across;
  const float l = frame.width, w = frame.height;
  const glm::vec3 side(-d.z, 0.0f, d.x);
  // width is laid off to both sides, so with across of unit length the feet stand two widths
  // apart. Each foot has its own height, while both tops share one.
  const glm::vec3 p0 = o - d * l + glm::vec3(0, frame.footLeft, 0), p1 = o + d * l + glm::vec3(0, frame.footRight, 0);
  const glm::vec3 t0 = o - d * l + glm::vec3(0, w, 0), t1 = o + d * l + glm::vec3(0, w, 0);
  const glm::vec3 c = o + glm::vec3(0, w, 0);
  // A post leans 6 % toward the top centre.
  auto post = [&](const glm::vec3& base, const glm::vec3& top) {
    // top and c share a height, so the lean moves the top only sideways: 1.5 m from the centre it
    // comes in by 0.09 m.
    out.push_back({base, top + 0.06f * (c - top), 0.1f, 0, 0, 1.0f});
  };
  switch (frame.style) {
    case 0:
      post(p0, t0);
      post(p1, t1);
      out.push_back({t0 - 0.25f * d + 0.11f * up, t1 + 0.25f * d + 0.11f * up, 0.11f, 1, 0, 0.95f});
      break;
    case 1: {
      post(p0, t0);
      post(p1, t1);
      // A cap broken in the middle: both halves meet 0.11 m under the frame's height while their
      // outer ends lie 0.11 m over it, a sag of 0.22 m.
      const glm::vec3 m = o + (w - 0.11f) * up;
      out.push_back({t0 - 0.25f * d + 0.11f * up, m, 0.11f, 1, 0, 0.9f});
      out.push_back({m, t1 + 0.25f * d + 0.11f * up, 0.11f, 1, 0, 0.9f});
      break;
    }
    case 2:
      post(p0, t0);
      out.push_back({t0 + 0.11f * up, p1 + 0.12f * up + 0.2f * side, 0.11f, 2, 1, 1.0f});
      break;
    default:
      out.push_back({p0, p0 + glm::vec3(0, 0.6f, 0), 0.1f, 3, 1, 1.0f});
      out.push_back({p0 + 0.5f * side + 0.11f * up, p1 - 0.4f * side + 0.11f * up, 0.11f, 4, 1, 1.0f});
      break;
  }
}

ColliderBox orientedBox(const glm::vec3& centre, const glm::vec3& halfExtents, const glm::mat3& rotation,
                        std::int32_t kind) {
  ColliderBox box;
  box.kind = kind;
  box.axisAligned = 0;
  box.oriented = 1;
  box.centre = centre;
  box.halfExtents = halfExtents;
  box.rotation = rotation;
  glm::vec3 reach(0.0f);
  for (int i = 0; i < 3; ++i) {
    // glm indexes columns first, so rotation[j][i] is the world i part of the box's axis j.
    // Summing the absolute parts gives the reach: half extents 1 and 0.5 in x and z, turned 45
    // degrees about y, reach 0.71 * 1.5 = 1.06 m in both.
    for (int j = 0; j < 3; ++j) reach[i] += std::fabs(rotation[j][i]) * halfExtents[j];
  }
  box.min = centre - reach;
  box.max = centre + reach;
  return box;
}

// centre and halfExtents stay zero here, so code that reads an aligned box must use min and max.
ColliderBox alignedBox(const glm::vec3& min, const glm::vec3& max, std::int32_t kind) {
  ColliderBox box;
  box.min = min;
  box.max = max;
  box.kind = kind;
  return box;
}

namespace {
void timberingAndCarts(const ColliderScene& scene, std::vector<ColliderBox>& boxes,
                       std::vector<ColliderCapsule>& capsules);
void surfaceColliders(const ColliderScene& scene, std::vector<ColliderBox>& boxes);
}  // namespace

void buildStaticColliders(const ColliderScene& scene, std::vector<ColliderBox>& boxes,
                          std::vector<ColliderCapsule>& capsules) {
  boxes.clear();
  capsules.clear();
  const glm::vec3& p = scene.player;
  // The cage floor, the shaft head's railings (open on +z) and the legs of
  // the headframe over them, the stone gate and the project board's stand:
  // each of them the shape that is drawn.
  boxes.push_back(alignedBox({-1.95f, scene.cageY - 0.3f, -1.95f}, {1.95f, scene.cageY, 1.95f}, 1));
  boxes.push_back(alignedBox({-2.6f, 0.0f, -2.6f}, {2.6f, 1.1f, -2.2f}, 0));
  boxes.push_back(alignedBox({-2.6f, 0.0f, -2.6f}, {-2.2f, 1.1f, 2.6f}, 0));
  boxes.push_back(alignedBox({2.2f, 0.0f, -2.6f}, {2.6f, 1.1f, 2.6f}, 0));
  for (const town::YardBox& leg : town::kHeadframeLegs) boxes.push_back(alignedBox(leg.min, leg.max, 0));
  for (const town::YardBox& piece : town::kGate) boxes.push_back(alignedBox(piece.min, piece.max, 0));
  boxes.push_back(alignedBox({-4.0f, 0.0f, -9.3f}, {-2.0f, 2.2f, -8.7f}, 0));
  if (scene.guardianStanding) {
    const glm::vec3& g = scene.guardianPosition;
    boxes.push_back(alignedBox({g.x - 1.3f, g.y, g.z - 1.3f}, {g.x + 1.3f, g.y + 3.4f, g.z + 1.3f}, 0));
  }
  // The grid test also guards timberingAndCarts, which uses the grid unchecked. surfaceColliders
  // is called at any depth: its own distance tests drop far trees and planks, but finished
  // buildings are added regardless.
  const bool underground = p.y < -4.0f && scene.grid;
  if (underground) timberingAndCarts(scene, boxes, capsules);
  surfaceColliders(scene, boxes);
  // The rock features the chunk meshes leave, close round the body.
  if (underground && scene.rockSpheres) {
    const glm::vec3 middle = p + glm::vec3(0.0f, 0.9f, 0.0f);
    for (const glm::vec4& s : *scene.rockSpheres) {
      const glm::vec3 c(s);
      if (glm::distance(c, middle) > 2.5f) continue;
      // The cube's half edge is 0.8 of the radius: a sphere of radius 0.5 m gives a 0.8 m cube
      // whose face centres lie inside the sphere and whose corners stick out.
      boxes.push_back(alignedBox(c - glm::vec3(0.8f * s.w), c + glm::vec3(0.8f * s.w), 0));
    }
  }
}

namespace {

void timberingAndCarts(const ColliderScene& scene, std::vector<ColliderBox>& boxes,
                       std::vector<ColliderCapsule>& capsules) {
  const glm::vec3& p = scene.player;
  const FeatureLists& features = scene.grid->featureLists;
  std::vector<TimberSegment> segments;
  for (const MineSupport& frame : features.supports) {
    if (frame.overShaft || glm::distance(frame.position, p) > 10.0f) continue;
    if (!scene.grid->isAirAt(frame.position + glm::vec3(0, 1.2f, 0))) continue;
    slopeBoxes(frame, segments);
    for (const TimberSegment& s : segments) {
      // Posts become upright boxes 0.24 m wide round the foot, ignoring the small lean. std::max
      // keeps the box from turning inside out when the top lies below the foot.
      if (s.kind == 0 || s.kind == 3) {
        boxes.push_back(alignedBox({s.a.x - 0.12f, s.a.y, s.a.z - 0.12f},
                                   {s.a.x + 0.12f, std::max(s.a.y, s.b.y), s.a.z + 0.12f}, 0));
      } else if (s.kind == 2 || s.kind == 4) {
        // Sloping and lying pieces keep their direction as capsules. Cap beams, kind 1, match
        // neither branch and add no shape.
        capsules.push_back({s.a, s.b, s.radius, 0});
      }
    }
  }
  for (const MineCart& cart : features.carts) {
    if (glm::distance(cart.position, p) > 10.0f) continue;
    if (scene.grid->isSolid(cellOfPosition(cart.position + glm::vec3(0, 0.6f, 0)))) continue;
    if (scene.cartParts && !scene.cartParts->empty() && scene.cartTransform) {
      const glm::mat4 m = scene.cartTransform(cart);
      // The half extents are passed on unscaled, so the cart's matrix must carry no scale for the
      // boxes to fit the model.
      const glm::mat3 turn(m);
      for (const auto& [centre, half] : *scene.cartParts) {
        boxes.push_back(orientedBox(glm::vec3(m * glm::vec4(centre, 1.0f)), half, turn, 0));
      }
    } else {
      // The bounds of a footprint 1.16 m by 0.84 m turned by yaw: at yaw 0 the half widths are
      // 0.58 in x and 0.42 in z, at 90 degrees they swap, at 45 both are 0.71.
      const float s = std::fabs(std::sin(cart.yaw)), c = std::fabs(std::cos(cart.yaw));
      const glm::vec3 half(s * 0.42f + c * 0.58f, 0.0f, s * 0.58f + c * 0.42f);
      const float top = cart.position.y + (cart.tipped ? 0.9f : 1.1f);
      boxes.push_back(alignedBox({cart.position.x - half.x, cart.position.y, cart.position.z - half.z},
                                 {cart.position.x + half.x, top, cart.position.z + half.z}, 0));
    }
  }
}


void surfaceColliders(const ColliderScene& scene, std::vector<ColliderBox>& boxes) {
  const glm::vec3& p = scene.player;
  // Trees within 6 m on x and z, unless felled and not grown back.
  if (scene.trees) {
    for (std::size_t i = 0; i < scene.trees->size(); ++i) {
      const TreeCollider& t = (*scene.trees)[i];
      if (std::fabs(t.position.x - p.x) > 6.0f || std::fabs(t.position.z - p.z) > 6.0f) continue;
      // The tree's index is also passed as its place in the felled list, so both lists must keep
      // the same order. Without a felled list the trees in range all stand.
      if (scene.treesCut &&
          !town::standsAgain(*scene.treesCut, static_cast<int>(i), scene.expedition, scene.regrowExpeditions))
        continue;
      const float r = t.trunkRadius;
      boxes.push_back(alignedBox({t.position.x - r, t.position.y, t.position.z - r},
                                 {t.position.x + r, t.position.y + 0.6f * t.height, t.position.z + r}, 0));
    }
  }
  // Planks within 6 m on every axis.
  if (scene.planks) {
    for (const Plank& plank : *scene.planks) {
      const glm::vec3 d = glm::abs(plank.centre - p);
      if (d.x > 6.0f || d.y > 6.0f || d.z > 6.0f) continue;
      boxes.push_back(plankBounds(plank));
    }
  }
  if (!scene.sites) return;
  auto local = [&](const town::Site& site, const glm::vec3& lo, const glm::vec3& hi) {
    glm::vec3 a, b;
    siteBoxToWorld(site, lo, hi, a, b);
    boxes.push_back(alignedBox(a, b, 0));
  };
  for (std::size_t index = 0; index < scene.sites->size(); ++index) {
    const town::Site& site = (*scene.sites)[index];
    if (!site.finished) continue;
    switch (static_cast<town::Building>(site.building)) {
      case town::Building::Storehouse:
        // Its shed's walls, the bin shed's outer posts and the hoist's post;
        // the bins are low boards a player stands among to tip a pack in.
        for (const town::YardBox& wall : town::kStorehouseWalls) boxes.push_back(alignedBox(wall.min, wall.max, 0));
        for (std::size_t i = town::kFirstWalkedBinShedPost; i < town::kBinShedPosts.size(); ++i) {
          boxes.push_back(alignedBox(town::kBinShedPosts[i].min, town::kBinShedPosts[i].max, 0));
        }
        boxes.push_back(alignedBox(town::kHoistPost.min, town::kHoistPost.max, 0));
        break;
      case town::Building::WhimHouse: {
        // These posts, like the storehouse's, are placed in world coordinates without the site's
        // position or turn, so a moved plot would leave them behind.
        const glm::vec2 c(9.0f, 3.0f);
        boxes.push_back(alignedBox({c.x - 0.22f, 0.0f, c.y - 0.22f}, {c.x + 0.22f, 4.0f, c.y + 0.22f}, 0));
        for (const float sx : {-1.0f, 1.0f}) {
          for (const float sz : {-1.0f, 1.0f}) {
            const glm::vec2 q(c.x + sx * 2.95f, c.y + sz * 0.7f);
            boxes.push_back(alignedBox({q.x - 0.12f, 0.0f, q.y - 0.12f}, {q.x + 0.12f, 1.8f, q.y + 0.12f}, 0));
          }
        }
        break;
      }
      case town::Building::Corral: {
        // Each row holds x and z of the low corner, then of the high one, in plot coordinates. The
        // last two rows leave a gap 1.8 m wide on the +z side.
        constexpr float kFences[5][4] = {{-2.7f, -2.7f, 2.7f, -2.62f},
                                         {-2.7f, -2.7f, -2.62f, 2.7f},
                                         {2.62f, -2.7f, 2.7f, 2.7f},
                                         {-2.7f, 2.62f, -0.9f, 2.7f},
                                         {0.9f, 2.62f, 2.7f, 2.7f}};
        for (const auto& f : kFences) local(site, {f[0], 0.0f, f[1]}, {f[2], 1.35f, f[3]});
        break;
      }
      case town::Building::CarpentersShed:
        local(site, {-2.2f, 0, -2.2f}, {2.2f, 2.7f, -2.05f});
        local(site, {-2.2f, 0, -2.2f}, {-2.05f, 2.7f, 2.2f});
        local(site, {2.05f, 0, -2.2f}, {2.2f, 2.7f, 2.2f});
        break;
      case town::Building::Forge:
      case town::Building::LampMaker:
      case town::Building::Infirmary: {
        local(site, {-2.2f, 0, -2.2f}, {2.2f, 3.2f, -2.05f});
        local(site, {-2.2f, 0, -2.2f}, {-2.05f, 3.2f, 2.2f});
        local(site, {2.05f, 0, -2.2f}, {2.2f, 3.2f, 2.2f});
        local(site, {-2.2f, 0, 2.05f}, {-0.5f, 3.2f, 2.2f});
        local(site, {0.5f, 0, 2.05f}, {2.2f, 3.2f, 2.2f});
        local(site, {-0.5f, 2.0f, 2.05f}, {0.5f, 3.2f, 2.2f});
        // doors runs parallel to sites. A missing list, or one too short for this site, counts as
        // a shut door, which fills the doorway.
        const bool open = scene.doors && index < scene.doors->size() && (*scene.doors)[index] != 0;
        if (!open) local(site, {-0.5f, 0, 2.05f}, {0.5f, 2.0f, 2.2f});
        break;
      }
    }
  }
}

}  // namespace

glm::vec3 turnQuarter(const glm::vec3& v, int turns) {
  // The mask wraps the count into 0..3, so 5 turns as 1 and -1 as 3.
  switch (turns & 3) {
    case 1: return {-v.z, v.y, v.x};
    case 2: return {-v.x, v.y, -v.z};
    case 3: return {v.z, v.y, -v.x};
    default: return v;
  }
}

ColliderBox plankBounds(const Plank& plank) {
  const glm::vec2 half = plank.alongZ ? glm::vec2(0.25f, 1.25f) : glm::vec2(1.25f, 0.25f);
  const glm::vec3& c = plank.centre;
  return alignedBox({c.x - half.x, c.y - 0.06f, c.z - half.y}, {c.x + half.x, c.y, c.z + half.y}, 2);
}

void siteBoxToWorld(const town::Site& site, const glm::vec3& localMin, const glm::vec3& localMax, glm::vec3& outMin,
                    glm::vec3& outMax) {
  town::Site::boxToWorld(site, localMin, localMax, outMin, outMax);
}

}  // namespace game
