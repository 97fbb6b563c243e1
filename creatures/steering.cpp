/*
 * Moves animals and the trader over the ground one tick at a time. stepCreature chooses by state
 * whether an animal flees, roams or follows; each choice yields a goal, and steerToward moves the
 * body toward it and returns the speed that becomes the gait. The goal, timer and fleeing flag
 * kept in the creature carry a decision from one tick to the next. The random stream is shared
 * through the context and advances with every draw, so changing the order or number of draws
 * changes what later animals do.
 */
#include "creatures/steering.h"

#include <algorithm>
#include <cmath>

#include "core/random.h"

namespace game {
namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

// The remainder is taken to the nearest whole turn, so the result lies within half a turn either
// way: 3.5 becomes about -2.78, and turns go the short way round.
float wrapAngle(float a) { return std::remainder(a, kTwoPi); }

}  // namespace

// The top 24 bits fit a float exactly, so the largest result is 16777215/16777216 and rounding can
// never produce 1.
float animalDraw(std::uint64_t& state) {
  state += kGolden;
  return static_cast<float>(mix64(state) >> 40) * (1.0f / 16777216.0f);
}

std::uint8_t animalByte(std::uint64_t& state) {
  state += kGolden;
  return static_cast<std::uint8_t>(mix64(state) >> 32);
}

const ObstacleList& CreatureContext::obstaclesAt(const glm::vec3& position) const {
  return position.y < -3.0f ? *empty : *obstacles;
}

// Clamping the point into the rectangle gives the rectangle's nearest point. A distance of exactly
// the radius counts as clear. The second test matters when the radius is 0: a point inside then
// has distance 0, which is not below 0.
bool nearObstacle(float x, float z, float radius, const ObstacleList& list) {
  const float r2 = radius * radius;
  for (const ObstacleRect& o : list) {
    const float dx = x - std::clamp(x, o.minX, o.maxX);
    const float dz = z - std::clamp(z, o.minZ, o.maxZ);
    if (dx * dx + dz * dz < r2) return true;
    if (x >= o.minX && x <= o.maxX && z >= o.minZ && z <= o.maxZ) return true;
  }
  return false;
}

float steerToward(glm::vec3& position, float& heading, const glm::vec3& goal, float speed, float dt,
                  float clearance, const ObstacleList& list, const FloorProbe* floor) {
  const float h = distanceXZ(position, goal);
  if (h < 0.05f || speed <= 0.0f || dt <= 0.0f) return 0.0f;
  // The pace eases off near the goal to 1.5 times the distance per second, but not under 0.4
  // unless the speed itself is lower. At 1 m with speed 4.5 it is 1.5 m/s. The outer minimum stops
  // a long tick from overshooting.
  const float step = std::min(h, std::min(std::max(1.5f * h, 0.4f), speed) * dt);
  const float base = std::atan2(goal.x - position.x, goal.z - position.z);
  // Pushed into a rectangle (by the cage, a rebuild): walk out of it.
  const bool ignore = nearObstacle(position.x, position.z, clearance, list);
  bool taken = false;
  float bestCost = 0.0f, bestHeading = base, bestHeight = 0.0f;
  for (int i = 0; i < 17; ++i) {
    // The straight line comes first, then pairs fanning out by 0.3 rad: +0.3, -0.3, +0.6 and so on
    // to -2.4.
    const float o = i == 0 ? 0.0f : static_cast<float>((i + 1) / 2) * 0.3f * (i % 2 == 1 ? 1.0f : -1.0f);
    const float a = base + o;
    const float sx = std::sin(a), sz = std::cos(a);
    const float px = position.x + step * sx, pz = position.z + step * sz;
    if (!ignore && nearObstacle(px, pz, clearance, list)) continue;
    // Once the straight line is blocked, the cheapest direction is the one nearest the current
    // heading, so a walker keeps to one side of an obstacle instead of swinging back and forth.
    // With base 0 and heading 0.6, the offset +0.6 costs 0.09 and -0.3 costs 0.945.
    const float cost = i == 0 ? 0.0f : std::fabs(wrapAngle(a - heading)) + 0.15f * std::fabs(o);
    // Dearer directions drop out before the floor probes, which are the costly part.
    if (taken && !(cost < bestCost)) continue;
    float height = 0.0f;
    if (floor && *floor) {
      // The floor must also hold a little beyond the step, so the body stops short of a ledge or
      // wall. The height itself comes from the second probe, at the spot the feet will reach.
      const float ahead = step + 0.6f * clearance;
      const float far = (*floor)(position, position.x + ahead * sx, position.z + ahead * sz);
      if (std::isnan(far)) continue;
      height = (*floor)(position, px, pz);
      if (std::isnan(height)) continue;
    }
    taken = true;
    bestCost = cost;
    bestHeading = a;
    bestHeight = height;
    if (i == 0) break;
  }
  if (!taken) return 0.0f;
  position.x += step * std::sin(bestHeading);
  position.z += step * std::cos(bestHeading);
  position.y = bestHeight;
  // The body moves along the chosen direction at once while the heading catches up by a share of
  // the difference: 30% in a tick of 0.05 s, and never more than all of it.
  heading += wrapAngle(bestHeading - heading) * std::min(6.0f * dt, 1.0f);
  return step / dt;
}

