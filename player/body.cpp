/*
 * Moves a body, held as a feet position and treated as three stacked spheres, through rock
 * triangles, boxes and capsules. stepBody first lets ropeStep handle a body on a rope, then works
 * out a velocity, gathers the nearby triangles once and advances in short sub-steps, where
 * resolveSphere pushes each sphere out of what it touches. A last check keeps the body out of rock
 * by going back to the start of the step or by searching for a free place with freeStuckBody.
 * Ground contact, the top of a fall and the retry timer live in Body and carry over between steps.
 */
#include "player/body.h"

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>

#include <algorithm>
#include <cmath>

#include "world/cave_surface.h"
#include "world/cell_grid.h"

namespace game {

// ---------------------------------------------------------------------------
// The rock as the game's cell grid
// ---------------------------------------------------------------------------

void GridBodyWorld::triangles(const glm::vec3& min, const glm::vec3& max, std::vector<SurfaceTriangle>& out) const {
  grid_.trianglesInBox(min, max, out);
}
bool GridBodyWorld::insideRock(const glm::vec3& p) const { return grid_.insideRock(p); }
bool GridBodyWorld::isSolidAt(const glm::vec3& p) const { return grid_.isSolid(cellOfPosition(p)); }

// ---------------------------------------------------------------------------
// Closest points
// ---------------------------------------------------------------------------

glm::vec3 closestPointOnTriangle(const glm::vec3& p, const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) {
  // Finds which part of the triangle is nearest by testing the corners and edges first and the
  // inside last. With a (0,0,0), b (1,0,0), c (0,0,1) and p (0.25,2,0.25), no early return
  // applies, va is 0.5, vb and vc are 0.25, and the result is (0.25,0,0.25).
  const glm::vec3 ab = b - a, ac = c - a, ap = p - a;
  const float d1 = glm::dot(ab, ap), d2 = glm::dot(ac, ap);
  if (d1 <= 0.0f && d2 <= 0.0f) return a;
  const glm::vec3 bp = p - b;
  const float d3 = glm::dot(ab, bp), d4 = glm::dot(ac, bp);
  if (d3 >= 0.0f && d4 <= d3) return b;
  const float vc = d1 * d4 - d3 * d2;
  // Beyond edge ab, vc is not positive; d1 and d3 then tell that p projects between the two ends,
  // and their ratio gives the place along the edge.
  if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) return a + ab * (d1 / (d1 - d3));
  const glm::vec3 cp = p - c;
  const float d5 = glm::dot(ab, cp), d6 = glm::dot(ac, cp);
  if (d6 >= 0.0f && d5 <= d6) return c;
  const float vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) return a + ac * (d2 / (d2 - d6));
  const float va = d3 * d6 - d5 * d4;
  if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  const float denom = 1.0f / (va + vb + vc);
  return a + ab * (vb * denom) + ac * (vc * denom);
}

glm::vec3 closestPointOnSegment(const glm::vec3& p, const glm::vec3& a, const glm::vec3& b) {
  const glm::vec3 ab = b - a;
  const float len2 = glm::dot(ab, ab);
  // A segment of almost no length counts as its start point, which avoids dividing by nearly zero.
  if (len2 < 1e-10f) return a;
  const float t = std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f);
  return a + ab * t;
}

// A point inside the box comes back unchanged, at distance zero; applyContact then takes straight
// up as the normal.
glm::vec3 closestPointOnBox(const ColliderBox& box, const glm::vec3& p) {
  if (box.oriented) {
    // The transpose undoes the rotation only while the matrix is a pure rotation without scale.
    // The point is clamped in the box's own axes and turned back.
    glm::vec3 q = glm::transpose(box.rotation) * (p - box.centre);
    q = glm::clamp(q, -box.halfExtents, box.halfExtents);
    return box.rotation * q + box.centre;
  }
  return glm::clamp(p, box.min, box.max);
}

// ---------------------------------------------------------------------------
// The sphere resolver
// ---------------------------------------------------------------------------

