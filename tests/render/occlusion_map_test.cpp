// The map of rock over the screen: what it hides behind a wall and what it
// must leave alone, and, against a brute-force ray test in double precision,
// that nothing it hides has a line of sight from the eye.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "render/occlusion_map.h"

namespace {

using render::OcclusionMap;

constexpr float kNear = 0.04f;

struct Box {
  glm::vec3 low{0.0f}, high{0.0f};
};

glm::mat4 gameProjection(float aspect, bool flipped) {
  glm::mat4 proj = glm::perspectiveRH_ZO(glm::radians(75.0f), aspect, kNear, 900.0f);
  if (flipped) proj[1][1] = -proj[1][1];
  return proj;
}

// The camera of the table: at `kEye`, looking down -z, so a box given as
// (right, up, ahead) ranges stands `ahead` metres in front of the eye.
const glm::vec3 kEye(1.5f, -20.25f, 3.0f);

Box ahead(glm::vec2 right, glm::vec2 up, glm::vec2 distance) {
  return {kEye + glm::vec3(right.x, up.x, -distance.y), kEye + glm::vec3(right.y, up.y, -distance.x)};
}

// How far right, `distance` ahead, lies tile column `tile` (fractions of a
// tile included) of the 16:9 picture.
float rightAtTile(float tile, float distance) {
  const float halfWidth = std::tan(glm::radians(37.5f)) * 16.0f / 9.0f;
  return (tile / (0.5f * OcclusionMap::kTilesX) - 1.0f) * halfWidth * distance;
}

// How far up, `distance` ahead, lies tile row `row` of the game's picture
// (its y axis turned over, so row 0 is the top).
float upAtRow(float row, float distance) {
  return (1.0f - row / (0.5f * OcclusionMap::kTilesY)) * std::tan(glm::radians(37.5f)) * distance;
}

struct MapCase {
  const char* name;
  std::vector<Box> rock;
  Box query;
  bool hidden;
  int laidIn;           // occluders() after laying in the rock
  bool flipped = true;  // the game's projection, its y axis turned over
};

TEST(OcclusionMap, WhatAWallHidesAndWhatItLeavesAlone) {
  // A wall 6 m wide and 4 m high, 5 to 6 m ahead: on screen it reaches
  // 3/5 = 0.6 to either side (in units of the distance ahead).
  const Box wall = ahead({-3, 3}, {-2, 2}, {5, 6});
  // A slab of floor 1 m under the eye, from 2 m behind it to 6 m ahead:
  // the near plane cuts it, and its front part still covers the ground
  // below the horizon.
  const Box floor = ahead({-3, 3}, {-3, -1}, {-2, 6});
  const std::vector<MapCase> cases = {
      {"a box behind the wall", {wall}, ahead({-0.5f, 0.5f}, {-0.5f, 0.5f}, {8, 9}), true, 1},
      {"the same, the y axis the right way up", {wall}, ahead({-0.5f, 0.5f}, {-0.5f, 0.5f}, {8, 9}), true, 1, false},
      {"a box in front of the wall", {wall}, ahead({-0.5f, 0.5f}, {-0.5f, 0.5f}, {3, 4}), false, 1},
      {"the same, the y axis the right way up", {wall}, ahead({-0.5f, 0.5f}, {-0.5f, 0.5f}, {3, 4}), false, 1, false},
      {"a box that reaches into the wall", {wall}, ahead({-0.5f, 0.5f}, {-0.5f, 0.5f}, {5.5f, 9}), false, 1},
      {"a box touching the wall's back", {wall}, ahead({-0.5f, 0.5f}, {-0.5f, 0.5f}, {6, 7}), false, 1},
      {"a box a little behind the wall's back", {wall}, ahead({-0.5f, 0.5f}, {-0.5f, 0.5f}, {6.1f, 7}), true, 1},
      // 6/9 = 0.67 on screen: just beside the wall's edge at 0.6.
      {"a box beside the wall's edge", {wall}, ahead({6, 7}, {-0.5f, 0.5f}, {8, 9}), false, 1},
      {"a box above the wall's top edge", {wall}, ahead({-0.5f, 0.5f}, {4.0f, 4.5f}, {8, 9}), false, 1},
      // 2/9 to 6/8: its right part pokes out past the edge.
      {"a box poking out past the wall's edge", {wall}, ahead({2, 6}, {-0.5f, 0.5f}, {8, 9}), false, 1},
      // The edge four fifths of the way across a tile, the box a tenth of a
      // tile past it: that tile is not wholly covered.
      {"a box a tenth of a tile past the wall's edge", {ahead({-3, rightAtTile(115.8f, 5)}, {-2, 2}, {5, 6})},
       ahead({0, rightAtTile(115.9f, 8)}, {-0.5f, 0.5f}, {8, 9}), false, 1},
      // The edge three tenths of the way across a tile, the box a tenth past it.
      {"a box a tenth of a tile past an edge early in a tile", {ahead({-3, rightAtTile(115.3f, 5)}, {-2, 2}, {5, 6})},
       ahead({0, rightAtTile(115.4f, 8)}, {-0.5f, 0.5f}, {8, 9}), false, 1},
      {"a box a tenth of a row above the wall's top edge", {ahead({-3, 3}, {-2, upAtRow(20.7f, 5)}, {5, 6})},
       ahead({-0.5f, 0.5f}, {0, upAtRow(20.6f, 8)}, {8, 9}), false, 1},
      {"a box a tile short of the wall's edge", {ahead({-3, rightAtTile(115.8f, 5)}, {-2, 2}, {5, 6})},
       ahead({0, rightAtTile(114.7f, 8)}, {-0.5f, 0.5f}, {8, 9}), true, 1},
      {"a box reaching behind the eye", {wall}, ahead({-0.5f, 0.5f}, {-0.5f, 0.5f}, {-1, 9}), false, 1},
      {"a box reaching in front of the near plane", {wall}, ahead({-0.5f, 0.5f}, {-0.5f, 0.5f}, {0.02f, 9}), false, 1},
      {"a box the eye stands in hides nothing", {ahead({-5, 5}, {-5, 5}, {-5, 5})},
       ahead({-0.5f, 0.5f}, {-0.5f, 0.5f}, {8, 9}), false, 0},
      {"a box a fifth of a metre ahead of the eye hides nothing", {ahead({-3, 3}, {-3, 3}, {0.2f, 3})},
       ahead({-0.5f, 0.5f}, {-0.5f, 0.5f}, {8, 9}), false, 0},
      {"a box a third of a metre ahead of the eye is laid in", {ahead({-3, 3}, {-3, 3}, {0.3f, 3})},
       ahead({-0.5f, 0.5f}, {-0.5f, 0.5f}, {8, 9}), true, 1},
      // The line to (0, -4.5, 7) crosses the slab's top 1.6 m ahead.
      {"ground beneath a floor cut by the near plane", {floor}, ahead({-0.5f, 0.5f}, {-5, -4.5f}, {7, 8}), true, 1},
      {"the same, the y axis the right way up", {floor}, ahead({-0.5f, 0.5f}, {-5, -4.5f}, {7, 8}), true, 1, false},
      {"above the horizon of a floor cut by the near plane", {floor}, ahead({-0.5f, 0.5f}, {-0.5f, 0.5f}, {8, 9}),
       false, 1},
      {"ground beneath the floor, nearer than its far edge", {floor}, ahead({-0.5f, 0.5f}, {-3.3f, -3.1f}, {5, 5.5f}),
       false, 1},
      {"a box behind one of two walls side by side",
       {ahead({-3, 0}, {-2, 2}, {5, 6}), ahead({0, 3}, {-2, 2}, {5, 6})}, ahead({-2.5f, -1.5f}, {-0.5f, 0.5f}, {8, 9}),
       true, 2},
      {"an empty map", {}, ahead({-0.5f, 0.5f}, {-0.5f, 0.5f}, {8, 9}), false, 0},
      // Wholly behind the wall on screen: it lowers no tile and is not counted.
      {"a smaller wall behind the wall", {wall, ahead({-2, 2}, {-1, 1}, {7, 8})},
       ahead({-0.5f, 0.5f}, {-0.5f, 0.5f}, {8, 9}), true, 1},
      // Far away and narrow: under a tile on screen, so it covers none.
      {"a post too thin to cover a tile", {ahead({-0.01f, 0.01f}, {-2, 2}, {5, 6})},
       ahead({-0.001f, 0.001f}, {-0.5f, 0.5f}, {8, 9}), false, 0},
  };
  const glm::mat4 view = glm::lookAt(kEye, kEye + glm::vec3(0, 0, -1), glm::vec3(0, 1, 0));
  for (const MapCase& k : cases) {
    SCOPED_TRACE(k.name);
    OcclusionMap map;
    map.begin(view, gameProjection(16.0f / 9.0f, k.flipped));
    for (const Box& b : k.rock) map.addOccluder(b.low, b.high);
    EXPECT_EQ(map.occluders(), k.laidIn);
    EXPECT_EQ(map.hidden(k.query.low, k.query.high), k.hidden);
  }

  // A tile keeps the farthest corner's distance of the wall over it.
  OcclusionMap map;
  map.begin(view, gameProjection(16.0f / 9.0f, true));
  map.addOccluder(wall.low, wall.high);
  EXPECT_FLOAT_EQ(map.tileDistance(OcclusionMap::kTilesX / 2, OcclusionMap::kTilesY / 2), 6.0f);
  EXPECT_EQ(map.tileDistance(0, 0), std::numeric_limits<float>::infinity());
  // begin empties it for the next frame.
  map.begin(view, gameProjection(16.0f / 9.0f, true));
  EXPECT_EQ(map.occluders(), 0);
  EXPECT_FALSE(map.hidden(cases[0].query.low, cases[0].query.high));
}

// [SECTION] Against brute force

// Uniform in [lo, hi) from the generator's raw output, the same on every
// standard library.
struct Draw {
  std::mt19937 rng{20261219u};
  double operator()(double lo, double hi) { return lo + (hi - lo) * (static_cast<double>(rng()) / 4294967296.0); }
};

struct DCamera {
  glm::dmat4 viewProj{1.0};
  glm::dvec3 eye{0.0};
  double near = kNear;
};

glm::dvec4 clipOf(const DCamera& cam, const glm::dvec3& p) { return cam.viewProj * glm::dvec4(p, 1.0); }

// Where the segment from a to b is inside the box, as parameters 0..1;
// false when it misses.
bool segmentInBox(const glm::dvec3& a, const glm::dvec3& b, const Box& box, double& enter, double& exit) {
  enter = 0.0;
  exit = 1.0;
  for (int axis = 0; axis < 3; ++axis) {
    const double d = b[axis] - a[axis], lo = box.low[axis], hi = box.high[axis];
    if (d == 0.0) {
      if (a[axis] <= lo || a[axis] >= hi) return false;
      continue;
    }
    double t0 = (lo - a[axis]) / d, t1 = (hi - a[axis]) / d;
    if (t0 > t1) std::swap(t0, t1);
    enter = std::max(enter, t0);
    exit = std::min(exit, t1);
  }
  return exit > enter;
}

// The eye cannot look past rock it stands in or next to: the map leaves
// such boxes out, and so does the truth here.
bool nearEye(const Box& box, const glm::dvec3& eye) {
  for (int axis = 0; axis < 3; ++axis)
    if (eye[axis] <= box.low[axis] - 0.25 || eye[axis] >= box.high[axis] + 0.25) return false;
  return true;
}

// True when the line of sight from the eye to p passes through the inside
// of some box, in front of the near plane and before reaching p.
bool lineOfSightBlocked(const DCamera& cam, const std::vector<Box>& rock, const glm::dvec3& p, double pw) {
  const double tNear = cam.near / pw;
  for (const Box& box : rock) {
    if (nearEye(box, cam.eye)) continue;
    double enter = 0.0, exit = 0.0;
    if (!segmentInBox(cam.eye, p, box, enter, exit)) continue;
    if (std::min(exit, 1.0) > std::max(enter, tNear)) return true;
  }
  return false;
}

// Points over a box's faces (a 9 x 9 grid on each, edges and corners
// included) that are in front of the near plane and on screen, and not
// behind rock.
int pointsInSight(const DCamera& cam, const std::vector<Box>& rock, const Box& box) {
  constexpr int kSteps = 8;
  int seen = 0;
  for (int axis = 0; axis < 3; ++axis)
    for (int side = 0; side < 2; ++side)
      for (int i = 0; i <= kSteps; ++i)
        for (int j = 0; j <= kSteps; ++j) {
          glm::dvec3 p;
          const int u = (axis + 1) % 3, v = (axis + 2) % 3;
          p[axis] = side ? box.high[axis] : box.low[axis];
          p[u] = box.low[u] + (box.high[u] - box.low[u]) * i / kSteps;
          p[v] = box.low[v] + (box.high[v] - box.low[v]) * j / kSteps;
          const glm::dvec4 c = clipOf(cam, p);
          if (c.w < cam.near || std::abs(c.x) > c.w || std::abs(c.y) > c.w) continue;
          if (!lineOfSightBlocked(cam, rock, p, c.w)) ++seen;
        }
  return seen;
}

TEST(OcclusionMap, NothingItHidesHasALineOfSightFromTheEye) {
  Draw draw;
  int queries = 0, hiddenCount = 0, wrong = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const glm::vec3 eye(static_cast<float>(draw(-40, 40)), static_cast<float>(draw(-60, -1)),
                        static_cast<float>(draw(-40, 40)));
    const double yaw = draw(0, 6.2831853), pitch = draw(-1.2, 1.2);
    const glm::vec3 forward(static_cast<float>(std::cos(pitch) * std::cos(yaw)), static_cast<float>(std::sin(pitch)),
                            static_cast<float>(std::cos(pitch) * std::sin(yaw)));
    const glm::vec3 right = glm::normalize(glm::cross(forward, glm::vec3(0, 1, 0)));
    const glm::vec3 up = glm::cross(right, forward);
    // Half the views rolled, as a shaken camera is, so that the edges of
    // the rock run slantwise over the tiles.
    const float roll = trial % 2 ? static_cast<float>(draw(-0.6, 0.6)) : 0.0f;
    const glm::mat4 view = glm::lookAt(eye, eye + forward, std::cos(roll) * up + std::sin(roll) * right);
    const glm::mat4 proj = gameProjection(trial % 3 == 0 ? 4.0f / 3.0f : 16.0f / 9.0f, trial % 2 == 0);
    DCamera cam;
    cam.viewProj = glm::dmat4(proj) * glm::dmat4(view);
    cam.eye = glm::dvec3(glm::inverse(glm::dmat4(view))[3]);

    // A point between lo and hi metres ahead, up to `spread` times that
    // distance off the view axis.
    auto around = [&](double lo, double hi, double spread) {
      const double d = draw(lo, hi);
      return eye + forward * static_cast<float>(d) + right * static_cast<float>(draw(-spread, spread) * d) +
             up * static_cast<float>(draw(-spread, spread) * d);
    };
    auto boxAt = [&](const glm::vec3& centre, double smallest, double largest) {
      const glm::vec3 half(static_cast<float>(draw(smallest, largest)), static_cast<float>(draw(smallest, largest)),
                           static_cast<float>(draw(smallest, largest)));
      return Box{centre - half, centre + half};
    };

    // Rock: walls ahead, some about the eye that the near plane cuts (or
    // that hold the eye itself), and a long wall a little beside the eye,
    // as a tunnel's side is.
    std::vector<Box> rock;
    const int walls = 2 + static_cast<int>(draw(0, 5));
    for (int i = 0; i < walls; ++i) rock.push_back(boxAt(around(2, 14, 0.6), 0.3, 5));
    for (int i = 0; i < 2; ++i) rock.push_back(boxAt(eye + glm::vec3(draw(-3, 3), draw(-3, 3), draw(-3, 3)), 0.2, 3));
    Box side = boxAt(eye + forward * static_cast<float>(draw(-5, 5)), 0.5, 16);
    const int across = trial % 3;
    const float gap = static_cast<float>(draw(0.26, 0.6)), thick = static_cast<float>(draw(0.5, 16));
    if (trial % 2 == 0) {
      side.low[across] = eye[across] + gap;
      side.high[across] = side.low[across] + thick;
    } else {
      side.high[across] = eye[across] - gap;
      side.low[across] = side.high[across] - thick;
    }
    rock.push_back(side);

    OcclusionMap map;
    map.begin(view, proj);
    for (const Box& b : rock) map.addOccluder(b.low, b.high);

    for (int q = 0; q < 60; ++q) {
      // Behind the walls, about the eye, and, for half of them, small ones
      // behind a point on an edge of a wall, across the edge of its cover.
      Box query = boxAt(around(3, 40, 0.5), 0.05, 2.5);
      if (q % 6 == 4) query = boxAt(eye + glm::vec3(draw(-4, 4), draw(-4, 4), draw(-4, 4)), 0.05, 2);
      if (q % 2 == 1) {
        const Box& wall = rock[static_cast<std::size_t>(draw(0, walls))];
        const int along = static_cast<int>(draw(0, 3)), corner = static_cast<int>(draw(0, 8));
        glm::vec3 p(corner & 1 ? wall.high.x : wall.low.x, corner & 2 ? wall.high.y : wall.low.y,
                    corner & 4 ? wall.high.z : wall.low.z);
        p[along] = static_cast<float>(draw(wall.low[along], wall.high[along]));
        // From a tenth of a tile to two tiles across on screen (a tile is
        // about a sixtieth of the distance).
        const glm::vec3 at = eye + (p - eye) * static_cast<float>(draw(1.1, 3));
        const double distance = glm::length(at - eye);
        query = boxAt(at, 0.001 * distance, 0.016 * distance);
      }
      ++queries;
      if (!map.hidden(query.low, query.high)) continue;
      ++hiddenCount;
      const int seen = pointsInSight(cam, rock, query);
      if (seen > 0 && ++wrong <= 5) {
        ADD_FAILURE() << "trial " << trial << " query " << q << ": hidden, but " << seen
                      << " points of it have a line of sight";
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "of " << hiddenCount << " boxes hidden";
  // Enough of them hidden that the check means something.
  EXPECT_GT(hiddenCount, queries / 5) << hiddenCount << " of " << queries;
}

// Many boxes laid in at once (which skips those already hidden) give the
// same map as the same boxes laid in one by one, in any order, and the same
// answers.
TEST(OcclusionMap, ManyAtOnceMakeTheSameMapAsOneByOne) {
  std::mt19937 rng{7u};
  std::uniform_real_distribution<float> across(-12.0f, 12.0f), ahead(0.5f, 60.0f), size(0.25f, 6.0f);
  const glm::mat4 view = glm::lookAt(kEye, kEye + glm::vec3(0, 0, -1), glm::vec3(0, 1, 0));
  const glm::mat4 proj = gameProjection(16.0f / 9.0f, true);
  std::vector<render::OcclusionMap::Box> boxes;
  for (int i = 0; i < 600; ++i) {
    const glm::vec3 low = kEye + glm::vec3(across(rng), across(rng), -ahead(rng));
    boxes.push_back({low, low + glm::vec3(size(rng), size(rng), size(rng))});
  }
  render::OcclusionMap single, many;
  single.begin(view, proj);
  for (const auto& b : boxes) single.addOccluder(b.low, b.high);
  std::reverse(boxes.begin(), boxes.end());
  many.begin(view, proj);
  many.addOccluders(boxes);
  int covered = 0;
  for (int y = 0; y < render::OcclusionMap::kTilesY; ++y)
    for (int x = 0; x < render::OcclusionMap::kTilesX; ++x) {
      ASSERT_EQ(many.tileDistance(x, y), single.tileDistance(x, y)) << x << ", " << y;
      covered += std::isfinite(single.tileDistance(x, y)) ? 1 : 0;
    }
  EXPECT_GT(covered, render::OcclusionMap::kTilesX * render::OcclusionMap::kTilesY / 2);
  EXPECT_LT(many.occluders(), single.occluders()) << "the hidden ones were skipped";
  // And either map finds the same boxes hidden, whichever boxes covered
  // which stretches of the screen whole.
  int hidden = 0;
  for (int q = 0; q < 2000; ++q) {
    const glm::vec3 low = kEye + glm::vec3(across(rng), across(rng), -ahead(rng));
    const glm::vec3 high = low + glm::vec3(size(rng), size(rng), size(rng)) * 0.5f;
    ASSERT_EQ(many.hidden(low, high), single.hidden(low, high)) << "query " << q;
    hidden += single.hidden(low, high) ? 1 : 0;
  }
  EXPECT_GT(hidden, 200);
  EXPECT_LT(hidden, 1800);
}

// Bounds far beyond the screen or broken (NaN) convert to tiles safely: a
// wall a kilometre wide through the near plane still hides what lies behind
// it, and bounds with a NaN in them are never hidden.
TEST(OcclusionMap, HugeAndBrokenBoundsAreTakenSafely) {
  const glm::mat4 view = glm::lookAt(kEye, kEye + glm::vec3(0, 0, -1), glm::vec3(0, 1, 0));
  render::OcclusionMap map;
  map.begin(view, gameProjection(16.0f / 9.0f, true));
  map.addOccluder(kEye + glm::vec3(-500.0f, -500.0f, -6.0f), kEye + glm::vec3(500.0f, 500.0f, 10.0f));
  EXPECT_EQ(map.occluders(), 0) << "the eye stands in it";
  map.addOccluder(kEye + glm::vec3(-500.0f, -500.0f, -600.0f), kEye + glm::vec3(500.0f, 500.0f, -5.0f));
  ASSERT_EQ(map.occluders(), 1);
  EXPECT_TRUE(map.hidden(kEye + glm::vec3(-1.0f, -1.0f, -700.0f), kEye + glm::vec3(1.0f, 1.0f, -650.0f)));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(map.hidden(glm::vec3(nan), glm::vec3(nan)));
  EXPECT_FALSE(map.hidden(kEye + glm::vec3(-1.0f, -1.0f, -700.0f), glm::vec3(nan, 1.0f, -650.0f)));
}

}  // namespace
