// Walks through the town as a player walks it: the movement's own step
// against the town's colliders on the ground of a generated world, from the
// spawn to the project board, the shaft head and the winch, the Storehouse
// and the Whim House, up to the gate and out past it, and past the shaft
// head on every side. Each route is a few waypoints the player turns toward
// in turn; a route that a collider blocks, or a slot between two that
// catches the body, never arrives.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/tuning.h"
#include "player/local_movement.h"
#include "player/player.h"
#include "town/town.h"
#include "town/trees.h"
#include "world/cave_generation.h"
#include "world/cell_grid.h"

namespace {

using game::LocalMovement;

// A generated world's surface with the town's fixed sites built and its
// trees standing.
struct TownGround {
  std::unique_ptr<game::CellGrid> grid = std::make_unique<game::CellGrid>();
  town::Town town;
  std::vector<game::TreeCollider> trunks;
  std::vector<std::uint8_t> doors;
  TownGround() {
    game::generateCave(*grid, 1);
    town.placeFixedSites();
    for (town::Site& site : town.sites) site.finished = 1;
    for (const town::Tree& t : town::trees()) trunks.push_back({t.position, t.height, t.trunkRadius});
  }
  static const TownGround& get() {
    static const TownGround ground;
    return ground;
  }
};

struct Route {
  const char* name;
  glm::vec3 from;
  std::vector<glm::vec2> waypoints;  // x, z
};

// Walks the route at walking pace, 60 steps a second; true when the last
// waypoint is reached within 30 s. `where` is left at the feet.
bool walk(const Route& route, float cageY, glm::vec3& where) {
  static tuning::Table defaults;
  const TownGround& ground = TownGround::get();
  const game::GridBodyWorld world(*ground.grid);
  LocalMovement m;
  m.place(route.from);
  std::vector<game::ColliderBox> boxes;
  std::vector<game::ColliderCapsule> capsules;
  game::ColliderScene scene;
  scene.grid = ground.grid.get();
  scene.cageY = cageY;
  scene.trees = &ground.trunks;
  scene.sites = &ground.town.sites;
  scene.doors = &ground.doors;
  std::size_t next = 0;
  for (int step = 0; step < 30 * 60 && next < route.waypoints.size(); ++step) {
    const glm::vec2 at(m.body.position.x, m.body.position.z);
    const glm::vec2 to = route.waypoints[next] - at;
    if (glm::length(to) < 0.3f) {
      ++next;
      continue;
    }
    scene.player = m.body.position;
    game::buildStaticColliders(scene, boxes, capsules);
    game::MoveContext c;
    c.world = &world;
    c.tuning = &defaults;
    c.boxes = &boxes;
    c.capsules = &capsules;
    c.keysReadable = true;
    c.keys.forward = true;
    c.yaw = std::atan2(-to.x, -to.y);
    c.cageY = cageY;
    c.dt = 1.0f / 60.0f;
    m.step(c);
  }
  where = m.body.position;
  return next == route.waypoints.size() && std::fabs(where.y) < 0.3f;
}

TEST(TownWalks, EveryRouteThroughTheTownArrives) {
  const glm::vec3 spawn = game::spawnPoint(0);
  const std::vector<Route> routes = {
      // Straight up the yard's west side to the board's front, past the
      // bins and between the bin shed and the headframe.
      {"to the board", spawn, {{-3.0f, 3.5f}, {-3.0f, -7.6f}}},
      {"to the shaft head's open side", spawn, {{0.0f, 3.4f}, {0.0f, 2.9f}}},
      {"round the east of the shaft to the winch", spawn, {{3.2f, 3.0f}, {3.2f, -4.0f}, {0.3f, -4.2f}}},
      {"round the west of the shaft to the winch", spawn, {{-3.2f, 3.0f}, {-3.2f, -4.0f}, {-0.3f, -4.2f}}},
      {"in among the Storehouse's bins", spawn, {{-4.2f, 2.0f}}},
      {"into the Storehouse's shed to the wood rack", spawn, {{-6.2f, 2.6f}, {-6.2f, 0.3f}, {-9.0f, 0.0f}, {-10.0f, -3.4f}}},
      {"to the Whim House's capstan", spawn, {{4.6f, 3.8f}, {7.2f, 3.0f}}},
      {"up to the gate's leaves", spawn, {{3.2f, 3.0f}, {3.2f, -12.0f}, {1.25f, -14.3f}}},
      {"out past the gate's west jamb", spawn, {{-4.5f, 3.0f}, {-4.3f, -13.0f}, {-4.3f, -17.0f}, {0.0f, -17.0f}}},
      {"out past the gate's east jamb", spawn, {{3.0f, 3.0f}, {4.3f, -13.0f}, {4.3f, -17.0f}, {0.0f, -17.0f}}},
      {"out along the road", spawn, {{4.6f, 3.8f}, {8.0f, -12.0f}, {8.0f, -30.0f}}},
      // Close past the shaft head, each side and both ways along its front.
      {"past the shaft's front going east", {-5.0f, 0.05f, 2.95f}, {{5.0f, 2.95f}}},
      {"past the shaft's front going west", {5.0f, 0.05f, 3.1f}, {{-5.0f, 3.1f}}},
      {"past the shaft's west side", {-2.95f, 0.05f, 5.0f}, {{-2.95f, -5.0f}}},
      {"past the shaft's east side", {2.95f, 0.05f, -5.0f}, {{2.95f, 5.0f}}},
      {"past the shaft's back", {-5.0f, 0.05f, -2.95f}, {{5.0f, -2.95f}}},
      {"round the shaft head close in", {-2.95f, 0.05f, 2.95f},
       {{-2.95f, -2.95f}, {2.95f, -2.95f}, {2.95f, 2.95f}, {-2.95f, 2.95f}}},
      {"along the gate's town side", {-6.0f, 0.05f, -14.1f}, {{6.0f, -14.1f}}},
      {"along the gate's far side", {6.0f, 0.05f, -16.0f}, {{-6.0f, -16.0f}}},
  };
  // A new world's cage waits at the first station below; a repaired lift's
  // at the top, its floor level with the yard.
  for (const float cageY : {-13.68f, 0.0f}) {
    for (const Route& route : routes) {
      glm::vec3 at;
      EXPECT_TRUE(walk(route, cageY, at)) << route.name << " with the cage at " << cageY << ": stopped at " << at.x
                                          << ", " << at.y << ", " << at.z;
    }
  }
}

// What is drawn still stops a player: the Storehouse's walls, the gate, the
// headframe's legs and the board's stand.
TEST(TownWalks, DrawnPiecesStillStopAWalk) {
  struct Case {
    const char* name;
    Route route;
    float farthest;  // how far along the last leg's direction the feet may get
    glm::vec2 along;
  };
  const Case cases[] = {
      {"the Storehouse's back wall", {"", {-9.0f, 0.05f, -2.0f}, {{-9.0f, -7.0f}}}, 5.05f - 0.3f, {0.0f, -1.0f}},
      {"the Storehouse's side wall", {"", {-5.0f, 0.05f, -3.0f}, {{-9.0f, -3.0f}}}, 6.8f - 0.3f, {-1.0f, 0.0f}},
      {"the gate's leaves", {"", {1.25f, 0.05f, -12.0f}, {{1.25f, -17.0f}}}, 14.78f - 0.3f, {0.0f, -1.0f}},
      {"the gate's jamb", {"", {3.0f, 0.05f, -12.0f}, {{3.0f, -17.0f}}}, 14.4f - 0.3f, {0.0f, -1.0f}},
      {"the board's stand", {"", {-3.0f, 0.05f, -6.0f}, {{-3.0f, -12.0f}}}, 8.7f - 0.3f, {0.0f, -1.0f}},
      {"a headframe leg", {"", {-2.4f, 0.05f, 5.0f}, {{-2.4f, 0.0f}}}, -2.63f - 0.3f, {0.0f, -1.0f}},
  };
  for (const Case& c : cases) {
    glm::vec3 at;
    EXPECT_FALSE(walk(c.route, -13.68f, at)) << c.name;
    EXPECT_LE(glm::dot(glm::vec2(at.x, at.z), c.along), c.farthest) << c.name;
  }
}

}  // namespace
