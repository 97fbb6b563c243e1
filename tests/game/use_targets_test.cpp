// What the use key reaches: the nearest pile and whether it is ore, the led
// pack animals' lines at a full pack, the teammate in front, the
// Storehouse's yard and spots.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "game/use_targets.h"

namespace {

// Members are constructed in declaration order and g is built from table, so table has to stay
// first. The carpenter test later assigns a new table and expects g to answer by it, so both must
// go on sharing the one object.
struct UseFixture : ::testing::Test {
  tuning::Table table;
  game::Game g{table};
  void SetUp() override {
    g.localSlot = 0;
    // All three players start about 70 m from the origin, where the tests place their piles, so a
    // teammate is found in front only after a test moves one there.
    for (int i = 0; i < 3; ++i) {
      g.players[i].inUse = 1;
      g.players[i].shownPosition = {50.0f, 0.0f, 50.0f};
    }
  }
  // The reference points into the piles vector, so the next call may move the storage and leave it
  // dangling; finish with one pile before adding another. Ids run from 1 while indices run from 0.
  game::Pile& pile(glm::vec3 at, std::initializer_list<std::pair<int, int>> counts) {
    game::Pile p;
    p.id = static_cast<std::uint32_t>(g.world.piles.size() + 1);
    p.position = at;
    for (auto [kind, n] : counts) p.contents[kind] = static_cast<std::uint16_t>(n);
    g.world.piles.push_back(p);
    return g.world.piles.back();
  }
  // The animal is led by slot 0, the local player, and stands 1 m from the origin. As with pile,
  // the reference lasts only until the next creature is added.
  game::Creature& led(game::Species species, int coal) {
    game::Creature c;
    c.id = 100 + static_cast<int>(g.world.creatures.size());
    c.species = static_cast<std::uint8_t>(species);
    c.state = static_cast<std::uint8_t>(game::CreatureState::Led);
    c.leader = 0;
    c.position = {1.0f, 0.0f, 0.0f};
    c.pack[1] = static_cast<std::uint16_t>(coal);
    g.world.creatures.push_back(c);
    return g.world.creatures.back();
  }
};

TEST_F(UseFixture, TheNearestPileWithinReachWins) {
  pile({0.0f, 0.5f, 2.6f}, {{1, 1}});   // exactly 2.6 m: out of reach
  EXPECT_EQ(game::nearestPileIndex(g.world.piles, {0, 0, 0}), -1);
  // Only the level distance counts: with the height of 0.5 included this pile would be 2.64 m away
  // and out of reach.
  pile({0.0f, 0.5f, 2.59f}, {{1, 1}});
  pile({0.0f, 0.5f, -2.59f}, {{1, 1}});  // as near: the earlier one wins
  EXPECT_EQ(game::nearestPileIndex(g.world.piles, {0, 0, 0}), 1);
  // Added last and still chosen, so order settles ties only.
  pile({0.0f, 0.5f, 1.0f}, {{2, 1}});
  EXPECT_EQ(game::nearestPileIndex(g.world.piles, {0, 0, 0}), 3);
}

// Both conditions matter: wood can be stored but is no ore by itself, and a single rope
// disqualifies a pile of coal. A left pack is refused whatever it holds.
TEST_F(UseFixture, OrePilesHoldOnlyStorableKindsWithOreAmongThem) {
  struct Case {
    const char* name;
    std::initializer_list<std::pair<int, int>> counts;
    bool leftPack;
    bool ore;
  };
  const Case cases[] = {
      {"coal", {{1, 6}}, false, true},
      {"glass and wood", {{3, 1}, {6, 4}}, false, true},
      {"wood only", {{6, 4}}, false, false},
      {"coal and a rope", {{1, 6}, {4, 1}}, false, false},
      {"a left pack of coal", {{1, 6}}, true, false},
  };
  for (const Case& c : cases) {
    game::Pile& p = pile({0, 0, 0}, c.counts);
    p.leftPack = c.leftPack;
    EXPECT_EQ(game::isOrePile(p), c.ore) << c.name;
  }
}

// The player's pack stays empty throughout: pilePrompt gives the wording for a full pack without
// checking it, so callers have to ask at the right time.
TEST_F(UseFixture, AFullPackAtAnOrePileTalksOfTheLedAnimals) {
  game::Pile& ore = pile({0, 0.5f, 0}, {{1, 6}});
  EXPECT_EQ(game::pilePrompt(g, ore), "Ore pile \xB7 coal 6");
  EXPECT_EQ(game::ledLoadLine(g, ore), "");
  // A guanaco carries 30 by default: with 26 it has room for 4.
  game::Creature& guanaco = led(game::Species::Guanaco, 26);
  EXPECT_EQ(game::pilePrompt(g, ore), "{E}: load the guanaco (coal 6)");
  // Of the 6 coal, 4 bring the guanaco from 26 to 30, which leaves 2.
  EXPECT_EQ(game::ledLoadLine(g, ore), "Guanaco full \xB7 2 left in the pile");
  // With room for 10, all 6 coal fit and the line names the load instead of a remainder.
  guanaco.pack[1] = 20;
  EXPECT_EQ(game::ledLoadLine(g, ore), "Guanaco loaded \xB7 coal 6");
  guanaco.pack[1] = 30;
  EXPECT_EQ(game::pilePrompt(g, ore), "Guanaco full");
  // An animal led from 8.5 m away does not count.
  guanaco.position.x = 8.5f;
  EXPECT_EQ(game::pilePrompt(g, ore), "Ore pile \xB7 coal 6");
  // Since the rope makes this no ore pile, the animals are not mentioned. Adding it may also move
  // the piles, so ore must not be used from here on.
  game::Pile& rope = pile({0, 0.5f, 0}, {{1, 6}, {4, 1}});
  EXPECT_EQ(game::pilePrompt(g, rope), "Pack full");
}

TEST_F(UseFixture, TheTeammateInFrontIsTheNearestStandingOneAlongTheLook) {
  const glm::vec3 eye(0.0f, 1.55f, 0.0f), ahead(0.0f, 0.0f, -1.0f);
  // Player 1 is 0.2 m off the look and 2 m away, player 2 right on it at 1 m. Both qualify and the
  // nearer wins, until being down rules player 2 out.
  g.players[1].shownPosition = {0.2f, 0.0f, -2.0f};
  g.players[2].shownPosition = {0.0f, 0.0f, -1.0f};
  EXPECT_EQ(game::playerInFront(g, eye, ahead), 2);
  g.players[2].down = 1;
  EXPECT_EQ(game::playerInFront(g, eye, ahead), 1);
  g.players[1].shownPosition.x = 0.5f;  // off the look by more than 0.4 m
  EXPECT_EQ(game::playerInFront(g, eye, ahead), -1);
  // Back on the line of the look, so that the carrying check below can fail for no reason of
  // position.
  g.players[1].shownPosition.x = 0.0f;
  EXPECT_EQ(game::playerInFront(g, eye, {0.0f, -1.0f, 0.0f}), -1);  // straight down
  g.players[0].carrying = 2;
  EXPECT_EQ(game::playerInFront(g, eye, ahead), -1);
}

TEST_F(UseFixture, StorehouseSpotsAreAimedAtFromTheYard) {
  // Feet and eye are passed separately because they answer different questions: the feet must be
  // in the yard, while the eye and the look pick the spot. The coal spot is about 2.36 m from this
  // eye, inside the 3.5 m reach.
  const glm::vec3 feet(-4.0f, 0.0f, -1.0f), eye = feet + glm::vec3(0.0f, 1.55f, 0.0f);
  const glm::vec3 atCoal = glm::normalize(glm::vec3(-3.2667f, 0.45f, 0.95f) - eye);
  EXPECT_EQ(game::storehouseSpotAt(g, feet, eye, atCoal, 3.5f), -1);  // nothing built yet
  EXPECT_FALSE(game::atTipSpot(g, feet));
  town::Site site;
  site.building = static_cast<std::uint8_t>(town::Building::Storehouse);
  site.finished = true;
  g.world.town.sites.push_back(site);
  EXPECT_TRUE(game::atTipSpot(g, feet));
  EXPECT_EQ(game::storehouseSpotAt(g, feet, eye, atCoal, 3.5f), 0);
  // The hay stack is 4.7 m from this eye: beyond the reach and its radius.
  const glm::vec3 atHay = glm::normalize(glm::vec3(-7.45f, 0.8f, -4.15f) - eye);
  EXPECT_EQ(game::storehouseSpotAt(g, feet, eye, atHay, 3.5f), -1);
  const glm::vec3 nearHay(-6.0f, 0.0f, -2.0f), nearEye = nearHay + glm::vec3(0.0f, 1.55f, 0.0f);
  const glm::vec3 toHay = glm::normalize(glm::vec3(-7.45f, 0.8f, -4.15f) - nearEye);
  EXPECT_EQ(game::storehouseSpotAt(g, nearHay, nearEye, toHay, 3.5f), 4);
  // Same place, opposite look: being near the hay is not enough.
  EXPECT_EQ(game::storehouseSpotAt(g, nearHay, nearEye, -toHay, 3.5f), -1);
  // Eye and look are those that found the coal above; only the feet have moved, so they alone
  // cause the refusal.
  EXPECT_EQ(game::storehouseSpotAt(g, {0.0f, 0.0f, 5.0f}, eye, atCoal, 3.5f), -1);  // outside the yard
  // What a tip would bring: the pack's storable kinds and the led animals'.
  g.players[0].pack[1] = 3;
  g.players[0].pack[4] = 2;
  g.players[0].position = feet;
  // The 3 coal in the pack and the 5 on the alpaca make 8. The rope is not a storable kind, so its
  // count stays 0.
  game::Creature& alpaca = led(game::Species::Alpaca, 5);
  alpaca.position = feet;
  const game::ItemCounts brought = game::broughtCounts(g, 0);
  EXPECT_EQ(brought[1], 8);
  EXPECT_EQ(brought[4], 0);
}

}  // namespace

