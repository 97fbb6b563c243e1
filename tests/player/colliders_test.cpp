// The static colliders built so far and the timbering they share with the
// scene: segments of each frame style, nothing for a floor frame, carts as
// the model's oriented boxes or one box round the cart, and nothing
// underground while the player is near the surface.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/vector_relational.hpp>

#include "player/colliders.h"
#include "world/cell_grid.h"

namespace {

// The yard's fixed boxes, always there: the cage floor, three railings, the
// headframe's four legs, the gate's two jambs, two leaves and bar, and the
// board's stand.
constexpr std::size_t kYard = 1 + 3 + 4 + 5 + 1;

TEST(Timbering, SegmentsOfEachStyle) {
  game::MineSupport f;
  f.position = {10, -20, 5};
  f.across = {0, 0, 1};
  f.width = 0.8f;
  f.height = 2.0f;
  f.footLeft = 0.1f;
  std::vector<game::TimberSegment> s;
  struct Case {
    std::uint8_t style;
    std::vector<std::uint8_t> kinds;
  };
  const Case cases[] = {{0, {0, 0, 1}}, {1, {0, 0, 1, 1}}, {2, {0, 2}}, {3, {3, 4}}, {7, {3, 4}}};
  for (const Case& c : cases) {
    f.style = c.style;
    game::slopeBoxes(f, s);
    std::vector<std::uint8_t> kinds;
    for (const auto& seg : s) kinds.push_back(seg.kind);
    EXPECT_EQ(kinds, c.kinds) << "style " << int(c.style);
  }
  f.style = 0;
  game::slopeBoxes(f, s);
  // The first post stands on the left foot, lifted by footLeft, and leans
  // 6 % of the way toward the top centre.
  EXPECT_EQ(s[0].a, glm::vec3(10, -19.9f, 4.2f));
  EXPECT_NEAR(glm::distance(s[0].b, glm::vec3(10, -18, 4.2f + 0.06f * 0.8f)), 0.0f, 1e-5f);
  EXPECT_FLOAT_EQ(s[2].shade, 0.95f);
  f.overShaft = 1;
  game::slopeBoxes(f, s);
  EXPECT_TRUE(s.empty());
}

TEST(StaticColliders, CartsAndTimberingOnlyUnderground) {
  static game::CellGrid grid;  // all air
  grid.featureLists = {};
  grid.featureLists.supports.push_back({});
  grid.featureLists.supports.back().position = {2, -20, 0};
  grid.featureLists.supports.back().style = 2;
  grid.featureLists.carts.push_back({{0, -20, 3}, 0.0f, 0});
  grid.featureLists.carts.push_back({{0, -20, -3}, 1.5707964f, 1});
  game::ColliderScene scene;
  scene.grid = &grid;
  scene.player = {0, -3.9f, 0};
  std::vector<game::ColliderBox> boxes;
  std::vector<game::ColliderCapsule> capsules;
  game::buildStaticColliders(scene, boxes, capsules);
  EXPECT_EQ(boxes.size(), kYard) << "the yard's fixed boxes alone";
  EXPECT_EQ(boxes[0].kind, 1);
  EXPECT_TRUE(capsules.empty());

  scene.player = {0, -20, 0};
  game::buildStaticColliders(scene, boxes, capsules);
  ASSERT_EQ(boxes.size(), kYard + 1 + 2);  // a post, then a box round each cart
  ASSERT_EQ(capsules.size(), 1u);       // the brace
  const auto& upright = boxes[kYard + 1];
  EXPECT_NEAR(upright.max.x - upright.min.x, 2 * 0.58f, 1e-5f);
  EXPECT_NEAR(upright.max.z - upright.min.z, 2 * 0.42f, 1e-5f);
  EXPECT_NEAR(upright.max.y, -18.9f, 1e-5f);
  const auto& tipped = boxes[kYard + 2];
  EXPECT_NEAR(tipped.max.x - tipped.min.x, 2 * 0.42f, 1e-5f);
  EXPECT_NEAR(tipped.max.y, -19.1f, 1e-5f);

  // With the model's boxes each cart gets one oriented box per part.
  const std::vector<std::pair<glm::vec3, glm::vec3>> parts = {{{0, 0.84f, 0}, {0.61f, 0.26f, 0.43f}},
                                                                {{0, 0.29f, 0}, {0.55f, 0.29f, 0.37f}}};
  scene.cartParts = &parts;
  scene.cartTransform = [](const game::MineCart& c) {
    return glm::rotate(glm::translate(glm::mat4(1.0f), c.position), -c.yaw, glm::vec3(0, 1, 0));
  };
  game::buildStaticColliders(scene, boxes, capsules);
  ASSERT_EQ(boxes.size(), kYard + 1 + 4);
  EXPECT_TRUE(boxes[kYard + 1].oriented);
  EXPECT_NEAR(boxes[kYard + 1].centre.y, -19.16f, 1e-5f);
  // The turned cart's bounds swap its x and z reach.
  EXPECT_NEAR(boxes[kYard + 3].max.x - boxes[kYard + 3].min.x, 2 * 0.43f, 1e-4f);
  EXPECT_NEAR(boxes[kYard + 3].max.z - boxes[kYard + 3].min.z, 2 * 0.61f, 1e-4f);
}


// The surface part: trees, planks, buildings and the rock spheres.
struct SurfaceScene {
  game::ColliderScene scene;
  std::vector<game::TreeCollider> trees;
  std::vector<std::int32_t> cut;
  std::vector<game::Plank> planks;
  std::vector<town::Site> sites;
  std::vector<std::uint8_t> doors;
  std::vector<glm::vec4> spheres;
  std::vector<game::ColliderBox> boxes;
  std::vector<game::ColliderCapsule> capsules;
  SurfaceScene() {
    scene.trees = &trees;
    scene.treesCut = &cut;
    scene.planks = &planks;
    scene.sites = &sites;
    scene.doors = &doors;
    scene.rockSpheres = &spheres;
  }
  // Boxes past the yard's fixed ones.
  std::size_t extra() {
    game::buildStaticColliders(scene, boxes, capsules);
    return boxes.size() - kYard;
  }
};

TEST(StaticColliders, AFelledTreeIsAbsentUntilItHasGrownBack) {
  SurfaceScene t;
  t.scene.player = {20, 0, 20};
  t.trees = {{{22, 0, 20}, 10.0f, 0.3f}, {{27, 0, 20}, 10.0f, 0.3f}};  // the second is 7 m off
  t.cut = {4};
  for (const auto& [expedition, present] : std::vector<std::pair<int, bool>>{{4, false}, {6, false}, {7, true}, {9, true}}) {
    t.scene.expedition = expedition;
    EXPECT_EQ(t.extra(), present ? 1u : 0u) << expedition;
  }
  t.cut = {-1};
  EXPECT_EQ(t.extra(), 1u);
  EXPECT_EQ(t.boxes.back().max.y, 6.0f);  // 0.6 of its height
  EXPECT_EQ(t.boxes.back().min.x, 21.7f);
}

TEST(StaticColliders, PlanksWithinSixMetresOnEveryAxis) {
  SurfaceScene t;
  t.scene.player = {0, -10, 0};
  t.planks = {{1, {0, -16, 0}, 1}, {2, {6.1f, -10, 0}, 0}, {3, {0, -10, -6.1f}, 0}};
  EXPECT_EQ(t.extra(), 1u);
  const game::ColliderBox& b = t.boxes.back();
  EXPECT_EQ(b.kind, 2);
  EXPECT_EQ(b.min, glm::vec3(-0.25f, -16.06f, -1.25f));
  EXPECT_EQ(b.max, glm::vec3(0.25f, -16.0f, 1.25f));
}

TEST(StaticColliders, ForgeDoorAndTurnedCorralGate) {
  SurfaceScene t;
  t.scene.player = {0, 0, 0};
  town::Site forge;
  forge.building = static_cast<std::uint8_t>(town::Building::Forge);
  forge.plotX = 2;
  forge.finished = true;
  t.sites = {forge};
  EXPECT_EQ(t.extra(), 7u) << "no door flag: closed";
  t.doors = {1};
  EXPECT_EQ(t.extra(), 6u);
  t.sites[0].finished = false;
  EXPECT_EQ(t.extra(), 0u);

  town::Site corral;
  corral.building = static_cast<std::uint8_t>(town::Building::Corral);
  corral.turns = 1;
  corral.finished = true;
  t.sites = {corral};
  ASSERT_EQ(t.extra(), 5u);
  // Turned once, the gate (the gap in the +z fence) faces -x: the last two
  // fences lie along z at x = 3 - 2.7.
  for (std::size_t i = t.boxes.size() - 2; i < t.boxes.size(); ++i) {
    EXPECT_NEAR(t.boxes[i].min.x, 3.0f - 2.7f, 1e-5f);
    EXPECT_NEAR(t.boxes[i].max.x, 3.0f - 2.62f, 1e-5f);
  }
  EXPECT_EQ(game::turnQuarter({1, 2, 3}, 1), glm::vec3(-3, 2, 1));
  EXPECT_EQ(game::turnQuarter({1, 2, 3}, 2), glm::vec3(-1, 2, -3));
  EXPECT_EQ(game::turnQuarter({1, 2, 3}, 7), glm::vec3(3, 2, -1));
}

// The Storehouse stops a player at its shed's walls and at the posts that
// stand clear of the headframe, and nowhere else: not in the way north of
// its bins, between them and the headframe.
TEST(StaticColliders, TheStorehouseStopsOnlyAtWhatIsDrawn) {
  SurfaceScene t;
  t.scene.player = {-4.0f, 0.0f, 0.0f};
  town::Site storehouse;
  storehouse.building = static_cast<std::uint8_t>(town::Building::Storehouse);
  storehouse.plotX = -2;
  storehouse.plotZ = -1;
  storehouse.finished = true;
  t.sites = {storehouse};
  ASSERT_EQ(t.extra(), 3u + 2u + 1u) << "three walls, two posts of the bin shed, the hoist's post";
  auto blocked = [&](const glm::vec3& p) {
    for (const game::ColliderBox& b : t.boxes) {
      if (glm::all(glm::greaterThanEqual(p, b.min)) && glm::all(glm::lessThanEqual(p, b.max))) return true;
    }
    return false;
  };
  struct Case {
    glm::vec3 point;
    bool blocked;
  };
  for (const Case& c : {Case{{-4.0f, 1.0f, -1.0f}, false}, Case{{-3.0f, 1.0f, 0.1f}, false},
                        Case{{-5.0f, 3.0f, -2.0f}, false}, Case{{-4.6f, 1.0f, -1.3f}, true},
                        Case{{-9.0f, 1.0f, -5.1f}, true}, Case{{-6.9f, 1.0f, -3.0f}, true},
                        Case{{-5.74f, 1.0f, 3.2f}, true}}) {
    EXPECT_EQ(blocked(c.point), c.blocked) << c.point.x << ", " << c.point.y << ", " << c.point.z;
  }
}

TEST(StaticColliders, RockSpheresOnlyUndergroundAndClose) {
  SurfaceScene t;
  game::CellGrid grid;
  t.scene.grid = &grid;
  t.spheres = {{0, -9.1f, 2.0f, 0.5f}, {0, -9.1f, 3.0f, 0.5f}};
  t.scene.player = {0, -10, 0};
  ASSERT_EQ(t.extra(), 1u);
  EXPECT_EQ(t.boxes.back().min, glm::vec3(-0.4f, -9.5f, 1.6f));
  t.scene.player = {0, -3.9f, 0};
  t.spheres = {{0, -3.0f, 0.5f, 0.5f}};
  EXPECT_EQ(t.extra(), 0u);
}

}  // namespace