namespace {

// Applies one contact point k; walkable above minGroundY. True on contact.
bool applyContact(glm::vec3& centre, float radius, const glm::vec3& k, float minGroundY, std::int32_t id,
                  glm::vec3& velocity, bool& groundOut, std::int32_t& groundIdOut) {
  const glm::vec3 d = centre - k;
  const float dist = glm::length(d);
  // Mere touching is no contact. The negated form also turns away a NaN distance.
  if (!(dist < radius)) return false;
  const glm::vec3 n = dist <= 1e-5f ? glm::vec3(0.0f, 1.0f, 0.0f) : d / dist;
  const float pen = radius - dist;
  if (n.y > minGroundY) {
    // On walkable ground the sphere is lifted straight up instead of along the normal, so standing
    // on a slope does not push it sideways. With n.y 0.8 and 0.04 m of overlap it rises 0.05 m,
    // which is just enough to clear the surface.
    centre.y += pen / n.y;
    if (velocity.y < 0.0f) velocity.y = 0.0f;
    groundOut = true;
    groundIdOut = id;
  } else {
    centre += n * pen;
    // Removes only the part of the velocity that goes into the surface, so the body slides along
    // walls and keeps any speed leading away.
    const float into = glm::dot(velocity, n);
    if (into < 0.0f) velocity -= n * into;
  }
  return true;
}

}  // namespace

// Contacts are applied one after another, each starting from the centre the last one moved, so the
// result depends on the order. The last walkable contact supplies groundIdOut. Neither ground
// output is reset here: callers set them to false and -1 first.
bool resolveSphere(glm::vec3& centre, float radius, const std::vector<SurfaceTriangle>& triangles,
                   const std::vector<ColliderBox>& boxes, const std::vector<ColliderCapsule>& capsules,
                   glm::vec3& velocity, bool& groundOut, std::int32_t& groundIdOut) {
  bool any = false;
  for (const SurfaceTriangle& t : triangles) {
    const glm::vec3 k = closestPointOnTriangle(centre, t.p[0], t.p[1], t.p[2]);
    // A normal with y above 0.55 is walkable, which means slopes up to about 57 degrees. Rock
    // reports the id -1.
    any |= applyContact(centre, radius, k, 0.55f, -1, velocity, groundOut, groundIdOut);
  }
  for (const ColliderBox& box : boxes) {
    any |= applyContact(centre, radius, closestPointOnBox(box, centre), 0.55f, box.kind, velocity, groundOut,
                        groundIdOut);
  }
  for (const ColliderCapsule& cap : capsules) {
    const glm::vec3 c = closestPointOnSegment(centre, cap.a, cap.b);
    const float dist = glm::length(centre - c);
    if (dist >= cap.radius + radius) continue;
    const glm::vec3 k = dist <= 1e-5f ? c + glm::vec3(0.0f, cap.radius, 0.0f) : c + cap.radius * (centre - c) / dist;
    // Capsules need a flatter contact than rock and boxes: y above 0.75 is about 41 degrees, so
    // the flank of a round shape does not count as ground.
    any |= applyContact(centre, radius, k, 0.75f, cap.kind, velocity, groundOut, groundIdOut);
  }
  return any;
}

// ---------------------------------------------------------------------------
// Fitting and freeing
// ---------------------------------------------------------------------------

bool bodyFits(const glm::vec3& feet, float height, const BodyWorld& world, const std::vector<ColliderBox>& boxes,
              const std::vector<ColliderCapsule>& capsules) {
  const float h = height;
  std::vector<SurfaceTriangle> tris;
  world.triangles(feet - glm::vec3(0.65f), feet + glm::vec3(0.65f, h + 0.3f, 0.65f), tris);
  // Slightly smaller than the 0.35 m spheres of stepBody, and the lowest one sits 0.4 m above the
  // feet, so resting on a flat floor does not count as a collision.
  constexpr float kTest = 0.315f;
  for (int i = 0; i < 3; ++i) {
    // Spreads the centres from 0.4 m above the feet to 0.35 m below the top: a height of 1.75
    // gives 0.4, 0.9 and 1.4.
    const glm::vec3 p = feet + glm::vec3(0.0f, 0.4f + static_cast<float>(i) * (h - 0.75f) / 2.0f, 0.0f);
    for (const SurfaceTriangle& t : tris) {
      if (glm::length(p - closestPointOnTriangle(p, t.p[0], t.p[1], t.p[2])) < kTest) return false;
    }
    for (const ColliderBox& box : boxes) {
      if (glm::length(p - closestPointOnBox(box, p)) < kTest) return false;
    }
    for (const ColliderCapsule& cap : capsules) {
      if (glm::length(p - closestPointOnSegment(p, cap.a, cap.b)) < cap.radius + kTest) return false;
    }
  }
  return true;
}

