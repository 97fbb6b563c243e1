// The cold of a place at an hour, a full lamp, and the plain burning.
#include <gtest/gtest.h>

#include "player/cold.h"

namespace {

// Checks the cold rule and the lamp arithmetic against one table of built-in tuning, kept in a
// function static so that it is built once, while the test that overrides hours parses a table of
// its own and so leaves the shared values alone.
tuning::Table& defaults() {
  static tuning::Table table;
  return table;
}

TEST(Cold, TheDeepIsAlwaysColdTheUpperCaveNeverAndTheSurfaceByTheHour) {
  struct Case {
    float y;
    float hour;
    bool cold;
  };
  // Limits are tried from both sides: exactly -72 still belongs to the mild band, exactly -2
  // already to the surface. There the cold starts at 17.2 inclusive, runs through midnight and
  // ends at 9.8 exclusive.
  const Case cases[] = {
      {-72.01f, 12.0f, true},  {-150.0f, 3.0f, true},  {-72.0f, 3.0f, false}, {-10.0f, 23.0f, false},
      {-2.01f, 3.0f, false},   {-2.0f, 17.2f, true},   {-2.0f, 9.8f, false},  {-2.0f, 17.19f, false},
      {0.0f, 9.79f, true},     {5.0f, 0.0f, true},     {0.0f, 12.0f, false},  {0.0f, 23.99f, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(game::isColdAt(defaults(), glm::vec3(1, c.y, 1), c.hour), c.cold) << "y " << c.y << " hour " << c.hour;
  }
}

TEST(Cold, TheSurfaceHoursComeFromTheTuning) {
  tuning::Table table;
  ASSERT_TRUE(table.parse("cold.dusk_hour = 20\ncold.dawn_hour = 6\n", nullptr));
  EXPECT_FALSE(game::isColdAt(table, glm::vec3(0), 19.9f));
  EXPECT_TRUE(game::isColdAt(table, glm::vec3(0), 20.0f));
  EXPECT_TRUE(game::isColdAt(table, glm::vec3(0), 5.9f));
  EXPECT_FALSE(game::isColdAt(table, glm::vec3(0), 6.0f));
}

TEST(LampFuel, AFullLampAndItsBurning) {
  EXPECT_FLOAT_EQ(game::lampFuelSeconds(defaults(), false), 420.0f);
  EXPECT_FLOAT_EQ(game::lampFuelSeconds(defaults(), true), 630.0f);
  // The flag decides whether time costs fuel: 10 - 2.5 leaves 7.5 when set, and the full 10 when
  // not.
  EXPECT_FLOAT_EQ(game::drainLamp(defaults(), 10.0f, 2.5f, true), 7.5f);
  EXPECT_FLOAT_EQ(game::drainLamp(defaults(), 10.0f, 2.5f, false), 10.0f);
  EXPECT_FLOAT_EQ(game::drainLamp(defaults(), 1.0f, 2.5f, true), 0.0f) << "never below empty";
}

}  // namespace
