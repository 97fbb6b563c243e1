/*
 * Carves the cave's passages as random walks that move 1.5 m at a time across the ground, join
 * successive points with capsules and return those points. The random choices all draw on one
 * generator state passed by reference, so adding, removing or reordering a draw changes what is
 * carved after it. The shaft and ramps have to come before the branches, because they fill the
 * main path on which the branches start.
 */
#include "world/cave_tunnels.h"

#include <algorithm>

#include "world/cave_random.h"
#include "world/fixed_math.h"

namespace game {
namespace {

// Natural tunnels keep within 54 m of the lift axis, inside the border rock.
constexpr float kTunnelLimit = 54.0f;

// The sizes are drawn in separate statements, z, then height, then x, which fixes the order of the
// draws. With base 5, spread 4 and a draw of 0.5 a horizontal radius is 7 m; a vertical radius of
// 4 m puts the centre 1.6 m above the end.
void carveSideRoom(CaveField& field, std::uint64_t& state, const glm::vec3& end, float radiusBase,
                   float radiusSpread, float heightBase, float heightSpread) {
  const float rz = drawUnit(state) * radiusSpread + radiusBase;
  const float ry = drawUnit(state) * heightSpread + heightBase;
  const float rx = drawUnit(state) * radiusSpread + radiusBase;
  // The vertical radius also lifts the centre; the floor is 1.5 m below the end.
  field.carveRoom({end.x, ry * 0.4f + end.y, end.z}, {rx, ry, rz}, end.y - 1.5f);
}

// Leaves the target fields at their defaults; towards() makes the walk a guided one.
TunnelParams tunnel(const glm::vec3& start, float heading, std::int32_t steps, float radiusMin,
                    float radiusMax, float yMin, float yMax, float wander) {
  TunnelParams t;
  t.start = start;
  t.heading = heading;
  t.steps = steps;
  t.radiusMin = radiusMin;
  t.radiusMax = radiusMax;
  t.yMin = yMin;
  t.yMax = yMax;
  t.wander = wander;
  return t;
}

TunnelParams towards(TunnelParams t, const glm::vec3& target) {
  t.hasTarget = true;
  t.target = target;
  return t;
}

}  // namespace

// Returns the start, one point per step and, for a guided walk, the exact target. The start itself
// is not clamped: from y -12.2 with yMax -15.5, the first step drops at least 3.3 m.
std::vector<glm::vec3> walkTunnel(CaveField& field, std::uint64_t& state,
                                  const TunnelParams& params) {
  std::vector<glm::vec3> points{params.start};
  glm::vec3 pos = params.start;
  float heading = params.heading;
  float radius = drawUnit(state) * (params.radiusMax - params.radiusMin) + params.radiusMin;
  const float steps = static_cast<float>(params.steps);
  for (std::int32_t i = 0; i < params.steps; ++i) {
    heading = heading + (drawUnit(state) * 0.7f - 0.35f);
    float dy = drawUnit(state) * (params.wander * 2.0f) - params.wander;
    if (params.hasTarget) {
      const float bearing = fixedAtan2(params.target.z - pos.z, params.target.x - pos.x);
      // The heading is never wrapped, so whole turns are taken out of the difference; otherwise
      // the pull would try to unwind them.
      const float turn = fixedRemainder(bearing - heading, kFullTurn);
      // The pull grows from 0.075 to nearly 0.5 of the error along the walk.
      heading = heading + (((static_cast<float>(i) * 0.85f) / steps + 0.15f) * turn) * 0.5f;
      // Spreads the remaining height over the remaining steps: from -12.2 to -30 in 34 steps, the
      // first gets about -0.52 m on top of its random change.
      dy = dy + (params.target.y - pos.y) / static_cast<float>(std::max(params.steps - i, 1));
    }
    // Looks one step ahead on each axis and turns 60% of the way back towards the centre. That may
    // not be enough, so the clamps below still bound the position.
    if (std::abs(fixedCos(heading) * 1.5f + pos.x) > kTunnelLimit ||
        std::abs(fixedSin(heading) * 1.5f + pos.z) > kTunnelLimit) {
      heading = heading + fixedRemainder(fixedAtan2(-pos.z, -pos.x) - heading, kFullTurn) * 0.6f;
    }
    pos.y = std::min(params.yMax, std::max(params.yMin, pos.y + dy));
    pos.x = std::min(kTunnelLimit, std::max(-kTunnelLimit, fixedCos(heading) * 1.5f + pos.x));
    pos.z = std::min(kTunnelLimit, std::max(-kTunnelLimit, fixedSin(heading) * 1.5f + pos.z));
    radius = std::min(params.radiusMax,
                      std::max(params.radiusMin, (drawUnit(state) * 0.3f - 0.15f) + radius));
    field.carveCapsule(points.back(), pos, radius);
    points.push_back(pos);
  }
  // The pull only bends the walk, which can stop short, so a last straight capsule closes whatever
  // gap is left.
  if (params.hasTarget) {
    field.carveCapsule(pos, params.target, params.radiusMin);
    points.push_back(params.target);
  }
  return points;
}

RampEnds carveShaftRoomsAndRamps(CaveField& field, std::uint64_t& mainState,
                                 std::vector<glm::vec3>& mainPath) {
  field.carveEntryShaft();
  field.carveRoom({0.0f, -12.0f, 0.0f}, {8.0f, 4.2f, 8.0f}, -14.0f);
  field.carveRoom({0.0f, -85.5f, 0.0f}, {10.0f, 5.5f, 10.0f}, -88.0f);

  const float tz = randomRange(mainState, -10.0f, 10.0f) - 14.0f;
  const float tx = randomRange(mainState, -10.0f, 10.0f) + 15.0f;
  const std::vector<glm::vec3> first = walkTunnel(
      field, mainState,
      towards(tunnel({6.0f, -12.2f, 0.0f}, 0.0f, 34, 1.8f, 2.4f, -60.0f, -15.5f, 0.25f),
              {tx, -30.0f, tz}));
  // The walk ends exactly on its target, so the drop runs from y -30 to -44.
  const glm::vec3 rampEnd = first.back();
  const glm::vec3 dropEnd{rampEnd.x - 0.0f, rampEnd.y - 14.0f, rampEnd.z - 0.0f};
  field.carveCapsule(rampEnd, dropEnd, 1.7f);  // a 14 m drop

  const float heading = drawUnit(mainState) * kTunnelTurn + 0.0f;
  const std::vector<glm::vec3> second = walkTunnel(
      field, mainState,
      towards(tunnel(dropEnd, heading, 40, 1.8f, 2.5f, -66.0f, -18.0f, 0.2f),
              {14.0f, -64.2f, -28.0f}));
  // The hall, carved in carveDeepLevel, is centred at x 30 with a radius of 13, so this link ends
  // 3 m inside its edge. Move both together.
  field.carveCapsule({14.0f, -64.2f, -28.0f}, {20.0f, -64.2f, -28.0f}, 2.2f);  // into the hall

  // Replaces whatever mainPath held. The drop contributes only its two ends.
  mainPath = first;
  mainPath.insert(mainPath.end(), second.begin(), second.end());
  return {rampEnd, dropEnd};
}

void carveBranches(CaveField& field, std::uint64_t& mainState,
                   const std::vector<glm::vec3>& mainPath, std::vector<glm::vec3>& allPoints) {
  // The empty check also keeps the modulo below from dividing by zero.
  for (int b = 0; b < 5 && !mainPath.empty(); ++b) {
    const glm::vec3 start = mainPath[drawInt(mainState) % mainPath.size()];
    const float heading = drawUnit(mainState) * kTunnelTurn + 0.0f;
    const std::int32_t steps = static_cast<std::int32_t>(drawInt(mainState) % 36u) + 20;
    const std::vector<glm::vec3> points = walkTunnel(
        field, mainState, tunnel(start, heading, steps, 1.6f, 2.6f, -66.0f, -17.0f, 0.35f));
    // A room that is carved takes three more draws, so this outcome also shifts the branches that
    // follow.
    if (drawChance(mainState, 0.6f))
      carveSideRoom(field, mainState, points.back(), 5.0f, 4.0f, 3.0f, 2.0f);
    allPoints.insert(allPoints.end(), points.begin(), points.end());
  }

  const std::vector<glm::vec3> points = walkTunnel(
      field, mainState,
      tunnel({-6.0f, -12.2f, 0.0f}, kWestHeading, 30, 1.7f, 2.3f, -50.0f, -15.5f, 0.3f));
  allPoints.insert(allPoints.end(), points.begin(), points.end());
}

void carveDeepLevel(CaveField& field, std::uint64_t& mainState,
                    std::vector<glm::vec3>& deepPoints) {
  field.carveRoom({30.0f, -65.0f, -28.0f}, {13.0f, 9.0f, 13.0f}, -66.0f);

  // Headings are a seventh of a turn apart, about 0.9 radians, with a smaller random offset on
  // each. Tunnels start 8 m out, inside the 10 m radius of the room at the shaft's foot.
  for (int i = 0; i < 7; ++i) {
    const float heading =
        (drawUnit(mainState) * 0.6f - 0.3f) + (static_cast<float>(i) * kFullTurn) / 7.0f;
    const std::int32_t steps = static_cast<std::int32_t>(drawInt(mainState) % 31u) + 30;
    const glm::vec3 start{fixedCos(heading) * 8.0f, -86.2f, fixedSin(heading) * 8.0f};
    const std::vector<glm::vec3> points = walkTunnel(
        field, mainState, tunnel(start, heading, steps, 1.8f, 2.8f, -146.0f, -89.0f, 0.4f));
    if (drawChance(mainState, 0.7f))
      carveSideRoom(field, mainState, points.back(), 6.0f, 5.0f, 4.0f, 3.0f);
    deepPoints.insert(deepPoints.end(), points.begin(), points.end());
  }

  const float sz = randomRange(mainState, -25.0f, 25.0f);
  const float sx = randomRange(mainState, -25.0f, 25.0f);
  field.carveRoom({sx, -118.0f, sz}, {16.0f, 10.0f, 16.0f}, -124.0f);
  deepPoints.push_back({sx, -118.0f, sz});
  // The seven tunnels above have no target and may miss the low room; this guided walk guarantees
  // it a connection, ending 2 m above its floor.
  const std::vector<glm::vec3> points = walkTunnel(
      field, mainState,
      towards(tunnel({0.0f, -86.2f, 0.0f}, fixedAtan2(sz, sx), 30, 2.0f, 2.6f, -146.0f, -89.0f,
                     0.2f),
              {sx, -122.0f, sz}));
  deepPoints.insert(deepPoints.end(), points.begin(), points.end());
}

}  // namespace game
