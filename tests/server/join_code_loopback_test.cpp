// Sessions of the game against our join-code server on 127.0.0.1: a host
// gets a code, players join by it directly, through the relay when asked to
// or when no direct path opens, and every failure ends with its reason after
// its own timer.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>

#include "net/join_code.h"
#include "net/session.h"
#include "support/capture.h"
#include "support/join_code_server_fixture.h"
#include "support/loopback_net.h"
#include "support/silent_port.h"

namespace {

using net::SessionEventKind;
using test_support::JoinCodeServerFixture;
using test_support::LoopbackNet;
using namespace std::chrono_literals;

using test_support::SilentPort;

// A host of the game registered with our server, polled with it.
struct CodeGame {
  explicit CodeGame(const joinserver::Limits& limits = {}) : server(limits), net(server.sessionConfig()) {
    net.addPump([this] { server.service(); });
  }
  std::string waitForCode() {
    net.pumpUntil([&] { return !net.host().joinCode().empty(); }, 3s);
    return net.host().joinCode();
  }
  // A player joining by code; true once both ends see the connection.
  bool join(const net::SessionConfig& config, const std::string& code, int& index) {
    index = net.addClient(config, code);
    return net.pumpUntil([&] {
      return net.connected(index) && net.hostSide().count(SessionEventKind::PeerJoined) > 0;
    }, 12s);
  }
  bool messagesBothWays(int index) {
    net.host().broadcast(std::vector<std::uint8_t>{12, 1, 2}, true);
    net.client(index).sendToHost(std::vector<std::uint8_t>{2, 3, 4}, true);
    return net.pumpUntil([&] {
      return net.clientSide(index).messages().size() == 1 && net.hostSide().messages().size() == 1;
    });
  }

  JoinCodeServerFixture server;
  LoopbackNet net;
};

// ---------------------------------------------------------------------------
// Codes
// ---------------------------------------------------------------------------
TEST(JoinCodeLoopback, AHostGetsACodeAndKeepsItWhenItHostsAgain) {
  test_support::CaptureStream out(std::cout);
  CodeGame game;
  const std::string code = game.waitForCode();
  ASSERT_TRUE(net::isJoinCode(code)) << code;
  const net::SessionEvent* e = game.net.hostSide().last(SessionEventKind::JoinCode);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->text, code);
  EXPECT_NE(out.text().find("Join code " + code + "\n"), std::string::npos);
  const std::uint64_t token = game.net.host().hostToken();
  EXPECT_NE(token, 0u);
  EXPECT_EQ(out.text().find(std::to_string(token)), std::string::npos) << "the token is logged";

  // Closing withdraws the code; the token stays with the session, so
  // hosting again gets the same code back.
  game.net.host().close();
  game.net.pumpUntil([&] { return game.server.server.activeHosts() == 0; }, 2s);
  EXPECT_EQ(game.server.server.activeHosts(), 0u);
  EXPECT_EQ(game.server.lines.back(), "code " + code + " withdrawn");
  std::string error;
  ASSERT_TRUE(game.net.host().host(0, error)) << error;
  EXPECT_EQ(game.waitForCode(), code);
  EXPECT_EQ(game.net.host().hostToken(), token);
}

TEST(JoinCodeLoopback, AHostWhoseServerIsSilentOrUnknownHostsByAddress) {
  SilentPort silent;
  struct Case {
    std::string server;
    std::string line;
    bool waits;
  };
  const std::vector<Case> cases = {
      {silent.address(), "The join-code server doesn't answer (" + silent.address() + ")\n", true},
      {"127.0.0.1:0", "Join-code server '127.0.0.1:0' not found: hosting by address only\n", false},
  };
  for (const Case& c : cases) {
    test_support::CaptureStream out(std::cout);
    net::SessionConfig config = test_support::loopbackConfig();
    config.joinCodeServer = c.server;
    const auto start = std::chrono::steady_clock::now();
    LoopbackNet net(config);
    ASSERT_TRUE(net.pumpUntil([&] { return net.hostSide().count(SessionEventKind::JoinCodeServerLost) > 0; }, 8s))
        << c.server;
    const auto waited = std::chrono::steady_clock::now() - start;
    if (c.waits) {
      EXPECT_GE(waited, 4900ms);  // five seconds without a code
    }
    const net::SessionEvent* e = net.hostSide().last(SessionEventKind::JoinCodeServerLost);
    EXPECT_EQ(e->text, c.server);
    EXPECT_EQ(e->reason, 6);
    EXPECT_NE(out.text().find(c.line), std::string::npos) << out.text();
    EXPECT_EQ(net.host().state(), net::SessionState::Hosting);
    EXPECT_EQ(net.connectClient(), 1) << "hosting by address goes on";
  }
}

