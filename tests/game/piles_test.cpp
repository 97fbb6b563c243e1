// Piles on the host: taking, throwing down, the vacuum, joining, merges,
// flights, ball falls and waking, through the actions and events peers send.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <cmath>

#include "game_fixture.h"
#include "player/items.h"

namespace {

using game::EventCode;
using game::Pile;
using game_test::HostGame;

// Hands an event to the game as a receiving peer would. The reader starts one byte in, because
// applyEvent reads on from what follows the message's leading byte.
void apply(game::Game& g, const net::Writer& w) {
  net::Reader r(w.bytes.data() + 1, w.bytes.size() - 1);
  g.applyEvent(r);
}

// Sets only the id, place and contents. Whatever else a test depends on, such as settled, leftPack
// or ownerSlot, it sets on the returned pile before putting it into the world.
Pile pileAt(std::uint32_t id, glm::vec3 at, std::initializer_list<std::pair<int, int>> counts) {
  Pile p;
  p.id = id;
  p.position = at;
  for (auto [kind, n] : counts) p.contents[kind] = static_cast<std::uint16_t>(n);
  return p;
}

// Begins a request with the leading byte 3 and the action code. The caller must append the
// action's arguments, here a 32-bit pile id or an 8-bit kind, before handing it to fromSlot.
net::Writer action(game::ActionCode code) {
  net::Writer w;
  w.putU8(3);
  w.putU8(static_cast<std::uint8_t>(code));
  return w;
}

// The pile id list of the host's world, for checks.
const Pile* find(HostGame& h, std::uint32_t id) {
  // The result points into the piles vector, so it holds only until a pile is added or removed.
  // The tests look the pile up again after each request for that reason.
  for (const Pile& p : h.game.world.piles)
    if (p.id == id) return &p;
  return nullptr;
}

TEST(Piles, TakingFillsTheRoomInKindOrderAndTakesOtherKindsWhole) {
  HostGame host({1});
  const int capacity = host.game.packCapacity();
  // Leaves room for four. The three of kind 1 go first, then one of the three of kind 2, which
  // fills the pack. The one of kind 4 is still taken, so that kind does not need room. Two of kind
  // 2 remain, and the pile stays because it is not empty.
  host.player(1).pack[game::ItemKind::Wood] = static_cast<std::uint16_t>(capacity - 4);
  host.game.world.piles.push_back(pileAt(40, host.player(1).position, {{1, 3}, {2, 3}, {4, 1}}));
  net::Writer take = action(game::ActionCode::RecoverPack);
  take.putI32(40);
  host.fromSlot(1, take);
  EXPECT_EQ(host.player(1).pack[1], 3);
  EXPECT_EQ(host.player(1).pack[2], 1);
  EXPECT_EQ(host.player(1).pack[4], 1);
  const Pile* left = find(host, 40);
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(left->contents[2], 2);
  EXPECT_EQ(left->contents.total(), 2u);
}

TEST(Piles, CountsSaturateWithoutDestroyingItems) {
  HostGame host({1});
  // One short of the cap of 60000, so one of the five ropes moves and the other four must stay in
  // the pile. Taking them all out and clamping the pack's count would destroy four.
  host.player(1).pack[game::ItemKind::Rope] = 59999;
  host.game.world.piles.push_back(pileAt(41, host.player(1).position, {{4, 5}}));
  net::Writer take = action(game::ActionCode::RecoverPack);
  take.putI32(41);
  host.fromSlot(1, take);
  EXPECT_EQ(host.player(1).pack[4], 60000);
  ASSERT_NE(find(host, 41), nullptr);
  EXPECT_EQ(find(host, 41)->contents[4], 4);
  // A full kind moves nothing and sends nothing.
  host.fromSlot(1, take);
  EXPECT_EQ(find(host, 41)->contents[4], 4);
  // A left pack: what fits comes back, the rest stays, the line says what moved.
  Pile pack = pileAt(42, host.player(1).position, {{4, 3}, {6, 2}});
  pack.leftPack = 1;
  pack.label = "ANNA";
  host.game.world.piles.push_back(pack);
  take = action(game::ActionCode::RecoverPack);
  take.putI32(42);
  host.fromSlot(1, take);
  // Rope is still at its cap from the steps above, so the three ropes stay and only the two of
  // kind 6 move. A kind that is full must not stop the kinds after it.
  EXPECT_EQ(host.player(1).pack[6], 2);
  ASSERT_NE(find(host, 42), nullptr);
  EXPECT_EQ(find(host, 42)->contents[4], 3);
  ASSERT_FALSE(host.game.messages.empty());
  EXPECT_NE(host.game.messages.back().text.find("recovered ANNA's pack (2 wood)"), std::string::npos);
}

TEST(Piles, OutOfReachOrUnknownPilesAreLeftAlone) {
  HostGame host({1});
  // The pile hangs 4.1 m straight above the player, which is too far to take from.
  host.game.world.piles.push_back(pileAt(43, host.player(1).position + glm::vec3(0, 4.1f, 0), {{1, 2}}));
  // Pile 43 exists but is out of reach, and 99 names no pile at all. Both requests are dropped
  // without changing the pack or the pile.
  for (std::int32_t id : {43, 99}) {
    net::Writer take = action(game::ActionCode::RecoverPack);
    take.putI32(id);
    host.fromSlot(1, take);
  }
  EXPECT_EQ(host.player(1).pack[1], 0);
  EXPECT_EQ(find(host, 43)->contents[1], 2);
}

TEST(Piles, AThrownPieceIsLeftByTheVacuumForThreeSecondsAndRopesAlways) {
  HostGame host({1});
  host.player(1).pack[1] = 1;
  host.player(1).autoPickup = 1;
  net::Writer drop = action(game::ActionCode::DropItem);
  drop.putU8(1);
  host.fromSlot(1, drop);
  ASSERT_EQ(host.game.world.piles.size(), 1u);
  // This reference is last used before the push_back below, which may move the vector's elements
  // and leave it dangling. Later checks index the vector again.
  Pile& thrown = host.game.world.piles[0];
  EXPECT_EQ(host.player(1).pack[1], 0);
  EXPECT_FLOAT_EQ(thrown.throwVelocity.y, 1.0f);
  thrown.position = host.player(1).position;  // at the thrower's feet
  // A mixed pile: one rope and one piece the vacuum would otherwise take. It is left whole, since
  // the pack's count of kind 1 is 0 after the first pass and only 1, from the thrown piece, after
  // the second.
  host.game.world.piles.push_back(pileAt(50, host.player(1).position, {{4, 1}, {1, 1}}));
  host.game.vacuumPiles(1);
  EXPECT_EQ(host.player(1).pack[1], 0);
  // Only the clock is moved, without an update, so no pile is stepped away from the player's feet.
  // 3.1 s is just past the three seconds in which a thrown piece is left alone.
  host.game.clock += 3.1;
  host.game.vacuumPiles(1);
  EXPECT_EQ(host.player(1).pack[1], 1);
  ASSERT_EQ(host.game.world.piles.size(), 1u);
  EXPECT_EQ(host.game.world.piles[0].id, 50u);  // the rope's pile stays
  // Dropping what the pack does not hold, or a kind outside the table, does nothing.
  for (int kind : {2, 14, 0}) {
    net::Writer bad = action(game::ActionCode::DropItem);
    bad.putU8(static_cast<std::uint8_t>(kind));
    host.fromSlot(1, bad);
  }
  EXPECT_EQ(host.game.world.piles.size(), 1u);
}

TEST(Piles, AFaceOrePileJoinsANearbySettledPileOnceSettled) {
  HostGame host;
  Pile a = pileAt(60, {0, 0, 0}, {{1, 3}});
  // About 1.3 m from the first pile (1.2 across and 0.5 up), near enough to join.
  Pile b = pileAt(61, {1.2f, 0.5f, 0}, {{2, 2}});
  a.joinWhenSettled = b.joinWhenSettled = 1;
  // Only the first pile is settled, so only it looks for a partner in the first call. The second
  // keeps its flag until it has settled too.
  a.settled = 1;
  host.game.world.piles = {a, b};
  host.game.joinPiles();
  // The first finds no partner (the other is still flagged) and loses its flag.
  EXPECT_EQ(host.game.world.piles.size(), 2u);
  EXPECT_FALSE(host.game.world.piles[0].joinWhenSettled);
  // Now the second pile may look, and the first, no longer flagged, counts as a partner. One pile
  // is left with the contents of both: three of kind 1 and two of kind 2.
  host.game.world.piles[1].settled = 1;
  host.game.joinPiles();
  ASSERT_EQ(host.game.world.piles.size(), 1u);
  EXPECT_EQ(host.game.world.piles[0].contents[2], 2);
  EXPECT_EQ(host.game.world.piles[0].contents[1], 3);
}

TEST(Piles, MergedPebblesNeverExceedTheLimit) {
  HostGame host;
  net::Writer w = game::eventMessage(EventCode::PileAdded);
  game::writePile(w, pileAt(70, {0, 0, 0}, {{1, 100}}));
  // A PileAdded event carries the throw velocity after the pile itself. Zero here means the pile
  // is simply put down.
  w.putVec3({0, 0, 0});
  apply(host.game, w);
  net::Writer v = game::eventMessage(EventCode::PileAdded);
  game::writePile(v, pileAt(71, {0, 0, 0}, {{2, 100}}));
  v.putVec3({0, 0, 0});
  apply(host.game, v);
  ASSERT_EQ(host.game.world.piles.size(), 2u);
  // Each item gets a pebble of its own here, so 100 items show as 100 pebbles.
  EXPECT_EQ(host.game.world.piles[0].pebbles.size(), 100u);
  net::Writer merge = game::eventMessage(EventCode::PilesMerged);
  merge.putU32(71);
  merge.putU32(70);
  apply(host.game, merge);
  ASSERT_EQ(host.game.world.piles.size(), 1u);
  // The two piles bring 200 pebbles together, more than one pile may show. The merged list is
  // filled exactly to the limit and the rest are left out.
  EXPECT_EQ(host.game.world.piles[0].pebbles.size(), game::kMaxPebblesPerPile);
}

TEST(Piles, PebblesOfAPileTakenByTwoAnimalsFlyToEachInTurn) {
  HostGame host;
  net::Writer add = game::eventMessage(EventCode::PileAdded);
  game::writePile(add, pileAt(80, {0, 0, 0}, {{1, 10}}));
  add.putVec3({0, 0, 0});
  apply(host.game, add);
  net::Writer taken = game::eventMessage(EventCode::PileTaken);
  taken.putI32(80);
  // In the place of a player's slot, -2 (sent as the byte 254) says that animals took the pile. A
  // count and that many animal ids follow.
  taken.putU8(static_cast<std::uint8_t>(-2));
  taken.putU8(2);
  taken.putI32(501);
  taken.putI32(502);
  apply(host.game, taken);
  EXPECT_TRUE(host.game.world.piles.empty());
  ASSERT_EQ(host.game.flyingPebbles.size(), 10u);
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(host.game.flyingPebbles[i].slot, -1);
    // Pebbles are dealt out by index: even ones fly to 501 and odd ones to 502, five each. Their
    // slot is -1 because no player receives them.
    EXPECT_EQ(host.game.flyingPebbles[i].animal, i % 2 ? 502 : 501);
  }
  // A cut-short recipient list flies nothing and removes nothing.
  apply(host.game, add);
  net::Writer cut = game::eventMessage(EventCode::PileTaken);
  cut.putI32(80);
  cut.putU8(static_cast<std::uint8_t>(-2));
  // Announces three recipients although only one id follows, so the reader runs out in the middle
  // of the list. The event has to be read whole before anything is changed.
  cut.putU8(3);
  cut.putI32(501);
  apply(host.game, cut);
  EXPECT_EQ(host.game.world.piles.size(), 1u);
  // These are the ten from the first event. No frame has run since, so they are still in the air,
  // and the cut-short event added none.
  EXPECT_EQ(host.game.flyingPebbles.size(), 10u);
}

