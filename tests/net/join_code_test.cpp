// The join-code client inside the session, driven datagram by datagram on a
// clock of the test's own: what a host and a joiner send (bytes written out
// from the protocol's table), what they accept and from whom, and every
// timer to the millisecond.
#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/address.h"
#include "net/join_code.h"
#include "net/session.h"
#include "support/capture.h"
#include "support/loopback_net.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using net::SessionEventKind;
using net::SessionState;

// A UDP socket on a loopback address standing in for the server, a relay or
// the other side: it keeps what the session sends it. 127.0.0.2 is another
// machine than 127.0.0.1.
struct Udp {
  ENetSocket socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
  ENetAddress address{};
  explicit Udp(const char* ip = "127.0.0.1") {
    enet_address_set_host_ip(&address, ip);
    address.port = 0;
    enet_socket_bind(socket, &address);
    enet_socket_get_address(socket, &address);
    enet_socket_set_option(socket, ENET_SOCKOPT_NONBLOCK, 1);
  }
  ~Udp() { enet_socket_destroy(socket); }
  std::string text() const { return net::addressText(address); }
  // Everything that has arrived since the last call.
  std::vector<Bytes> take() {
    std::vector<Bytes> got;
    enet_uint32 wait = ENET_SOCKET_WAIT_RECEIVE;
    enet_socket_wait(socket, &wait, 20);
    for (;;) {
      std::uint8_t data[2048];
      ENetBuffer buffer{data, sizeof data};
      ENetAddress from{};
      const int n = enet_socket_receive(socket, &from, &buffer, 1);
      if (n <= 0) break;
      got.emplace_back(data, data + n);
    }
    return got;
  }
  int takeCount(std::uint8_t type) {
    int n = 0;
    for (const Bytes& b : take()) n += b.size() > 4 && b[4] == type;
    return n;
  }
};

Bytes le32(std::uint32_t v) { return {Bytes::value_type(v), Bytes::value_type(v >> 8), Bytes::value_type(v >> 16), Bytes::value_type(v >> 24)}; }
Bytes le16(std::uint16_t v) { return {Bytes::value_type(v), Bytes::value_type(v >> 8)}; }
Bytes le64(std::uint64_t v) {
  Bytes b = le32(static_cast<std::uint32_t>(v));
  const Bytes hi = le32(static_cast<std::uint32_t>(v >> 32));
  b.insert(b.end(), hi.begin(), hi.end());
  return b;
}
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
const Bytes kMagic = {0x7a, 0xd2, 0x52, 0x5b};
Bytes loopback(std::uint16_t port) { return cat({{127, 0, 0, 1}, le16(port)}); }
Bytes header(std::uint8_t type) { return cat({kMagic, {type}}); }

// A session of the game whose join-code server is `server`, with the ENet
// clock read around the call that starts it (its timers start in between).
struct ClientFixture {
  Udp server;
  test_support::CaptureStream out{std::cout};
  std::unique_ptr<net::Session> session;
  std::uint32_t before = 0, after = 0;
  std::vector<net::SessionEvent> events;

  explicit ClientFixture(bool relayOnly = false, std::uint64_t token = 0) {
    net::SessionConfig config = test_support::loopbackConfig();
    config.joinCodeServer = server.text();
    config.relayOnly = relayOnly;
    session = std::make_unique<net::Session>(config);
    session->setHostToken(token);
  }
  void host() {
    std::string error;
    before = enet_time_get();
    ASSERT_TRUE(session->host(0, error)) << error;
    after = enet_time_get();
  }
  void join(const std::string& code) {
    std::string error;
    before = enet_time_get();
    ASSERT_TRUE(session->join(code, 27031, error)) << error;
    after = enet_time_get();
  }
  // A datagram as the intercept hands it over.
  void deliver(const Bytes& datagram, const ENetAddress& from, std::uint32_t now) {
    std::uint8_t type = 0;
    ASSERT_TRUE(net::readRendezvousHeader(datagram.data(), datagram.size(), type));
    net::Reader payload(datagram.data() + 5, datagram.size() - 5);
    session->onRendezvousPacket(type, payload, from, now);
  }
  // The poll hands out what the handlers queued (its own steps run on the
  // real clock, which stays behind the test's).
  void poll() { session->poll(events); }
  int count(SessionEventKind kind) const {
    int n = 0;
    for (const auto& e : events) n += e.kind == kind;
    return n;
  }
  const net::SessionEvent* ended() const {
    for (const auto& e : events)
      if (e.kind == SessionEventKind::ConnectionEnded) return &e;
    return nullptr;
  }
};

