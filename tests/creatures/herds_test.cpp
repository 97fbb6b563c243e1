// Wild herds filled and drifting, the town animals' day turn (births, hay,
// hunger, conception) and fleece growth between expeditions.
#include <gtest/gtest.h>

#include <cmath>

#include "creatures/herds.h"
#include "creatures/species.h"

namespace {

using game::Creature;
using game::CreatureState;

// Sets up a small world and runs the herd, day-turn and fleece functions on it directly, with no
// game around them. A test parses tuning text, fills the list through add, calls turn with an
// expedition number and then reads the list, the town and the result. Town, random state and ids
// carry over from one turn to the next, while the result starts empty each time.
struct Day {
  tuning::Table tuning;
  town::Town town;
  std::uint64_t random = 42;
  std::int32_t ids = 100;
  std::vector<Creature> list;
  game::AnimalDayResult result;

  explicit Day(const char* text = "") { tuning.parse(text, nullptr); }
  // The context only borrows: its pointers and the id function refer to this Day, so it must not
  // outlive it. turn builds a new one for each call.
  game::AnimalDayContext context(std::int32_t expedition) {
    game::AnimalDayContext c;
    c.expedition = expedition;
    c.town = &town;
    c.tuning = &tuning;
    c.random = &random;
    c.nextId = [this] { return ids++; };
    return c;
  }
  // Animals start grown and fed, so a test changes only the field it is about. The reference
  // points into the vector and may dangle after the next add, so use it before adding another
  // animal.
  Creature& add(std::uint8_t species, CreatureState state, bool male, glm::vec3 at, std::int32_t born = -10) {
    Creature c;
    c.id = ids++;
    c.species = species;
    c.state = static_cast<std::uint8_t>(state);
    c.male = male;
    c.position = c.home = at;
    c.birthExpedition = born;
    c.fedToday = true;
    list.push_back(c);
    return list.back();
  }
  void turn(std::int32_t expedition) {
    result = {};
    game::breedCreatures(list, context(expedition), result);
  }
};

// The herd is read from traderId: 1 marks the six of the main herd, list[0] to list[5], and the
// last two animals are the lone males.
TEST(Herds, ANewWorldGetsAMainHerdAndTwoLoneMalesInTheRange) {
  Day d;
  game::refreshHerds(d.list, 0, game::herdParams(d.tuning), d.random, [&] { return d.ids++; }, d.result);
  ASSERT_EQ(d.list.size(), 8u);
  EXPECT_EQ(d.result.added.size(), 8u);
  int males = 0, young = 0;
  for (const Creature& c : d.list) {
    EXPECT_TRUE(c.is(CreatureState::Wild));
    EXPECT_EQ(c.species, 1);
    const float r = std::sqrt(c.home.x * c.home.x + c.home.z * c.home.z);
    EXPECT_GE(r, 90.0f - 1e-3f);
    EXPECT_LE(r, 130.0f + 1e-3f);
    EXPECT_LE(std::fabs(c.position.x - c.home.x), 8.0f);
    if (c.traderId == 1) {
      males += c.male ? 1 : 0;
      young += c.birthExpedition == 0 ? 1 : 0;
      EXPECT_EQ(c.home, d.list[0].home) << "one centre for the main herd";
    } else {
      EXPECT_TRUE(c.male);
      EXPECT_EQ(c.birthExpedition, -6) << "a lone male is grown";
    }
  }
  EXPECT_EQ(males, 1);
  EXPECT_EQ(young, 1);
  EXPECT_FALSE(d.list[5].male) << "the last of the main herd is a young female";
  EXPECT_EQ(d.list[5].birthExpedition, 0);
  // Full herds stay as they are.
  d.result = {};
  game::refreshHerds(d.list, 1, game::herdParams(d.tuning), d.random, [&] { return d.ids++; }, d.result);
  EXPECT_TRUE(d.result.added.empty());
}

TEST(Herds, DriftKeepsEachHerdTogetherAndInItsRange) {
  // The outer range is set below the inner one, so it is raised to 90 and the ring shrinks to a
  // circle. After any number of drifts each home must then lie exactly 90 m from the origin.
  Day d("guanaco.range_inner = 90\nguanaco.range_outer = 80\n");
  const game::HerdParams params = game::herdParams(d.tuning);
  EXPECT_EQ(params.rangeOuter, 90.0f) << "the outer range is at least the inner";
  game::refreshHerds(d.list, 0, params, d.random, [&] { return d.ids++; }, d.result);
  // Thirty drifts in a row would show members parting from their herd or homes creeping off the
  // circle.
  for (int i = 0; i < 30; ++i) game::driftHerds(d.list, params, d.random);
  for (const Creature& c : d.list) {
    EXPECT_NEAR(std::sqrt(c.home.x * c.home.x + c.home.z * c.home.z), 90.0f, 1e-3f);
    if (c.traderId == 1) EXPECT_EQ(c.home, d.list[0].home);
  }
}

TEST(DayTurn, AlpacasConceiveWithinThePairRadiusInCompany) {
  for (const float apart : {10.0f, 13.0f}) {
    // A chance of 1 takes luck out, leaving distance to decide: at 10 m, inside the 12 m radius,
    // the birth is due at 0 + 3 = 3; at 13 m birthDue stays -1, not pregnant.
    Day d("animal.conceive_chance = 1\n");
    d.add(0, CreatureState::Roaming, false, {0, 0, 0});
    d.add(0, CreatureState::Roaming, true, {apart, 0, 0});
    d.add(0, CreatureState::Roaming, true, {-14.0f, 0, 0}).fedToday = false;  // a hungry one does not mate
    d.turn(0);
    EXPECT_EQ(d.list[0].birthDue, apart < 12.0f ? 3 : -1) << apart;
  }
}

TEST(DayTurn, AGuanacoPairNeedsNoCompanyAndTheYoungIsBornAtTheDueExpedition) {
  Day d("animal.conceive_chance = 1\n");
  Creature& mother = d.add(1, CreatureState::Led, false, {5, 0, 5});
  // Set before the next add, which may move the vector and leave mother dangling.
  mother.leader = 0;
  d.add(1, CreatureState::Roaming, true, {8, 0, 5});
  d.turn(2);
  ASSERT_EQ(d.list[0].birthDue, 5);
  // turn feeds nobody, and only fed animals mate. Without this the second conception, due at 5 + 3
  // = 8, could not be expected.
  for (Creature& c : d.list) c.fedToday = true;
  d.turn(5);
  ASSERT_EQ(d.result.added.size(), 1u);
  const Creature& young = d.result.added[0];
  EXPECT_TRUE(young.is(CreatureState::Roaming)) << "a led mother's young roams";
  EXPECT_EQ(young.home, glm::vec3(5, 0, 5)) << "round where its mother stood";
  EXPECT_EQ(young.birthExpedition, 5);
  EXPECT_EQ(d.result.messages[0], "A young guanaco was born");
  EXPECT_EQ(d.list.size(), 3u);
  EXPECT_EQ(d.list[0].birthDue, 8) << "she conceives again on the same day turn";
}

TEST(DayTurn, APennedMothersYoungIsPenned) {
  Day d;
  Creature& mother = d.add(0, CreatureState::Penned, false, {15, 0, 3});
  // The pregnancy is set by hand, so no male is needed, and turn(4) is the very expedition it is
  // due.
  mother.birthDue = 4;
  d.turn(4);
  ASSERT_EQ(d.result.added.size(), 1u);
  EXPECT_TRUE(d.result.added[0].is(CreatureState::Penned));
}

TEST(DayTurn, PennedAnimalsEatTheStocksHayOrStarveOnTheFourthDay) {
  Day d;
  // One piece for two penned alpacas. The first eats and stays at 0 hungry days, the second goes
  // to 1, then 2, 3 and 4 over the next three turns and dies. The first is one day behind and dies
  // on the fifth turn.
  d.town.stock[game::ItemKind::Hay] = 1;
  d.add(0, CreatureState::Penned, false, {15, 0, 3}).fedToday = false;
  d.add(0, CreatureState::Penned, true, {16, 0, 3}).fedToday = false;
  d.add(1, CreatureState::Wild, true, {100, 0, 0}).fedToday = false;
  d.turn(0);
  EXPECT_EQ(d.town.stock[game::ItemKind::Hay], 0);
  EXPECT_EQ(d.list[0].hungryDays, 0) << "the first in the list ate the one piece";
  EXPECT_EQ(d.list[1].hungryDays, 1);
  EXPECT_EQ(d.list[2].hungryDays, 0) << "wild animals take no part";
  for (int day = 0; day < 3; ++day) d.turn(0);
  ASSERT_EQ(d.list.size(), 2u) << "the fourth day turn without food";
  // Ids run 100, 101, 102, so ids - 2 is 101, the second alpaca. The result holds the last turn
  // only.
  EXPECT_EQ(d.result.removed, (std::vector<std::int32_t>{d.ids - 2}));
  EXPECT_EQ(d.result.messages, (std::vector<std::string>{"A alpaca died of hunger"}));
  EXPECT_EQ(std::count(d.result.changed.begin(), d.result.changed.end(), d.ids - 2), 0)
      << "the dead are not sent as changed";
  d.turn(0);
  EXPECT_EQ(d.list.size(), 1u) << "the one that ate once lasts a day longer";
}

TEST(DayTurn, BirthsStopAtTheWorldsLimitOfAnimals) {
  // No new conception may follow, or birthDue could be set again and the -1 below would not show
  // that the pregnancy ended.
  Day d("animal.conceive_chance = 0\n");
  // This adds kMaxAnimals - 1 males, and the three mothers bring the list to two above the limit.
  for (std::size_t i = 0; i + 1 < game::kMaxAnimals; ++i) d.add(1, CreatureState::Roaming, true, {0, 0, 0});
  for (int i = 0; i < 3; ++i) d.add(1, CreatureState::Roaming, false, {0, 0, 0}).birthDue = 0;
  const std::size_t before = d.list.size();
  d.turn(0);
  EXPECT_EQ(d.list.size(), before) << "a world at its limit has no room for young";
  EXPECT_TRUE(d.result.added.empty());
  for (std::size_t i = before - 3; i < before; ++i) EXPECT_EQ(d.list[i].birthDue, -1) << "the pregnancy ends";
  // Two places left: two of three mothers give birth.
  Day room;
  // kMaxAnimals - 5 males and three mothers leave two places free, so the third mother's young
  // finds none.
  for (std::size_t i = 0; i + 5 < game::kMaxAnimals; ++i) room.add(1, CreatureState::Roaming, true, {0, 0, 0});
  for (int i = 0; i < 3; ++i) room.add(1, CreatureState::Roaming, false, {0, 0, 0}).birthDue = 0;
  room.turn(0);
  EXPECT_EQ(room.result.added.size(), 2u);
  EXPECT_EQ(room.list.size(), game::kMaxAnimals);
}

TEST(Fleece, GrowsOnlyOnFedAnimalsAndAlpacasNeedCompany) {
  Day d;
  d.add(0, CreatureState::Penned, false, {0, 0, 0});
  // Hunger is told by hungryDays here, since add leaves fedToday true. This alpaca grows nothing
  // itself but still is company for the first, 3 m away.
  d.add(0, CreatureState::Penned, false, {3, 0, 0}).hungryDays = 1;
  d.add(0, CreatureState::Roaming, false, {60, 0, 0});  // alone
  d.add(1, CreatureState::Roaming, false, {-60, 0, 0});  // a guanaco needs none
  d.add(1, CreatureState::Wild, false, {-80, 0, 0});
  game::growFleece(d.list, d.tuning, d.result);
  EXPECT_EQ(d.list[0].fleece, 1);
  EXPECT_EQ(d.list[1].fleece, 0) << "hungry";
  EXPECT_EQ(d.list[2].fleece, 0) << "alone";
  EXPECT_EQ(d.list[3].fleece, 1);
  EXPECT_EQ(d.list[4].fleece, 0) << "wild";
  // Only the two animals whose fleece grew are reported as changed.
  EXPECT_EQ(d.result.changed.size(), 2u);
}

}  // namespace
