// Ropes, supports, torches and planks on the host: what each request needs
// (the item, the reach, a finite place, a footing for a support), what the
// event carries, and the burnt torches every peer keeps.
#include <gtest/gtest.h>

#include <limits>

#include "game_fixture.h"

namespace {

using game::ItemKind;
using game_test::HostGame;

constexpr std::uint16_t kRock = game::makeCell(game::Material::Rock, 255);

// Starts a player's request: the byte 3 marks an action, as hello's 1 marks a join, and the code
// follows. Callers append the arguments in the order the host reads them; a swapped pair would be
// read as other values.
net::Writer action(game::ActionCode code) {
  net::Writer w;
  w.putU8(3);
  w.putU8(static_cast<std::uint8_t>(code));
  return w;
}

// MINER 1 stands at (0, -10, 0) on one rock cell, eye at -8.45.
struct Fixtures : HostGame {
  Fixtures() : HostGame({1}) {
    // Cells are half a metre, so y = -21 spans -10.5 to -10.0 and its top is the floor under the
    // player's feet.
    game.world.grid.setCell({0, -21, 0}, kRock);
    player(1).position = {0.0f, -10.0f, 0.0f};
  }
  game::ItemCounts& pack() { return player(1).pack; }
  void support(glm::vec3 at) {
    net::Writer w = action(game::ActionCode::PlaceSupport);
    w.putVec3(at);
    fromSlot(1, w);
  }
  void rope(glm::vec3 top, float length) {
    net::Writer w = action(game::ActionCode::HangRope);
    w.putVec3(top);
    w.putF32(length);
    fromSlot(1, w);
  }
  void torch(glm::vec3 at, glm::vec3 normal, int hay) {
    net::Writer w = action(game::ActionCode::LightTorch);
    w.putVec3(at);
    w.putVec3(normal);
    // Sent as a whole byte, so a test can pass 7 and show that any value but zero asks for a hay
    // torch.
    w.putU8(static_cast<std::uint8_t>(hay));
    fromSlot(1, w);
  }
};

TEST(Fixtures, ASupportNeedsOneInThePackReachAndAFooting) {
  Fixtures f;
  f.support({0.25f, -10.0f, 0.25f});
  EXPECT_TRUE(f.game.world.supports.empty());  // none in the pack
  f.pack()[ItemKind::Support] = 3;
  f.support({0.25f, -9.0f, 0.25f});             // floating: would switch off cave-ins
  // z = 0.75 falls in cell 1, beside the only rock cell, which ends at 0.5.
  f.support({0.25f, -10.0f, 0.75f});            // on air
  f.support({0.25f, std::numeric_limits<float>::quiet_NaN(), 0.25f});
  EXPECT_TRUE(f.game.world.supports.empty());
  // A refused request costs nothing: the support leaves the pack only when it is placed.
  EXPECT_EQ(f.pack()[ItemKind::Support], 3);
  f.support({0.25f, -10.0f, 0.25f});
  ASSERT_EQ(f.game.world.supports.size(), 1u);
  EXPECT_EQ(f.game.world.supports[0].position, glm::vec3(0.25f, -10.0f, 0.25f));
  EXPECT_EQ(f.pack()[ItemKind::Support], 2);
  // Out of reach (5 m from the eye): a footing 6 m off.
  f.game.world.grid.setCell({12, -21, 0}, kRock);
  // The new cell spans x from 6.0 to 6.5, so the footing is good and only the distance, about 6.4
  // m from the eye, can refuse it.
  f.support({6.25f, -10.0f, 0.25f});
  EXPECT_EQ(f.game.world.supports.size(), 1u);
}

TEST(Fixtures, RopesHangWithClampedLengthsWithinReachPlusOne) {
  struct Case {
    const char* name;
    glm::vec3 top;
    float length;
    bool hung;
    float stored;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Lengths are held between 1 and 24, but one that is not a number is refused, not clamped. The
  // reach for ropes is 5 + 1 = 6 m from the eye at y = -8.45, hence tops 5.9 and 6.1 away at eye
  // height.
  const Case cases[] = {
      {"short", {0.0f, -9.0f, -1.0f}, 0.2f, true, 1.0f},
      {"long", {0.0f, -9.0f, -1.0f}, 100.0f, true, 24.0f},
      {"at the reach", {0.0f, -8.45f, 5.9f}, 5.0f, true, 5.0f},
      {"beyond the reach", {0.0f, -8.45f, 6.1f}, 5.0f, false, 0.0f},
      {"length not a number", {0.0f, -9.0f, -1.0f}, nan, false, 0.0f},
      {"top not a number", {nan, -9.0f, -1.0f}, 5.0f, false, 0.0f},
  };
  for (const Case& c : cases) {
    Fixtures f;
    f.pack()[ItemKind::Rope] = 1;
    f.rope(c.top, c.length);
    ASSERT_EQ(f.game.world.ropes.size(), c.hung ? 1u : 0u) << c.name;
    EXPECT_EQ(f.pack()[ItemKind::Rope], c.hung ? 0 : 1) << c.name;
    if (c.hung) {
      EXPECT_FLOAT_EQ(f.game.world.ropes[0].length, c.stored) << c.name;
    }
  }
}

TEST(Fixtures, TorchesTakeTheirKindAndBurnTime) {
  Fixtures f;
  f.pack()[ItemKind::PitchTorch] = 1;
  // The kind asked for must be in the pack: the pitch torch held is neither used in its place nor
  // lost.
  f.torch({0.0f, -9.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, 7);  // a hay torch asked, none held
  EXPECT_TRUE(f.game.world.torches.empty());
  f.pack()[ItemKind::HayTorch] = 1;
  f.torch({0.0f, -9.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, 7);
  f.torch({0.0f, -9.0f, 1.0f}, {0.0f, 0.0f, -3.0f}, 0);
  f.torch({0.0f, std::numeric_limits<float>::infinity(), 1.0f}, {0.0f, 0.0f, -1.0f}, 0);
  ASSERT_EQ(f.game.world.torches.size(), 2u);
  const game::Torch& hay = f.game.world.torches[0];
  EXPECT_TRUE(hay.hay);
  // A zero normal has no direction and becomes straight up. The pitch torch's (0, 0, -3) below is
  // brought to length one.
  EXPECT_EQ(hay.normal, glm::vec3(0.0f, 1.0f, 0.0f));
  // No update has run since the torch was lit, so this is still the full burn time.
  EXPECT_FLOAT_EQ(hay.burnLeft, 240.0f);
  const game::Torch& pitch = f.game.world.torches[1];
  EXPECT_FALSE(pitch.hay);
  EXPECT_EQ(pitch.normal, glm::vec3(0.0f, 0.0f, -1.0f));
  EXPECT_FLOAT_EQ(pitch.burnLeft, 1200.0f);
  EXPECT_NE(hay.id, pitch.id);
  EXPECT_EQ(f.pack().total(), 0u);
}

TEST(Fixtures, ThePlankTakenUpGoesIntoAFullPackButNotPastTheLimit) {
  Fixtures f;
  f.pack()[ItemKind::Plank] = 1;
  net::Writer lay = action(game::ActionCode::PlacePlank);
  lay.putVec3({0.0f, -10.0f, -1.3f});
  lay.putU8(3);  // bit 0 only
  f.fromSlot(1, lay);
  ASSERT_EQ(f.game.world.planks.size(), 1u);
  EXPECT_EQ(f.game.world.planks[0].alongZ, 1);
  const std::int32_t id = static_cast<std::int32_t>(f.game.world.planks[0].id);
  // Coal alone fills the pack to its capacity, so the plank taken up next goes in over the limit.
  f.pack()[ItemKind::Coal] = static_cast<std::uint16_t>(f.game.packCapacity());
  net::Writer take = action(game::ActionCode::TakeUpPlank);
  take.putI32(id);
  f.fromSlot(1, take);
  EXPECT_TRUE(f.game.world.planks.empty());
  EXPECT_EQ(f.pack()[ItemKind::Plank], 1);

  // At 60000 planks the plank stays where it lies.
  f.fromSlot(1, lay);
  // Set after the second plank is laid, since laying takes one from the pack.
  f.pack()[ItemKind::Plank] = 60000;
  const std::int32_t second = static_cast<std::int32_t>(f.game.world.planks[0].id);
  take = action(game::ActionCode::TakeUpPlank);
  take.putI32(second);
  f.fromSlot(1, take);
  EXPECT_EQ(f.game.world.planks.size(), 1u);
  EXPECT_EQ(f.pack()[ItemKind::Plank], 60000);
}

TEST(Fixtures, TheSixtyFifthBurntTorchPushesOutTheOldest) {
  HostGame h;
  // Each torch is placed and burnt out before the next, so the burnt list grows in order of id.
  // The 65th entry drops id 1 and leaves 2 to 65, which is 64.
  for (std::uint32_t id = 1; id <= 65; ++id) {
    game::Torch t;
    t.id = id;
    t.point = {0.0f, -5.0f, static_cast<float>(id)};
    t.normal = {0.0f, 1.0f, 0.0f};
    t.burnLeft = 1.0f;
    net::Writer placed = game::eventMessage(game::EventCode::TorchPlaced);
    t.write(placed);
    // The host applies its own broadcast as well, which is how the torch gets into this world
    // without any request.
    h.game.broadcastEvent(placed);
    net::Writer burnt = game::eventMessage(game::EventCode::TorchBurntOut);
    burnt.putU32(id);
    h.game.broadcastEvent(burnt);
  }
  EXPECT_TRUE(h.game.world.torches.empty());
  ASSERT_EQ(h.game.burntTorches.size(), 64u);
  EXPECT_EQ(h.game.burntTorches.front().id, 2u);
  EXPECT_EQ(h.game.burntTorches.back().id, 65u);
}

}  // namespace