// The port of the session's own socket, as its register or lookup names it.
std::uint16_t portOfLanAddress(const Bytes& datagram, std::size_t at) {
  return static_cast<std::uint16_t>(datagram[at + 4] | datagram[at + 5] << 8);
}

Bytes codeAssigned(std::uint64_t token, const std::string& code) {
  return cat({header(2), le64(token), Bytes(code.begin(), code.end())});
}
Bytes announce(std::uint32_t join, const Bytes& publicAddress, const Bytes& lan) {
  return cat({header(6), le32(join), publicAddress, lan});
}
Bytes punch(std::uint32_t join, std::uint8_t answer) { return cat({header(7), le32(join), {answer}}); }
Bytes relayAssigned(std::uint32_t join, std::uint16_t port, std::uint64_t token) {
  return cat({header(9), le32(join), le16(port), le64(token)});
}
Bytes relayBound(std::uint64_t token) { return cat({header(11), le64(token)}); }
Bytes lookupAnswer(std::uint32_t request, std::uint8_t status, std::uint32_t join, const Bytes& hostPublic,
                   const Bytes& hostLan) {
  return cat({header(5), le32(request), {status}, le32(join), hostPublic, hostLan});
}

// ---------------------------------------------------------------------------
// The host: registering, its code and the server's silence
// ---------------------------------------------------------------------------
TEST(JoinCodeHost, RegistersKeepsItsCodeAndNoticesASilentServer) {
  const std::uint64_t savedToken = 0x1122334455667788ull;
  ClientFixture f(false, savedToken);
  f.host();
  f.session->rendezvousStep(f.after);
  std::vector<Bytes> sent = f.server.take();
  ASSERT_EQ(sent.size(), 1u);
  const std::uint16_t port = portOfLanAddress(sent[0], 9);
  EXPECT_EQ(f.session->targetText(), "port " + std::to_string(port));
  // magic, 1, version hash, LAN address, the saved token.
  EXPECT_EQ(sent[0], cat({header(1), le32(net::kVersionHash), loopback(port), le64(savedToken)}));

  // Without a code: again every second.
  f.session->rendezvousStep(f.after + 999);
  EXPECT_EQ(f.server.take().size(), 0u);
  f.session->rendezvousStep(f.after + 1000);
  EXPECT_EQ(f.server.takeCount(1), 1);

  // The code comes; a repeat, a stranger's and a damaged one change nothing.
  const std::uint32_t t = f.after + 1500;
  const std::uint64_t token = 0xa1b2c3d4e5f60718ull;
  f.deliver(codeAssigned(token, "K7P"), f.server.address, t);
  ENetAddress stranger = f.server.address;
  stranger.port = static_cast<enet_uint16>(stranger.port + 1);
  f.deliver(codeAssigned(7, "ZZZ"), stranger, t);
  f.deliver(codeAssigned(8, "K0P"), f.server.address, t);
  f.deliver(codeAssigned(9, std::string("A\nB")), f.server.address, t);
  Bytes cut = codeAssigned(10, "ZZZ");
  cut.pop_back();
  f.deliver(cut, f.server.address, t);
  f.poll();
  EXPECT_EQ(f.count(SessionEventKind::JoinCode), 1);
  EXPECT_EQ(f.events.back().text, "K7P");
  EXPECT_EQ(f.session->joinCode(), "K7P");
  EXPECT_EQ(f.session->hostToken(), token);
  f.deliver(codeAssigned(token, "K7P"), f.server.address, t + 3000);
  f.poll();
  EXPECT_EQ(f.count(SessionEventKind::JoinCode), 1) << "a repeated code is no news";
  EXPECT_EQ(f.out.text().find("Join code K7P"), f.out.text().rfind("Join code K7P"));

  // With a code: every five seconds from the code, with the new token.
  f.session->rendezvousStep(t + 4999);
  EXPECT_EQ(f.server.take().size(), 0u);
  f.session->rendezvousStep(t + 5000);
  sent = f.server.take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(Bytes(sent[0].end() - 8, sent[0].end()), le64(token));

  // Sixteen seconds after the last code the server counts as lost.
  const std::uint32_t last = t + 3000;
  f.session->rendezvousStep(last + 15999);
  f.poll();
  EXPECT_EQ(f.count(SessionEventKind::JoinCodeServerLost), 0);
  f.session->rendezvousStep(last + 16000);
  f.poll();
  ASSERT_EQ(f.count(SessionEventKind::JoinCodeServerLost), 1);
  EXPECT_EQ(f.events.back().text, f.server.text());
  EXPECT_EQ(f.events.back().reason, 6);
  EXPECT_NE(f.out.text().find("The join-code server doesn't answer (" + f.server.text() + "): code K7P withdrawn\n"),
            std::string::npos);
  EXPECT_EQ(f.session->joinCode(), "");
  // Registering goes on every second again.
  f.server.take();
  f.session->rendezvousStep(last + 16999);
  EXPECT_EQ(f.server.takeCount(1), 0);
  f.session->rendezvousStep(last + 17000);
  EXPECT_EQ(f.server.takeCount(1), 1);
  f.session->rendezvousStep(last + 18000);
  EXPECT_EQ(f.server.takeCount(1), 1);
  f.poll();
  EXPECT_EQ(f.count(SessionEventKind::JoinCodeServerLost), 1) << "lost once";
  // A code again brings it back.
  f.deliver(codeAssigned(token, "K7P"), f.server.address, last + 17500);
  f.poll();
  EXPECT_EQ(f.count(SessionEventKind::JoinCode), 2);
  EXPECT_EQ(f.session->joinCode(), "K7P");

  // Closing withdraws the code with the token.
  f.server.take();
  f.session->close();
  sent = f.server.take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], cat({header(3), le64(token)}));
  EXPECT_EQ(f.session->hostToken(), token) << "the token outlives the session";

  // The token never reaches the log.
  for (std::uint64_t secret : {savedToken, token}) {
    EXPECT_EQ(f.out.text().find(std::to_string(secret)), std::string::npos);
    char hex[32];
    std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(secret));
    EXPECT_EQ(f.out.text().find(hex), std::string::npos);
  }
}

