// Marking out a site: the front turned toward the player, the keys that
// choose and turn the building, and the two-step cancelling.
#include "player/marking_state.h"

#include <gtest/gtest.h>

#include "town/town.h"

namespace {

TEST(MarkingState, TheSiteFrontFacesThePlayerExceptTheStorehouse) {
  struct Case {
    int kind;
    glm::vec3 look;
    int turns;
  };
  const Case cases[] = {
      {0, {0, 0, -1}, 0},   // looking down -z: the front (+z) faces back
      {0, {1, 0, 0}, 1},    // looking +x: the -x front
      {0, {0, 0, 1}, 2},    // looking +z: the -z front
      {1, {-1, 0, 0}, 3},   // looking -x: the +x front
      {2, {1, 0, 0}, 0},    // the Storehouse keeps its plan's front
      {9, {0, 0, 1}, 2},    // a kind past the last is the Whim house
  };
  for (const Case& c : cases) {
    game::MarkingState m;
    m.begin(c.kind, c.look);
    EXPECT_TRUE(m.active());
    EXPECT_EQ(m.turns(), c.turns) << "kind " << c.kind;
  }
  game::MarkingState m;
  m.begin(99, {0, 0, 1});
  EXPECT_EQ(m.kind(), static_cast<int>(town::Building::WhimHouse));
  m.begin(-3, {0, 0, 1});
  EXPECT_EQ(m.kind(), static_cast<int>(town::Building::Forge));
}

TEST(MarkingState, DigitsChooseAndRTurnsButNeverTheStorehouse) {
  game::MarkingState m;
  m.begin(0, {0, 0, -1});
  const int expected[] = {0, 1, 3, 4, 5};  // Forge, Lamp-maker, Infirmary, Corral, Carpenter's shed
  for (int digit = 1; digit <= 5; ++digit) {
    m.chooseByDigit(digit);
    EXPECT_EQ(m.kind(), expected[digit - 1]);
  }
  m.chooseByDigit(7);
  EXPECT_EQ(m.kind(), 5);
  m.turn(false);
  EXPECT_EQ(m.turns(), 1);
  m.turn(true);
  m.turn(true);
  EXPECT_EQ(m.turns(), 3);
  m.begin(2, {0, 0, -1});
  m.turn(false);
  EXPECT_EQ(m.turns(), 0);
  m.stop();
  EXPECT_FALSE(m.active());
}

TEST(MarkingState, ASiteGivenSomethingIsCancelledOnASecondXWithinFourSeconds) {
  game::MarkingState m;
  EXPECT_TRUE(m.askCancel(3, 10, 20, false, 5.0));  // given nothing: at once
  EXPECT_EQ(m.cancelSite(), -1);

  EXPECT_FALSE(m.askCancel(3, 10, 20, true, 5.0));
  EXPECT_EQ(m.cancelSite(), 3);
  EXPECT_EQ(m.cancelPlotX(), 10);
  EXPECT_EQ(m.cancelPlotZ(), 20);
  EXPECT_EQ(m.cancelTime(), 5.0);
  EXPECT_TRUE(m.askCancel(3, 10, 20, true, 8.9));
  EXPECT_EQ(m.cancelSite(), -1);

  // Too late, another site, or the same index on another plot: asked again.
  EXPECT_FALSE(m.askCancel(3, 10, 20, true, 10.0));
  EXPECT_FALSE(m.askCancel(3, 10, 20, true, 14.0));
  EXPECT_FALSE(m.askCancel(4, 10, 20, true, 14.5));
  EXPECT_FALSE(m.askCancel(4, 11, 20, true, 15.0));
  EXPECT_TRUE(m.askCancel(4, 11, 20, true, 15.5));
}

}  // namespace