TEST(Piles, ABallPileBelowTheBottomIsPutBackOnTheGround) {
  struct Case {
    const char* what;
    float y;
    bool shelfAbove;  // a rock floor 20 m below the surface in the same column
  };
  const Case cases[] = {
      {"far below the bottom", -170.0f, false},
      {"just through the bottom, under a higher floor", -160.2f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostGame host;
    if (c.shelfAbove) {
      // Cells are half a metre wide, so y -40 lies 20 m down and the ball at x and z 2.0 is in
      // column 4, the middle of the shelf. A search for ground that started at the top would stop
      // here.
      for (int x = 0; x <= 8; ++x)
        for (int z = 0; z <= 8; ++z) host.game.world.grid.setCell({x, -40, z}, static_cast<std::uint16_t>(2 | 255 << 8));
    }
    Pile ball = pileAt(90, {2.0f, c.y, 2.0f}, {{6, 1}});
    ball.stepTime = 0.0f;
    host.game.world.piles = {ball};
    host.game.stepPiles(1.0f / 60.0f);
    // A single frame is enough to put the ball back and settle it, whether it was 10 m or 0.2 m
    // below the bottom at -160.
    EXPECT_TRUE(host.game.world.piles[0].settled);
    // On the cave's floor where it fell through, not on a floor above.
    EXPECT_NEAR(host.game.world.piles[0].position.y, -160.0f, 0.3f);
  }
}

TEST(Piles, ADigNearbyWakesOnlyPebblesWithinReach) {
  HostGame host;
  Pile p = pileAt(95, {0, 0, 0}, {{1, 2}});
  game::Pebble near, far;
  near.kind = far.kind = 1;
  near.asleep = far.asleep = 1;
  // The centre of the cell dug below, which spans 0 to 0.5 in x and z and -0.5 to 0 in y. The
  // other pebble is 1.75 m away along x and must sleep on.
  near.position = {0.25f, -0.25f, 0.25f};
  far.position = {2.0f, -0.25f, 0.25f};
  p.pebbles = {near, far};
  p.settled = 1;
  host.game.world.piles = {p};
  host.game.wakePilesNear({0, -1, 0});
  EXPECT_FALSE(host.game.world.piles[0].pebbles[0].asleep);
  EXPECT_TRUE(host.game.world.piles[0].pebbles[1].asleep);
  // One woken pebble is enough to unsettle the whole pile.
  EXPECT_FALSE(host.game.world.piles[0].settled);
}

TEST(Piles, ANewWorldStartsWithoutTheOldWorldsPileState) {
  HostGame host({1});
  const int capacity = host.game.packCapacity();
  Pile p = pileAt(3, {0, 0, 0}, {{2, 5}});
  // A pile owned by a slot counts against that slot's room, so its five items leave capacity - 5.
  p.ownerSlot = 1;
  host.game.world.piles = {p};
  EXPECT_EQ(host.game.packRoom(1), capacity - 5);
  game::Game::WorldLoad next;
  // The same id and contents as the old pile but with no owner set, so any ownership still
  // remembered under id 3 would show up as missing room.
  next.world.piles.push_back(pileAt(3, {0, 0, 0}, {{2, 5}}));
  host.game.applyWorldLoad("HOST", std::move(next));
  host.hello(1, "MINER 1");
  EXPECT_EQ(host.game.packRoom(1), capacity);
}

}  // namespace