TEST(JoinCodeHost, WithoutACodeWithinFiveSecondsTheServerIsLostAndNothingIsWithdrawn) {
  ClientFixture f;
  f.host();
  f.session->rendezvousStep(f.before + 4999);
  f.poll();
  EXPECT_EQ(f.count(SessionEventKind::JoinCodeServerLost), 0);
  f.session->rendezvousStep(f.after + 5000);
  f.poll();
  EXPECT_EQ(f.count(SessionEventKind::JoinCodeServerLost), 1);
  EXPECT_NE(f.out.text().find("The join-code server doesn't answer (" + f.server.text() + ")\n"), std::string::npos);
  f.server.take();
  f.session->close();
  EXPECT_EQ(f.server.takeCount(3), 0) << "a host that never got a token withdraws nothing";
}

// ---------------------------------------------------------------------------
// The host: announced joiners, punches and relays
// ---------------------------------------------------------------------------
TEST(JoinCodeHost, PunchesAnnouncedJoinersAndAnswersOnlyTheirProbes) {
  ClientFixture f;
  f.host();
  Udp joiner, stranger("127.0.0.2");
  Udp joinerRemapped;  // the joiner's machine, through a port its NAT chose for this flow
  const std::uint32_t t = f.after + 100;
  const Bytes joinerAddress = loopback(joiner.address.port);
  f.deliver(announce(77, joinerAddress, cat({{10, 0, 0, 5}, le16(4000)})), f.server.address, t);
  f.deliver(announce(77, joinerAddress, Bytes(6, 0)), f.server.address, t);  // the same join again
  f.deliver(announce(78, joinerAddress, Bytes(6, 0)), stranger.address, t);  // not from the server
  EXPECT_NE(f.out.text().find("A player is joining by code from " + joiner.text() + "\n"), std::string::npos);

  // One punch job: a probe every 100 ms for three seconds.
  f.session->rendezvousStep(t);
  std::vector<Bytes> got = joiner.take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], cat({header(7), le32(77), {0}}));
  f.session->rendezvousStep(t + 99);
  EXPECT_EQ(joiner.take().size(), 0u);
  f.session->rendezvousStep(t + 100);
  EXPECT_EQ(joiner.takeCount(7), 1);
  f.session->rendezvousStep(t + 2999);
  EXPECT_EQ(joiner.takeCount(7), 1);
  f.session->rendezvousStep(t + 3000);
  f.session->rendezvousStep(t + 3200);
  EXPECT_EQ(joiner.take().size(), 0u) << "the job ends after three seconds";

  // Probes are answered for an announced join, from a machine it named (on
  // whatever port its NAT gave the flow), and answers are never answered.
  struct Probe {
    const char* what;
    std::uint32_t join;
    std::uint8_t flag;
    Udp* from;
    bool answered;
  };
  const std::vector<Probe> probes = {
      {"announced probe", 77, 0, &joiner, true},
      {"from the announced machine's other port", 77, 0, &joinerRemapped, true},
      {"an answer", 77, 1, &joiner, false},
      {"unknown join", 78, 0, &joiner, false},
      {"from elsewhere", 77, 0, &stranger, false},
  };
  for (const Probe& p : probes) {
    f.deliver(punch(p.join, p.flag), p.from->address, t + 4000);
    got = p.from->take();
    if (p.answered) {
      ASSERT_EQ(got.size(), 1u) << p.what;
      EXPECT_EQ(got[0], cat({header(7), le32(77), {1}}));
    } else {
      EXPECT_EQ(got.size(), 0u) << p.what;
    }
  }

  // 256 joins are remembered: after 256 more the first is forgotten.
  for (std::uint32_t id = 1000; id < 1256; ++id) f.deliver(announce(id, joinerAddress, Bytes(6, 0)), f.server.address, t + 5000);
  f.deliver(punch(77, 0), joiner.address, t + 5000);
  EXPECT_EQ(joiner.takeCount(7), 0) << "the first of 257 is forgotten";
  f.deliver(punch(1000, 0), joiner.address, t + 5000);
  EXPECT_EQ(joiner.takeCount(7), 1);
}

