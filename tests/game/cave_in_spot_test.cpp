// The developer cave-in: the room it finds and the place to watch it from,
// and the steps of its sequence a frame reaches.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/cave_in_spot.h"

namespace {

constexpr std::uint16_t kRock = game::makeCell(game::Material::Rock, 255);

// Solid rock with a 9 x 9 room of six cells' height round C and a corridor
// five cells high, one wide, running 10 cells out along each given axis.
struct RoomGrid {
  game::CellGrid grid;
  glm::ivec3 C{20, -40, 20};
  RoomGrid() { std::fill(grid.cells.begin(), grid.cells.end(), kRock); }
  void air(const glm::ivec3& lo, const glm::ivec3& hi) {
    for (int y = lo.y; y <= hi.y; ++y)
      for (int z = lo.z; z <= hi.z; ++z)
        for (int x = lo.x; x <= hi.x; ++x) grid.setCell({x, y, z}, 0);
  }
  void room() { air(C + glm::ivec3(-4, 0, -4), C + glm::ivec3(4, 5, 4)); }
  void corridor(const glm::ivec3& dir) {
    for (int k = 5; k <= 10; ++k) air(C + k * dir, C + k * dir + glm::ivec3(0, 4, 0));
  }
};

TEST(CaveInSpot, TheRoomIsFoundAndWatchedDownItsFirstClearCorridor) {
  RoomGrid r;
  r.room();
  r.corridor({0, 0, -1});
  r.corridor({-1, 0, 0});
  game::CaveInSpot spot;
  ASSERT_TRUE(game::findCaveInSpot(r.grid, glm::vec3(r.C) * 0.5f + glm::vec3(3.0f, 0.0f, 4.0f), spot));
  EXPECT_EQ(spot.point, (glm::vec3(r.C) + glm::vec3(0.5f)) * 0.5f);
  // -x comes before -z among the directions.
  const glm::ivec3 S = r.C + glm::ivec3(-10, 0, 0);
  EXPECT_EQ(spot.stand, glm::vec3(S.x * 0.5f + 0.25f, S.y * 0.5f + 0.02f, S.z * 0.5f + 0.25f));
}

TEST(CaveInSpot, NoRoomNoCorridorOrTooFarIsNoSpot) {
  game::CaveInSpot spot;
  RoomGrid closed;  // a room with no place to watch from
  closed.room();
  EXPECT_FALSE(game::findCaveInSpot(closed.grid, glm::vec3(closed.C) * 0.5f, spot));
  RoomGrid low;  // a roof four cells up is too low for the room
  low.air(low.C + glm::ivec3(-4, 0, -4), low.C + glm::ivec3(4, 3, 4));
  low.corridor({1, 0, 0});
  EXPECT_FALSE(game::findCaveInSpot(low.grid, glm::vec3(low.C) * 0.5f, spot));
  RoomGrid far;  // 17 cells above the player is out of the search
  far.room();
  far.corridor({1, 0, 0});
  EXPECT_FALSE(game::findCaveInSpot(far.grid, glm::vec3(far.C - glm::ivec3(0, 17, 0)) * 0.5f, spot));
  EXPECT_TRUE(game::findCaveInSpot(far.grid, glm::vec3(far.C - glm::ivec3(0, 16, 0)) * 0.5f, spot));
}

TEST(CaveInSequence, AFrameFiresTheStepsItReachesOnceInOrder) {
  std::vector<double> times;
  for (const auto& s : game::caveInStepsDue(0.0, 12.0)) times.push_back(s.t);
  EXPECT_EQ(times, (std::vector<double>{2.0, 2.8, 5.0, 7.5, 8.6, 11.0, 11.4}));
  // A step at the frame's end fires, one at its start does not.
  ASSERT_EQ(game::caveInStepsDue(2.0, 2.8).size(), 1u);
  EXPECT_EQ(game::caveInStepsDue(2.0, 2.8)[0].shotNumber, 1);
  EXPECT_TRUE(game::caveInStepsDue(17.5, 30.0).empty());
  const auto last = game::caveInStepsDue(17.0, 17.5);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].shotNumber, 7);
  const auto collapse = game::caveInStepsDue(10.9, 11.0);
  ASSERT_EQ(collapse.size(), 1u);
  EXPECT_FLOAT_EQ(collapse[0].level, 1.0f);

  // Frames of a clamped 0.1 s on a float run clock: every step once, the
  // way the game step keeps its last elapsed time.
  float time = 31.7f;
  const double start = time;
  double last0 = 0.0;
  int fired = 0;
  for (int frame = 0; frame < 400; ++frame) {
    time += 0.1f;
    const double e = static_cast<double>(time) - start;
    fired += static_cast<int>(game::caveInStepsDue(last0, e).size());
    last0 = e;
  }
  EXPECT_EQ(fired, 11);
}

}  // namespace
