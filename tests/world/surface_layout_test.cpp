// The town drawn into the snow's layers: the soft shapes' values, the sites'
// paths and plots, the obstacles every building, tree and tussock makes,
// and the drifts and scours they cast.
#include <gtest/gtest.h>

#include <cmath>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "town/trees.h"
#include "tests/world/town_site_fixture.h"
#include "world/surface_layout.h"
#include "world/surface_snow.h"

namespace {

using test_support::townSite;

using game::SurfaceObstacle;

// Starts with every sample at zero, so after one stamp or cast the layer holds that shape alone:
// the functions under test keep the larger of the old and new value, and nothing here hides
// theirs.
std::vector<float> emptyLayer() { return std::vector<float>(game::kSurfaceSamples, 0.0f); }

// The layer's value at the sample at world (x, z), which must be one.
float at(const std::vector<float>& layer, float x, float z) {
  // Samples lie half a metre apart and start at -160, so x = -21 gives column 278. Rounding
  // absorbs float error, but it also means that a point between samples quietly reads the nearest
  // one. The index isn't checked, so a point must lie within the square.
  const int j = static_cast<int>(std::lround((x + 160.0f) * 2.0f)), i = static_cast<int>(std::lround((z + 160.0f) * 2.0f));
  return layer[static_cast<std::size_t>(game::surfaceSampleIndex(j, i))];
}

// Every expected value is 0.5 minus a quarter of the signed distance to the edge in metres, which
// reaches zero two metres outside. The box's centre is 1 m inside its edge and gives 0.75; (-2.5,
// 0) is 1.5 m outside and gives 0.125. Past a corner the distance is the straight line to the
// corner, hence the square root of one half.
TEST(SurfaceShapes, AreHalfOnTheEdgeAndFadeOverTwoMetres) {
  std::vector<float> box = emptyLayer(), disc = emptyLayer(), capsule = emptyLayer();
  game::stampBox(box, {0, 0}, {1, 1});
  game::stampDisc(disc, {0, 0}, 1.0f);
  game::stampCapsule(capsule, {0, 0}, {4, 0}, 0.5f);
  struct Case {
    const std::vector<float>* layer;
    float x, z, want;
  } cases[] = {
      {&box, 0, 0, 0.75f},     {&box, 1, 0, 0.5f},  {&box, 0.5f, 0, 0.625f},  {&box, -2.5f, 0, 0.125f},
      {&box, 1.5f, 1.5f, 0.5f - std::sqrt(0.5f) * 0.25f},  {&box, 3, 0, 0.0f},
      {&disc, 0, 0, 0.75f},    {&disc, 2, 0, 0.25f}, {&disc, 0, -1, 0.5f},
      {&capsule, 2, 1, 0.375f}, {&capsule, 5, 0, 0.375f}, {&capsule, -0.5f, 0, 0.5f}, {&capsule, 2, 0, 0.625f},
  };
  for (const Case& c : cases) EXPECT_NEAR(at(*c.layer, c.x, c.z), c.want, 1e-6f) << c.x << ", " << c.z;
  // A stamp keeps the larger value: a weaker shape over a stronger leaves it.
  game::stampDisc(box, {0, 0}, 0.1f);
  // The small disc alone would give 0.525 here, its centre being only 0.1 m inside its edge, so a
  // stamp that overwrote would show.
  EXPECT_FLOAT_EQ(at(box, 0, 0), 0.75f);
}

TEST(SitePaths, RunFromTheTurnedDoorToTheYard) {
  // Each quarter turn moves the door from +z to -x, -z and then +x. Seven turns must equal three,
  // so the count wraps at four and larger values are accepted.
  struct Case {
    int turns;
    glm::vec2 door;
  } cases[] = {{0, {0, 2.2f}}, {1, {-2.2f, 0}}, {2, {0, -2.2f}}, {3, {2.2f, 0}}, {7, {2.2f, 0}}};
  for (const Case& c : cases) {
    const game::SitePath p = game::sitePath(townSite(town::Building::Forge, 2, 0, c.turns, false));
    // Plots are 6 m wide, and the centre is (plot + 0.5) x 6: plot (2, 0) gives (15, 3).
    const glm::vec2 centre(15, 3);
    EXPECT_NEAR(p.door.x - centre.x, c.door.x, 1e-5f) << c.turns;
    EXPECT_NEAR(p.door.y - centre.y, c.door.y, 1e-5f) << c.turns;
    EXPECT_NEAR(glm::length(p.front - centre), 3.8f, 1e-5f) << c.turns;
    // Dividing by the door's distance of 2.2 m leaves the front point's reach along the door's
    // direction. The length check above would also pass for a point on the wrong side; both being
    // 3.8 m means it lies straight ahead.
    EXPECT_NEAR(glm::dot(p.front - centre, c.door) / 2.2f, 3.8f, 1e-5f) << c.turns << ": in front of the door";
  }
  // Outside the yard the point in front is pulled into its rectangle.
  const game::SitePath far = game::sitePath(townSite(town::Building::Forge, -4, -5, 0, false));
  // The centre is (-21, -27), and with no turns the front point lies 3.8 m further along +z, at
  // -23.2. It is outside the yard in both axes, so each coordinate is clamped by itself and the
  // path ends at the corner.
  EXPECT_EQ(far.front, glm::vec2(-21.0f, -23.2f));
  EXPECT_EQ(far.yard, glm::vec2(-5.0f, -17.0f));
}

// When the front point is already in the yard, clamping returns it unchanged, and the path's
// second segment starts and ends at the same point.
TEST(SitePaths, AFrontInsideTheYardGivesAZeroLengthSecondSegment) {
  town::Town town;
  town.sites.push_back(townSite(town::Building::Forge, 0, -2, 0, false));  // centre (3, -9), front (3, -5.2)
  const game::SitePath p = game::sitePath(town.sites[0]);
  EXPECT_EQ(p.yard, p.front);
  game::SurfaceLayers layers;
  game::drawTownGround(town, layers);
  // Projecting onto a segment by dividing by its squared length would be 0 / 0 here, and the NaN
  // would spread into the layer.
  for (float v : layers.paths) ASSERT_FALSE(std::isnan(v));
  // A capsule of no length is a disc.
  std::vector<float> capsule = emptyLayer(), disc = emptyLayer();
  // The two layers are compared whole and exactly, so the fade round the point must agree as well
  // as the middle.
  game::stampCapsule(capsule, p.front, p.yard, 0.8f);
  game::stampDisc(disc, p.front, 0.8f);
  EXPECT_EQ(capsule, disc);
  // The sample is 0.6 m inside the 0.8 m radius: 0.5 + 0.6 x 0.25 = 0.65.
  EXPECT_NEAR(at(capsule, 3.0f, -5.0f), 0.65f, 1e-5f) << "0.2 m from the front point";
}

TEST(SiteGround, AMarkedOutPlotIsClearedWithABankAndAPathToTheYard) {
  town::Town town;
  town.sites.push_back(townSite(town::Building::Forge, -4, -5, 0, false));  // centre (-21, -27)
  game::SurfaceLayers layers;
  const std::vector<SurfaceObstacle> obstacles = game::drawTownGround(town, layers);
  EXPECT_EQ(obstacles.size(), 3u + town::trees().size() + town::hayPatches().size()) << "a plot marked out is no obstacle";
  // The 4.8 m square in the middle is cleared, the rest of the plot banked.
  for (float d = -2.0f; d <= 2.0f; d += 0.5f) {
    // The square's half-size is 2.4 m, so these samples, 2 m from the centre along one axis, are
    // at least 0.4 m inside its edge.
    EXPECT_GE(at(layers.paths, -21.0f + d, -27.0f + 2.0f), 0.5f) << d;
    EXPECT_GE(at(layers.paths, -21.0f, -27.0f + d), 0.5f) << d;
  }
  // Here the sample is 2.5 m from the centre, 0.1 m outside the cleared square: 0.5 - 0.025. The
  // plot's edge in the next check is 0.6 m outside, which gives 0.5 - 0.15.
  EXPECT_NEAR(at(layers.paths, -21.0f, -29.5f), 0.475f, 1e-5f);
  EXPECT_NEAR(at(layers.paths, -21.0f, -30.0f), 0.35f, 1e-5f) << "the plot's edge";
  // The path from the front point (-21, -23.2) to the yard's corner (-5, -17).
  for (float t = 0.0f; t <= 1.0f; t += 0.05f) {
    const glm::vec2 p = glm::mix(glm::vec2(-21.0f, -23.2f), glm::vec2(-5.0f, -17.0f), t);
    // The points along the path rarely fall on a sample. Rounding to the nearest half metre moves
    // them by up to 0.35 m, and they must still be inside the path's half-width.
    EXPECT_GE(at(layers.paths, std::round(p.x * 2.0f) / 2.0f, std::round(p.y * 2.0f) / 2.0f), 0.5f) << t;
  }

  const game::SurfaceMaps maps = game::buildSurface(town, 1.0f);
  // Exact equality holds because cleared ground sits at -0.15, the lowest height the map can have,
  // whatever noise lies beneath it.
  for (float d = -2.0f; d <= 2.0f; d += 0.5f) EXPECT_EQ(at(maps.snowHeight, -21.0f + d, -27.0f - d), -0.15f) << d;
  // The bank: 0.24 m at its crest, here 0.17 m + the snow at the plot's
  // edge (at least 5 cm at share 1).
  EXPECT_GT(at(maps.snowHeight, -21.0f, -30.0f), 0.22f);
  EXPECT_GT(at(maps.snowHeight, -21.0f, -29.5f), 0.16f);
}

// The returned list has a fixed order that these indices rely on: three obstacles that are there
// in any town, the heart if it is in town, the sites' own, then trees and hay. A Storehouse adds
// two, and their order counts too.
TEST(SiteGround, FinishedBuildingsAddTheirObstacles) {
  struct Case {
    town::Building building;
    int px, pz;
    std::vector<SurfaceObstacle> want;
  } cases[] = {
      {town::Building::Forge, 2, 0, {{15, 3, 2.2f, 2.2f, 3.3f}}},
      {town::Building::LampMaker, 2, 0, {{15, 3, 2.2f, 2.2f, 3.3f}}},
      {town::Building::Infirmary, 2, 0, {{15, 3, 2.2f, 2.2f, 3.3f}}},
      {town::Building::CarpentersShed, 2, 0, {{15, 3, 2.2f, 2.2f, 2.7f}}},
      {town::Building::Corral, -3, 1, {{-15, 9, 2.7f, 2.7f, 1.0f}}},
      {town::Building::WhimHouse, 1, 1, {{9, 9, 0.25f, 0.25f, 0.6f}}},
      {town::Building::Storehouse, -2, -1, {{-4.2f, -1.2f, 1.4f, 1.4f, 4.2f}, {-9, -3, 2.2f, 2.2f, 3.2f}}},
  };
  for (const Case& c : cases) {
    town::Town town;
    // Placing the heart fills index 3 and moves the site's first obstacle to index 4.
    town.heartInTown = true;
    town.sites.push_back(townSite(c.building, c.px, c.pz, 1, true));
    game::SurfaceLayers layers;
    const std::vector<SurfaceObstacle> got = game::drawTownGround(town, layers);
    ASSERT_EQ(got.size(), 4 + c.want.size() + town::trees().size() + town::hayPatches().size());
    EXPECT_EQ(got[3], (SurfaceObstacle{6, -9, 0.6f, 0.6f, 2.0f})) << "the guardian's heart";
    for (std::size_t k = 0; k < c.want.size(); ++k) EXPECT_EQ(got[4 + k], c.want[k]) << static_cast<int>(c.building);
    const glm::vec2 centre((static_cast<float>(c.px) + 0.5f) * 6.0f, (static_cast<float>(c.pz) + 0.5f) * 6.0f);
    EXPECT_EQ(at(layers.yards, centre.x, centre.y), 1.0f) << "a finished plot's yard";
  }
}

// Without a heart or sites, the trees follow the first three obstacles directly and the hay
// follows the trees, both in the order of their source lists.
TEST(SiteGround, EveryTreeAndTussockIsAnObstacle) {
  town::Town town;
  game::SurfaceLayers layers;
  const std::vector<SurfaceObstacle> got = game::drawTownGround(town, layers);
  const auto& trees = town::trees();
  const auto& hay = town::hayPatches();
  ASSERT_EQ(got.size(), 3 + trees.size() + hay.size());
  int variants = 0;
  for (std::size_t k = 0; k < trees.size(); ++k) {
    const town::Tree& t = trees[k];
    // A tree of variant 0 is only a trunk with 0.1 m added on each side; the others use one fixed
    // size whatever their trunk radius.
    const float r = t.trunkRadius + 0.1f;
    const SurfaceObstacle want = t.variant != 0 ? SurfaceObstacle{t.position.x, t.position.z, 0.9f, 0.9f, 2.5f}
                                                : SurfaceObstacle{t.position.x, t.position.z, r, r, 1.0f};
    EXPECT_EQ(got[3 + k], want) << k;
    if (t.variant == 0) continue;
    ++variants;
    // Its 1 m disc clears the snow round the trunk.
    const float x = std::round(t.position.x * 2.0f) / 2.0f, z = std::round(t.position.z * 2.0f) / 2.0f;
    // Rounding moves the point at most 0.36 m from the trunk, still well inside the 1 m disc, so
    // the value can't drop below one half.
    EXPECT_GE(at(layers.footprints, x, z), 0.5f) << k;
  }
  // Guards the loop above: were nearly all trees of variant 0, the check on cleared snow would
  // hardly run.
  EXPECT_GT(variants, 10);
  for (std::size_t k = 0; k < hay.size(); ++k) {
    const town::HayPatch& h = hay[k];
    EXPECT_EQ(got[3 + trees.size() + k], (SurfaceObstacle{h.position.x, h.position.z, h.size, h.size, h.height * 0.8f}))
        << k;
  }
}

// The length is 4 x height + 1: a height of 2.5 gives 11 m, a height of 1 gives 5 m. It is
// measured from the downwind face, which is the +x side.
TEST(Drifts, RunDownwindForFourTimesTheHeightAndAMetre) {
  struct Case {
    SurfaceObstacle o;
    float length;
  } cases[] = {
      {{0, 0, 0.9f, 0.9f, 2.5f}, 11.0f},  // a tree of the second look
      {{0, 0, 0.3f, 0.3f, 1.0f}, 5.0f},   // a 0.2 m trunk
  };
  for (const Case& c : cases) {
    std::vector<float> drifts = emptyLayer();
    game::castDrift(drifts, c.o);
    const float face = c.o.x + c.o.hx;
    // The point half a metre before the end is rounded to a sample. For the tree, 11.4 becomes
    // 11.5, which is 10.6 m behind the face and still within the 11 m.
    EXPECT_GT(at(drifts, face + c.length - 0.5f, 0.0f), 0.0f) << c.length;
    for (int i = 0; i < game::kSurfaceSide; ++i) {
      for (int j = 0; j < game::kSurfaceSide; ++j) {
        const glm::vec2 p = game::surfaceSamplePosition(j, i);
        const float l = p.x - face;
        // The drift may begin up to 0.3 m before the face. Beyond either limit every row of the
        // square must stay exactly zero.
        if (l < -0.3f || l > c.length) {
          ASSERT_EQ(drifts[static_cast<std::size_t>(game::surfaceSampleIndex(j, i))], 0.0f);
        }
      }
    }
  }
  // Strength 0.25 h + 0.05 = 0.3; at 1.2 m behind the face the drift has
  // risen fully and thinned by (1 - 1.2 / 5)^1.3.
  std::vector<float> drifts = emptyLayer();
  game::castDrift(drifts, {0, 0, 0.3f, 0.3f, 1.0f});
  EXPECT_NEAR(at(drifts, 1.5f, 0.0f), 0.3f * std::pow(0.76f, 1.3f), 1e-5f);
  EXPECT_EQ(at(drifts, 1.5f, 2.0f), 0.0f) << "beyond its half-width and a metre";
}

TEST(Drifts, OverlappingKeepTheLargerValue) {
  const SurfaceObstacle a{0, 0, 0.5f, 0.5f, 1.5f}, b{1, 0.5f, 0.4f, 0.4f, 2.0f};
  std::vector<float> onlyA = emptyLayer(), onlyB = emptyLayer(), both = emptyLayer();
  game::castDrift(onlyA, a);
  game::castDrift(onlyB, b);
  game::castDrift(both, a);
  game::castDrift(both, b);
  int overlapping = 0;
  for (std::size_t s = 0; s < both.size(); ++s) {
    // Casting both into one layer must equal the larger of the two cast alone, sample by sample;
    // adding them would pile up snow where they cross.
    ASSERT_EQ(both[s], std::max(onlyA[s], onlyB[s])) << s;
    // Counts samples that both drifts reach, since the comparison above would prove little for two
    // drifts that never meet.
    if (onlyA[s] > 0.0f && onlyB[s] > 0.0f) ++overlapping;
  }
  EXPECT_GT(overlapping, 20);
}

TEST(Drifts, StopAtTheSquaresEdge) {
  std::vector<float> drifts = emptyLayer();
  // The face is at 158.5, so the full drift would run to 167.5 and has to be cut at the last
  // column.
  game::castDrift(drifts, {158, 0, 0.5f, 0.5f, 2.0f});  // 9 m long, past x = 160
  EXPECT_GT(at(drifts, 160.0f, 0.0f), 0.0f);
  // A sample written past a row's end would land at the next row's start.
  for (int i = 0; i < game::kSurfaceSide; ++i) {
    // Rows are stored one after another, so column 641 of a row is column 0 of the next. Columns
    // below 500 lie at x = 89.5 or less, far upwind of the obstacle.
    for (int j = 0; j < 500; ++j) ASSERT_EQ(drifts[static_cast<std::size_t>(game::surfaceSampleIndex(j, i))], 0.0f);
  }
}

TEST(Scours, HollowTheGroundUpwind) {
  std::vector<float> scour = emptyLayer();
  game::castScour(scour, {0, 0, 1, 0.75f, 2});  // 1.6 m long in front of x = -1
  // Half a metre in front of the face the hollow has faded by 0.5 / 1.6 of its length, leaving
  // 0.6875. The next check is half of that.
  EXPECT_NEAR(at(scour, -1.5f, 0.0f), 0.6875f, 1e-6f);
  EXPECT_NEAR(at(scour, -1.5f, 1.0f), 0.34375f, 1e-6f) << "half way out of its sides' fade";
  EXPECT_EQ(at(scour, -1.5f, 1.5f), 0.0f);
  EXPECT_EQ(at(scour, -3.0f, 0.0f), 0.0f);
  EXPECT_EQ(at(scour, 0.0f, 0.0f), 0.0f) << "nothing behind the upwind face";
}

}  // namespace