// The square root spreads points evenly over the disc; without it they would crowd the centre.
// After eight blocked tries the centre is returned untested.
glm::vec3 randomClearPoint(const glm::vec3& centre, float radius, float clearance, const ObstacleList& list,
                           std::uint64_t& random) {
  for (int i = 0; i < 8; ++i) {
    const float theta = kTwoPi * animalDraw(random);
    const float dist = radius * std::sqrt(animalDraw(random));
    const glm::vec3 p(centre.x + std::cos(theta) * dist, 0.0f, centre.z + std::sin(theta) * dist);
    if (!nearObstacle(p.x, p.z, clearance, list)) return p;
  }
  return glm::vec3(centre.x, 0.0f, centre.z);
}

// Runs from the average of the threats: with threats at x 0 and 4 on z 0, an animal at (2, 3)
// heads along +z. Standing on that average it takes +x, which avoids dividing by zero.
glm::vec3 fleePoint(const glm::vec3& position, const std::vector<glm::vec3>& threats, float distance) {
  if (threats.empty()) return position;
  float mx = 0.0f, mz = 0.0f;
  for (const glm::vec3& t : threats) {
    mx += t.x;
    mz += t.z;
  }
  mx /= static_cast<float>(threats.size());
  mz /= static_cast<float>(threats.size());
  float dx = position.x - mx, dz = position.z - mz;
  const float len = std::sqrt(dx * dx + dz * dz);
  if (len <= 0.01f) {
    dx = 1.0f;
    dz = 0.0f;
  } else {
    dx /= len;
    dz /= len;
  }
  return glm::vec3(position.x + distance * dx, 0.0f, position.z + distance * dz);
}

// In a rectangle narrower than twice the margin the upper bound is raised to the lower one, since
// std::clamp needs them in order.
glm::vec3 clampToRect(const glm::vec3& point, const ObstacleRect& rect, float margin) {
  glm::vec3 p = point;
  p.x = std::clamp(p.x, rect.minX + margin, std::max(rect.maxX - margin, rect.minX + margin));
  p.z = std::clamp(p.z, rect.minZ + margin, std::max(rect.maxZ - margin, rect.minZ + margin));
  return p;
}

// Places run out along the heading, 1.3 m apart, and alternate half a metre to either side after
// the first. With heading 0, base 2 and the centre at the origin, index 1 stands at (-0.5, 3.3)
// and index 2 at (0.5, 4.6).
glm::vec3 formationSlot(const glm::vec3& centre, float heading, int index, float base) {
  const float e = base + 1.3f * static_cast<float>(index);
  const float side = index == 0 ? 0.0f : (index % 2 == 1 ? -0.5f : 0.5f);
  return glm::vec3(centre.x + e * std::sin(heading) + side * std::cos(heading), 0.0f,
                   centre.z + e * std::cos(heading) - side * std::sin(heading));
}

std::vector<glm::vec3> threatsTo(const Creature& c, const SpeciesParams& params,
                                 const std::array<PlayerSighting, 6>& sightings) {
  std::vector<glm::vec3> out;
  const bool wary = speciesInfo(c.species).wild;
  for (const PlayerSighting& s : sightings) {
    if (!s.active) continue;
    const float d = distanceXZ(c.position, s.position);
    // Running is tested first, so neither hay nor sneaking helps a running player.
    if (s.running) {
      if (d < params.fleeRunning) out.push_back(s.position);
      continue;
    }
    if (s.sneaking && wary && !c.sees(s.position)) continue;
    float limit = params.fleeWalking;
    // Trust shrinks the distance a hay carrier must keep: 1.2 m at trust 0, 0.6 m at 2, and 0 from
    // 4 on, where no distance is below the limit.
    if (wary && s.carriesHay) limit = std::max(1.2f - 0.3f * static_cast<float>(c.trust), 0.0f);
    if (d < limit) out.push_back(s.position);
  }
  return out;
}

