// The animals' tick on the host: the day turn at midnight, led animals that
// lose their leader, riding the cage, world start and the recovery after the
// cave changed, and a ten-minute run over a generated cave that gives the
// same places twice and never puts an animal in rock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/random.h"
#include "creatures/obstacles.h"
#include "game_fixture.h"
#include "town/lift.h"

namespace {

using game::Creature;
using game::CreatureState;
using game_test::HostGame;

// Goal and home start at the animal's own place, so it has no errand of its own. The returned
// reference points into the world's list and may dangle once another animal is added.
Creature& addAnimal(game::Game& g, std::uint8_t species, CreatureState state, glm::vec3 at, int leader = -1) {
  Creature c;
  c.id = g.nextId();
  c.species = species;
  c.state = static_cast<std::uint8_t>(state);
  c.leader = static_cast<std::int8_t>(leader);
  c.position = c.goal = c.home = at;
  g.world.creatures.push_back(c);
  return g.world.creatures.back();
}

TEST(CreaturesTick, TheDayTurnsOnceWhenTheClockPassesMidnight) {
  HostGame host;
  game::Game& g = host.game;
  struct Case {
    float from, to;
    std::uint32_t days;
  };
  // Only a large backward jump of the clock is midnight: 23.9 to 0.1 drops by 23.8 hours and
  // counts, while 10 to 5 does not. The third tick repeats the hour to show that the day is not
  // counted twice.
  for (const Case& k : {Case{23.9f, 0.1f, 1}, Case{10.0f, 5.0f, 0}, Case{0.1f, 0.2f, 0}}) {
    const std::uint32_t before = g.world.day;
    g.hour = k.from;
    g.creaturesTick(0.05f);
    g.hour = k.to;
    g.creaturesTick(0.05f);
    g.creaturesTick(0.05f);
    EXPECT_EQ(g.world.day - before, k.days) << k.from << " -> " << k.to;
  }
  // A negative hour means there is no earlier tick to compare with, so the first tick must not
  // take 0.5 for a passed midnight.
  g.creaturesHour = -1.0f;  // a world just started
  g.hour = 0.5f;
  const std::uint32_t before = g.world.day;
  g.creaturesTick(0.05f);
  EXPECT_EQ(g.world.day, before);
}

TEST(CreaturesTick, ALedAnimalLeftBehindWaitsAndItsLeaderIsTold) {
  HostGame host;
  game::Game& g = host.game;
  g.players[0].position = {10.0f, -14.0f, 10.0f};
  // The animal is straight above its leader, 6 m up, so height alone is enough to count as left
  // behind.
  addAnimal(g, 1, CreatureState::Led, {10.0f, -8.0f, 10.0f}, 0);
  // Slot 0 stands only 2 m away, but that does not help: the link is judged by the slot it names.
  addAnimal(g, 0, CreatureState::Led, {10.0f, -14.0f, 12.0f}, 4);  // slot 4 is empty
  g.creaturesTick(0.05f);
  EXPECT_TRUE(g.world.creatures[0].is(CreatureState::Roaming));
  EXPECT_EQ(g.world.creatures[0].home, glm::vec3(10.0f, -8.0f, 10.0f));
  EXPECT_TRUE(g.world.creatures[1].is(CreatureState::Roaming)) << "no valid leader";
  ASSERT_FALSE(g.messages.empty());
  EXPECT_EQ(g.messages.back().text, "Guanaco left behind: waits below");

  // A leader who goes down leaves the animal roaming where it stands, unsaid.
  const std::size_t said = g.messages.size();
  g.players[0].position = {10.0f, 0.0f, 10.0f};
  // Just 2 m from its leader, so distance cannot be what frees it; the leader going down is.
  addAnimal(g, 1, CreatureState::Led, {12.0f, 0.0f, 10.0f}, 0);
  // The flag is written directly because the health setter would announce the player as down and
  // spoil the message count below.
  g.players[0].down = 1;
  g.creaturesTick(0.05f);
  EXPECT_TRUE(g.world.creatures.back().is(CreatureState::Roaming));
  EXPECT_EQ(g.world.creatures.back().leader, -1);
  EXPECT_EQ(g.world.creatures.back().home, glm::vec3(12.0f, 0.0f, 10.0f));
  EXPECT_EQ(g.messages.size(), said) << "no message";
}

TEST(CreaturesTick, AnimalsInTheCageRideWithItsFloor) {
  HostGame host;
  game::Game& g = host.game;
  g.world.town.liftLevel = 1;
  g.lift.cageY = -5.0f;
  addAnimal(g, 0, CreatureState::Roaming, {0.5f, -5.0f, 0.5f}).timer = 100.0f;
  addAnimal(g, 0, CreatureState::Roaming, {2.5f, -5.0f, 0.5f}).timer = 100.0f;  // beside the shaft
  // This tick runs with the cage at -5 m, so the half-metre rise falls between two ticks. The
  // animal at x = 0.5 gains that half metre, while the one at x = 2.5 keeps its height.
  g.creaturesTick(0.05f);
  g.lift.cageY = -4.5f;
  g.creaturesTick(0.05f);
  EXPECT_FLOAT_EQ(g.world.creatures[0].position.y, -4.5f);
  EXPECT_FLOAT_EQ(g.world.creatures[1].position.y, -5.0f);
}

TEST(CreaturesTick, TheTownObstaclesRenewEveryHalfSecondEvenWithNoAnimals) {
  // A trader whose alpacas were all killed walks round the same town list:
  // it must still learn of a building finished since.
  HostGame host;
  game::Game& g = host.game;
  ASSERT_TRUE(g.world.creatures.empty());
  const std::size_t before = g.townObstacles().size();
  town::Site forge;
  forge.building = static_cast<std::uint8_t>(town::Building::Forge);
  forge.plotX = 3;
  forge.plotZ = 3;
  forge.finished = true;
  g.world.town.sites.push_back(forge);
  // The two ticks add up to 0.3 s and then 0.6 s, one on each side of the half-second renewal.
  g.creaturesTick(0.3f);
  EXPECT_EQ(g.townObstacles().size(), before) << "the same list for half a second";
  g.creaturesTick(0.3f);
  ASSERT_EQ(g.townObstacles().size(), before + 1);
  const auto square = [](const game::ObstacleRect& r) {
    // These edges are multiples of a quarter and exact as floats, so plain equality works. The
    // square is 4.5 m wide with its centre at 21 on both axes.
    return r.minX == 18.75f && r.minZ == 18.75f && r.maxX == 23.25f && r.maxZ == 23.25f;
  };
  EXPECT_TRUE(std::any_of(g.townObstacles().begin(), g.townObstacles().end(), square)) << "the Forge's plot square";
}

TEST(CreaturesWorldStart, LedAndPennedAnimalsRoamWithoutACorralAndTheHerdsAreLogged) {
  tuning::Table table;
  game::Game g(table);
  g.log = [](const std::string&) {};
  g.isHost = true;
  game::Game::WorldLoad load;
  Creature led;
  led.id = 50;
  // The loaded world has no corral to keep a penned animal in, so it must come out roaming, with
  // its home where it stands.
  led.state = static_cast<std::uint8_t>(CreatureState::Penned);
  led.position = {3.0f, 0.0f, 20.0f};
  load.world.creatures.push_back(led);
  Creature sale = led;
  sale.id = 51;
  // An animal for sale is not carried over by the load, which is why one of the two remains beside
  // the eight wild ones.
  sale.state = static_cast<std::uint8_t>(CreatureState::ForSale);
  load.world.creatures.push_back(sale);
  // Set well above the loaded ids, so the first wild animal getting 60 shows that new ids continue
  // from the saved counter.
  load.world.nextId = 60;
  testing::internal::CaptureStdout();
  g.applyWorldLoad("HOST", std::move(load));
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(g.world.creatures.size(), 9u) << "the one left and eight wild guanacos";
  EXPECT_TRUE(g.world.creatures[0].is(CreatureState::Roaming));
  EXPECT_EQ(g.world.creatures[0].home, glm::vec3(3.0f, 0.0f, 20.0f));
  EXPECT_EQ(g.world.creatures[1].id, 60) << "new animals take the game's ids";
  // Only the start of each line is matched, so the test does not depend on where the herds are
  // placed.
  for (const char* line : {"wild herd 1 round (", "wild herd 2 round (", "wild herd 3 round ("}) {
    EXPECT_NE(out.find(line), std::string::npos) << out;
  }
}

// A generated world's first layer: a few animals roam and follow in the cave
// beside the wild herds on the steppe.
std::vector<glm::vec3> tenMinutes(std::uint64_t seed, int* inRock) {
  // Builds a new game for each call, so nothing but the seed is shared between two runs and any
  // difference in the traces comes from the simulation.
  tuning::Table table;
  game::Game g(table);
  g.log = [](const std::string&) {};
  g.isHost = true;
  testing::internal::CaptureStdout();
  g.applyWorldLoad("HOST", game::Game::loadOrCreateWorld("", seed, ""));
  testing::internal::GetCapturedStdout();
  g.players[0].position = {60.0f, 0.05f, 60.0f};
  for (int i = 0; i < 5; ++i) {
    const std::optional<glm::vec3> spot =
        game::recoverySpot(g.world.grid, glm::vec3(6.0f + 2.0f * i, town::layerFloorY(1) - 0.3f, 4.0f));
    // The search may find no free floor; the fixed place on the first layer then keeps the number
    // of animals at five, which the caller's indexing needs.
    const glm::vec3 at = spot ? *spot : glm::vec3(4.0f, town::layerFloorY(1), 3.0f);
    Creature& c = addAnimal(g, static_cast<std::uint8_t>(i % 2), CreatureState::Roaming, at);
    c.timer = 0.0f;
  }
  std::vector<glm::vec3> trace;
  // 12000 ticks of 0.05 s make 600 s. Rock is checked after every tick, but only for animals below
  // the surface line.
  for (int tick = 0; tick < 12000; ++tick) {
    g.update(0.05f);
    for (const Creature& c : g.world.creatures) {
      if (c.position.y < -2.0f && game::standsInRock(g.world.grid, c.position)) ++*inRock;
    }
    // Samples are 30 s apart and hold one position per animal in list order, with one more set
    // after the loop. With 13 animals that is 21 sets, or 273 positions.
    if (tick % 600 == 0) {
      for (const Creature& c : g.world.creatures) trace.push_back(c.position);
    }
  }
  for (const Creature& c : g.world.creatures) trace.push_back(c.position);
  return trace;
}

TEST(CreaturesRun, TenMinutesGiveTheSamePlacesTwiceAndNoAnimalInRock) {
  int rockA = 0, rockB = 0;
  const std::vector<glm::vec3> a = tenMinutes(7, &rockA);
  const std::vector<glm::vec3> b = tenMinutes(7, &rockB);
  EXPECT_EQ(rockA, 0);
  EXPECT_EQ(rockB, 0);
  ASSERT_EQ(a.size(), b.size());
  // Compared exactly, without a tolerance, because the same seed and the same steps must give
  // identical floats.
  for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << i;
  // The five in the cave went somewhere and are still below.
  const std::size_t n = 13;
  ASSERT_GE(a.size(), 2 * n);
  int moved = 0;
  for (std::size_t i = n - 5; i < n; ++i) {
    EXPECT_LT(a[a.size() - n + i].y, -10.0f);
    // Compares the first sample with the last, across the ground only. Three of the five must have
    // moved over half a metre, which leaves room for some that ended near their start.
    moved += game::distanceXZ(a[i], a[a.size() - n + i]) > 0.5f ? 1 : 0;
  }
  EXPECT_GE(moved, 3);
}

TEST(CreaturesRecovery, AnAnimalInRockStandsOnTheNearestFreeFloor) {
  tuning::Table table;
  game::Game g(table);
  g.log = [](const std::string&) {};
  g.isHost = true;
  testing::internal::CaptureStdout();
  g.applyWorldLoad("HOST", game::Game::loadOrCreateWorld("", 7, ""));
  testing::internal::GetCapturedStdout();
  // Removes the wild herds so that index 0 is the animal added here.
  g.world.creatures.clear();
  // Deep in solid rock far from any hall, and in the open at the station.
  addAnimal(g, 1, CreatureState::Roaming, {-120.0f, -300.0f, -120.0f});
  g.recoverFallenCreatures();
  const glm::vec3 p = g.world.creatures[0].position;
  EXPECT_FALSE(game::standsInRock(g.world.grid, p)) << p.x << "," << p.y << "," << p.z;
  // Home has to move with the animal, or it would go on roaming round a point inside the rock.
  EXPECT_EQ(g.world.creatures[0].home, p);
}

}  // namespace
