#include <gtest/gtest.h>

#include <utility>

#include "game/game.h"
#include "game_fixture.h"

namespace {

using game_test::HostGame;

TEST(GameObject, AFreshGameHasNoLocalSlot) {
  game::Game g(game_test::testTuning());
  EXPECT_EQ(g.localSlot, -1);
  EXPECT_FALSE(g.isHost);
  EXPECT_EQ(&g.localPlayer(), &g.players[0]);
}

TEST(GameObject, LampTierOfTheLightCheat) {
  HostGame host({1});
  host.game.world.town.lampTier = 0;
  host.player(1).lightCheat = 1;
  EXPECT_EQ(host.game.lampTier(1), 1);
  EXPECT_EQ(host.game.lampTier(0), 0);
  // Outside the slots only the town's tier counts, never below 0.
  EXPECT_EQ(host.game.lampTier(6), 0);
  EXPECT_EQ(host.game.lampTier(-1), 0);
  host.game.world.town.lampTier = 2;
  EXPECT_EQ(host.game.lampTier(1), 2);
}

TEST(GameObject, PackRoomNeverGoesBelowZero) {
  HostGame host({1});
  const int capacity = host.game.packCapacity();
  EXPECT_EQ(host.game.packRoom(3), 0);  // no player there
  EXPECT_EQ(host.game.packRoom(9), 0);
  EXPECT_EQ(host.game.packRoom(1), capacity);
  host.player(1).pack[game::ItemKind::Coal] = static_cast<std::uint16_t>(capacity + 10);
  EXPECT_EQ(host.game.packRoom(1), 0);
  // Ropes do not count toward the bulk capacity.
  host.player(1).pack[game::ItemKind::Coal] = 0;
  host.player(1).pack[game::ItemKind::Rope] = 50;
  EXPECT_EQ(host.game.packRoom(1), capacity);
}

TEST(GameObject, PiecesFlyingIntoAPackTakeItsRoom) {
  HostGame host({1});
  const int capacity = host.game.packCapacity();
  game::Pile pile;
  pile.id = 77;
  pile.contents[game::ItemKind::Iron] = 4;
  host.game.world.piles.push_back(pile);
  host.game.pileBodies[77].ownerSlot = 1;
  host.game.pileBodies[77].atRest = false;
  EXPECT_EQ(host.game.packRoom(1), capacity - 4);
  host.game.pileBodies[77].atRest = true;
  EXPECT_EQ(host.game.packRoom(1), capacity);
}

TEST(GameObject, MovingAPlayerRecordTakesItsSnapshots) {
  game::Player a;
  a.name = "ANNA";
  a.addSnapshot({1.0, glm::vec3(1, 2, 3), 0.5f, 0.1f});
  game::Player b;
  b = std::move(a);
  EXPECT_EQ(b.name, "ANNA");
  EXPECT_EQ(b.snapshots.size(), 1u);
  EXPECT_TRUE(a.snapshots.empty());
}

}  // namespace