// ---------------------------------------------------------------------------
// Joining by code
// ---------------------------------------------------------------------------
TEST(JoinCodeLoopback, APunchGetsThroughAndThePlayerJoinsDirectly) {
  test_support::CaptureStream out(std::cout);
  CodeGame game;
  const std::string code = game.waitForCode();
  int index = -1;
  // Typed in small letters with a dash, as a player might.
  std::string typed;
  for (char ch : code) {
    if (!typed.empty()) typed += '-';
    typed += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
  }
  ASSERT_TRUE(game.join(game.server.sessionConfig(), typed, index)) << out.text();
  EXPECT_NE(out.text().find("Joining with code " + code + " (via " + game.server.address() + ")\n"),
            std::string::npos);
  EXPECT_NE(out.text().find("Connecting to " + code + " directly\n"), std::string::npos) << out.text();
  EXPECT_NE(out.text().find("Connected to " + code + "\n"), std::string::npos);
  EXPECT_EQ(out.text().find("relay"), std::string::npos) << out.text();
  EXPECT_FALSE(game.net.hostSide().last(SessionEventKind::PeerJoined)->relayed);
  EXPECT_FALSE(game.net.clientSide(index).last(SessionEventKind::Connected)->relayed);
  EXPECT_EQ(game.net.client(index).targetText(), code);
  EXPECT_EQ(game.server.server.relays(), 0u);
  EXPECT_TRUE(game.messagesBothWays(index));
}

TEST(JoinCodeLoopback, WithRelayOnlyThePlayerJoinsThroughTheRelay) {
  test_support::CaptureStream out(std::cout);
  CodeGame game;
  const std::string code = game.waitForCode();
  int index = -1;
  ASSERT_TRUE(game.join(game.server.sessionConfig(true), code, index)) << out.text();
  EXPECT_NE(out.text().find("Connecting to " + code + " through the relay\n"), std::string::npos);
  EXPECT_NE(out.text().find("  (through the relay)\n"), std::string::npos);
  EXPECT_EQ(out.text().find("No direct path"), std::string::npos) << "a relay-only join never punches";
  const net::SessionEvent* joined = game.net.hostSide().last(SessionEventKind::PeerJoined);
  EXPECT_TRUE(joined->relayed);
  EXPECT_TRUE(game.net.host().peerStats(joined->slot).relayed);
  EXPECT_TRUE(game.net.clientSide(index).last(SessionEventKind::Connected)->relayed);
  EXPECT_TRUE(game.net.client(index).peerStats(0).relayed);
  EXPECT_EQ(game.server.server.relays(), 1u);
  EXPECT_TRUE(game.messagesBothWays(index));
}

TEST(JoinCodeLoopback, WhenNoDirectPathOpensThePlayerJoinsThroughTheRelay) {
  test_support::CaptureStream out(std::cout);
  CodeGame game;
  const std::string code = game.waitForCode();
  // The host never hears of the join in time, so it answers no punch; the
  // server announces it again with the relay.
  int announces = 0;
  game.server.filter.drop = [&](int, const ENetAddress&, const std::uint8_t* data, std::size_t size) {
    return test_support::rendezvousType(data, size) == 6 && announces++ == 0;
  };
  int index = -1;
  ASSERT_TRUE(game.join(game.server.sessionConfig(), code, index)) << out.text();
  EXPECT_NE(out.text().find("No direct path to the host: asking for the relay\n"), std::string::npos);
  EXPECT_NE(out.text().find("Connecting to " + code + " through the relay\n"), std::string::npos);
  EXPECT_TRUE(game.net.hostSide().last(SessionEventKind::PeerJoined)->relayed);
  EXPECT_TRUE(game.messagesBothWays(index));
}

TEST(JoinCodeLoopback, AHostThatNeverHearsOfTheJoinerTakesTheRelayOffer) {
  test_support::CaptureStream out(std::cout);
  joinserver::Limits quiet;
  quiet.announceJoiners = false;  // every announce lost: only the relay offer reaches the host
  CodeGame game(quiet);
  const std::string code = game.waitForCode();
  int index = -1;
  ASSERT_TRUE(game.join(game.server.sessionConfig(), code, index)) << out.text();
  EXPECT_EQ(out.text().find("A player is joining by code"), std::string::npos) << "the host heard an announce";
  EXPECT_NE(out.text().find("No direct path to the host: asking for the relay\n"), std::string::npos);
  EXPECT_NE(out.text().find("Connecting to " + code + " through the relay\n"), std::string::npos);
  EXPECT_TRUE(game.net.hostSide().last(SessionEventKind::PeerJoined)->relayed);
  EXPECT_TRUE(game.messagesBothWays(index));
}

