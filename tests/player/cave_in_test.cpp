// Cave-ins on the host: how much digging makes a place tremble and when the
// roof comes down, the places that never fall, the slabs of a collapse, the
// players under them and the rubble they heap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/random.h"

#include "cave_in_fixture.h"

namespace {

using cavein_test::RockHost;
using game::CaveInCheck;

// The blow's cell, well away from the shaft, the lair and the surface.
const glm::ivec3 kBlow(60, -60, 60);

// A room of 10 x 6 cells round the blow, `height` cells high, with its floor
// under the blow; `cells` of it dug (the rest of the top layer left).
void digRoom(RockHost& h, int height, int cells = -1, const glm::ivec3& at = kBlow) {
  h.dig(at + glm::ivec3(-5, 0, -3), at + glm::ivec3(4, height - 1, 2));
  const int dug = 10 * 6 * height;
  // Give back cells of the top layer until `cells` are dug.
  for (int i = 0; cells >= 0 && i < dug - cells; ++i) h.set(at + glm::ivec3(-5 + i % 10, height - 1, -3 + i / 10), cavein_test::kRock);
}

TEST(CaveInCheck, DugVolumeDecidesBetweenQuietTremblingAndCollapse) {
  struct Case {
    const char* what;
    int height, cells;
    bool roof;
    const char* tuning;
    CaveInCheck result;
    float level;  // of the spot left, -1 none
  };
  const Case cases[] = {
      {"a cell short of 30 m3", 4, 239, true, "", CaveInCheck::Nothing, -1.0f},
      {"30 m3 trembles at level 0", 4, 240, true, "", CaveInCheck::Unstable, 0.0f},
      {"37.5 m3 halfway", 5, 300, true, "", CaveInCheck::Unstable, 0.5f},
      {"a cell short of 45 m3 (level capped)", 6, 359, true, "", CaveInCheck::Unstable, 0.99f},
      {"45 m3 under a roof comes down", 6, 360, true, "", CaveInCheck::Collapse, -1.0f},
      {"45 m3 with no roof near trembles at 0.99", 6, 360, false, "", CaveInCheck::Unstable, 0.99f},
      {"a limit below the warning is warn + 1", 5, 248, true, "cavein.dug_m3 = 20\n", CaveInCheck::Collapse, -1.0f},
      {"just under warn + 1", 5, 247, true, "cavein.dug_m3 = 20\n", CaveInCheck::Unstable, 0.875f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RockHost h(c.tuning);
    digRoom(h, c.height, c.cells);
    if (!c.roof) h.open(kBlow + glm::ivec3(-5, c.height, -3), kBlow + glm::ivec3(4, c.height + 14, 2));
    EXPECT_EQ(h.game.checkCaveIn(kBlow), c.result);
    if (c.level < 0.0f) {
      EXPECT_TRUE(h.game.unstableSpots.empty());
    } else {
      ASSERT_EQ(h.game.unstableSpots.size(), 1u);
      EXPECT_NEAR(h.game.unstableSpots[0].level, c.level, 1e-6f);
      EXPECT_EQ(h.impacts(0), 1) << "one tremor went out";
      EXPECT_EQ(h.game.unstableSpots[0].unstableUntil, 120.0);
    }
    EXPECT_EQ(h.game.caveInCooldowns.size(), c.result == CaveInCheck::Collapse ? 1u : 0u);
    EXPECT_EQ(h.impacts(1), c.result == CaveInCheck::Collapse ? 1 : 0);
  }
}

TEST(CaveInCheck, ShaftLairSupportsSurfaceAndCooldownHoldTheRockAtTheirEdges) {
  // Each case digs a collapsing room round `blow` and expects that result.
  struct Case {
    const char* what;
    glm::ivec3 blow;
    glm::vec3 support;  // y > 100: none
    CaveInCheck result;
  };
  // Cells whose centres lie just outside and just inside 14 m of the shaft
  // line, and 17 m of the lair's centre (30, -66, -28).
  const Case cases[] = {
      {"14.27 m from the shaft", {28, -60, 1}, {0, 1000, 0}, CaveInCheck::Collapse},   // (14.25, 0.75)
      {"13.77 m from the shaft", {27, -60, 1}, {0, 1000, 0}, CaveInCheck::Nothing},    // (13.75, 0.75)
      {"17.25 m from the lair", {94, -132, -56}, {0, 1000, 0}, CaveInCheck::Collapse}, // (47.25, -65.75, -27.75)
      {"16.75 m from the lair", {93, -132, -56}, {0, 1000, 0}, CaveInCheck::Nothing},  // (46.75, ...)
      {"a support 5 m away", kBlow, glm::vec3(30.25f, -29.75f, 35.25f), CaveInCheck::Collapse},
      {"a support 4.99 m away", kBlow, glm::vec3(30.25f, -29.75f, 35.24f), CaveInCheck::Nothing},
      {"at the surface line", {60, -4, 60}, {0, 1000, 0}, CaveInCheck::Nothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RockHost h;
    digRoom(h, 6, -1, c.blow);
    if (c.support.y < 100.0f) h.game.world.supports.push_back({1, c.support});
    EXPECT_EQ(h.game.checkCaveIn(c.blow), c.result);
  }
}

TEST(CaveInCheck, NoCaveInWithoutAGeneratedCave) {
  RockHost h;
  digRoom(h, 6);
  h.grid().generated.clear();
  EXPECT_EQ(h.game.checkCaveIn(kBlow), CaveInCheck::Nothing);
}

TEST(CaveInCheck, ACollapseHoldsOffTheNextWithinEightMetresUntilItsCooldownEnds) {
  RockHost h;
  digRoom(h, 6);
  ASSERT_EQ(h.game.checkCaveIn(kBlow), CaveInCheck::Collapse);
  // A second room 7.5 m away, dug right after.
  const glm::ivec3 next = kBlow + glm::ivec3(15, 0, 0);
  digRoom(h, 6, -1, next);
  EXPECT_EQ(h.game.checkCaveIn(next), CaveInCheck::Nothing);
  EXPECT_TRUE(h.game.unstableSpots.empty());
  h.game.clock = 20.0;  // the cooldown's expiry
  EXPECT_EQ(h.game.checkCaveIn(next), CaveInCheck::Collapse);
  // 8.5 m away was never held back.
  RockHost far;
  digRoom(far, 6);
  ASSERT_EQ(far.game.checkCaveIn(kBlow), CaveInCheck::Collapse);
  digRoom(far, 6, -1, kBlow + glm::ivec3(17, 0, 0));
  EXPECT_EQ(far.game.checkCaveIn(kBlow + glm::ivec3(17, 0, 0)), CaveInCheck::Collapse);
}

TEST(UnstableSpots, BlowsWithinSixMetresShareASpotAndFartherOnesMakeAnother) {
  // A wide low hall that trembles wherever it is struck and never falls.
  RockHost h("cavein.dug_m3 = 1000\n");
  h.dig(kBlow + glm::ivec3(-12, 0, -12), kBlow + glm::ivec3(25, 2, 12));
  ASSERT_EQ(h.game.checkCaveIn(kBlow), CaveInCheck::Unstable);
  // 2 m away: the same spot, no second tremor within the gap.
  h.game.clock = 1.0;
  ASSERT_EQ(h.game.checkCaveIn(kBlow + glm::ivec3(-4, 0, 0)), CaveInCheck::Unstable);
  EXPECT_EQ(h.game.unstableSpots.size(), 1u);
  EXPECT_EQ(h.impacts(0), 1) << "1 s after the last tremor is inside the 1.2 s gap";
  h.game.clock = 2.2;
  ASSERT_EQ(h.game.checkCaveIn(kBlow), CaveInCheck::Unstable);
  EXPECT_EQ(h.impacts(0), 2);
  // A room 6.5 m away makes a second spot.
  const glm::ivec3 far = kBlow + glm::ivec3(13, 0, 0);
  ASSERT_EQ(h.game.checkCaveIn(far), CaveInCheck::Unstable);
  EXPECT_EQ(h.game.unstableSpots.size(), 2u);
}

TEST(UnstableSpots, TremorsComeOnTimeAndASupportOrTheClockEndsThem) {
  RockHost h;
  digRoom(h, 5, 300);  // level 0.5
  ASSERT_EQ(h.game.checkCaveIn(kBlow), CaveInCheck::Unstable);
  const game::UnstableSpot spot = h.game.unstableSpots[0];
  // Between 0.7 and 1.3 times the mean gap of level 0.5: (14 + 4) / 2 = 9 s.
  EXPECT_GE(spot.nextTremor, 0.7 * 9.0 - 1e-4);
  EXPECT_LT(spot.nextTremor, 1.3 * 9.0);
  h.game.clock = spot.nextTremor - 0.01;
  h.game.caveInTick();
  EXPECT_EQ(h.impacts(0), 1);
  h.game.clock = spot.nextTremor;
  h.game.caveInTick();
  EXPECT_EQ(h.impacts(0), 2);
  const game::Impact& tremor = h.game.impacts.back();
  EXPECT_FLOAT_EQ(tremor.level, 0.5f);
  EXPECT_FLOAT_EQ(tremor.seconds, 1.6f + 2.6f * 0.5f);
  // A support within 5 m ends it on the next tick.
  h.game.world.supports.push_back({1, game::cellCentre(kBlow) + glm::vec3(0.0f, 0.0f, 4.0f)});
  h.game.caveInTick();
  EXPECT_TRUE(h.game.unstableSpots.empty());
  // Left alone, a spot lasts its 120 s.
  RockHost idle;
  digRoom(idle, 4);
  ASSERT_EQ(idle.game.checkCaveIn(kBlow), CaveInCheck::Unstable);
  idle.game.clock = 119.9;
  idle.game.caveInTick();
  EXPECT_EQ(idle.game.unstableSpots.size(), 1u);
  idle.game.clock = 120.0;
  idle.game.caveInTick();
  EXPECT_TRUE(idle.game.unstableSpots.empty());
}

TEST(DeveloperCaveIn, AWeakOneTremblesOnceAndAFullOneBringsDownTheRoofNear) {
  RockHost h;
  digRoom(h, 4);
  h.game.debugCaveIn(game::cellCentre(kBlow), 0.5f);
  EXPECT_EQ(h.impacts(0), 1);
  EXPECT_FLOAT_EQ(h.game.impacts.back().level, 0.5f);
  EXPECT_TRUE(h.game.unstableSpots.empty()) << "the tremor leaves no spot behind";
  h.game.debugCaveIn(game::cellCentre(kBlow), 1.0f);
  EXPECT_EQ(h.impacts(1), 1);
  EXPECT_FALSE(h.game.landingRocks.empty());
  // A client does nothing.
  RockHost client;
  digRoom(client, 4);
  client.game.isHost = false;
  client.game.debugCaveIn(game::cellCentre(kBlow), 0.5f);
  client.game.debugCaveIn(game::cellCentre(kBlow), 1.0f);
  EXPECT_TRUE(client.game.impacts.empty());
}

// [SECTION] The collapse

TEST(Collapse, TheRoofLeavesTheGridAtOnceAndEachSlabLandsLater) {
  RockHost h;
  digRoom(h, 6);
  ASSERT_EQ(h.game.checkCaveIn(kBlow), CaveInCheck::Collapse);
  const auto& rocks = h.game.landingRocks;
  ASSERT_FALSE(rocks.empty());
  ASSERT_EQ(h.game.fallingRocks.size(), rocks.size()) << "every peer got the same slabs";
  const std::vector<glm::ivec3> removed = h.grid().takeChangedCells();
  ASSERT_FALSE(removed.empty());
  for (const glm::ivec3& c : removed) {
    EXPECT_EQ(h.grid().cellAt(c), 0) << "fallen roof is air with fill 0";
    EXPECT_GE(c.y, kBlow.y + 6) << "only the roof falls";
  }
  // The middle falls deepest: 2 * dome = 4 cells at the limit volume.
  int deepest = 0;
  for (const glm::ivec3& c : removed) deepest = std::max(deepest, c.y - (kBlow.y + 6) + 1);
  EXPECT_EQ(deepest, 4);
  for (const game::LandingRock& r : rocks) {
    EXPECT_FLOAT_EQ(r.landY, static_cast<float>(kBlow.y) * 0.5f);
    EXPECT_GE(r.landTime, 3.0) << "after the wind-up";
    EXPECT_EQ(r.epicentre, game::cellCentre(kBlow));
  }
}

TEST(Collapse, RockOfTheTopEightMetresNeverFalls) {
  // A roof at cell -16 (its bottom 8 m below the surface) stays; one at -17
  // falls, but never into -16.
  for (const int roof : {-16, -17}) {
    SCOPED_TRACE(roof);
    RockHost h("cavein.shaft_radius = 0\n");
    const glm::ivec3 blow(60, roof - 6, 60);
    digRoom(h, 6, -1, blow);
    h.game.debugCaveIn(game::cellCentre(blow), 1.0f);
    const std::vector<glm::ivec3> removed = h.grid().takeChangedCells();
    if (roof == -16) {
      EXPECT_TRUE(removed.empty());
      EXPECT_TRUE(h.game.caveInCooldowns.empty()) << "nothing fell, so no cooldown";
      EXPECT_TRUE(h.game.impacts.empty()) << "and no event";
    } else {
      ASSERT_FALSE(removed.empty());
      for (const glm::ivec3& c : removed) EXPECT_EQ(c.y, -17);
    }
  }
}

TEST(Collapse, AtMostTwoHundredSlabs) {
  RockHost h("cavein.span = 20\n");
  h.dig({20, -60, 20}, {59, -58, 59});
  h.game.collapseCaveIn({40, -60, 40}, game::cellCentre({40, -60, 40}), {{40, -60, 40}}, 45.0f, 45.0f);
  EXPECT_EQ(h.game.landingRocks.size(), 200u);
  EXPECT_EQ(h.game.fallingRocks.size(), 200u);
}

TEST(Collapse, EquallyNearCeilingCellsKeepTheirListOrder) {
  // The cells of a hall 5 cells from the blow (16 of them) and farther ones,
  // in several orders: the first listed of the nearest is the dome's centre,
  // so the same digging always brings down the same slabs.
  std::vector<glm::ivec3> nearest, farther;
  for (int y = 0; y <= 3; ++y)
    for (int z = -12; z <= 12; ++z)
      for (int x = -12; x <= 12; ++x) {
        const int d2 = x * x + y * y + z * z;
        if (d2 == 25) nearest.push_back(kBlow + glm::ivec3(x, y, z));
        if (d2 > 36 && d2 < 60 && farther.size() < 40) farther.push_back(kBlow + glm::ivec3(x, y, z));
      }
  ASSERT_EQ(nearest.size(), 16u);
  std::uint64_t state = 7;
  for (int order = 0; order < 6; ++order) {
    std::vector<glm::ivec3> list = farther;
    list.insert(list.end(), nearest.begin(), nearest.end());
    for (std::size_t i = list.size(); i > 1; --i) std::swap(list[i - 1], list[game::nextU32(state) % i]);
    const glm::ivec3 first = *std::find_if(list.begin(), list.end(), [&](const glm::ivec3& c) {
      return std::find(nearest.begin(), nearest.end(), c) != nearest.end();
    });
    RockHost h;
    h.dig(kBlow + glm::ivec3(-12, 0, -12), kBlow + glm::ivec3(12, 3, 12));
    h.game.collapseCaveIn(kBlow, game::cellCentre(kBlow), list, 45.0f, 45.0f);
    ASSERT_FALSE(h.game.landingRocks.empty());
    EXPECT_EQ(h.game.landingRocks[0].epicentre, game::cellCentre(first)) << "order " << order;
  }
}

TEST(Collapse, TwoRunsGiveTheSameSlabsRockAndRubble) {
  auto run = [](RockHost& h) {
    digRoom(h, 6);
    h.game.checkCaveIn(kBlow);
    h.game.clock = 30.0;
    h.game.caveInTick();
  };
  RockHost one, two;
  run(one);
  run(two);
  EXPECT_EQ(one.grid().cells, two.grid().cells);
  EXPECT_EQ(one.grid().takeChangedCells(), two.grid().takeChangedCells());
  EXPECT_EQ(one.game.random, two.game.random);
}

TEST(Collapse, ExtraDiggingWidensAndDeepensTheDome) {
  auto removed = [](float dug) {
    RockHost h;
    digRoom(h, 3);
    h.dig(kBlow + glm::ivec3(-12, 0, -12), kBlow + glm::ivec3(12, 2, 12));
    h.game.collapseCaveIn(kBlow, game::cellCentre(kBlow), {kBlow}, dug, 45.0f);
    const auto cells = h.grid().takeChangedCells();
    int deepest = 0, widest = 0;
    for (const glm::ivec3& c : cells) {
      deepest = std::max(deepest, c.y - (kBlow.y + 3) + 1);
      widest = std::max(widest, std::abs(c.x - kBlow.x));
    }
    return std::pair{deepest, widest};
  };
  const auto [d0, w0] = removed(45.0f);
  const auto [d1, w1] = removed(90.0f);
  EXPECT_EQ(d0, 4);
  EXPECT_EQ(d1, 6) << "1.5 times as high";
  EXPECT_GT(w1, w0) << "1.4 times as wide";
}

// [SECTION] Landing

struct Landing {
  RockHost h;
  game::LandingRock rock;
  explicit Landing(const std::string& tuning = "") : h(tuning) {
    // A floor at y = -30 m under an open room.
    h.open({40, -60, 40}, {80, -50, 80});
    rock.x = 30.0f;
    rock.z = 30.0f;
    rock.landY = -30.0f;
    rock.radius = 0.25f;
    rock.epicentre = {30.0f, -29.0f, 30.0f};
    rock.landTime = 5.0;
  }
  void land(double at) {
    h.game.landingRocks.push_back(rock);
    h.game.clock = at;
    h.game.caveInTick();
  }
};

TEST(Landing, SlabsHurtThePlayersUnderThem) {
  struct Case {
    const char* what;
    glm::vec3 offset;  // from (30, -30, 30)
    float radius;
    bool down;
    bool hurt;
  };
  const Case cases[] = {
      {"a small slab reaches 1.5 m", {1.5f, 0.0f, 0.0f}, 0.25f, false, true},
      {"but no farther", {1.51f, 0.0f, 0.0f}, 0.25f, false, false},
      {"a large slab its radius + 0.3", {2.29f, 0.0f, 0.0f}, 2.0f, false, true},
      {"2.5 m above the floor", {0.0f, 2.5f, 0.0f}, 0.25f, false, true},
      {"2.6 m above the floor", {0.0f, 2.6f, 0.0f}, 0.25f, false, false},
      {"1 m below", {0.0f, -1.0f, 0.0f}, 0.25f, false, true},
      {"more than 1 m below", {0.0f, -1.01f, 0.0f}, 0.25f, false, false},
      {"a downed player", {0.0f, 0.0f, 0.0f}, 0.25f, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Landing l;
    l.rock.radius = c.radius;
    l.h.addPlayer(1, glm::vec3(30.0f, -30.0f, 30.0f) + c.offset);
    l.h.game.players[1].down = c.down ? 1 : 0;
    l.h.game.players[1].health = c.down ? 0.0f : 100.0f;
    l.land(5.0);
    EXPECT_FLOAT_EQ(l.h.game.players[1].health, c.hurt ? 65.0f : (c.down ? 0.0f : 100.0f));
    EXPECT_TRUE(l.h.game.landingRocks.empty());
  }
}

TEST(Landing, TwoSlabsWithinTwoSecondsHurtOnceAndADownedPlayerIsBuried) {
  Landing l;
  l.h.addPlayer(1, {30.0f, -30.0f, 30.0f}, "ANA");
  l.land(5.0);
  l.land(6.9);
  EXPECT_FLOAT_EQ(l.h.game.players[1].health, 65.0f);
  l.land(7.0);
  EXPECT_FLOAT_EQ(l.h.game.players[1].health, 30.0f);
  EXPECT_EQ(l.h.messages("buried"), 0);
  l.land(9.0);
  EXPECT_TRUE(l.h.game.players[1].down);
  EXPECT_EQ(l.h.messages("ANA was buried by falling rock"), 1);
  // Not yet landed: nothing happens.
  l.rock.landTime = 100.0;
  l.land(10.0);
  EXPECT_EQ(l.h.game.landingRocks.size(), 1u);
}

TEST(Landing, RubbleIsBulkTimesTheFallenCells) {
  // One column of four cells falls (a narrow, shallow dome).
  const std::string oneColumn = "cavein.span = 0.5\ncavein.slab_cells = 1\ncavein.dome_m = 0.5\n";
  for (const auto& [tuning, pieces] : {std::pair{std::string(), 6}, std::pair{std::string("cavein.bulk = 1\n"), 4},
                                       std::pair{std::string("cavein.bulk = 9\n"), 12}}) {
    SCOPED_TRACE(tuning);
    RockHost h(oneColumn + tuning);
    digRoom(h, 4);
    h.game.collapseCaveIn(kBlow, game::cellCentre(kBlow), {kBlow}, 45.0f, 45.0f);
    ASSERT_EQ(h.game.landingRocks.size(), 1u);
    EXPECT_EQ(h.grid().takeChangedCells().size(), 4u);
    EXPECT_EQ(h.game.landingRocks[0].rubble, std::vector<std::uint8_t>(static_cast<std::size_t>(pieces), 2));
    EXPECT_FLOAT_EQ(h.game.landingRocks[0].radius, 0.5f);
  }
}

TEST(Landing, RubbleTakesTheTunedDensity) {
  for (const auto& [tuning, fill] : {std::pair{"", 200}, std::pair{"cavein.rubble_fill = 100\n", 129},
                                     std::pair{"cavein.rubble_fill = 300\n", 255}}) {
    SCOPED_TRACE(tuning);
    Landing l(tuning);
    l.rock.radius = 2.0f;  // scattered over 7 x 7 cells
    l.rock.rubble.assign(6, 5);
    l.land(5.0);
    const auto placed = l.h.grid().takeChangedCells();
    EXPECT_EQ(placed.size(), 6u);
    for (const glm::ivec3& cell : placed) {
      EXPECT_EQ(game::cellFill(l.h.grid().cellAt(cell)), fill);
      EXPECT_EQ(game::cellMaterial(l.h.grid().cellAt(cell)), 5);
      EXPECT_LE(std::abs(cell.x - 60), 3);
      EXPECT_LE(std::abs(cell.z - 60), 3);
    }
  }
}

TEST(Landing, RubbleNeverFillsAPlayerOrAPileAndRollsOnlyDownhill) {
  Landing l;
  l.rock.rubble.assign(1, 2);
  // A player standing on the landing cell and a pile beside it take no rubble.
  l.h.addPlayer(1, {30.25f, -30.0f, 30.25f});
  l.land(5.0);
  EXPECT_TRUE(l.h.grid().takeChangedCells().empty()) << "the piece is lost, not moved";
  l.h.game.players[1].inUse = 0;
  game::Pile pile;
  pile.position = {30.25f, -29.75f, 30.25f};
  l.h.game.world.piles.push_back(pile);
  l.land(5.0);
  EXPECT_TRUE(l.h.grid().takeChangedCells().empty());
  l.h.game.world.piles.clear();

  // A step of three cells down beside the landing cell: the piece rolls off
  // the edge; a step of two cells does not roll.
  for (const int drop : {3, 2}) {
    Landing s;
    s.rock.rubble.assign(1, 2);
    s.h.open({61, -60 - drop, 40}, {80, -61, 80});
    s.land(5.0);
    const auto placed = s.h.grid().takeChangedCells();
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].y, drop == 3 ? -60 - drop : -60);
    EXPECT_LE(std::abs(placed[0].x - 60), 12);
  }
}

TEST(Landing, ColumnRestHeight) {
  RockHost h;
  h.open({0, -40, 0}, {0, -31, 0});  // ten cells of air over rock at -41
  EXPECT_EQ(h.game.columnRestY(0, -35, 0), -40) << "falls to the floor";
  EXPECT_EQ(h.game.columnRestY(0, -45, 0), -40) << "climbs out of rock, then rests";
  EXPECT_EQ(h.game.columnRestY(0, -60, 0), game::Game::kNoRest) << "twelve climbs are not enough";
  EXPECT_EQ(h.game.columnRestY(200, -35, 0), game::Game::kNoRest) << "outside the grid";
  h.open({0, -60, 1}, {0, -41, 1});
  EXPECT_EQ(h.game.columnRestY(0, -41, 1), game::Game::kNoRest) << "more than twelve cells of air under it";
}

}  // namespace