bool bodyFits(const glm::vec3& feet, float height, const CellGrid& grid, const std::vector<ColliderBox>& boxes,
              const std::vector<ColliderCapsule>& capsules) {
  return bodyFits(feet, height, GridBodyWorld(grid), boxes, capsules);
}

// Tries candidates in a fixed order and takes the first good one: straight up in 0.1 m steps to 3
// m, then rings from 0.5 to 4 m out. A full failure costs 606 probes and leaves the body
// untouched.
bool freeStuckBody(Body& body, float height, const BodyWorld& world, const std::vector<ColliderBox>& boxes,
                   const std::vector<ColliderCapsule>& capsules) {
  const glm::vec3 p = body.position;
  auto good = [&](const glm::vec3& c) {
    // The rock test is needed as well as bodyFits, which only measures the distance to surfaces
    // and would accept a place deep inside solid rock.
    return !world.insideRock(c + glm::vec3(0.0f, 0.35f, 0.0f)) && bodyFits(c, height, world, boxes, capsules);
  };
  auto take = [&](const glm::vec3& c) {
    body.position = c;
    body.velocity = glm::vec3(0.0f);
    // Restarts the fall measurement at the new place, so the move itself never counts as a fall.
    body.fallTop = c.y;
    return true;
  };
  float lift = 0.0f;
  for (int i = 0; i < 30; ++i) {
    lift += 0.1f;
    const glm::vec3 c = p + glm::vec3(0.0f, lift, 0.0f);
    if (good(c)) return take(c);
  }
  // Heights are tried in this order at each of the 12 directions, level first, before the next
  // direction is looked at.
  constexpr float kLifts[6] = {0.0f, 0.5f, 1.0f, -0.5f, 1.5f, 2.0f};
  constexpr float kTwoPi = 6.2831853f;
  for (int ring = 1; ring <= 8; ++ring) {
    const float d = 0.5f * static_cast<float>(ring);
    for (int i = 0; i < 12; ++i) {
      const float angle = kTwoPi * static_cast<float>(i) / 12.0f;
      for (const float dy : kLifts) {
        const glm::vec3 c(p.x + d * std::cos(angle), p.y + dy, p.z + d * std::sin(angle));
        if (good(c)) return take(c);
      }
    }
  }
  return false;
}

bool freeStuckBody(Body& body, float height, const CellGrid& grid, const std::vector<ColliderBox>& boxes,
                   const std::vector<ColliderCapsule>& capsules) {
  return freeStuckBody(body, height, GridBodyWorld(grid), boxes, capsules);
}

// ---------------------------------------------------------------------------
// One step
// ---------------------------------------------------------------------------

