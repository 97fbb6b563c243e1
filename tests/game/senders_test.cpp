// The bytes the senders put on the wire, written out from the action and
// event tables, caught at the other end of a real loopback session.
#include <gtest/gtest.h>

#include <vector>

#include "game_fixture.h"
#include "support/loopback_net.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using test_support::LoopbackNet;

// A client game with a local slot on one end of a loopback session, and the
// host's end catching what it sends.
struct Wire : ::testing::Test {
  LoopbackNet net;
  int slot = -1;
  game::Game client{game_test::testTuning()};
  game::Game host{game_test::testTuning()};

  void SetUp() override {
    slot = net.connectClient();
    ASSERT_GE(slot, 1);
    client.log = host.log = [](const std::string&) {};
    client.session = &net.client(0);
    client.appPumpsSession = true;
    client.localSlot = slot;
    client.players[static_cast<std::size_t>(slot)].inUse = 1;
    host.isHost = true;
    host.session = &net.host();
    host.appPumpsSession = true;
    host.applyWorldLoad("HOST", game::Game::WorldLoad{});
  }
  // Everything that arrived at `side` since the last call, whole messages.
  std::vector<Bytes> drain(test_support::PolledSession& side, std::size_t& seen) {
    net.pumpFor(std::chrono::milliseconds(60));
    const std::vector<Bytes> all = side.messages();
    std::vector<Bytes> fresh(all.begin() + static_cast<std::ptrdiff_t>(seen), all.end());
    seen = all.size();
    return fresh;
  }
  std::size_t hostSeen = 0, clientSeen = 0;
  std::vector<Bytes> atHost() { return drain(net.hostSide(), hostSeen); }
  std::vector<Bytes> atClient() {
    std::vector<Bytes> events;
    for (Bytes& m : drain(net.clientSide(0), clientSeen)) {
      if (!m.empty() && m[0] == 11) events.push_back(std::move(m));
    }
    return events;
  }
};

TEST_F(Wire, AHeldLiftControlTravelsOnceAndItsReleaseAsModeZero) {
  client.sendLiftControl(1, 1);
  client.sendLiftControl(1, 1);  // held: nothing new
  EXPECT_EQ(atHost(), (std::vector<Bytes>{{3, 54, 1, 1}}));
  EXPECT_EQ(client.players[static_cast<std::size_t>(slot)].windMode, 1) << "the client's own view moves first";
  EXPECT_EQ(client.lift.localDirection, 1);
  client.sendLiftControl(2, -1);  // letting the cage down: direction as its low byte
  client.sendLiftControl(0, 0);   // released
  client.sendLiftControl(0, 0);
  EXPECT_EQ(atHost(), (std::vector<Bytes>{{3, 54, 2, 0xFF}, {3, 54, 0, 0}}));
}

TEST_F(Wire, CountsAreClampedToThirtyThousandAndZeroSendsNothing) {
  host.broadcastEvent37(1, 2, 40000);
  host.broadcastEvent37(1, 2, 0);
  host.broadcastEvent37(255, 1, -40000);
  host.broadcastEvent39(2, 0x01020304, 3, 30001);
  host.broadcastEvent39(2, 7, 3, 0);
  // 30000 = 0x7530, -30000 = 0x8AD0, little-endian.
  EXPECT_EQ(atClient(), (std::vector<Bytes>{{11, 37, 1, 2, 0x30, 0x75},
                                            {11, 37, 255, 1, 0xD0, 0x8A},
                                            {11, 39, 2, 4, 3, 2, 1, 3, 0x30, 0x75}}));
}

TEST_F(Wire, TheShaftRopeGoesOnlyWhenAGiftRaisesTheLiftFromLevelZero) {
  game::Rope other;
  other.id = 0x11;
  other.top = {4.0f, 0.15f, 1.55f};
  game::Rope shaft;
  shaft.id = 0x0A0B0C0D;
  shaft.top = {0.2f, 0.15f, 1.55f};  // within 0.3 m of the shaft's top
  game::Rope second = shaft;
  second.id = 0x22;
  host.world.ropes = {other, shaft, second};
  host.world.town.liftLevel = 1;
  host.removeLiftRope(1);  // already mended before: nothing
  host.removeLiftRope(0);
  EXPECT_EQ(atClient(), (std::vector<Bytes>{{11, 28, 0x0D, 0x0C, 0x0B, 0x0A}})) << "the first rope near the shaft only";
  host.world.town.liftLevel = 0;
  host.removeLiftRope(0);  // the gift did not raise it
  host.world.ropes = {other};
  host.world.town.liftLevel = 2;
  host.removeLiftRope(-1);  // no rope near the shaft
  EXPECT_TRUE(atClient().empty());
}

TEST(PutIdList, ASlotIsOneByteAndAnimalsAreCountedAndCutAt255) {
  net::Writer slot;
  game::putIdList(slot, 3, {9, 9, 9});
  EXPECT_EQ(slot.bytes, (Bytes{3}));
  net::Writer two;
  game::putIdList(two, -2, {0x01020304, -1});
  EXPECT_EQ(two.bytes, (Bytes{0xFE, 2, 4, 3, 2, 1, 0xFF, 0xFF, 0xFF, 0xFF}));
  net::Writer none;
  game::putIdList(none, -2, {});
  EXPECT_EQ(none.bytes, (Bytes{0xFE, 0}));
  std::vector<std::int32_t> many(300);
  for (int i = 0; i < 300; ++i) many[static_cast<std::size_t>(i)] = i;
  net::Writer cut;
  game::putIdList(cut, -2, many);
  ASSERT_EQ(cut.bytes.size(), 2u + 255u * 4u);
  EXPECT_EQ(cut.bytes[1], 255);
  EXPECT_EQ(Bytes(cut.bytes.end() - 4, cut.bytes.end()), (Bytes{254, 0, 0, 0})) << "the first 255, in order";
}

}  // namespace
