// Where the local player's keys place ropes, supports, planks and torches,
// and the host's rules for a support's footing and a rope's length, on a
// small cave: a ledge with a drop beyond it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "player/placing.h"

namespace {

constexpr std::uint16_t kRock = game::makeCell(game::Material::Rock, 255);
constexpr float kPi = 3.14159265f;

// Rock everywhere but a ledge (x -4..4, z -4..0 m, floor at y = -10, roof at
// -5) and, beyond it on -z, a drop down to `dropFloor` (z -8..-4 m).
std::unique_ptr<game::CellGrid> ledge(float dropFloor) {
  auto grid = std::make_unique<game::CellGrid>();
  std::fill(grid->cells.begin(), grid->cells.end(), kRock);
  auto carve = [&](int x0, int x1, int y0, int y1, int z0, int z1) {
    for (int y = y0; y < y1; ++y)
      for (int z = z0; z < z1; ++z)
        for (int x = x0; x < x1; ++x) grid->cells[game::CellGrid::cellIndex({x, y, z})] = 0;
  };
  carve(-8, 8, -20, -10, -8, 0);
  carve(-8, 8, static_cast<int>(dropFloor * 2.0f), -10, -16, -8);
  return grid;
}

glm::vec3 look(float yaw, float pitch) {
  return {-std::sin(yaw) * std::cos(pitch), std::sin(pitch), -std::cos(yaw) * std::cos(pitch)};
}

TEST(Placing, ARopeOverTheEdgeReachesTheFloorOrItsFullLength) {
  // Feet on the ledge 1 m from the edge, facing the drop (yaw 0 looks along
  // -z); the top lies 0.1 m above the feet.
  struct Case {
    const char* name;
    float dropFloor;
    glm::vec3 feet;
    float length;
  };
  const Case cases[] = {
      {"a 30 m drop", -40.0f, {0.0f, -10.0f, -3.0f}, 24.0f},
      {"a floor 5 m below the top", -15.0f, {0.0f, -10.1f, -3.0f}, 5.2f},
  };
  for (const Case& c : cases) {
    const auto grid = ledge(c.dropFloor);
    const auto spot = game::findRopeSpot(*grid, c.feet, 0.0f, 24.0f);
    ASSERT_TRUE(spot.has_value()) << c.name;
    EXPECT_NEAR(spot->length, c.length, 1e-4f) << c.name;
    // The edge is found at 1.1 m (the first probe over the drop), the top
    // 0.3 m beyond it.
    EXPECT_NEAR(spot->top.z, c.feet.z - 1.4f, 1e-5f) << c.name;
    EXPECT_NEAR(spot->top.y, c.feet.y + 0.1f, 1e-5f) << c.name;
  }
}

TEST(Placing, NoRopeFacingAWallOrOnFlatGround) {
  const auto grid = ledge(-40.0f);
  // The wall at z = 0 is 0.15 m ahead: the first probe is in rock.
  EXPECT_FALSE(game::findRopeSpot(*grid, {0.0f, -10.0f, -0.15f}, kPi, 24.0f).has_value());
  // Along the ledge (+x) there is no drop within 2 m.
  EXPECT_FALSE(game::findRopeSpot(*grid, {-1.0f, -10.0f, -2.0f}, -kPi / 2.0f, 24.0f).has_value());
}

TEST(Placing, ASupportGoesOnTopFacesOnly) {
  const auto grid = ledge(-40.0f);
  const glm::vec3 eye(0.1f, -8.45f, -1.1f);
  const auto floor = game::findSupportSpot(*grid, eye, look(0.0f, -1.2f), 3.5f);
  ASSERT_TRUE(floor.has_value());
  EXPECT_FLOAT_EQ(floor->y, -10.0f);
  EXPECT_FLOAT_EQ(std::fmod(std::fabs(floor->x), 0.5f), 0.25f);
  EXPECT_TRUE(game::supportStandsAt(*grid, *floor));
  // A wall's side, the roof, nothing in reach.
  EXPECT_FALSE(game::findSupportSpot(*grid, {0.0f, -8.45f, -1.0f}, look(kPi, 0.0f), 3.5f).has_value());
  EXPECT_FALSE(game::findSupportSpot(*grid, eye, look(0.0f, 1.4f), 3.5f).has_value());
  EXPECT_FALSE(game::findSupportSpot(*grid, eye, look(0.0f, 0.0f), 3.5f).has_value());
}

TEST(Placing, TheHostTakesASupportOnlyOnAFaceWithAirAbove) {
  const auto grid = ledge(-40.0f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    glm::vec3 at;
    bool stands;
  };
  const Case cases[] = {
      {"on the ledge floor", {0.25f, -10.0f, -1.25f}, true},
      {"a little off the face", {0.25f, -9.97f, -1.25f}, true},
      {"floating in the room", {0.25f, -8.0f, -1.25f}, false},
      {"halfway between faces", {0.25f, -9.75f, -1.25f}, false},
      {"over the drop", {0.25f, -10.0f, -5.25f}, false},
      {"on the roof's underside", {0.25f, -5.0f, -1.25f}, false},
      {"inside the rock", {0.25f, -12.0f, 2.25f}, false},
      {"not a number", {0.25f, nan, -1.25f}, false},
      {"infinite", {std::numeric_limits<float>::infinity(), -10.0f, -1.25f}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(game::supportStandsAt(*grid, c.at), c.stands) << c.name;
}

TEST(Placing, RopeLengthsClampInAFixedOrder) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float length, longest, clamped;
  };
  const Case cases[] = {
      {0.2f, 24.0f, 1.0f}, {0.3f, 24.0f, 1.0f}, {100.0f, 24.0f, 24.0f}, {50.0f, 24.0f, 24.0f},
      {5.2f, 24.0f, 5.2f}, {3.0f, 0.5f, 1.0f},  {0.2f, 0.5f, 1.0f},     {3.0f, nan, 1.0f},
      {nan, 24.0f, 1.0f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(game::clampRopeLength(c.length, c.longest), c.clamped) << c.length << " / " << c.longest;
  }
}

TEST(Placing, APlankRunsAlongTheFacingAxisWhereThereIsRoom) {
  const auto grid = ledge(-40.0f);
  const glm::vec3 feet(0.0f, -10.0f, -1.0f);
  const auto along = game::findPlankSpot(*grid, feet, 0.1f);  // mostly -z
  ASSERT_TRUE(along.has_value());
  EXPECT_EQ(along->alongZ, 1);
  EXPECT_FLOAT_EQ(along->position.z, -2.3f);
  EXPECT_FLOAT_EQ(along->position.y, -10.0f);
  const auto across = game::findPlankSpot(*grid, feet, kPi / 2.0f - 0.1f);  // mostly -x
  ASSERT_TRUE(across.has_value());
  EXPECT_EQ(across->alongZ, 0);
  EXPECT_FLOAT_EQ(across->position.x, -1.3f);
  // Toward the wall 1 m away: a probe meets rock.
  EXPECT_FALSE(game::findPlankSpot(*grid, feet, kPi).has_value());
}

TEST(Placing, ATorchGoesOnTheNearestRockOrBox) {
  const auto grid = ledge(-40.0f);
  const glm::vec3 eye(0.0f, -8.45f, -1.0f);
  const glm::vec3 toWall = look(kPi, 0.0f);  // +z, the wall 1 m away
  auto spot = game::findTorchSpot(*grid, {}, eye, toWall, 3.5f);
  ASSERT_TRUE(spot.has_value());
  EXPECT_EQ(spot->normal, glm::vec3(0.0f, 0.0f, -1.0f));
  EXPECT_NEAR(spot->point.z, -0.12f, 1e-5f);

  std::vector<game::ColliderBox> boxes = {game::alignedBox({-1, -9, -0.6f}, {1, -8, -0.5f}, 1),
                                          game::alignedBox({-1, -9, -0.8f}, {1, -8, -0.7f}, 0)};
  spot = game::findTorchSpot(*grid, boxes, eye, toWall, 3.5f);
  ASSERT_TRUE(spot.has_value());
  EXPECT_NEAR(spot->point.z, -0.8f - 0.12f, 1e-5f);  // the cage floor (kind 1) is passed by

  // An oriented box turned a quarter about y: its face toward -z is its own -x.
  const glm::mat3 quarter(glm::vec3(0, 0, 1), glm::vec3(0, 1, 0), glm::vec3(-1, 0, 0));
  boxes = {game::orientedBox({0.0f, -8.45f, -0.4f}, {0.1f, 0.5f, 0.5f}, quarter, 0)};
  spot = game::findTorchSpot(*grid, boxes, eye, toWall, 3.5f);
  ASSERT_TRUE(spot.has_value());
  EXPECT_NEAR(spot->normal.z, -1.0f, 1e-5f);
  EXPECT_NEAR(spot->point.z, -0.5f - 0.12f, 1e-5f);

  // Across the drop, the far wall is out of reach.
  EXPECT_FALSE(game::findTorchSpot(*grid, {}, eye, look(0.0f, 0.0f), 3.5f).has_value());
}

TEST(Placing, APlankBehindRockIsNotInReach) {
  const auto grid = ledge(-40.0f);
  game::Plank near;
  near.id = 7;
  near.centre = {0.0f, -10.0f, -2.3f};
  near.alongZ = 1;
  const glm::vec3 eye(0.0f, -8.45f, -1.0f);
  const glm::vec3 down = glm::normalize(glm::vec3(0.0f, -1.55f, -1.3f));
  EXPECT_EQ(game::plankUnderRay(*grid, {near}, eye, down, 3.5f), 7u);
  // The same plank sunk 1 m into the floor: the rock comes first.
  game::Plank buried = near;
  buried.centre.y = -11.0f;
  EXPECT_EQ(game::plankUnderRay(*grid, {buried}, eye, down, 3.5f), 0u);
  EXPECT_EQ(game::plankUnderRay(*grid, {near}, eye, look(kPi, 0.0f), 3.5f), 0u);
}

}  // namespace
