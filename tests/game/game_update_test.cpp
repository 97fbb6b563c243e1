// The game update: the hour, the crate's delivery into the stock, and what a
// connection that ends leaves in the message log.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game_fixture.h"
#include "net/version.h"
#include "support/loopback_net.h"

namespace {

using game_test::ClientGame;
using game_test::HostGame;

TEST(GameUpdate, TheHourRunsOnlyWithADayLength) {
  struct Case {
    float dayMinutes;
    float hoursAfterAMinute;
  };
  // The 600 steps of 0.1 s make one minute. A day of 24 minutes passes 24 hours in that time at
  // one hour a minute, a day of 12 minutes at two, and a length of 0 stops the clock.
  for (const Case c : {Case{0.0f, 0.0f}, Case{24.0f, 1.0f}, Case{12.0f, 2.0f}}) {
    HostGame host;
    host.game.dayMinutes = c.dayMinutes;
    host.game.hour = 10.0f;
    for (int i = 0; i < 600; ++i) host.game.update(0.1f);
    EXPECT_NEAR(host.game.hour, 10.0f + c.hoursAfterAMinute, 1e-3f) << c.dayMinutes;
  }
  // A periodic state may carry a day of the smallest float: the hour stays a number.
  HostGame host({2});
  ClientGame client;
  ASSERT_TRUE(client.receive(host.game.buildWorldMessage(2)));
  host.game.dayMinutes = std::numeric_limits<float>::denorm_min();
  client.receive(host.game.buildTickState());
  // Makes sure that the tiny value really reached the client. Had it been replaced on receipt, the
  // check for a finite hour would prove nothing about dividing by it.
  ASSERT_EQ(client.game.dayMinutes, std::numeric_limits<float>::denorm_min());
  client.game.update(0.05f);
  EXPECT_TRUE(std::isfinite(client.game.hour));
}

// Runs the tipping through in small steps; the stock's coal afterwards.
int tipTheCrate(game::Game& g) {
  // A timer of 0 or more means the crate is tipping and a negative one that it is not, so writing
  // 0 starts a tip without the usual wait. The 100 steps, 10 s in all, keep a tip that never ends
  // from hanging the test.
  g.lift.tipTimer = 0.0f;
  for (int i = 0; i < 100 && g.lift.tipTimer >= 0.0f; ++i) g.update(0.1f);
  return g.world.town.stock[static_cast<int>(game::ItemKind::Coal)];
}

TEST(GameUpdate, TheCrateComesUpOncePerTippingOnTheHostOnly) {
  HostGame host;
  host.game.world.town.crate[static_cast<int>(game::ItemKind::Coal)] = 3;
  const std::size_t newsBefore = host.game.world.town.notes.size();
  // 55 % of the 4 s tipping: the delivery has not happened at 2.1 s.
  host.game.lift.tipTimer = 0.0f;
  for (int i = 0; i < 21; ++i) host.game.update(0.1f);
  EXPECT_EQ(host.game.world.town.stock[static_cast<int>(game::ItemKind::Coal)], 0);
  // The helper sets the timer back to 0, so a whole tip runs from here. The stock was still empty,
  // and 3 shows that the crate was delivered once, not twice.
  EXPECT_EQ(tipTheCrate(host.game), 3);
  EXPECT_EQ(host.game.lift.tipTimer, -1.0f) << "the tipping ends after its time";
  EXPECT_EQ(host.game.world.town.crate.total(), 0);
  ASSERT_EQ(host.game.world.town.notes.size(), newsBefore + 1);
  EXPECT_EQ(host.game.world.town.notes.back(), "The lift's crate came up: 3 coal into the stock");
  ASSERT_FALSE(host.game.itemNotices.empty());
  EXPECT_EQ(host.game.itemNotices.back().slot, -1);
  EXPECT_EQ(host.game.itemNotices.back().count, 3);

  // An empty crate delivers nothing and tells no news.
  EXPECT_EQ(tipTheCrate(host.game), 3);
  EXPECT_EQ(host.game.world.town.notes.size(), newsBefore + 1);

  // A client only shows the tipping; the host's events move the items.
  HostGame world({2});
  ClientGame client;
  ASSERT_TRUE(client.receive(world.game.buildWorldMessage(2)));
  client.game.world.town.crate[static_cast<int>(game::ItemKind::Coal)] = 3;
  // The client's timer runs out as on the host, but stock and crate stay as they were; moving the
  // items here too would count them twice once the host's event came.
  EXPECT_EQ(tipTheCrate(client.game), 0);
  EXPECT_EQ(client.game.world.town.crate.total(), 3);
  EXPECT_EQ(client.game.lift.tipTimer, -1.0f);
}

TEST(GameUpdate, AnEndedConnectionSaysWhyAndLeavesTheSession) {
  struct Case {
    bool neverConnected;
    int reason;
    const char* message;
  };
  for (const Case c : {Case{true, 0, "could not connect: connection lost or timed out"},
                       Case{false, 3, "disconnected: host closed the game"},
                       Case{false, 0, "disconnected: connection lost or timed out"}}) {
    net::Session session(test_support::loopbackConfig());
    game::Game g(game_test::testTuning());
    g.log = [](const std::string&) {};
    g.joinSession(&session, "ana");
    // No handshake takes place in this test, so the slot is given by hand; otherwise the check for
    // -1 below would hold from the start.
    g.localSlot = 2;
    net::SessionEvent ended;
    ended.kind = net::SessionEventKind::ConnectionEnded;
    ended.reason = c.reason;
    ended.neverConnected = c.neverConnected;
    g.queueSessionEvent(ended);
    // Queued behind the end, so both events wait in the same update. The end must stop the rest of
    // the queue, or this message would be applied to a session the game has already left.
    net::SessionEvent later;
    later.kind = net::SessionEventKind::Message;
    later.data = {11, 10, 2, 0, 'h', 'i'};
    g.queueSessionEvent(later);
    g.update(0.01f);
    ASSERT_FALSE(g.messages.empty());
    EXPECT_EQ(g.messages.back().text, c.message);
    EXPECT_EQ(g.localSlot, -1);
    // The game lets go of its pointer; the session object itself belongs to the test and lives on
    // until the end of the loop's turn.
    EXPECT_EQ(g.session, nullptr);
    EXPECT_EQ(g.messages.size(), 1u) << "events after the end are not applied";
  }
}

TEST(GameUpdate, RefusedConnectionsGoToTheLogOnlyFiveASecond) {
  for (const bool lobby : {false, true}) {
    net::Session session(test_support::loopbackConfig());
    HostGame host;
    host.game.session = &session;
    host.game.appPumpsSession = true;
    host.game.inLobby = lobby;
    const std::size_t messagesBefore = host.game.messages.size();
    // Each reason has its own text in the log: 1 is a full server, 2 a different game version.
    for (int reason : {1, 2}) {
      net::SessionEvent refused;
      refused.kind = net::SessionEventKind::PeerRefused;
      refused.text = "127.0.0.1:40000";
      refused.reason = reason;
      host.game.queueSessionEvent(refused);
    }
    host.game.update(0.01f);
    EXPECT_EQ(host.log.count("refused a player: server full"), 1) << lobby;
    EXPECT_EQ(host.log.count("refused a player: different game version"), 1) << lobby;
    EXPECT_EQ(host.game.messages.size(), messagesBefore) << "not shown to the players";
    // A machine that knocks without end fills the log with five a second.
    for (int i = 0; i < 12; ++i) {
      net::SessionEvent refused;
      refused.kind = net::SessionEventKind::PeerRefused;
      refused.reason = 1;
      host.game.queueSessionEvent(refused);
    }
    // Both steps are longer than a second. The first leaves the second of the earlier refusals
    // behind and logs five of the twelve; the next one moves past that second too, so the 12 - 5 =
    // 7 held back are summed up in one line.
    host.game.update(1.1f);
    host.game.update(1.1f);
    EXPECT_EQ(host.log.count("refused a player: server full"), 1 + 5) << lobby;
    EXPECT_EQ(host.log.count("suppressed 7 lines"), 1) << lobby;
    // The fixture does not own this session, so the pointer is cleared before the host is torn
    // down.
    host.game.session = nullptr;
  }
}

}  // namespace