void follow(Creature& c, const SpeciesParams& params, const CreatureContext& ctx, const FollowTarget& target,
            int index) {
  float slot = 1.9f + 1.3f * static_cast<float>(index);
  if (target.inCage) slot = std::min(slot, 1.6f);
  const float g = distanceXZ(c.position, target.position);
  const bool insideCage = c.position.x > target.cage.minX && c.position.x < target.cage.maxX &&
                          c.position.z > target.cage.minZ && c.position.z < target.cage.maxZ;
  // The 0.15 m of slack keeps a settled animal from shuffling. With the leader in the cage, being
  // near is not enough: the animal must be inside the box too.
  if (g <= slot + 0.15f && (!target.inCage || insideCage)) {
    c.goal = c.position;
    c.gait = 0.0f;
    return;
  }
  float dx = 0.0f, dz = 1.0f;
  if (g > 0.001f) {
    dx = (c.position.x - target.position.x) / g;
    dz = (c.position.z - target.position.z) / g;
  }
  glm::vec3 goal(target.position.x + slot * dx, c.position.y, target.position.z + slot * dz);
  // A tenth of a metre inside the cage's box, so an animal that arrives
  // within a step of its goal stands in the box, not on its edge.
  if (target.inCage) goal = clampToRect(goal, target.cage, 0.1f);
  c.goal = goal;
  const float w = distanceXZ(c.position, goal);
  // Slows in proportion over the last 3 m, but not below a walk: with a follow speed of 4.5, 1 m
  // left gives 1.5 m/s and 0.5 m left gives the walking speed.
  const float speed = w <= 3.0f ? std::max(params.followSpeed * w / 3.0f, params.walkSpeed) : params.followSpeed;
  c.gait = steerToward(c.position, c.yaw, goal, speed, ctx.dt, 0.36f, ctx.obstaclesAt(c.position), &ctx.floor);
  if (w > 14.0f && c.position.y > -2.0f && target.position.y > -2.0f &&
      std::fabs(target.position.x) + std::fabs(target.position.z) > 6.0f) {
    // Fallen far behind on the surface: it catches up at once.
    c.position = glm::vec3(goal.x, 0.0f, goal.z);
    c.gait = 0.0f;
  }
}

// When the timer runs out the animal picks a new spot 55% of the time and otherwise rests, for 4
// to 12 s either way. The distance is measured before the choice, so an animal at its old goal
// sets off on the next tick.
void roam(Creature& c, const CreatureContext& ctx, const glm::vec3& centre, float radius, float speed) {
  c.timer -= ctx.dt;
  const float g = distanceXZ(c.position, c.goal);
  if (c.timer <= 0.0f) {
    if (animalDraw(*ctx.random) < 0.55f) {
      c.goal = randomClearPoint(centre, radius, 0.45f, ctx.obstaclesAt(c.position), *ctx.random);
      if (c.is(CreatureState::Penned) && ctx.hasCorral) c.goal = clampToRect(c.goal, ctx.corral, 0.55f);
    } else {
      c.goal = c.position;
    }
    c.timer = 4.0f + 8.0f * animalDraw(*ctx.random);
  }
  if (g < 0.2f) {
    c.gait = 0.0f;
    return;
  }
  c.gait = steerToward(c.position, c.yaw, c.goal, speed, ctx.dt, 0.45f, ctx.obstaclesAt(c.position), &ctx.floor);
}

void stepCreature(Creature& c, const SpeciesParams& params, const CreatureContext& ctx, const FollowTarget* target,
                  int index) {
  switch (static_cast<CreatureState>(c.state)) {
    case CreatureState::Wild: {
      // While threatened, the goal and a timer of 3 to 6 s are renewed each tick. Once the threats
      // are gone it runs on to the last goal at 60% speed until the timer ends, then roams; the
      // spent timer makes roam choose at once.
      const std::vector<glm::vec3> threats = threatsTo(c, params, ctx.sightings);
      const ObstacleList& list = ctx.obstaclesAt(c.position);
      if (!threats.empty()) {
        c.fleeing = true;
        c.goal = fleePoint(c.position, threats, 18.0f);
        c.timer = 3.0f + 3.0f * animalDraw(*ctx.random);
        c.gait = steerToward(c.position, c.yaw, c.goal, params.runSpeed, ctx.dt, 0.45f, list, &ctx.floor);
      } else if (c.fleeing && c.timer > 0.0f) {
        c.timer -= ctx.dt;
        c.gait = steerToward(c.position, c.yaw, c.goal, 0.6f * params.runSpeed, ctx.dt, 0.45f, list, &ctx.floor);
      } else {
        c.fleeing = false;
        roam(c, ctx, c.home, 12.0f, params.walkSpeed);
      }
      break;
    }
    case CreatureState::Roaming: roam(c, ctx, c.home, params.roamRadius, params.walkSpeed); break;
    case CreatureState::Penned:
      if (ctx.hasCorral) {
        const glm::vec3 centre((ctx.corral.minX + ctx.corral.maxX) * 0.5f, 0.0f,
                               (ctx.corral.minZ + ctx.corral.maxZ) * 0.5f);
        const float r = 0.45f * std::min(ctx.corral.maxX - ctx.corral.minX, ctx.corral.maxZ - ctx.corral.minZ);
        roam(c, ctx, centre, r, params.walkSpeed);
      } else {
        roam(c, ctx, c.home, params.roamRadius, params.walkSpeed);
      }
      break;
    case CreatureState::Led:
    case CreatureState::ForSale:
      c.fleeing = false;
      if (target) {
        follow(c, params, ctx, *target, index);
      } else {
        c.gait = 0.0f;
      }
      break;
    // Nothing is touched here, not even the gait, unlike the other idle cases.
    case CreatureState::Hitched: break;
    default: c.gait = 0.0f; break;
  }
}

}  // namespace game