namespace {

// Yaw 0 faces along -Z with +X to the right; a quarter turn of yaw faces along -X.
glm::vec3 forwardOf(float yaw) { return {-std::sin(yaw), 0.0f, -std::cos(yaw)}; }
glm::vec3 rightOf(float yaw) { return {std::cos(yaw), 0.0f, -std::sin(yaw)}; }

// Tests the centres of the lowest and highest spheres, so rock at either end of the body is
// enough.
bool inRock(const BodyWorld& world, const glm::vec3& feet, float h) {
  return world.insideRock(feet + glm::vec3(0.0f, 0.35f, 0.0f)) || world.insideRock(feet + glm::vec3(0.0f, h - 0.35f, 0.0f));
}

// The rope part of a step. True when the body is still on the rope (the step
// is over), false when it left and walks on in the same step.
bool ropeStep(Body& body, const MoveInput& in, const MoveParams& p, const BodyWorld& world,
              const std::vector<ColliderBox>& boxes, const std::vector<ColliderCapsule>& capsules, const RopeEntry& r,
              float dt) {
  // A reference, so each change to f below moves the body itself.
  glm::vec3& f = body.position;
  body.velocity = glm::vec3(0.0f);
  f.y += dt * p.climbFactor * p.climbSpeed * in.forward;
  // Hold 0.42 m from the rope's line, on the side the climber is already on.
  glm::vec2 u(f.x - r.x, f.z - r.z);
  const float len = glm::length(u);
  // Too close to the rope to have a side, the climber is put opposite the way they face, and so
  // looks at the rope.
  u = len <= 0.05f ? glm::vec2(std::sin(in.yaw), std::cos(in.yaw)) : u / len;
  // The share of the remaining distance covered in this step, about 0.13 at 60 steps a second. The
  // cap at 1 prevents overshooting when dt is long.
  const float k = std::min(1.0f, 8.0f * dt);
  f.x += ((r.x + 0.42f * u.x) - f.x) * k;
  f.z += ((r.z + 0.42f * u.y) - f.z) * k;
  body.fallTop = f.y;
  // Stops the descent 0.2 m below the rope's end; the body stays on the rope there.
  f.y = std::max(f.y, r.y - r.length - 0.2f);
  if (f.y > r.y - 0.6f) {
    // The place to climb out to, 0.9 m ahead of the rope's top. It is taken only with solid ground
    // 0.3 m beneath it and open cells at 0.5 and 1.4 m above; otherwise the climber is held 0.6 m
    // below the top.
    const glm::vec3 e(r.x - 0.9f * std::sin(in.yaw), r.y + 0.05f, r.z - 0.9f * std::cos(in.yaw));
    if (in.forward > 0.0f && world.isSolidAt(e - glm::vec3(0.0f, 0.3f, 0.0f)) &&
        !world.isSolidAt(e + glm::vec3(0.0f, 0.5f, 0.0f)) && !world.isSolidAt(e + glm::vec3(0.0f, 1.4f, 0.0f))) {
      f = e;
      body.ropeIndex = -1;
      return false;
    }
    f.y = r.y - 0.6f;
  }
  if (in.jump) {
    body.ropeIndex = -1;
    // Leaps away from the facing direction and upward. Returning false lets stepBody carry this
    // velocity on in the same step.
    body.velocity = glm::vec3(2.0f * std::sin(in.yaw), 2.0f, 2.0f * std::cos(in.yaw));
    return false;
  }
  std::vector<SurfaceTriangle> tris;
  world.triangles(f - glm::vec3(1.0f), f + glm::vec3(1.0f, 2.7f, 1.0f), tris);
  bool firstGround = false;
  for (int i = 0; i < 3; ++i) {
    glm::vec3 c = f + glm::vec3(0.0f, 0.35f + 0.5f * static_cast<float>(i), 0.0f);
    const glm::vec3 before = c;
    glm::vec3 v(0.0f);
    bool ground = false;
    std::int32_t id = -1;
    // v only collects the velocity changes and is dropped, since a climber has no speed of its
    // own. The sphere's displacement is what moves the body.
    resolveSphere(c, 0.28f, tris, boxes, capsules, v, ground, id);
    f += c - before;
    if (i == 0) firstGround = ground;
  }
  // Climbing down onto ground lets go of the rope. The 1.4 m limit keeps ground near the top from
  // ending a descent that has just begun.
  if (firstGround && in.forward < 0.0f && f.y < r.y - 1.4f) body.ropeIndex = -1;
  body.grounded = false;
  return true;
}

}  // namespace