// A flood of joiners from many machines once had the server open a relay
// for each: the host was offered them all and bound them all, and none of
// those joiners came. The next player still joins through the relay.
TEST(JoinCodeLoopback, AfterAFloodOfRelayOffersAPlayerStillJoinsThroughTheRelay) {
  test_support::CaptureStream out(std::cout);
  CodeGame game;
  const std::string code = game.waitForCode();
  ENetAddress server{};
  enet_address_set_host_ip(&server, "127.0.0.1");
  server.port = game.server.udp.port();
  auto le = [](std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto deliver = [&](const std::vector<std::uint8_t>& datagram, const ENetAddress& from) {
    net::Reader payload(datagram.data() + 5, datagram.size() - 5);
    game.net.host().onRendezvousPacket(datagram[4], payload, from, enet_time_get());
  };
  for (std::uint32_t i = 0; i < 400; ++i) {
    const std::uint64_t token = 0x7e570000ull + i;
    ENetAddress relay = server;
    relay.port = static_cast<enet_uint16>(20000 + i);  // below the ports the system hands out
    std::vector<std::uint8_t> assigned = {0x7a, 0xd2, 0x52, 0x5b, 9};
    le(assigned, 0xf100d000u + i, 4);
    le(assigned, relay.port, 2);
    le(assigned, token, 8);
    deliver(assigned, server);
    std::vector<std::uint8_t> bound = {0x7a, 0xd2, 0x52, 0x5b, 11};
    le(bound, token, 8);
    deliver(bound, relay);
  }
  int index = -1;
  ASSERT_TRUE(game.join(game.server.sessionConfig(true), code, index)) << out.text();
  EXPECT_TRUE(game.net.hostSide().last(SessionEventKind::PeerJoined)->relayed);
  EXPECT_TRUE(game.messagesBothWays(index));
}

// A joiner's config through the relay with the game's own link time-outs, not
// the harness's short ones, so a lost goodbye is sent again before the link
// would count as lost.
net::SessionConfig relayedWithTheGamesTimeouts(CodeGame& game) {
  net::SessionConfig config = game.server.sessionConfig(true);
  config.timeoutMinimumMs = net::SessionConfig{}.timeoutMinimumMs;
  config.timeoutMaximumMs = net::SessionConfig{}.timeoutMaximumMs;
  return config;
}

// A player through the relay who leaves is seen to leave (reason 4, "left"),
// not to be lost, even when the relay loses the first datagram of the leave
// on the way to the host, as a busy machine's relay may.
TEST(JoinCodeLoopback, APlayerWhoLeavesThroughTheRelayIsSeenToLeave) {
  for (const int lost : {0, 1}) {
    SCOPED_TRACE(std::to_string(lost) + " datagrams of the leave lost");
    test_support::CaptureStream out(std::cout);
    CodeGame game;
    const std::string code = game.waitForCode();
    const net::SessionConfig config = relayedWithTheGamesTimeouts(game);
    int index = -1;
    ASSERT_TRUE(game.join(config, code, index)) << out.text();
    bool leaving = false;
    int dropped = 0;
    game.server.filter.drop = [&](int socket, const ENetAddress& to, const std::uint8_t*, std::size_t) {
      if (!leaving || socket == joinserver::kServerSocket || to.port != game.net.port() || dropped >= lost)
        return false;
      ++dropped;
      return true;
    };
    leaving = true;
    game.net.client(index).close();
    ASSERT_TRUE(game.net.pumpUntil([&] { return game.net.hostSide().count(SessionEventKind::PeerLeft) > 0; }, 20s));
    EXPECT_EQ(dropped, lost);
    const net::SessionEvent* left = game.net.hostSide().last(SessionEventKind::PeerLeft);
    EXPECT_EQ(left->reason, 4);
    EXPECT_NE(out.text().find("Player " + std::to_string(left->slot) + " disconnected (left)\n"), std::string::npos)
        << out.text();
  }
}

// A player through the relay sees the host close (reason 3, "host closed
// the game"), not the link lost, even when the relay loses the first
// datagram of the host's goodbye on the way to the player.
TEST(JoinCodeLoopback, APlayerThroughTheRelaySeesTheHostClose) {
  for (const int lost : {0, 1}) {
    SCOPED_TRACE(std::to_string(lost) + " datagrams of the goodbye lost");
    test_support::CaptureStream out(std::cout);
    CodeGame game;
    const std::string code = game.waitForCode();
    const net::SessionConfig config = relayedWithTheGamesTimeouts(game);
    int index = -1;
    ASSERT_TRUE(game.join(config, code, index)) << out.text();
    game.server.service();  // nothing from before the close is still on its way
    bool closing = false;
    int dropped = 0;
    game.server.filter.drop = [&](int socket, const ENetAddress& to, const std::uint8_t*, std::size_t) {
      if (!closing || socket == joinserver::kServerSocket || to.port == game.net.port() || dropped >= lost)
        return false;
      ++dropped;
      return true;
    };
    closing = true;
    game.net.host().close();
    ASSERT_TRUE(game.net.pumpUntil(
        [&] { return game.net.clientSide(index).count(SessionEventKind::ConnectionEnded) > 0; }, 20s));
    EXPECT_EQ(dropped, lost);
    const net::SessionEvent* ended = game.net.clientSide(index).last(SessionEventKind::ConnectionEnded);
    EXPECT_EQ(ended->reason, 3);
    EXPECT_NE(out.text().find("Disconnected from " + code + " (host closed the game)\n"), std::string::npos)
        << out.text();
  }
}

// ---------------------------------------------------------------------------
// Failures, each with its reason after its timer
// ---------------------------------------------------------------------------
TEST(JoinCodeLoopback, FailuresEndTheJoinWithTheirReasons) {
  SilentPort silent;
  struct Case {
    const char* name;
    joinserver::Limits limits;
    bool relayOnly = false;
    bool otherVersion = false;
    bool silentServer = false;
    bool wrongCode = false;
    int tries = 1;              // joins in a row; the last one is looked at
    int lostType = 0;           // a type of datagram the server's sends lose
    int reason = 0;
    std::chrono::milliseconds atLeast{0};
  };
  joinserver::Limits twoLookups;
  twoLookups.lookupsPerMinute = 2;
  joinserver::Limits noRelays;
  noRelays.maxRelays = 0;
  std::vector<Case> cases;
  cases.push_back({.name = "no such code", .limits = {}, .wrongCode = true, .reason = 5});
  cases.push_back({.name = "different version", .limits = {}, .otherVersion = true, .reason = 2});
  cases.push_back({.name = "too many lookups", .limits = twoLookups, .wrongCode = true, .tries = 3, .reason = 8});
  cases.push_back({.name = "silent server", .limits = {}, .silentServer = true, .reason = 6, .atLeast = 4900ms});
  cases.push_back({.name = "relay never bound", .limits = {}, .relayOnly = true, .lostType = 11, .reason = 7, .atLeast = 2900ms});
  cases.push_back({.name = "no relay to be had", .limits = noRelays, .relayOnly = true, .reason = 7, .atLeast = 3900ms});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::CaptureStream out(std::cout);
    CodeGame game(c.limits);
    const std::string code = game.waitForCode();
    ASSERT_FALSE(code.empty());
    game.server.filter.drop = [&](int, const ENetAddress&, const std::uint8_t* data, std::size_t size) {
      return c.lostType != 0 && test_support::rendezvousType(data, size) == c.lostType;
    };
    net::SessionConfig config = game.server.sessionConfig(c.relayOnly);
    if (c.otherVersion) config.versionHash = net::kVersionHash ^ 1u;
    if (c.silentServer) config.joinCodeServer = silent.address();
    const std::string target = c.wrongCode ? (code == "ZZZ" ? "YYY" : "ZZZ") : code;
    for (int t = 0; t < c.tries; ++t) {
      const auto start = std::chrono::steady_clock::now();
      const int index = game.net.addClient(config, target);
      test_support::PolledSession& side = game.net.clientSide(index);
      ASSERT_TRUE(game.net.pumpUntil([&] { return side.count(SessionEventKind::ConnectionEnded) > 0; }, 9s));
      if (t + 1 < c.tries) continue;
      EXPECT_GE(std::chrono::steady_clock::now() - start, c.atLeast);
      const net::SessionEvent* ended = side.last(SessionEventKind::ConnectionEnded);
      EXPECT_EQ(ended->reason, c.reason);
      EXPECT_TRUE(ended->neverConnected);
      EXPECT_EQ(ended->text, target);
      EXPECT_EQ(side.count(SessionEventKind::ConnectionEnded), 1);
      EXPECT_EQ(game.net.client(index).state(), net::SessionState::Closed);
      const std::string line = "Could not join " + target + " (" + net::reasonText(c.reason) + ")\n";
      EXPECT_NE(out.text().find(line), std::string::npos) << out.text();
    }
    EXPECT_EQ(game.net.hostSide().count(SessionEventKind::PeerJoined), 0);
  }
}

}  // namespace