namespace {

TEST_F(UseFixture, TheCarpentersBenchSaysWhatTooLittleWoodLacks) {
  struct Case {
    const char* tuningText;
    int pack, stock;  // wood
    const char* support;
    const char* planks;
  };
  const Case cases[] = {
      {"", 0, 0, "Support: needs 2 wood", "Planks: needs 1 wood"},
      {"", 1, 0, "Support: needs 2 wood", ""},
      {"", 1, 1, "", ""},
      {"", 0, 2, "", ""},
      {"support.wood = 3.5\nplank.wood = 2.4\n", 2, 1, "Support: needs 4 wood", ""},
      {"support.wood = 0\nplank.wood = 0\n", 0, 0, "Support: needs 1 wood", "Planks: needs 1 wood"},
  };
  for (const Case& c : cases) {
    // A fresh table for each row keeps one row's settings from reaching the next.
    table = tuning::Table();
    ASSERT_TRUE(table.parse(c.tuningText, nullptr));
    g.players[0].pack[game::ItemKind::Wood] = static_cast<std::uint16_t>(c.pack);
    g.world.town.stock[game::ItemKind::Wood] = static_cast<std::uint16_t>(c.stock);
    const std::string what = std::string(c.tuningText) + std::to_string(c.pack) + " + " + std::to_string(c.stock);
    EXPECT_EQ(game::carpenterRefusal(g, 0, town::Recipe::Support), c.support) << what;
    EXPECT_EQ(game::carpenterRefusal(g, 0, town::Recipe::Plank), c.planks) << what;
  }
}

}  // namespace
