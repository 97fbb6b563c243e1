// Packs, the stock and the crate on the host: storing a pack (with the led
// animals' packs), taking from the stock, loading and emptying the crate,
// and the 60000 limit that moves only what fits.
#include <gtest/gtest.h>

#include "game_fixture.h"
#include "player/items.h"

namespace {

using game::ItemKind;
using game_test::HostGame;

// Every int is cut to one byte, so a payload value has to lie in 0 to 255; a wider field must be
// spelled out byte by byte. With no list the request is just its two leading bytes, which is how
// the tests below send storing and loading.
net::Writer action(game::ActionCode code, std::initializer_list<int> bytes = {}) {
  net::Writer w;
  w.putU8(3);
  w.putU8(static_cast<std::uint8_t>(code));
  for (int b : bytes) w.putU8(static_cast<std::uint8_t>(b));
  return w;
}

// A host whose town has a finished Storehouse, with MINER 1 in its yard.
struct Storehouse : HostGame {
  Storehouse() : HostGame({1}) {
    // The site goes straight into the record already finished, so no price is paid and no
    // marking-out rule runs.
    town::Site site;
    site.building = static_cast<std::uint8_t>(town::Building::Storehouse);
    site.finished = true;
    game.world.town.sites.push_back(site);
    // Storing works from this spot; the refusal cases below move the player in x or in height to
    // leave the yard.
    player(1).position = {-4.0f, 0.0f, 0.5f};
  }
  game::ItemCounts& stock() { return game.world.town.stock; }
  game::ItemCounts& pack() { return player(1).pack; }
  // Adds an animal led by slot 1 carrying only coal. The reference points into the creatures
  // vector, so another call may reallocate it and leave the earlier reference dangling; the tests
  // read the animals back by index instead.
  game::Creature& ledAnimal(int id, glm::vec3 at, int coal) {
    game::Creature c;
    c.id = id;
    c.state = static_cast<std::uint8_t>(game::CreatureState::Led);
    c.leader = 1;
    c.position = at;
    c.pack[ItemKind::Coal] = static_cast<std::uint16_t>(coal);
    game.world.creatures.push_back(c);
    return game.world.creatures.back();
  }
};

TEST(Stock, StoringMovesTheStorableKindsAndTellsTheTown) {
  Storehouse s;
  s.pack()[ItemKind::Coal] = 10;
  s.pack()[ItemKind::Rope] = 2;
  s.fromSlot(1, action(game::ActionCode::TipIntoStock));
  EXPECT_EQ(s.stock()[ItemKind::Coal], 10);
  EXPECT_EQ(s.pack()[ItemKind::Coal], 0);
  EXPECT_EQ(s.pack()[ItemKind::Rope], 2);
  // One notice for two kinds in the pack: the rope is not storable, so it stays and is not
  // reported.
  ASSERT_EQ(s.game.itemNotices.size(), 1u);
  EXPECT_EQ(s.game.itemNotices[0].slot, 1);
  EXPECT_EQ(s.game.itemNotices[0].count, 10);
  ASSERT_FALSE(s.game.world.town.notes.empty());
  EXPECT_EQ(s.game.world.town.notes.back(), "MINER 1 stored 10 coal");
}

TEST(Stock, StoringNothingOrFromOutsideTheYardDoesNothing) {
  struct Case {
    const char* name;
    glm::vec3 at;
    int coal;
    bool storehouse;
  };
  // Each row breaks one condition. The last three carry 5 coal, so an empty pack cannot be what
  // stops them, and the third changes only the height, which shows the yard is bounded below too.
  const Case cases[] = {
      {"empty pack", {-4.0f, 0.0f, 0.5f}, 0, true},
      {"outside the yard", {-1.0f, 0.0f, 0.5f}, 5, true},
      {"below the yard", {-4.0f, -3.5f, 0.5f}, 5, true},
      {"no Storehouse", {-4.0f, 0.0f, 0.5f}, 5, false},
  };
  for (const Case& c : cases) {
    // A new host for each row keeps one row's stock, notices and notes out of the next.
    Storehouse s;
    if (!c.storehouse) s.game.world.town.sites.clear();
    s.player(1).position = c.at;
    s.pack()[ItemKind::Coal] = static_cast<std::uint16_t>(c.coal);
    s.fromSlot(1, action(game::ActionCode::TipIntoStock));
    EXPECT_EQ(s.stock().total(), 0u) << c.name;
    EXPECT_TRUE(s.game.itemNotices.empty()) << c.name;
    EXPECT_TRUE(s.game.world.town.notes.empty()) << c.name;
  }
}

TEST(Stock, StoringAtTheLimitLeavesTheRestInThePackAndSaysWhatMoved) {
  Storehouse s;
  // 59980 and 25 would make 60005, so 20 coal move and 5 stay in the pack. The limit holds for
  // each kind by itself: the 3 iron still go in whole, and the notice and the note give the
  // amounts moved, not the amounts carried.
  s.stock()[ItemKind::Coal] = 59980;
  s.pack()[ItemKind::Coal] = 25;
  s.pack()[ItemKind::Iron] = 3;
  s.fromSlot(1, action(game::ActionCode::TipIntoStock));
  EXPECT_EQ(s.stock()[ItemKind::Coal], 60000);
  EXPECT_EQ(s.pack()[ItemKind::Coal], 5);
  EXPECT_EQ(s.pack()[ItemKind::Iron], 0);
  ASSERT_EQ(s.game.itemNotices.size(), 2u);
  EXPECT_EQ(s.game.itemNotices[0].count, 20);
  EXPECT_EQ(s.game.world.town.notes.back(), "MINER 1 stored 20 coal, 3 iron");
  // A full kind and nothing else to store: no event, no line.
  s.pack()[ItemKind::Iron] = 0;
  // Both lists are emptied first, so that anything found in them afterwards can only come from the
  // second request.
  s.game.itemNotices.clear();
  s.game.world.town.notes.clear();
  s.fromSlot(1, action(game::ActionCode::TipIntoStock));
  EXPECT_EQ(s.pack()[ItemKind::Coal], 5);
  EXPECT_TRUE(s.game.itemNotices.empty());
  EXPECT_TRUE(s.game.world.town.notes.empty());
}

TEST(Stock, StoringEmptiesTheLedAnimalsWithinEightMetres) {
  Storehouse s;
  // The player's own pack is empty, so the 4 coal in the stock and in the note come from the
  // animal 3 m away; the one at 8.5 m keeps its 6.
  s.ledAnimal(70, s.player(1).position + glm::vec3(3.0f, 0.0f, 0.0f), 4);
  s.ledAnimal(71, s.player(1).position + glm::vec3(8.5f, 0.0f, 0.0f), 6);
  s.fromSlot(1, action(game::ActionCode::TipIntoStock));
  EXPECT_EQ(s.stock()[ItemKind::Coal], 4);
  EXPECT_EQ(s.game.world.creatures[0].pack[ItemKind::Coal], 0);
  EXPECT_EQ(s.game.world.creatures[1].pack[ItemKind::Coal], 6);
  ASSERT_EQ(s.game.ledPackChanges.size(), 1u);
  EXPECT_EQ(s.game.ledPackChanges[0].animalId, 70);
  // The amounts are indexed by kind, and 1 is coal. What left the animal is given as a positive
  // number.
  EXPECT_EQ(s.game.ledPackChanges[0].amounts[1], 4);
  EXPECT_EQ(s.game.world.town.notes.back(), "MINER 1 stored 4 coal");
}

TEST(Stock, TakingGivesABatchOrFillsThePackWithWhatIsThere) {
  struct Case {
    const char* name;
    int stock;
    int packCoal;
    int fill;
    int taken;
  };
  // The capacity is read from a throwaway host, so the rows follow the game's value instead of a
  // copied number.
  const int capacity = HostGame().game.packCapacity();
  // Without the fill flag a request takes at most 5; with it, whatever the pack has room for. Both
  // are bounded by the stock, so 3 in the stock gives 3. The fill row expects capacity - 5, which
  // needs that to be no more than the 100 in stock.
  const Case cases[] = {
      {"a batch", 100, 0, 0, 5},
      {"less than a batch in the stock", 3, 0, 0, 3},
      {"fill the pack", 100, 5, 1, capacity - 5},
      {"a full pack", 100, capacity, 0, 0},
      {"an empty stock", 0, 0, 1, 0},
  };
  for (const Case& c : cases) {
    Storehouse s;
    s.stock()[ItemKind::Coal] = static_cast<std::uint16_t>(c.stock);
    s.pack()[ItemKind::Coal] = static_cast<std::uint16_t>(c.packCoal);
    // The payload is the kind, here 1 for coal, then the fill flag.
    s.fromSlot(1, action(game::ActionCode::TakeFromStock, {1, c.fill}));
    EXPECT_EQ(s.pack()[ItemKind::Coal], c.packCoal + c.taken) << c.name;
    EXPECT_EQ(s.stock()[ItemKind::Coal], c.stock - c.taken) << c.name;
    if (c.taken > 0) {
      ASSERT_EQ(s.game.itemNotices.size(), 1u) << c.name;
      // Taking is reported with a negative count, where storing gives a positive one, so the sign
      // tells which way the items went.
      EXPECT_EQ(s.game.itemNotices[0].count, -c.taken) << c.name;
    } else {
      EXPECT_TRUE(s.game.itemNotices.empty()) << c.name;
    }
  }
}

TEST(Stock, TakingIsRefusedOutOfReachForOtherKindsAndWithoutAStorehouse) {
  Storehouse s;
  s.stock()[ItemKind::Coal] = 50;
  // Rope is put into the stock by hand, so its refusal is due to the kind and not to an empty
  // stock.
  s.stock()[ItemKind::Rope] = 50;
  // The fleece stack is 7 m off; a rope is not a stock kind.
  s.fromSlot(1, action(game::ActionCode::TakeFromStock, {static_cast<int>(ItemKind::Fleece), 0}));
  s.fromSlot(1, action(game::ActionCode::TakeFromStock, {static_cast<int>(ItemKind::Rope), 0}));
  s.fromSlot(1, action(game::ActionCode::TakeFromStock, {1}));  // cut short
  // The request that follows is complete and asks for coal the stock has, which leaves the missing
  // building as the reason to refuse it.
  s.game.world.town.sites.clear();
  s.fromSlot(1, action(game::ActionCode::TakeFromStock, {1, 0}));
  EXPECT_EQ(s.pack().total(), 0u);
  EXPECT_TRUE(s.game.itemNotices.empty());
}

// MINER 1 in the cage at the crate.
struct Crate : HostGame {
  // The height is taken from the cage instead of written as a number, because the crate rides with
  // the lift.
  Crate() : HostGame({1}) { player(1).position = {-1.3f, game.lift.cageY, -1.3f}; }
  game::ItemCounts& crate() { return game.world.town.crate; }
  game::ItemCounts& pack() { return player(1).pack; }
};

TEST(Crate, LoadingStopsAtTheCrateCapacity) {
  Crate c;
  const int capacity = c.game.crateCapacity();
  // The crate's capacity is shared by all kinds: iron leaves room for 2, so 2 of the 10 coal go in
  // and 8 stay.
  c.crate()[ItemKind::Iron] = static_cast<std::uint16_t>(capacity - 2);
  c.pack()[ItemKind::Coal] = 10;
  c.pack()[ItemKind::Rope] = 1;
  c.fromSlot(1, action(game::ActionCode::LoadCrate));
  EXPECT_EQ(c.crate()[ItemKind::Coal], 2);
  EXPECT_EQ(c.pack()[ItemKind::Coal], 8);
  EXPECT_EQ(c.pack()[ItemKind::Rope], 1);
  ASSERT_EQ(c.game.crateNotices.size(), 1u);
  EXPECT_EQ(c.game.crateNotices[0].count, 2);
  // An animalId of 0 marks a notice about the player's own pack.
  EXPECT_EQ(c.game.crateNotices[0].animalId, 0u);
}

TEST(Crate, LoadingTakesTheLedAnimalsPacksWithTheRoomLeft) {
  Crate c;
  c.pack()[ItemKind::Coal] = 3;
  // Room for 5: the player's 3 coal go first, then 2 of the animal's 4. The notices come in the
  // same order, so the animal's is the second.
  c.crate()[ItemKind::Iron] = static_cast<std::uint16_t>(c.game.crateCapacity() - 5);
  game::Creature a;
  a.id = 90;
  a.state = static_cast<std::uint8_t>(game::CreatureState::Led);
  a.leader = 1;
  a.position = c.player(1).position + glm::vec3(2.0f, 0.0f, 0.0f);
  a.pack[ItemKind::Coal] = 4;
  c.game.world.creatures.push_back(a);
  c.fromSlot(1, action(game::ActionCode::LoadCrate));
  EXPECT_EQ(c.crate()[ItemKind::Coal], 5);
  EXPECT_EQ(c.game.world.creatures[0].pack[ItemKind::Coal], 2);
  ASSERT_EQ(c.game.crateNotices.size(), 2u);
  EXPECT_EQ(c.game.crateNotices[1].animalId, 90u);
  EXPECT_EQ(c.game.crateNotices[1].count, 2);
}

TEST(Crate, AFarPlayerResetsTheWaitButLoadsNothingAndATipIgnoresBoth) {
  Crate c;
  c.pack()[ItemKind::Coal] = 4;
  c.game.lift.tipWait = 1.0f;
  c.player(1).position.x = 2.0f;  // 3.3 m from the crate
  c.fromSlot(1, action(game::ActionCode::LoadCrate));
  // The wait goes back to zero although the player is too far away to load anything.
  EXPECT_EQ(c.game.lift.tipWait, 0.0f);
  EXPECT_EQ(c.crate().total(), 0u);
  c.player(1).position.x = -1.3f;
  c.crate()[ItemKind::Coal] = 3;
  c.game.lift.tipWait = 1.0f;
  // With the tip timer running, neither request moves an item, and unlike the far request above
  // they leave the wait at 1.
  c.game.lift.tipTimer = 0.5f;
  c.fromSlot(1, action(game::ActionCode::TakeFromCrate, {1}));
  c.fromSlot(1, action(game::ActionCode::LoadCrate));
  EXPECT_EQ(c.game.lift.tipWait, 1.0f);
  EXPECT_EQ(c.crate()[ItemKind::Coal], 3);
  EXPECT_EQ(c.pack()[ItemKind::Coal], 4);
  // Too far above the cage.
  c.game.lift.tipTimer = -1.0f;
  // Standing right over the crate but 3 m up is out of reach as well, and this request does not
  // touch the wait.
  c.player(1).position.y = c.game.lift.cageY + 3.0f;
  c.fromSlot(1, action(game::ActionCode::TakeFromCrate, {1}));
  EXPECT_EQ(c.game.lift.tipWait, 1.0f);
  EXPECT_EQ(c.pack()[ItemKind::Coal], 4);
}

TEST(Crate, TakingStartsWithThePreferredKindAndStopsAtTheRoom) {
  Crate c;
  const int capacity = c.game.packCapacity();
  // The wood leaves room for 6: all 5 iron go first as the preferred kind, then 1 coal, leaving 4
  // in the crate.
  c.pack()[ItemKind::Wood] = static_cast<std::uint16_t>(capacity - 6);
  c.crate()[ItemKind::Coal] = 5;
  c.crate()[ItemKind::Iron] = 5;
  c.fromSlot(1, action(game::ActionCode::TakeFromCrate, {static_cast<int>(ItemKind::Iron)}));
  EXPECT_EQ(c.pack()[ItemKind::Iron], 5);
  EXPECT_EQ(c.pack()[ItemKind::Coal], 1);
  EXPECT_EQ(c.crate()[ItemKind::Coal], 4);
  ASSERT_EQ(c.game.crateNotices.size(), 2u);
  EXPECT_EQ(c.game.crateNotices[0].kind, static_cast<int>(ItemKind::Iron));
  EXPECT_EQ(c.game.crateNotices[0].count, -5);
  // A preferred kind outside the table is skipped, the rest still taken.
  c.pack()[ItemKind::Wood] = 0;
  c.fromSlot(1, action(game::ActionCode::TakeFromCrate, {200}));
  EXPECT_EQ(c.crate().total(), 0u);
}

}  // namespace