TEST(JoinCodeHost, TakesTheServersRelayOfferWhetherOrNotItHeardTheJoin) {
  ClientFixture f;
  f.host();
  Udp relay;  // the relay port on the server's host (127.0.0.1)
  Udp stranger("127.0.0.2");
  const std::uint32_t t = f.after + 100;
  // The announce of join 5 never came: the joiner waits on the relay all the same.
  f.deliver(relayAssigned(5, relay.address.port, 0x5151), f.server.address, t);
  f.deliver(relayAssigned(5, relay.address.port, 0x6161), f.server.address, t);  // one per join
  f.deliver(relayAssigned(8, relay.address.port, 0x8181), stranger.address, t);   // not from the server
  f.session->rendezvousStep(t + 1);
  std::vector<Bytes> got = relay.take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], cat({header(10), le64(0x5151)}));
  f.session->rendezvousStep(t + 200);
  EXPECT_EQ(relay.takeCount(10), 0);
  f.session->rendezvousStep(t + 201);
  EXPECT_EQ(relay.takeCount(10), 1) << "again every 200 ms";

  // Bound only by the relay's own address with the token.
  f.deliver(relayBound(0x5151), f.server.address, t + 300);
  f.deliver(relayBound(0x6161), relay.address, t + 300);
  f.session->rendezvousStep(t + 401);
  EXPECT_EQ(relay.takeCount(10), 1) << "still unbound";
  f.deliver(relayBound(0x5151), relay.address, t + 500);
  f.session->rendezvousStep(t + 900);
  EXPECT_EQ(relay.takeCount(10), 0) << "bound: no more binds";

  // An unbound binding of the host lives five seconds.
  f.deliver(announce(6, loopback(9), Bytes(6, 0)), f.server.address, t + 1000);
  f.deliver(relayAssigned(6, relay.address.port, 0x7171), f.server.address, t + 1000);
  f.session->rendezvousStep(t + 5999);
  EXPECT_EQ(relay.takeCount(10), 1);
  f.session->rendezvousStep(t + 6000);
  f.session->rendezvousStep(t + 6400);
  EXPECT_EQ(relay.takeCount(10), 0) << "expired";
}