namespace {

// A pile thrown faster than any pile flies (up to the largest float, which
// a hostile host may send) flies at the fastest fall, keeping its way, and
// its pebbles and ball step to places that are numbers.
TEST(Piles, APileThrownPastAnySpeedFliesAtTheFastestFall) {
  struct Case {
    const char* what;
    std::initializer_list<std::pair<int, int>> contents;
    // Squaring a component near 3e38 overflows a float to infinity, so dividing by a plainly
    // computed length would lose the direction. These cases check that the way survives.
    glm::vec3 velocity;
    glm::vec3 way;  // its direction as kept
  } cases[] = {
      {"pebbles thrown along x", {{1, 12}}, {3.0e38f, 0.0f, 0.0f}, {1, 0, 0}},
      {"a ball thrown up and back", {{6, 1}}, {0.0f, 3.4e38f, -3.4e38f}, {0.0f, 0.70710677f, -0.70710677f}},
      {"a ball just past the fastest fall", {{6, 1}}, {0.0f, -20.5f, 0.0f}, {0, -1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostGame host;
    net::Writer w = game::eventMessage(EventCode::PileAdded);
    game::writePile(w, pileAt(95, {1.0f, -10.0f, 1.0f}, c.contents));
    w.putVec3(c.velocity);
    apply(host.game, w);
    ASSERT_EQ(host.game.world.piles.size(), 1u);
    const Pile& pile = host.game.world.piles[0];
    EXPECT_NEAR(glm::length(pile.ballVelocity), 20.0f, 1e-3f);
    // The speed is cut to 20 m/s along the same way. The throw up and back becomes about (0,
    // 14.14, -14.14), and the fall at 20.5 becomes 20.
    EXPECT_NEAR(glm::length(pile.throwVelocity - c.way * 20.0f), 0.0f, 1e-3f);
    for (int frame = 0; frame < 30; ++frame) host.game.stepPiles(1.0f / 60.0f);
    const Pile& after = host.game.world.piles[0];
    EXPECT_TRUE(std::isfinite(after.position.x) && std::isfinite(after.position.y) && std::isfinite(after.position.z));
    for (const game::Pebble& p : after.pebbles) {
      EXPECT_TRUE(std::isfinite(p.position.x) && std::isfinite(p.position.y) && std::isfinite(p.position.z));
    }
  }
  // A throw at a few metres a second is kept as sent.
  HostGame host;
  net::Writer w = game::eventMessage(EventCode::PileAdded);
  game::writePile(w, pileAt(96, {1.0f, -10.0f, 1.0f}, {{1, 3}}));
  w.putVec3({1.5f, 1.0f, -0.5f});
  apply(host.game, w);
  ASSERT_EQ(host.game.world.piles.size(), 1u);
  // About 1.87 m/s, well under the limit of 20. The comparison is exact because a slow throw must
  // not be rescaled at all.
  EXPECT_EQ(host.game.world.piles[0].throwVelocity, glm::vec3(1.5f, 1.0f, -0.5f));
}

}  // namespace
