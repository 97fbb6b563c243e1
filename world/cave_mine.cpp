// [SECTION] Mine area and passages
// [SECTION] Decoration and dead ends
// [SECTION] Stopes, levels and connections
// [SECTION] The layout
//
// Every expression keeps the order of its float operations and draws: the
// mine is rebuilt from the seed on every machine.
#include "world/cave_mine.h"

#include <algorithm>
#include <cmath>

#include "world/cave_random.h"
#include "world/fixed_math.h"

namespace game {

// [SECTION] Mine area and passages

bool isOutsideMineArea(const glm::vec3& p) {
  // Points exactly on a limit count as inside, because the tests are strict. levelRun repeats
  // these limits inline, so a change here has to be made there too.
  if (std::abs(p.x) > 52.0f || std::abs(p.z) > 52.0f || p.y > -10.0f) return true;
  // The lift column is a cylinder of 7 m radius around x = z = 0. Its limit starts at -16 m, so
  // the first level at -14 m can start right beside the axis.
  if (p.y < -16.0f && fixedSqrt(p.z * p.z + p.x * p.x) < 7.0f) return true;
  // Offsets from the deep hall's axis at x = 30, z = -28.
  const float hz = p.z + 28.0f, hx = p.x - 30.0f;
  return fixedSqrt(hz * hz + hx * hx) < 19.0f && p.y < -52.0f;
}

// Walks from start in steps that are 3 m long in plan, with the descent added on top. The start
// itself is kept without a test, so the result has at least one point; callers read its size to
// learn how far the walk got.
std::vector<glm::vec3> minePath(MineContext& ctx, const glm::vec3& start, float heading,
                                float length, float wander, float drop) {
  std::vector<glm::vec3> points{start};
  // At least one step, so a short or negative length cannot make the next line divide by zero. A
  // length of 10 gives 3 steps, and a drop of 6 then lowers each step by 2 m.
  const std::int32_t steps = std::max(1, static_cast<std::int32_t>(length / 3.0f));
  const float dy = (-drop) / static_cast<float>(steps);
  glm::vec3 p = start;
  for (std::int32_t i = 0; i < steps; ++i) {
    // The draw is made even when wander is 0, so a straight passage uses up as much of the stream
    // as a winding one with the same number of steps.
    heading = heading + (drawUnit(ctx.state) * (wander * 2.0f) - wander);
    p.x = fixedCos(heading) * 3.0f + p.x;
    p.y = dy + p.y;
    p.z = fixedSin(heading) * 3.0f + p.z;
    // The offending point is dropped. The descent was shared out over the planned steps, so a path
    // cut short also ends higher than the drop asked for.
    if (isOutsideMineArea(p)) break;
    points.push_back(p);
  }
  return points;
}

// Takes the path segment by segment: carve, sample, then track, then frames. The track and frame
// draws depend on the two flags, so changing a flag shifts every later draw of the mine stream.
void carveMinePassage(MineContext& ctx, const std::vector<glm::vec3>& path, bool withSupports,
                      bool withRails, float w, float h) {
  // Nothing is drawn for a path without a segment.
  if (path.size() < 2) return;
  float next = drawUnit(ctx.state) * 2.5f + 0.0f;  // along the passage to the first frame
  for (std::size_t i = 1; i < path.size(); ++i) {
    const glm::vec3 a = path[i - 1], b = path[i];
    // The bounds are the segment's own box widened by w + 1 m to the sides, 1 m below the floor
    // and h + 1 m above it.
    ctx.field.carvePassageSegment(
        {std::min(a.x, b.x) - (w + 1.0f), std::min(a.y, b.y) - 1.0f, std::min(a.z, b.z) - (w + 1.0f)},
        {std::max(a.x, b.x) + (w + 1.0f), std::max(a.y, b.y) + (h + 1.0f), std::max(a.z, b.z) + (w + 1.0f)},
        0.18f, a, b, w, h);
    const float dx = b.x - a.x, dz = b.z - a.z;
    const float len = fixedSqrt(dz * dz + dx * dx);
    if (len < 0.001f) continue;  // a vertical segment: nothing stands in it
    const float slope = (b.y - a.y) / len;
    const float l = fixedSqrt((dz * dz + 0.0f) + dx * dx);
    // Unit vector at right angles to the segment in plan: (-dz, 0, dx) over its length. A segment
    // along +x gives (0, 0, 1).
    const glm::vec3 across{(1.0f / l) * (-dz), (1.0f / l) * 0.0f, dx * (1.0f / l)};
    // Samples stand 1.3 m above the floor. The segment's end is left out because the next segment
    // begins with it: 3 m gives samples at 0 and 1.5.
    for (float g = 0.0f; g < len; g += 1.5f)
      ctx.allPoints.push_back({(dx / len) * g + a.x, slope * g + a.y + 1.3f, (dz / len) * g + a.z});
    if (withRails && !drawChance(ctx.state, 0.12f)) ctx.features.rails.push_back({a, b});
    if (withSupports) {
      // One segment can hold several frames or none. With len 3 and next 1.0 a frame stands at
      // 1.0; if the spacing drawn is 2.5, next becomes 3.5 and the following segment gets its
      // frame 0.5 m in.
      while (len > next) {
        const glm::vec3 position{(dx / len) * next + a.x, slope * next + a.y, (dz / len) * next + a.z};
        const float s = drawUnit(ctx.state);
        // Cumulative thresholds give the styles 0 to 3 shares of 68, 14, 10 and 8 percent; s =
        // 0.85 gives style 2.
        const std::uint8_t style = s < 0.68f ? 0 : s < 0.82f ? 1 : s < 0.92f ? 2 : 3;
        // The style is drawn before this test, so a frame left out uses the same draws as one that
        // stands, and the spacing still moves on.
        if (!drawChance(ctx.state, 0.06f)) {
          MineSupport support;
          support.position = position;
          support.across = across;
          // The frame is a little smaller than the opening: w = 1.4 and h = 2.7 give 1.28 and
          // 2.45.
          support.width = w - 0.12f;
          support.height = h - 0.25f;
          support.overShaft = 0;
          support.style = style;
          ctx.features.supports.push_back(support);
        }
        next = next + (drawUnit(ctx.state) * kSupportRange + 2.2f);
      }
      next = next - len;  // the spacing runs on across segment joints
    }
  }
}

// [SECTION] Decoration and dead ends

namespace {

MineCart cart(const glm::vec3& position, float yaw, bool tipped) {
  MineCart c;
  c.position = position;
  c.yaw = yaw;
  c.tipped = tipped ? 1 : 0;
  return c;
}

}  // namespace

// Carves the path first, then works along its points for branches, mounds and a cart. The path
// comes back unchanged so that the layout can keep it for stopes and connections.
std::vector<glm::vec3> decoratePassage(MineContext& ctx, std::vector<glm::vec3> p,
                                       std::int32_t branchRate) {
  carveMinePassage(ctx, p, true, true, 1.4f, 2.7f);
  const std::size_t n = p.size();
  // Later picks take a draw modulo n - 2, which would be zero for two points.
  if (n <= 2) return p;
  const auto nu = static_cast<std::uint32_t>(n);

  // m stops at n - 2 so that m + 1 exists; written as a sum, the test cannot wrap below zero.
  for (std::size_t m = 2; m + 2 <= n; ++m) {
    // The chance at each point is branchRate / n, so the number of branch sites hardly depends on
    // the length. With rate 6 and 13 points, 10 points are tested at 0.46 each, about 4.6 sites.
    if (!(static_cast<float>(branchRate) / static_cast<float>(n) > drawUnit(ctx.state))) continue;
    // The passage's direction at p[m], taken from the neighbours on both sides; branches leave it
    // at a quarter turn, give or take 0.15.
    const float o = fixedAtan2(p[m + 1].z - p[m - 1].z, p[m + 1].x - p[m - 1].x);
    for (const int side : {-1, 1}) {
      // The draw belongs to side -1 alone; side 1 is tried at every chosen point.
      if (side < 0 && drawChance(ctx.state, 0.45f)) continue;
      const float heading =
          (drawUnit(ctx.state) * 0.3f - 0.15f) + (static_cast<float>(side) * kQuarterTurn + o);
      const float length = drawUnit(ctx.state) * 20.0f + 8.0f;
      const glm::vec3 start{fixedCos(heading) * 1.7f + p[m].x, p[m].y,
                            fixedSin(heading) * 1.7f + p[m].z};
      const std::vector<glm::vec3> branch = minePath(ctx, start, heading, length, 0.03f, 0.0f);
      // A single point means the first step already left the mine area, so there is nothing to
      // carve.
      if (branch.size() <= 1) continue;
      const bool rails = drawChance(ctx.state, 0.25f);
      carveMinePassage(ctx, branch, true, rails, 1.4f, 2.7f);
      const glm::vec3 e = branch.back();
      // One draw settles the whole end: below 0.4 a working, up to 0.6 a mound, then nothing, and
      // above 0.85 a cart.
      const float g = drawUnit(ctx.state);
      if (g < 0.4f) {
        deadEndFeature(ctx, e, heading);
      } else if (g < 0.6f) {
        ctx.mounds.push_back({e, drawUnit(ctx.state) + 2.0f, kPassageMoundHeight});
      }
      if (g > 0.85f) {
        const float c = fixedCos(heading), s = fixedSin(heading);
        // The cart stands 2 m back from the end along the heading.
        ctx.features.carts.push_back(
            cart({e.x - (c + c), e.y, e.z - (s + s)}, heading, drawChance(ctx.state, 0.5f)));
      }
    }
  }

  const std::uint32_t count = drawInt(ctx.state) % 3u;
  for (std::uint32_t i = 0; i < count; ++i) {
    // z is drawn before x. Swapping the two lines would give a different mine for the same seed.
    const float zOff = drawUnit(ctx.state) * 1.2f - 0.6f;
    const float xOff = drawUnit(ctx.state) * 1.2f - 0.6f;
    // Picks a point from 2 to n - 1, so the mounds keep off the first two points.
    const std::size_t k = drawInt(ctx.state) % (nu - 2u) + 2u;
    const float radius = drawUnit(ctx.state) * kSupportRange + 1.2f;
    const float height = drawUnit(ctx.state) * kMoundHeightRange + 0.5f;
    ctx.mounds.push_back({{p[k].x + xOff, p[k].y, p[k].z + zOff}, radius, height});
  }

  if (drawChance(ctx.state, 0.7f)) {
    // Picks 1 to n - 2, which leaves a point k + 1 to aim the cart along the passage.
    const std::size_t k = drawInt(ctx.state) % (nu - 2u) + 1u;
    const float yaw = fixedAtan2(p[k + 1].z - p[k].z, p[k + 1].x - p[k].x);
    ctx.features.carts.push_back(cart(p[k], yaw, drawChance(ctx.state, 0.25f)));
  }
  return p;
}

void deadEndFeature(MineContext& ctx, const glm::vec3& e, float heading) {
  const float s = fixedSin(heading), c = fixedCos(heading);
  const std::uint32_t kind = drawInt(ctx.state) % 3u;
  if (kind == 0) {
    // A raise: a box reaching up from the end.
    const float d = drawUnit(ctx.state) * 5.0f + 8.0f;
    const float f = drawUnit(ctx.state) * 4.0f + 6.0f;
    // The far end is tested at floor and roof height. On failure the branch simply stays a plain
    // dead end, with the draws already spent.
    if (isOutsideMineArea({c * d + e.x, d * 0.0f + e.y, s * d + e.z}) ||
        isOutsideMineArea({c * d + e.x, (d * 0.0f + e.y) + f, s * d + e.z}))
      return;
    const float l = d * 0.5f;
    // The box begins 1 m behind the end, so it opens into the branch. With d = 10, l is 5 and the
    // centre lies 4 m ahead, so it runs from -1 to 9 m.
    const glm::vec3 centre{(l - 1.0f) * c + e.x, ((l - 1.0f) * 0.0f + e.y) + f * 0.5f,
                           (l - 1.0f) * s + e.z};
    // The box is aligned to the axes, so these are the half sizes that enclose a raise turned to
    // the heading. With l = 5, heading 0 gives 5 by 1.6 m, and a diagonal gives about 4.67 m both
    // ways.
    const glm::vec3 half{std::abs(-s) * 1.6f + std::abs(c) * l, (0.0f * l + 0.0f) + f * 0.5f,
                         std::abs(s) * l + std::abs(c) * 1.6f};
    ctx.field.carveBox({centre.x - half.x, centre.y - half.y, centre.z - half.z},
                       {centre.x + half.x, centre.y + half.y, centre.z + half.z}, 0.3f, centre, half);
    // Samples every 2 m, each at a drawn height between 1 m above the floor and 1 m below the
    // roof.
    for (float w = 0.0f; w < d; w += 2.0f)
      ctx.allPoints.push_back({c * w + e.x, (drawUnit(ctx.state) * ((f - 1.0f) - 1.0f) + 1.0f) + (w * 0.0f + e.y),
                               w * s + e.z});
  } else if (kind == 1) {
    // A grid of drifts: three along the heading, three across it.
    for (int i = -1; i <= 1; ++i) {
      // Drifts along the heading lie at -4.6, 0 and 4.6 m to the side and are 11 m long. Each one
      // is dropped on its own if either end falls outside the mine area.
      const float offset = static_cast<float>(i) * 4.6f;
      const glm::vec3 a{(-s) * offset + e.x, offset * 0.0f + e.y, c * offset + e.z};
      const glm::vec3 b{c * 11.0f + a.x, a.y, s * 11.0f + a.z};
      if (!isOutsideMineArea(a) && !isOutsideMineArea(b))
        carveMinePassage(ctx, {a, b}, false, false, 1.5f, 3.1f);
      // Cross drifts lie 0.6, 5.2 and 9.8 m ahead and reach 5.2 m to each side, 0.6 m past the
      // centre lines of the outer drifts.
      const float o = static_cast<float>(i + 1) * 4.6f + 0.6f;
      const float t = c * o + e.x, q = o * s + e.z, lat = (-s) * 5.2f;
      const glm::vec3 a2{t - lat, e.y, q - c * 5.2f};
      const glm::vec3 b2{lat + t, e.y, c * 5.2f + q};
      if (!isOutsideMineArea(a2) && !isOutsideMineArea(b2))
        carveMinePassage(ctx, {a2, b2}, false, false, 1.5f, 3.1f);
    }
  } else {
    // A chamber.
    const float rz = drawUnit(ctx.state) * 3.0f + 5.0f;
    const float ry = drawUnit(ctx.state) * 1.5f + 3.0f;
    const float rx = drawUnit(ctx.state) * 3.0f + 5.0f;
    const float g = rx * 0.7f;
    // The centre sits 0.45 ry above the floor, which stays level with the branch at e.y; with ry =
    // 4 that is 1.8 m.
    const glm::vec3 centre{c * g + e.x, (g * 0.0f + e.y) + ry * 0.45f, g * s + e.z};
    if (isOutsideMineArea(centre)) return;
    ctx.field.carveRoom(centre, {rx, ry, rz}, e.y);
    for (int i = 0; i < 6; ++i) {
      // Samples keep within 0.6 of the chamber's half sizes from its centre.
      const float zz = (drawUnit(ctx.state) * (rz * 2.0f) - rz) * 0.6f + centre.z;
      const float xx = (drawUnit(ctx.state) * (rx * 2.0f) - rx) * 0.6f + centre.x;
      ctx.allPoints.push_back({xx, centre.y, zz});
    }
    if (drawChance(ctx.state, 0.5f)) {
      const float mz = (drawUnit(ctx.state) * 4.0f - 2.0f) + centre.z;
      const float mx = (drawUnit(ctx.state) * 4.0f - 2.0f) + centre.x;
      const float radius = drawUnit(ctx.state) * kChamberMoundRange + 1.5f;
      const float height = drawUnit(ctx.state) * 0.6f + 0.6f;
      // Taking off the same 0.45 ry brings the mound's base back to the floor.
      ctx.mounds.push_back({{mx, centre.y - ry * 0.45f, mz}, radius, height});
    }
  }
}

// [SECTION] Stopes, levels and connections

std::size_t nearestPointXZ(const std::vector<glm::vec3>& points, const glm::vec3& position) {
  // Height is ignored, and the strict comparison keeps the earlier point on a tie. Callers index
  // with the result, so they must rule out an empty list first.
  std::size_t best = 0;
  float bestDistance = 0.0f;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const float dz = position.z - points[i].z, dx = position.x - points[i].x;
    const float d = fixedSqrt(dz * dz + dx * dx);
    if (i == 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

// Plans and tests the entry drift and the rooms' ends before it carves anything, so false leaves
// the field untouched and the caller can try elsewhere. The draws made up to then stay spent.
bool roomAndPillar(MineContext& ctx, const glm::vec3& start, float h, CoalSeam& coal) {
  const float s = fixedSin(h), c = fixedCos(h);
  const float length = drawUnit(ctx.state) * 3.0f + 7.0f;
  const std::vector<glm::vec3> drift =
      minePath(ctx, {c * 1.7f + start.x, start.y, s * 1.7f + start.z}, h, length, 0.0f, 0.0f);
  // The planned length of 7 to 10 m gives 3 or 4 points, so fewer than 3 means that the drift met
  // a limit.
  if (drift.size() < 3) return false;
  const glm::vec3 end = drift.back();
  const glm::vec3 near{c + end.x, end.y, s + end.z};
  const glm::vec3 far{c * 20.0f + near.x, near.y, s * 20.0f + near.z};
  // Tests both ends of the five rooms, which lie 12 and 6 m to either side of the drift's line and
  // on it.
  for (int i = 0; i <= 4; ++i) {
    const float w = static_cast<float>(i - 2) * 6.0f;
    for (const glm::vec3& j : {near, far})
      if (isOutsideMineArea({w * (-s) + j.x, w * 0.0f + j.y, w * c + j.z})) return false;
  }
  carveMinePassage(ctx, drift, true, drawChance(ctx.state, 0.5f), 1.4f, 2.7f);
  // Five rooms along the heading, four cross-cuts between them: the rock
  // left standing is the pillars.
  for (int j = 0; j <= 4; ++j) {
    const float b = static_cast<float>(j - 2) * 6.0f;
    // The middle room continues the entry drift; it alone draws for track.
    const bool rails = j == 2 && drawChance(ctx.state, 0.6f);
    const glm::vec3 a{b * (-s) + near.x, b * 0.0f + near.y, b * c + near.z};
    const glm::vec3 a2{(far.x - near.x) + a.x, (far.y - near.y) + a.y, (far.z - near.z) + a.z};
    carveMinePassage(ctx, {a, a2}, false, rails, 1.4f, 2.1f);
  }
  for (int k = 0; k <= 3; ++k) {
    // Cross-cuts lie 1, 7, 13 and 19 m along the rooms. Both sets are 2.8 m wide at 6 m spacing,
    // which leaves pillars about 3.2 m square. The reach of 13.4 m is 12 + 1.4, the outer wall of
    // the outer rooms.
    const float b = static_cast<float>(k) * 6.0f + 1.0f;
    const float px = c * b + near.x, pz = s * b + near.z;
    carveMinePassage(ctx, {{px - (-s) * 13.4f, near.y, pz - c * 13.4f}, {(-s) * 13.4f + px, near.y, pz + c * 13.4f}},
                     false, false, 1.4f, 2.1f);
  }
  coal = CoalSeam{};
  // The seam is level and centred 1 m above the floor. At 2.3 m thick it spans about the 2.1 m
  // height of the rooms, so coal shows in the pillars.
  coal.centre = {(far.x + near.x) * 0.5f, (far.y + near.y) * 0.5f + 1.0f, (far.z + near.z) * 0.5f};
  coal.radius = 19.0f;
  coal.thickness = 2.3f;
  coal.amplitude = 0.1f;
  coal.slopeX = 0.0f;
  coal.slopeZ = 0.0f;
  coal.seed = drawInt(ctx.state);
  if (drawChance(ctx.state, 0.7f)) {
    // 12 m along and 6 m across from near, which puts the mound on the centre line of a side room.
    const glm::vec3 at{((c * 6.0f) * 2.0f + near.x) + (-s) * 6.0f, near.y,
                       ((s * 6.0f) * 2.0f + near.z) + c * 6.0f};
    const float radius = drawUnit(ctx.state) * kBandDivisor + 1.5f;
    const float height = drawUnit(ctx.state) * kMoundHeightRange + 0.6f;
    ctx.mounds.push_back({at, radius, height});
  }
  if (drawChance(ctx.state, 0.6f))
    ctx.features.carts.push_back(
        cart({c * 3.0f + near.x, near.y, s * 3.0f + near.z}, h, drawChance(ctx.state, 0.3f)));
  return true;
}

// Steps along the seam 3 m at a time and keeps the longest stretch the mine may use. It carves
// nothing, so the layout can throw a seam away and try another.
std::vector<glm::vec3> levelRun(MineContext& ctx, const IronSeam& seam, float levelY, float sign) {
  const glm::vec3 &c = seam.centre, &u = seam.u, &v = seam.v, &w = seam.w;
  const float wl = fixedSqrt((w.x * w.x + 0.0f) + w.z * w.z);
  const float extra = drawUnit(ctx.state) * 6.0f + 4.0f;
  float t = (-seam.alongU) - extra;
  // How far to go along v to reach levelY from the seam's centre. v.y must not be zero, and u is
  // taken as level.
  const float r = (levelY - c.y) / v.y;
  std::vector<glm::vec3> best, run;
  while (t <= seam.alongU + extra) {
    // Shifts the point 1.75 m sideways from the seam's middle, along the horizontal part of w;
    // sign chooses the side.
    const float x = ((u.x * t + c.x) + r * v.x) + (((1.0f / wl) * w.x) * sign) * 1.75f;
    const float z = ((u.z * t + c.z) + r * v.z) + (((1.0f / wl) * w.z) * sign) * 1.75f;
    const float axis = fixedSqrt(x * x + z * z);
    const float hx = x - 30.0f, hz = z + 28.0f;
    // The limits of isOutsideMineArea, plus a wider ring: a level stays 10 m from the lift's axis
    // instead of 7.
    const bool allowed = std::abs(x) <= 52.0f && std::abs(z) <= 52.0f && levelY <= -10.0f &&
                         !(levelY < -16.0f && axis < 7.0f) &&
                         !(fixedSqrt(hx * hx + hz * hz) < 19.0f && levelY < -52.0f) && axis >= 10.0f;
    if (allowed) {
      run.push_back({x, levelY, z});
    } else {
      // A forbidden point ends the run. On equal lengths the earlier run stays.
      if (run.size() > best.size()) best = run;
      run.clear();
    }
    t = t + 3.0f;
  }
  // The run still open when the seam ends has not been compared yet.
  if (run.size() > best.size()) best = run;
  return best;
}

// Moves along the seam, choosing a width, a height and whether to dig at each stop. These draws
// come before the tests on the level, so the stream advances the same way whether a stope fits or
// not.
void stopesAlongSeam(MineContext& ctx, const IronSeam& seam, const std::vector<glm::vec3>& level,
                     float levelY) {
  const glm::vec3 &c = seam.centre, &u = seam.u, &v = seam.v;
  float d = (drawUnit(ctx.state) * 5.0f + 3.0f) - seam.alongU;
  while (seam.alongU - 4.0f > d) {
    const float f = drawUnit(ctx.state) * 3.0f + 4.0f;
    const float r2 = drawUnit(ctx.state);
    const bool chosen = drawChance(ctx.state, 0.7f);
    if (chosen && !level.empty()) {
      const float g = (levelY - c.y) / v.y;
      // The stope rises 5 to 9 m above the level but stops 1 m short of the seam's top; what is
      // left must exceed 3 m to be worth carving.
      const float h = std::min((r2 * 4.0f + 5.0f) + g, seam.up - 1.0f);
      if (h > g + 3.0f) {
        const float half = f * 0.5f;
        const float a = half + d;
        auto onSeam = [&](float along) {
          return glm::vec3{(a * u.x + c.x) + v.x * along, (a * u.y + c.y) + v.y * along,
                           (a * u.z + c.z) + v.z * along};
        };
        const glm::vec3 bottom = onSeam(g), top = onSeam(h);
        const glm::vec3 q = level[nearestPointXZ(level, bottom)];
        const float qx = bottom.x - q.x, qz = bottom.z - q.z;
        // The foot must lie within 4 m of a point of the level in plan, since the level may cover
        // just part of the seam.
        if (fixedSqrt(qx * qx + qz * qz) < 4.0f && !isOutsideMineArea(bottom) && !isOutsideMineArea(top)) {
          // The box is given in the seam's own axes. The extra 0.4 m of half height carries it
          // past both ends, so its foot cuts below the level's height.
          ctx.field.carveOrientedBox(seam, {a, (h + g) * 0.5f, 0.0f}, {half, (h - g) * 0.5f + 0.4f, 1.15f},
                                     0.3f);
          for (float gg = g + 1.0f; gg < h; gg += 2.0f) ctx.allPoints.push_back(onSeam(gg));
        }
      }
    }
    // Moves on by the stope's width plus 3 to 6 m, which is the rock left between neighbours.
    d = d + ((drawUnit(ctx.state) * 3.0f + 3.0f) + f);
  }
}

// Tries up to 24 ramps from U down to L and then two shafts. The shafts are tried even if no ramp
// succeeds.
void connectLevels(MineContext& ctx, const std::vector<glm::vec3>& U, const std::vector<glm::vec3>& L) {
  // Three points are needed because the picks below use a point with a neighbour on each side, and
  // a span of zero would divide by zero.
  if (U.size() < 3 || L.size() < 3) return;
  // The first points stand for the height of the whole passage.
  const float drop = U[0].y - L[0].y;
  const auto uSpan = static_cast<std::uint32_t>(U.size() - 2);
  for (int attempt = 0; attempt < 24; ++attempt) {
    const std::size_t k = drawInt(ctx.state) % uSpan;
    const float side = drawChance(ctx.state, 0.5f) ? kQuarterTurn : -kQuarterTurn;
    const float jitter = drawUnit(ctx.state) * 0.6f - 0.3f;
    const float heading = (fixedAtan2(U[k + 2].z - U[k].z, U[k + 2].x - U[k].x) + side) + jitter;
    // A ramp is at least 2.6 times as long as its drop, which bounds the slope: 11 m down takes
    // 28.6 m or more.
    const float factor = drawUnit(ctx.state) * kRampLengthRange + 2.6f;
    const float length = factor * drop;
    std::vector<glm::vec3> ramp = minePath(
        ctx, {fixedCos(heading) * 1.4f + U[k + 1].x, U[k + 1].y, fixedSin(heading) * 1.4f + U[k + 1].z},
        heading, length, 0.02f, drop);
    // A ramp that met the mine's limits is too short; a ramp up (a negative
    // length) never passes.
    const std::int32_t wanted = static_cast<std::int32_t>(length / 3.0f);
    // A full ramp has wanted + 1 points, so one missing step is still accepted: a length of 28.6
    // gives wanted = 9 and a full path of 10 points, and 9 pass.
    if (wanted < 0 || static_cast<std::int64_t>(ramp.size()) < wanted) continue;
    // Sets the end exactly on the lower level, which absorbs rounding and a missing last step.
    ramp.back().y = L[0].y;
    carveMinePassage(ctx, ramp, true, false, 1.4f, 2.7f);
    const glm::vec3 e = ramp.back();
    const glm::vec3 q = L[nearestPointXZ(L, e)];
    const float ex = e.x - q.x, ez = e.z - q.z;
    // The end is already at the lower passage, so no link is needed.
    if (fixedSqrt(ex * ex + ez * ez) <= 1.0f) break;
    const glm::vec3 diff{q.x - e.x, q.y - e.y, q.z - e.z};
    const float distance = fixedSqrt((diff.x * diff.x + diff.y * diff.y) + diff.z * diff.z);
    // Link points lie at least 3 m apart, unless the whole link is shorter; the minimum of 1 keeps
    // the division below valid.
    const std::int32_t m = std::max(1, static_cast<std::int32_t>(distance / 3.0f));
    std::vector<glm::vec3> link{e};
    bool inside = !isOutsideMineArea(e);
    for (std::int32_t j = 1; j <= m; ++j) {
      const float t = static_cast<float>(j) / static_cast<float>(m);
      link.push_back({e.x + t * diff.x, e.y + t * diff.y, e.z + t * diff.z});
      inside = inside && !isOutsideMineArea(link.back());
    }
    if (!inside) continue;  // the ramp stays carved
    carveMinePassage(ctx, link, true, false, 1.4f, 2.7f);
    break;
  }

  const auto lSpan = static_cast<std::uint32_t>(L.size() - 2);
  for (int j = 0; j < 2; ++j) {
    const glm::vec3 f = L[drawInt(ctx.state) % lSpan + 1u];
    const glm::vec3 q = U[nearestPointXZ(U, f)];
    const float dx = q.x - f.x, dz = q.z - f.z;
    const float m = fixedSqrt(dx * dx + dz * dz);
    // A shaft too far from the lower passage is skipped without another try, so a pair of levels
    // gets two, one or none.
    if (m > 14.0f) continue;
    const float mid = (f.y + q.y) * 0.5f;
    // The extra 0.2 m cuts through the floor above and below the one beneath. Heights of -25 and
    // -14 give mid -19.5 and half height 5.7, a shaft from -25.2 to -13.8.
    const float halfH = (q.y - f.y) * 0.5f + 0.2f;
    ctx.field.carveBox({q.x - 1.1f, mid - halfH, q.z - 1.1f}, {q.x + 1.1f, halfH + mid, q.z + 1.1f}, 0.15f,
                       {q.x, mid, q.z}, {1.1f, halfH, 1.1f});
    // Joins the shaft's foot to the lower passage when they are more than 1 m apart.
    if (m > 1.0f) carveMinePassage(ctx, {{q.x, f.y, q.z}, f}, true, false, 1.4f, 2.7f);
    MineSupport frame;
    frame.position = q;
    frame.across = {1.0f, 0.0f, 0.0f};
    frame.width = 1.25f;
    frame.height = 2.4f;
    // Marks the frame at the shaft's top, which belongs to no passage; its direction is fixed
    // along x for that reason.
    frame.overShaft = 1;
    frame.style = 0;
    ctx.features.supports.push_back(frame);
    for (float y = f.y + 1.0f; y < q.y; y += 2.0f) ctx.allPoints.push_back({q.x, y, q.z});
  }
}

// [SECTION] The layout

MineLayout layOutMineLevels(MineContext& ctx, const std::vector<glm::vec3>& mainPath,
                            std::vector<IronSeam>& ironSeams, std::vector<CoalSeam>& coalSeams) {
  MineLayout layout;
  // The first level leaves the first room both ways along z.
  float length = drawUnit(ctx.state) * 10.0f + 36.0f;
  // A small turn either way from the -z direction; the second passage does the same towards +z.
  float heading = (drawUnit(ctx.state) * 0.2f - 0.1f) - kQuarterTurn;
  const std::vector<glm::vec3> A =
      decoratePassage(ctx, minePath(ctx, {0.0f, -14.0f, -7.0f}, heading, length, 0.035f, 0.0f), 6);
  length = drawUnit(ctx.state) * 10.0f + 36.0f;
  heading = (drawUnit(ctx.state) * 0.2f - 0.1f) + kQuarterTurn;
  const std::vector<glm::vec3> B =
      decoratePassage(ctx, minePath(ctx, {0.0f, -14.0f, 7.0f}, heading, length, 0.035f, 0.0f), 6);

  for (int attempt = 0; attempt < 12; ++attempt) {
    const std::vector<glm::vec3>& P = drawChance(ctx.state, 0.5f) ? A : B;
    // The pick below needs points up to k + 6. With 8 points k is 0 or 1, and the stope leaves
    // from p[5] or p[6], well away from the first room.
    if (P.size() < 8) continue;
    const std::size_t k = drawInt(ctx.state) % static_cast<std::uint32_t>(P.size() - 6);
    const float dx = P[k + 6].x - P[k + 4].x, dz = P[k + 6].z - P[k + 4].z;
    const float side = drawChance(ctx.state, 0.5f) ? kQuarterTurn : -kQuarterTurn;
    CoalSeam coal;
    if (roomAndPillar(ctx, P[k + 5], fixedAtan2(dz, dx) + side, coal)) {
      coalSeams.push_back(coal);
      break;
    }
  }

  {
    const std::vector<glm::vec3>& P = drawChance(ctx.state, 0.5f) ? A : B;
    if (P.size() > 4) {
      // Picks one of the points 2 to 5, or fewer on a short passage: 5 points leave 2 to 4.
      const auto span = static_cast<std::uint32_t>(std::min<std::size_t>(P.size() - 2, 4));
      const glm::vec3 q = P[drawInt(ctx.state) % span + 2u];
      const float a7 = drawUnit(ctx.state) * 0.5f + 1.0f;
      const float a6 = drawUnit(ctx.state) * 3.0f + 5.0f;
      const float a5 = drawUnit(ctx.state) * 2.0f + 3.0f;
      const float a4 = drawUnit(ctx.state) * 4.0f + 7.0f;
      const float z = (drawUnit(ctx.state) * 6.0f - 3.0f) + q.z;
      const float x = (drawUnit(ctx.state) * 6.0f - 3.0f) + q.x;
      ironSeams.push_back(makeIronSeam(ctx.state, {x, q.y + 1.5f, z}, a4, a5, a6, a7));
    }
  }

  // Both halves count as one level. The step from A's end to B's start is no real passage; the
  // list serves for picking points and is never carved as a whole.
  std::vector<glm::vec3> first = A;
  first.insert(first.end(), B.begin(), B.end());
  layout.passages.push_back(std::move(first));

  for (int i = 1; i <= 3; ++i) {
    // Levels lie at -25, -36 and -47 m, 11 m apart.
    const float Y = -14.0f - 11.0f * static_cast<float>(i);
    IronSeam R;
    std::vector<glm::vec3> run;
    // Draws a whole new seam each time until 11 points, 30 m of passage, fit along it. R then
    // holds the seam that belongs to run.
    for (int attempt = 0; attempt < 40 && run.size() < 11; ++attempt) {
      const float a7 = drawUnit(ctx.state) * 0.5f + 1.1f;
      const float a6 = drawUnit(ctx.state) * 6.0f + 8.0f;
      const float a5 = drawUnit(ctx.state) * 4.0f + 9.0f;
      const float a4 = drawUnit(ctx.state) * 12.0f + 22.0f;
      const float x = drawUnit(ctx.state) * 64.0f - 32.0f;
      const float y = (drawUnit(ctx.state) * 6.0f - 3.0f) + Y;
      const float z = drawUnit(ctx.state) * 64.0f - 32.0f;
      R = makeIronSeam(ctx.state, {x, y, z}, a4, a5, a6, a7);
      const float sign = drawChance(ctx.state, 0.5f) ? 1.0f : -1.0f;
      run = levelRun(ctx, R, Y, sign);
    }
    if (run.size() >= 11) {
      ++layout.levelsBuilt;
      ironSeams.push_back(R);
      layout.passages.push_back(decoratePassage(ctx, run, 9));
      stopesAlongSeam(ctx, R, layout.passages.back(), Y);
    } else {
      // No seam to follow: a passage across the whole mine from an edge.
      const bool even = ((drawInt(ctx.state) + static_cast<std::uint32_t>(i)) & 1u) == 0;
      const float s = drawChance(ctx.state, 0.5f) ? 1.0f : -1.0f;
      // An offset of 10 to 30 m to either side keeps the straight line off the lift column.
      const float v = (drawUnit(ctx.state) * 20.0f + 10.0f) * s;
      const bool a = drawChance(ctx.state, 0.5f);
      glm::vec3 start;
      float h;
      if (even) {
        start = a ? glm::vec3{48.0f, Y, v} : glm::vec3{-48.0f, Y, v};
        h = a ? kHalfTurn : 0.0f;
      } else {
        start = a ? glm::vec3{v, Y, 48.0f} : glm::vec3{v, Y, -48.0f};
        h = a ? -kQuarterTurn : kQuarterTurn;
      }
      // 94 m gives 31 steps, so a start at -48 can reach about 45, still inside the 52 m limit.
      layout.passages.push_back(decoratePassage(ctx, minePath(ctx, start, h, 94.0f, 0.035f, 0.0f), 11));
    }
  }

  // Runs once every level exists. Adding it to the loop above would change the order of draws.
  for (std::size_t l = 1; l < layout.passages.size(); ++l)
    connectLevels(ctx, layout.passages[l - 1], layout.passages[l]);

  const std::vector<glm::vec3>& last = layout.passages.back();
  if (!last.empty() && mainPath.size() > 4) {
    std::vector<glm::vec3> below;
    // Keeps the natural ramp's points more than 8 m below the deepest level, in path order, so the
    // drop computed from the first of them is positive.
    for (const glm::vec3& p : mainPath)
      if (p.y < last[0].y - 8.0f && !isOutsideMineArea(p)) below.push_back(p);
    if (!below.empty()) connectLevels(ctx, last, below);
  }
  return layout;
}

}  // namespace game