// A bound relay is kept only for a player who comes through it: one nobody
// came through goes fifteen seconds after it was bound, one a player used
// fifteen seconds after the host last saw that player. Whether the host
// still holds it shows in a repeat offer for the same join: ignored while
// held, taken (and bound) once dropped.
TEST(JoinCodeHost, DropsABoundRelayFifteenSecondsAfterItsLastPlayer) {
  for (const bool playerComes : {false, true}) {
    SCOPED_TRACE(playerComes ? "a player came and left" : "nobody came");
    ClientFixture f;
    f.host();
    Udp unusedRelay, offered;
    ENetAddress relay = unusedRelay.address;
    // A player's own socket stands in for the relay's port: its connection
    // comes from the relay's address, as one through the relay does.
    std::unique_ptr<net::Session> player;
    std::vector<net::SessionEvent> playerEvents;
    auto pollBoth = [&] {
      f.poll();
      if (player) player->poll(playerEvents);
    };
    if (playerComes) {
      player = std::make_unique<net::Session>(test_support::loopbackConfig());
      const std::string hostPort = f.session->targetText().substr(5);
      std::string error;
      ASSERT_TRUE(player->join("127.0.0.1:" + hostPort, 0, error)) << error;
      for (int i = 0; i < 5000 && f.count(SessionEventKind::PeerJoined) == 0; ++i) {
        pollBoth();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ASSERT_EQ(f.count(SessionEventKind::PeerJoined), 1);
      for (const auto& e : f.events)
        if (e.kind == SessionEventKind::PeerJoined)
          relay.port = static_cast<enet_uint16>(std::stoi(e.text.substr(e.text.find(':') + 1)));
    }
    const std::uint32_t t = enet_time_get();
    f.deliver(relayAssigned(40, relay.port, 0x4040), f.server.address, t);
    f.deliver(relayBound(0x4040), relay, t);
    auto offerTaken = [&](std::uint32_t at) {
      f.deliver(relayAssigned(40, offered.address.port, 0x5050), f.server.address, at);
      f.session->rendezvousStep(at);
      return offered.takeCount(10) == 1;
    };

    std::uint32_t lastSeen = t;
    if (playerComes) {
      f.session->rendezvousStep(t + 20000);
      EXPECT_FALSE(offerTaken(t + 20000)) << "kept while the player is there";
      lastSeen = t + 20000;
      player->close();
      for (int i = 0; i < 5000 && f.count(SessionEventKind::PeerLeft) == 0; ++i) {
        pollBoth();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ASSERT_EQ(f.count(SessionEventKind::PeerLeft), 1);
    }
    f.session->rendezvousStep(lastSeen + 14999);
    EXPECT_FALSE(offerTaken(lastSeen + 14999));
    f.session->rendezvousStep(lastSeen + 15000);
    EXPECT_TRUE(offerTaken(lastSeen + 15000)) << "dropped";
  }
}

TEST(JoinCodeHost, AFloodOfAnnouncesIsHeldToARateOfPunchesAndLines) {
  ClientFixture f;
  f.host();
  Udp joiner;
  const std::uint32_t t = f.after + 100;
  const Bytes joinerAddress = loopback(joiner.address.port);
  for (std::uint32_t id = 1; id <= 300; ++id) f.deliver(announce(id, joinerAddress, Bytes(6, 0)), f.server.address, t);
  const std::string line = "A player is joining by code from " + joiner.text() + "\n";
  auto count = [](const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(f.out.text(), line), 5);
  f.session->rendezvousStep(t);
  EXPECT_EQ(joiner.takeCount(7), 8) << "eight punch jobs at once, not three hundred";
  f.session->rendezvousStep(t + 1000);
  EXPECT_EQ(joiner.takeCount(7), 8) << "the same eight jobs go on";
  EXPECT_NE(f.out.text().find("Players joining by code: suppressed 295 lines\n"), std::string::npos) << f.out.text();
  // Every announced join is still answered when its joiner probes.
  f.deliver(punch(300, 0), joiner.address, t + 1100);
  EXPECT_EQ(joiner.takeCount(7), 1);
  // A later joiner, once the window is over, is said again.
  f.deliver(announce(301, joinerAddress, Bytes(6, 0)), f.server.address, t + 2500);
  EXPECT_EQ(count(f.out.text(), line), 6);
}

// ---------------------------------------------------------------------------
// The joiner
// ---------------------------------------------------------------------------
struct JoinerFixture : ClientFixture {
  explicit JoinerFixture(bool relayOnly = false) : ClientFixture(relayOnly) {
    join("ab-c");
    session->rendezvousStep(after);
    const std::vector<Bytes> sent = server.take();
    if (sent.size() == 1 && sent[0].size() == 22) {
      lookup = sent[0];
      requestId = static_cast<std::uint32_t>(lookup[18] | lookup[19] << 8 | lookup[20] << 16 |
                                             static_cast<std::uint32_t>(lookup[21]) << 24);
    }
  }
  // The server's answer: found, with the host at `host` (and a LAN address
  // nobody can reach).
  void found(std::uint32_t now, const Udp& host, std::uint32_t join = 900) {
    deliver(lookupAnswer(requestId, 0, join, loopback(host.address.port), cat({{10, 9, 8, 7}, le16(1)})),
            server.address, now);
  }
  Bytes lookup;
  std::uint32_t requestId = 0;
};

TEST(JoinCodeJoiner, LooksTheCodeUpWithARandomRequestIdEveryHalfSecond) {
  JoinerFixture f;
  EXPECT_EQ(f.session->state(), SessionState::Connecting);
  EXPECT_EQ(f.session->targetText(), "ABC");
  EXPECT_NE(f.out.text().find("Joining with code ABC (via " + f.server.text() + ")\n"), std::string::npos);
  ASSERT_EQ(f.lookup.size(), 22u);
  const std::uint16_t port = portOfLanAddress(f.lookup, 12);
  EXPECT_NE(port, 0);
  EXPECT_EQ(f.lookup, cat({header(4), {'A', 'B', 'C'}, le32(net::kVersionHash), loopback(port), le32(f.requestId)}));
  f.session->rendezvousStep(f.after + 499);
  EXPECT_EQ(f.server.take().size(), 0u);
  f.session->rendezvousStep(f.after + 500);
  EXPECT_EQ(f.server.take(), std::vector<Bytes>{f.lookup}) << "the same lookup again";

  // Two joins started in the same millisecond still ask with different ids.
  JoinerFixture g;
  EXPECT_NE(g.requestId, f.requestId);
  EXPECT_NE(g.requestId, 0u);
}

TEST(JoinCodeJoiner, EveryFailureComesWithItsReasonAfterItsTimer) {
  struct Case {
    const char* name;
    // Brings the joiner to the failure; returns the earliest time at which
    // the failure may be reported and the last time at which it must not be.
    std::function<void(JoinerFixture&, std::uint32_t& notYet, std::uint32_t& due)> drive;
    int reason;
    bool relayOnly = false;
  };
  Udp host;
  // A lookup answered at once with a refusal: reported at the next poll.
  auto refusedWith = [](std::uint8_t status) {
    return [status](JoinerFixture& f, std::uint32_t& notYet, std::uint32_t& due) {
      f.deliver(lookupAnswer(f.requestId, status, 0, Bytes(6, 0), Bytes(6, 0)), f.server.address, f.after + 10);
      notYet = due = f.after + 10;
    };
  };
  const std::vector<Case> cases = {
      {"no answer to the lookup",
       [](JoinerFixture& f, std::uint32_t& notYet, std::uint32_t& due) {
         notYet = f.before + 4999;
         due = f.after + 5000;
       },
       6},
      {"no such code", refusedWith(1), 5},
      {"different version", refusedWith(2), 2},
      {"too many tries", refusedWith(3), 8},
      {"some other refusal", refusedWith(200), 8},
      {"no direct path and no relay",
       [&](JoinerFixture& f, std::uint32_t& notYet, std::uint32_t& due) {
         const std::uint32_t t = f.after + 10;
         f.found(t, host);
         f.session->rendezvousStep(t + 3000);  // punching ends, the relay is asked for
         notYet = t + 3000 + 3999;
         due = t + 3000 + 4000;
       },
       7},
      {"relay-only and no relay",
       [&](JoinerFixture& f, std::uint32_t& notYet, std::uint32_t& due) {
         const std::uint32_t t = f.after + 10;
         f.found(t, host);
         notYet = t + 3999;
         due = t + 4000;
       },
       7, true},
      {"a relay that never binds",
       [&](JoinerFixture& f, std::uint32_t& notYet, std::uint32_t& due) {
         const std::uint32_t t = f.after + 10;
         f.found(t, host);
         f.deliver(relayAssigned(900, 9, 0x99), f.server.address, t + 100);
         f.session->rendezvousStep(t + 100);
         notYet = t + 100 + 2999;
         due = t + 100 + 3000;
       },
       7, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JoinerFixture f(c.relayOnly);
    std::uint32_t notYet = 0, due = 0;
    c.drive(f, notYet, due);
    if (notYet != due) {
      f.session->rendezvousStep(notYet);
      f.poll();
      EXPECT_EQ(f.ended(), nullptr) << "too early";
    }
    f.session->rendezvousStep(due);
    f.session->fail(net::Reason::Left);  // a later failure changes nothing
    f.poll();
    ASSERT_NE(f.ended(), nullptr);
    EXPECT_EQ(f.ended()->reason, c.reason);
    EXPECT_TRUE(f.ended()->neverConnected);
    EXPECT_EQ(f.ended()->text, "ABC");
    EXPECT_EQ(f.session->state(), SessionState::Closed);
    EXPECT_NE(f.out.text().find(std::string("Could not join ABC (") + net::reasonText(c.reason) + ")\n"),
              std::string::npos);
  }
}

TEST(JoinCodeJoiner, AnswersThatDoNotFitAreDropped) {
  JoinerFixture f;
  Udp host, stranger("127.0.0.2");
  const std::uint32_t t = f.after + 10;
  const Bytes good = lookupAnswer(f.requestId, 1, 0, Bytes(6, 0), Bytes(6, 0));
  f.deliver(lookupAnswer(f.requestId + 1, 1, 0, Bytes(6, 0), Bytes(6, 0)), f.server.address, t);  // another lookup's
  f.deliver(good, stranger.address, t);                                                           // not the server
  f.deliver(Bytes(good.begin(), good.end() - 1), f.server.address, t);                            // cut short
  f.poll();
  EXPECT_EQ(f.ended(), nullptr);
  EXPECT_EQ(f.session->state(), SessionState::Connecting);
}

TEST(JoinCodeJoiner, TakesAPathOnlyFromTheHostsMachineAndConnectsDirectly) {
  JoinerFixture f;
  Udp host, stranger("127.0.0.2");
  Udp hostRemapped;  // the host's machine, through another port of its NAT
  const std::uint32_t t = f.after + 10;
  f.found(t, host);
  EXPECT_NE(f.out.text().find("Code ABC: host at " + host.text() + "\n"), std::string::npos);
  f.session->rendezvousStep(t);
  EXPECT_EQ(host.take(), std::vector<Bytes>{cat({header(7), le32(900), {0}})});
  f.session->rendezvousStep(t + 99);
  EXPECT_EQ(host.take().size(), 0u);
  f.session->rendezvousStep(t + 100);
  EXPECT_EQ(host.takeCount(7), 1) << "a probe every 100 ms";

  f.deliver(punch(900, 1), stranger.address, t + 150);  // another machine claims to be the host
  f.deliver(punch(901, 1), host.address, t + 150);      // another join
  f.session->rendezvousStep(t + 160);
  EXPECT_EQ(f.out.text().find("Connecting to ABC"), std::string::npos);
  // The host's own probe counts too, from whatever port it came.
  f.deliver(punch(900, 0), hostRemapped.address, t + 170);
  f.session->rendezvousStep(t + 170);
  EXPECT_NE(f.out.text().find("Connecting to ABC directly\n"), std::string::npos);
  f.session->rendezvousStep(t + 300);
  EXPECT_EQ(host.takeCount(7), 0) << "no more probes once a path is found";
  // ENet's connect goes where the punch came from.
  auto gameTraffic = [&] {
    for (const Bytes& b : hostRemapped.take())
      if (b.size() < 4 || Bytes(b.begin(), b.begin() + 4) != kMagic) return true;
    return false;
  };
  bool connectSeen = false;
  for (int i = 0; i < 20 && !connectSeen; ++i) {
    f.poll();
    connectSeen = gameTraffic();
  }
  EXPECT_TRUE(connectSeen);
}

TEST(JoinCodeJoiner, RelayOnlyNeverPunchesAndConnectsThroughTheBoundRelay) {
  JoinerFixture f(true);
  Udp host, relay;
  const std::uint32_t t = f.after + 10;
  f.found(t, host);
  f.session->rendezvousStep(t);
  EXPECT_EQ(host.take().size(), 0u) << "never a punch";
  EXPECT_EQ(f.server.take(), std::vector<Bytes>{cat({header(8), le32(900)})});
  f.session->rendezvousStep(t + 499);
  EXPECT_EQ(f.server.take().size(), 0u);
  f.session->rendezvousStep(t + 500);
  EXPECT_EQ(f.server.takeCount(8), 1) << "again every 500 ms";

  f.deliver(relayAssigned(901, relay.address.port, 0x42), f.server.address, t + 600);  // another join's
  f.session->rendezvousStep(t + 601);
  EXPECT_EQ(relay.take().size(), 0u);
  f.deliver(relayAssigned(900, relay.address.port, 0x42), f.server.address, t + 700);
  EXPECT_NE(f.out.text().find("Joining through the relay (port " + std::to_string(relay.address.port) + ")\n"),
            std::string::npos);
  f.session->rendezvousStep(t + 700);
  EXPECT_EQ(relay.take(), std::vector<Bytes>{cat({header(10), le64(0x42)})});
  f.deliver(relayBound(0x42), f.server.address, t + 800);  // not the relay's address
  f.deliver(relayBound(0x43), relay.address, t + 800);     // not its token
  f.session->rendezvousStep(t + 900);
  EXPECT_EQ(relay.takeCount(10), 1);
  f.deliver(relayBound(0x42), relay.address, t + 950);
  f.session->rendezvousStep(t + 950);
  EXPECT_NE(f.out.text().find("Connecting to ABC through the relay\n"), std::string::npos);
  EXPECT_EQ(f.out.text().find("No direct path"), std::string::npos);
}

}  // namespace