StepResult stepBody(Body& body, const MoveInput& in, const MoveParams& p, const BodyWorld& world,
                    const std::vector<ColliderBox>& boxes, const std::vector<ColliderCapsule>& capsules,
                    const std::vector<RopeEntry>& ropes, float dt) {
  StepResult result;
  // At 0.7 m the three spheres of radius 0.35 coincide; anything lower would put the top one
  // beneath the bottom one.
  const float h = std::max(p.height, 0.7f);
  if (body.stuckRetry > 0.0f) body.stuckRetry = std::max(0.0f, body.stuckRetry - dt);
  // An index beyond the rope list is ignored and the body walks as usual.
  if (body.ropeIndex >= 0 && static_cast<std::size_t>(body.ropeIndex) < ropes.size()) {
    if (ropeStep(body, in, p, world, boxes, capsules, ropes[static_cast<std::size_t>(body.ropeIndex)], dt)) {
      return result;
    }
  }
  glm::vec3& v = body.velocity;
  glm::vec3& feet = body.position;

  // 1. Turn the horizontal speed toward the wish.
  glm::vec3 wish = rightOf(in.yaw) * in.strafe + forwardOf(in.yaw) * in.forward;
  const float wishLen = glm::length(wish);
  // Only wishes longer than 1 are shortened, so walking diagonally is no faster while a partial
  // push stays slow.
  if (wishLen > 1.0f) wish /= wishLen;
  const float s = (in.run ? p.runSpeed : p.walkSpeed) * p.walkFactor;
  // The share of the speed gap closed in this step: at 60 steps a second about 0.23 on the ground
  // and 0.05 in the air. Capped at 1 so that a long dt cannot overshoot.
  const float a = std::min(1.0f, (body.grounded ? 14.0f : 3.0f) * dt);
  v.x += (s * wish.x - v.x) * a;
  v.z += (s * wish.z - v.z) * a;
  // 2. Jump, lower with a heavy load.
  if (body.grounded && in.jump) {
    // Jump height grows with the square of the speed, so the root makes the height follow
    // walkFactor directly. The floor of 0.4 still leaves about 63 percent of the jump speed.
    v.y = std::sqrt(std::max(p.walkFactor, 0.4f)) * p.jumpSpeed;
    body.grounded = false;
  }
  // 3. Gravity.
  v.y = std::max(v.y - p.gravity * dt, -40.0f);
  // 4. Pulling up onto a ledge.
  if (in.jump && in.forward > 0.0f && v.y < 3.0f) {
    const glm::vec3 fwd = forwardOf(in.yaw);
    const glm::vec3 ahead = feet + 0.7f * fwd;
    if (world.isSolidAt(ahead + glm::vec3(0.0f, 0.25f, 0.0f)) || world.isSolidAt(ahead + glm::vec3(0.0f, 0.75f, 0.0f))) {
      for (int i = 0; i <= 10; ++i) {
        const float ledge = 0.3f + 0.1f * static_cast<float>(i);
        // Looks for the lowest open height between 0.3 and 1.3 m above the feet. Only that first
        // opening is considered, because the break below follows whether or not there is headroom.
        if (world.isSolidAt({ahead.x, feet.y + ledge, ahead.z})) continue;
        if (!world.isSolidAt({ahead.x, feet.y + ledge + h - 0.2f, ahead.z}) &&
            !world.isSolidAt(feet + glm::vec3(0.0f, h + 0.15f, 0.0f))) {
          // This is above the 3.0 limit tested earlier, so the pull is not given again until
          // gravity has brought the rise back below it.
          v.y = 3.5f;
          v += 0.6f * fwd;
        }
        break;
      }
    }
  }
  // 5. One extraction over the swept box.
  const glm::vec3 start = feet;
  const glm::vec3 delta = v * dt;
  const glm::vec3 end = start + delta;
  std::vector<SurfaceTriangle> tris;
  const glm::vec3 lo = glm::min(start, end), hi = glm::max(start, end);
  // These triangles serve all the sub-steps and the ground probes below, so the box covers the
  // whole path with a margin beyond the 0.35 m spheres.
  world.triangles(lo - glm::vec3(0.65f), glm::vec3(hi.x + 0.65f, hi.y + h + 0.3f, hi.z + 0.65f), tris);

  // 6-7. Sub-steps of at most 0.15 m.
  const bool wasGrounded = body.grounded;
  // Contact has to be found anew in each step; wasGrounded keeps the old answer for stepping up,
  // sticking to the ground and fall measurement.
  body.grounded = false;
  body.groundId = -1;
  // Short sub-steps keep a fast body from passing through thin surfaces: 0.4 m of travel is split
  // into 3 moves of about 0.13 m.
  const int n = std::max(1, static_cast<int>(std::ceil(glm::length(delta) / 0.15f)));
  const float g = (h - 0.7f) / 2.0f;
  for (int step = 0; step < n; ++step) {
    feet += delta / static_cast<float>(n);
    if (wasGrounded && v.y <= 0.0f) {
      for (const ColliderBox& box : boxes) {
        // The step-up reads box.min and box.max directly, which describes the shape only when the
        // box is not turned.
        if (!box.axisAligned || box.oriented) continue;
        const float rise = box.max.y - feet.y;
        // A box top up to 0.45 m above the feet is stepped onto; a higher one is left to the
        // collision passes and acts as a wall.
        if (!(rise > 0.0f && rise <= 0.45f)) continue;
        const glm::vec2 near(std::clamp(feet.x, box.min.x, box.max.x), std::clamp(feet.z, box.min.z, box.max.z));
        if (glm::length(near - glm::vec2(feet.x, feet.z)) <= 0.35f) feet.y = box.max.y;
      }
      for (const ColliderCapsule& cap : capsules) {
        const glm::vec3 axis = cap.b - cap.a;
        const float length = glm::length(axis);
        // Compares the horizontal share of the axis with 0.75, so capsules tilted up to about 41
        // degrees from level can be stepped onto. One of almost no length counts as a ball.
        const bool level = length <= 0.0001f || std::sqrt(std::max(0.0f, 1.0f - (axis.y / length) * (axis.y / length))) > 0.75f;
        if (!level) continue;
        const glm::vec2 flat(axis.x, axis.z);
        const float flat2 = glm::dot(flat, flat);
        // Finds the nearest place along the axis as seen from above, ignoring height. An axis with
        // almost no horizontal extent uses its start point.
        const float t = flat2 < 1e-8f ? 0.0f
                                      : std::clamp(glm::dot(glm::vec2(feet.x - cap.a.x, feet.z - cap.a.z), flat) / flat2, 0.0f, 1.0f);
        const glm::vec3 q = cap.a + t * axis;
        const float top = q.y + cap.radius;
        const float rise = top - feet.y;
        if (glm::length(glm::vec2(feet.x - q.x, feet.z - q.z)) < cap.radius + 0.35f && rise > 0.0f && rise <= 0.45f) {
          feet.y = top;
        }
      }
    }
    // Pushing one sphere out can press another into something, so the passes repeat until one
    // finds no contact, at most three times.
    for (int pass = 0; pass < 3; ++pass) {
      bool contact = false;
      for (int i = 0; i < 3; ++i) {
        glm::vec3 c = feet + glm::vec3(0.0f, 0.35f + static_cast<float>(i) * g, 0.0f);
        const glm::vec3 before = c;
        bool ground = false;
        std::int32_t id = -1;
        contact |= resolveSphere(c, 0.35f, tris, boxes, capsules, v, ground, id);
        feet += c - before;
        // Only the lowest sphere can ground the body; a walkable contact higher up still pushes it
        // but gives nothing to stand on.
        if (i == 0 && ground) {
          body.grounded = true;
          body.groundId = id;
        }
      }
      if (!contact) break;
    }
  }
  // 8. Stick to the ground over small drops.
  if (!body.grounded && wasGrounded && v.y <= 0.0f) {
    // Feels for ground up to 0.3 m down in 0.05 m steps, so walking downhill does not turn into
    // short falls. With a flat floor 0.12 m below, the third probe touches it and the feet drop by
    // exactly 0.12 m.
    for (int i = 1; i <= 6; ++i) {
      const float d = 0.05f * static_cast<float>(i);
      glm::vec3 c = feet + glm::vec3(0.0f, 0.35f - d, 0.0f);
      // The probes work on a copy so that they cannot change the body's real velocity.
      glm::vec3 scratch = v;
      bool ground = false;
      std::int32_t id = -1;
      resolveSphere(c, 0.35f, tris, boxes, capsules, scratch, ground, id);
      if (ground) {
        // Takes only the height of the probe, and the minimum ensures that sticking never raises
        // the body.
        feet.y = std::min(feet.y, c.y - 0.35f);
        body.grounded = true;
        body.groundId = id;
        break;
      }
    }
  }
  // 9. Never end in rock.
  if (!inRock(world, feet, h)) {
    if (!body.grounded) {
      body.fallTop = std::max(body.fallTop, feet.y);
    } else {
      // Reported only on the step that lands: leaving from height 12 and landing at 7.5 gives 4.5.
      // A body that was already grounded gets 0, even when walking downhill.
      result.fallHeight = wasGrounded ? 0.0f : std::max(0.0f, body.fallTop - feet.y);
      body.fallTop = feet.y;
      if (v.y < 0.0f) v.y = 0.0f;
    }
  } else if (!inRock(world, start, h)) {
    // The start of this step was clear of rock, so returning there needs no search.
    feet = start;
    v = glm::vec3(0.0f);
    body.grounded = wasGrounded;
    result.steppedBack = true;
  } else if (body.stuckRetry <= 0.0f) {
    // A search that found nothing waits before it runs again.
    if (freeStuckBody(body, h, world, boxes, capsules)) {
      result.stuck = 1;
      // The new place may be in the air, so the next step has to find the ground itself.
      body.grounded = false;
    } else {
      result.stuck = -1;
      body.stuckRetry = kStuckRetrySeconds;
    }
  }
  return result;
}

StepResult stepBody(Body& body, const MoveInput& input, const MoveParams& params, const CellGrid& grid,
                    const std::vector<ColliderBox>& boxes, const std::vector<ColliderCapsule>& capsules,
                    const std::vector<RopeEntry>& ropes, float dt) {
  return stepBody(body, input, params, GridBodyWorld(grid), boxes, capsules, ropes, dt);
}

}  // namespace game
