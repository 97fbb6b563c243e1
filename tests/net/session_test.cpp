// The network session over the real transport on 127.0.0.1: slots, the
// version check, refusals, both channels, closing and the log lines.
#include <enet/enet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>
#include <string>
#include <vector>

#include "net/address.h"
#include "net/join_code.h"
#include "net/session.h"
#include "net/version.h"
#include "support/capture.h"
#include "support/loopback_net.h"
#include "support/lossy_link.h"
#include "support/silent_port.h"

namespace {

using net::SessionEventKind;
using net::SessionState;
using test_support::LoopbackNet;
using test_support::loopbackConfig;
using namespace std::chrono_literals;

// The search resumes one character after each match, so overlapping matches count too: "aa" in
// "aaa" gives 2. Log lines that end in "\n" cannot overlap, so for them this is the plain number
// of lines.
int countOf(const std::string& text, const std::string& needle) {
  int n = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

using test_support::SilentPort;

// ---------------------------------------------------------------------------
// Texts, identities and configuration
// ---------------------------------------------------------------------------
TEST(SessionTexts, ReasonTextsAndUnknownReasons) {
  // Reasons 1 to 8 each have a text of their own. 0, 9 and -1 stand for everything outside that
  // range and must fall back to the same text, so a number the table doesn't know still reads
  // sensibly. A new reason 9 would have to move out of the fallback rows.
  const std::vector<std::pair<int, std::string>> cases = {
      {1, "server full"},
      {2, "different game version"},
      {3, "host closed the game"},
      {4, "left"},
      {5, "no game with that code"},
      {6, "the join-code server didn't answer"},
      {7, "could not reach the host, directly or through the relay"},
      {8, "too many tries, wait a minute"},
      {0, "connection lost or timed out"},
      {9, "connection lost or timed out"},
      {-1, "connection lost or timed out"},
  };
  for (const auto& [reason, text] : cases) EXPECT_EQ(net::reasonText(reason), text) << reason;
  // The enum overload has to agree with the plain number: WrongVersion gives the text listed for
  // 2.
  EXPECT_STREQ(net::reasonText(net::Reason::WrongVersion), "different game version");
}

TEST(SessionTexts, VersionHashIsFnv1aOfTheVersionText) {
  EXPECT_EQ(net::fnv1a32(""), 0x811c9dc5u);
  EXPECT_EQ(net::fnv1a32("a"), 0xe40c292cu);
  EXPECT_EQ(net::fnv1a32("foobar"), 0xbf9cf968u);
  // The version text and its hash are pinned separately. A change of version fails here until both
  // the text and the number below are updated, so the hash cannot change unnoticed.
  EXPECT_EQ(net::kVersionHash, net::fnv1a32("Orvane-0.9.0-p27"));
  EXPECT_EQ(net::kVersionHash, 0xC86B7550u);
  // A config nobody touched carries this build's hash, which is why other tests must pass a hash
  // explicitly to play a different build.
  EXPECT_EQ(net::SessionConfig{}.versionHash, net::kVersionHash);
}

TEST(SessionTexts, MaxPeersIsClamped) {
  // The kept range is 1 to 64: 0 and -3 rise to 1, 100 drops to 64, and 1 and 64 themselves stay
  // as they are.
  const std::vector<std::pair<int, int>> cases = {{0, 1}, {-3, 1}, {1, 1}, {6, 6}, {64, 64}, {100, 64}};
  for (const auto& [given, kept] : cases) {
    net::SessionConfig config;
    config.maxPeers = given;
    EXPECT_EQ(net::Session(config).maxPeers(), kept) << given;
  }
}

// Only the text after the last colon is read as a port, so "a:b:9" gives host "a:b" and port 9.
// The default of 7777 applies only when there is no colon at all: "localhost" gets it, while
// "host:" is refused.
TEST(SessionTexts, TypedTargetsSplitAtTheLastColon) {
  struct Case {
    std::string target;
    bool ok;
    std::string host;
    std::uint16_t port;
  };
  // A port must be all digits and lie between 1 and 65535. Leading zeros are harmless ("00080" is
  // 80), and 9999999999, too big even for 32 bits, must be refused and not overflow into a valid
  // port.
  const std::vector<Case> cases = {
      {"127.0.0.1:27031", true, "127.0.0.1", 27031},
      {"localhost", true, "localhost", 7777},
      {"a:b:9", true, "a:b", 9},
      {"host:65535", true, "host", 65535},
      {"host:1", true, "host", 1},
      {"host:00080", true, "host", 80},
      {"host:70000", false, "", 0},
      {"host:65536", false, "", 0},
      {"host:0", false, "", 0},
      {"host:9999999999", false, "", 0},
      {":27031", false, "", 0},
      {"", false, "", 0},
      {"host:", false, "", 0},
      {"host:12a", false, "", 0},
  };
  for (const Case& c : cases) {
    std::string host;
    std::uint16_t port = 0;
    ASSERT_EQ(net::splitTarget(c.target, 7777, host, port), c.ok) << c.target;
    // For a refused target only the return value is checked, so callers should not rely on what
    // host and port hold after a failure.
    if (!c.ok) continue;
    EXPECT_EQ(host, c.host) << c.target;
    EXPECT_EQ(port, c.port) << c.target;
  }
}

TEST(SessionTexts, JoinCodesNormalise) {
  // Dashes and spaces are dropped and letters are raised to capitals; what remains must be exactly
  // three letters. "ab-c" becomes "ABC", "ab-cd" leaves four letters and fails, and "a.b" fails
  // because a dot is not a separator. An empty result means the text is not a code.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ab-c", "ABC"}, {"a b c", "ABC"}, {"XYZ", "XYZ"}, {"abcd", ""}, {"1bc", ""},
      {"ob2", ""},     {"", ""},         {"ab", ""},    {"a.b", ""},   {"ab-cd", ""},
  };
  for (const auto& [typed, code] : cases) EXPECT_EQ(net::normalizeJoinCode(typed), code) << typed;
}

TEST(SessionTexts, JoinCodeDatagramsAreRecognisedByTheirMagic) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    bool taken;
  };
  // A datagram is taken when the four magic bytes are followed by a type byte other than 0. The
  // length has to be tested before anything is read: the last row is an empty vector, whose data
  // pointer may be null.
  const std::vector<Case> cases = {
      {{0x7a, 0xd2, 0x52, 0x5b, 2, 9, 9}, true},
      {{0x7a, 0xd2, 0x52, 0x5b, 11}, true},
      {{0x7a, 0xd2, 0x52, 0x5b, 0}, false},   // type 0 stays ENet's
      {{0x7a, 0xd2, 0x52, 0x5b}, false},      // too short for a type
      {{0x7a, 0xd2, 0x52, 0x5c, 2}, false},   // not the magic
      {{}, false},
  };
  for (const Case& c : cases) {
    std::uint8_t type = 0;
    EXPECT_EQ(net::readRendezvousHeader(c.bytes.data(), c.bytes.size(), type), c.taken);
  }
}

// ---------------------------------------------------------------------------
// Hosting, joining and slots
// ---------------------------------------------------------------------------
TEST(SessionLoopback, FivePlayersFitAndTheSeventhIsRefusedServerFull) {
  LoopbackNet net;
  // Clients get slots 1 to 5. Slot 0 is never handed to one, so with the host itself the game is
  // at six players, and the next to knock is the seventh.
  for (int i = 0; i < 5; ++i) {
    const int slot = net.connectClient();
    ASSERT_EQ(slot, i + 1) << "the lowest free slot is given out";
    // rfind with position 0 can match only at the very start, which makes this a "starts with"
    // test. The client's own port changes from run to run, so only the address part is compared.
    EXPECT_EQ(net.hostSide().last(SessionEventKind::PeerJoined)->text.rfind("127.0.0.1:", 0), 0u);
  }
  EXPECT_EQ(net.host().peerCount(), 5);

  test_support::CaptureStream out(std::cout);
  // The seventh player, even with a wrong build: fullness is checked first.
  const int late = net.addClient(loopbackConfig(net::kVersionHash ^ 1));
  // Flipping one bit of the hash gives this client a second ground for refusal. If the version
  // were compared before the free slots, the reason below would be 2 and not 1.
  ASSERT_TRUE(net.pumpUntil([&] { return net.clientSide(late).count(SessionEventKind::ConnectionEnded) > 0; }));
  const net::SessionEvent* refused = net.hostSide().last(SessionEventKind::PeerRefused);
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(refused->reason, 1);
  // No slot was given out, so the event carries 0, and the address in its text is what identifies
  // the refused player.
  EXPECT_EQ(refused->slot, 0);
  // The refused player sees its connection come up and then end with the reason.
  const auto& lateSide = net.clientSide(late);
  // The refusal comes after the transport's connection is up. The client therefore reports
  // Connected once, and its end does not count as never connected, which also selects the
  // "Disconnected from" log line checked below.
  EXPECT_EQ(lateSide.count(SessionEventKind::Connected), 1);
  const net::SessionEvent* ended = lateSide.last(SessionEventKind::ConnectionEnded);
  EXPECT_EQ(ended->reason, 1);
  EXPECT_FALSE(ended->neverConnected);
  EXPECT_EQ(net.client(late).state(), SessionState::Closed);
  EXPECT_EQ(net.host().peerCount(), 5);
  const std::string log = out.text();
  EXPECT_NE(log.find("Refused a connection from " + refused->text + " (server full)\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Disconnected from " + net.address() + " (server full)\n"), std::string::npos) << log;
}

TEST(SessionLoopback, DifferentBuildIsRefusedWhileASlotIsFree) {
  LoopbackNet net;
  const int odd = net.addClient(loopbackConfig(0x12345678u));
  ASSERT_TRUE(net.pumpUntil([&] { return net.clientSide(odd).count(SessionEventKind::ConnectionEnded) > 0; }));
  EXPECT_EQ(net.hostSide().last(SessionEventKind::PeerRefused)->reason, 2);
  EXPECT_EQ(net.clientSide(odd).last(SessionEventKind::ConnectionEnded)->reason, 2);
  // A refused build leaves no trace among the joins: PeerRefused is reported in place of
  // PeerJoined, not in addition to it.
  EXPECT_EQ(net.hostSide().count(SessionEventKind::PeerJoined), 0);
  EXPECT_EQ(net.host().peerCount(), 0);
  // The slot it never got is still the first one given out.
  EXPECT_EQ(net.connectClient(), 1);
}

TEST(SessionLoopback, FreedSlotsAreGivenOutAgainLowestFirst) {
  LoopbackNet net;
  // Clients are indexed from 0 and slots from 1, so the client at index i holds slot i + 1
  // throughout this test.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(net.connectClient(), i + 1);
  // Players 3 and 2 leave, in that order.
  for (int index : {2, 1}) {
    net.client(index).close();
    const int slot = index + 1;
    // The slot is compared as well as the pointer, because in the second round the PeerLeft event
    // of the first round is still there and would end the wait too early.
    ASSERT_TRUE(net.pumpUntil([&] {
      const auto* left = net.hostSide().last(SessionEventKind::PeerLeft);
      return left != nullptr && left->slot == slot;
    }));
    const auto* left = net.hostSide().last(SessionEventKind::PeerLeft);
    EXPECT_EQ(left->reason, 4) << "a client that closes says it left";
    // The host's first four events are the joins in order, so events[2] is the join of slot 3 and
    // events[1] that of slot 2. This indexing breaks if the host ever reports something else
    // before the last join.
    EXPECT_EQ(left->text, net.hostSide().events[static_cast<std::size_t>(index)].text)
        << "the address the slot had";
  }
  EXPECT_EQ(net.host().peerCount(), 2);
  // Slots 1 and 4 are still held. The free ones are filled from the lowest, 2 and then 3, although
  // 3 was freed first; only then does a new slot, 5, come into use.
  EXPECT_EQ(net.connectClient(), 2);
  EXPECT_EQ(net.connectClient(), 3);
  EXPECT_EQ(net.connectClient(), 5);
}

TEST(SessionLoopback, UnansweredJoinEndsWithItsLogLine) {
  SilentPort silent;
  ASSERT_NE(silent.port, 0);
  // The capture has to start before join(), which writes the "Connecting to" line itself.
  test_support::CaptureStream out(std::cout);
  net::Session client(loopbackConfig());
  std::string error;
  const std::string target = "127.0.0.1:" + std::to_string(silent.port);
  // The target names its own port, so the default port of 1 passed here must not be used; the
  // target text below confirms it.
  ASSERT_TRUE(client.join(target, 1, error)) << error;
  EXPECT_EQ(client.state(), SessionState::Connecting);
  EXPECT_EQ(client.targetText(), target);

  std::vector<net::SessionEvent> events;
  const auto start = std::chrono::steady_clock::now();
  // This session does not belong to the harness, so the test polls it by hand. The rounds and the
  // clock both limit the loop: a session that never gives up fails the size check below and does
  // not hang the run.
  for (int round = 0; round < 5000 && events.empty() && std::chrono::steady_clock::now() - start < 5s; ++round) {
    client.poll(events);
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, SessionEventKind::ConnectionEnded);
  // This flag separates a join that got no answer from a link that was lost later, and goes with
  // the "Could not connect to" wording in the log.
  EXPECT_TRUE(events[0].neverConnected);
  EXPECT_EQ(events[0].text, target);
  EXPECT_EQ(client.state(), SessionState::Closed);
  const std::string log = out.text();
  EXPECT_NE(log.find("Connecting to " + target + "\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Could not connect to " + target + " (no answer)\n"), std::string::npos) << log;
}

TEST(SessionLoopback, HostClosingEndsEveryClientWithItsReason) {
  LoopbackNet net;
  ASSERT_EQ(net.connectClient(), 1);
  ASSERT_EQ(net.connectClient(), 2);
  test_support::CaptureStream out(std::cout);
  net.host().close();
  EXPECT_EQ(net.host().state(), SessionState::Closed);
  EXPECT_EQ(net.host().peerCount(), 0);
  // The host is already Closed with no peers when close() returns, but the clients learn of it
  // only through their own polls, so their events have to be waited for.
  ASSERT_TRUE(net.pumpUntil([&] {
    return net.clientSide(0).count(SessionEventKind::ConnectionEnded) == 1 &&
           net.clientSide(1).count(SessionEventKind::ConnectionEnded) == 1;
  }));
  for (int i = 0; i < 2; ++i) {
    const auto* ended = net.clientSide(i).last(SessionEventKind::ConnectionEnded);
    EXPECT_EQ(ended->reason, 3);
    EXPECT_FALSE(ended->neverConnected);
  }
  const std::string log = out.text();
  EXPECT_EQ(countOf(log, "Network session closed\n"), 1) << log;
  // All three sessions log to the same stream. Each of the two clients writes its own
  // "Disconnected from" line, while "Network session closed" appears once, for the host, because a
  // session ended by the other side does not write it.
  EXPECT_EQ(countOf(log, "Disconnected from " + net.address() + " (host closed the game)\n"), 2) << log;
}

// A host that closes is seen to close (reason 3, "host closed the game"),
// not to be lost, even when the link loses the first datagram of its
// goodbye on the way to the player.
TEST(SessionLoopback, APlayerSeesTheHostCloseEvenWhenTheFirstGoodbyeIsLost) {
  // The round with 0 lost is the control: it shows that the link in between changes nothing by
  // itself.
  for (const int lost : {0, 1}) {
    SCOPED_TRACE(std::to_string(lost) + " datagrams of the goodbye lost");
    test_support::CaptureStream out(std::cout);
    LoopbackNet net;
    test_support::LossyLink link(net.port());
    // The link passes datagrams on only when serviced, so it joins the harness's pump; without
    // this the client could never reach the host through it.
    net.addPump([&] { link.service(); });
    // The game's own link time-outs: the goodbye is tried again before the
    // link would count as lost.
    net::SessionConfig config = loopbackConfig();
    // The values are read from a fresh config and not written out, so the test follows the game's
    // defaults when they change.
    config.timeoutMinimumMs = net::SessionConfig{}.timeoutMinimumMs;
    config.timeoutMaximumMs = net::SessionConfig{}.timeoutMaximumMs;
    const int index = net.addClient(config, link.address());
    // Both ends must have finished joining. With only the client connected, the host could still
    // be handling the join when close() starts, and the event count taken below would not be
    // settled.
    ASSERT_TRUE(net.pumpUntil(
        [&] { return net.connected(index) && net.hostSide().count(SessionEventKind::PeerJoined) > 0; }));
    link.service();  // nothing from before the close is still on its way
    bool closing = false;
    int dropped = 0;
    link.drop = [&](bool toHost, const std::uint8_t*, std::size_t) {
      // Datagrams pass if they come before the close, if they go towards the host, or once enough
      // have been dropped. With lost = 1, the first datagram to the player after closing starts is
      // swallowed and the next one gets through.
      if (!closing || toHost || dropped >= lost) return false;
      ++dropped;
      return true;
    };
    const std::size_t hostEvents = net.hostSide().events.size();
    // The flag goes up before close() is called, because the goodbye may be sent from inside that
    // call and the filter has to be counting by then.
    closing = true;
    net.host().close();
    EXPECT_EQ(net.host().state(), SessionState::Closed);
    ASSERT_TRUE(net.pumpUntil([&] { return net.clientSide(index).count(SessionEventKind::ConnectionEnded) > 0; }));
    // Proves the loss really took place. If no datagram had been dropped, the second round would
    // merely repeat the first and pass for the wrong reason.
    EXPECT_EQ(dropped, lost);
    const net::SessionEvent* ended = net.clientSide(index).last(SessionEventKind::ConnectionEnded);
    EXPECT_EQ(ended->reason, 3);
    EXPECT_FALSE(ended->neverConnected);
    EXPECT_EQ(net.hostSide().events.size(), hostEvents) << "closing reports nothing";
    const std::string log = out.text();
    // The client joined through the link, so the link's address is the one it names in its log,
    // not the host's.
    EXPECT_NE(log.find("Disconnected from " + link.address() + " (host closed the game)\n"), std::string::npos)
        << log;
    EXPECT_EQ(countOf(log, "Network session closed\n"), 1) << log;
  }
}

// A player's goodbye that reaches the host while it closes ends that
// player's link quietly: closing reports no player leaving, and the players
// who are still there are told the host closed.
TEST(SessionLoopback, AGoodbyeHeardWhileClosingIsNotReported) {
  LoopbackNet net;
  net::SessionConfig config = loopbackConfig();
  config.timeoutMinimumMs = net::SessionConfig{}.timeoutMinimumMs;
  config.timeoutMaximumMs = net::SessionConfig{}.timeoutMaximumMs;
  ASSERT_EQ(net.connectClient(config), 1);
  ASSERT_EQ(net.connectClient(config), 2);
  test_support::CaptureStream out(std::cout);
  net.client(0).close();  // its goodbye waits unread at the host
  // The host is not polled between the client's close and its own. A pump here would read the
  // goodbye as an ordinary departure and report PeerLeft, which is a different case from the one
  // under test.
  const std::size_t hostEvents = net.hostSide().events.size();
  net.host().close();
  EXPECT_EQ(net.host().peerCount(), 0);
  ASSERT_TRUE(net.pumpUntil([&] { return net.clientSide(1).count(SessionEventKind::ConnectionEnded) > 0; }));
  // The remaining player must still hear reason 3; the other player's goodbye must not cut the
  // host's closing short.
  EXPECT_EQ(net.clientSide(1).last(SessionEventKind::ConnectionEnded)->reason, 3);
  EXPECT_EQ(net.hostSide().events.size(), hostEvents);
  // The client that left held slot 1, so this is the line an ordinary departure would have logged
  // for it.
  EXPECT_EQ(out.text().find("Player 1 disconnected"), std::string::npos) << out.text();
}

TEST(SessionLoopback, BadTargetsAndClosedSessions) {
  net::Session session(loopbackConfig());
  std::string error;
  // The default port does not rescue a target without a host. The session stays Closed after the
  // failure, and the same object is used for the next attempt.
  EXPECT_FALSE(session.join(":27031", 27031, error));
  EXPECT_EQ(error, "bad address ':27031'");
  EXPECT_EQ(session.state(), SessionState::Closed);
  // A port that does not fit is refused, not wrapped round to another one.
  EXPECT_FALSE(session.join("127.0.0.1:70000", 27031, error));
  // Cut to 16 bits, 70000 would become 4464 (70000 - 65536), and the player would be sent to an
  // unrelated port without a word.
  EXPECT_EQ(error, "bad address '127.0.0.1:70000'");
  EXPECT_EQ(session.state(), SessionState::Closed);

  test_support::CaptureStream out(std::cout);
  session.close();
  session.close();
  EXPECT_EQ(out.text(), "") << "closing a closed session says nothing";

  // Nothing to send to and nothing happens.
  const std::vector<std::uint8_t> message = {3, 1};
  // All three kinds of send are tried, as none of them may assume that a connection exists. The
  // empty poll and the zero byte count below show that nothing was queued or sent.
  session.broadcast(message, true);
  session.sendTo(1, message, true);
  session.sendToHost(message, true);
  std::vector<net::SessionEvent> events;
  session.poll(events);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(session.takeTraffic().bytesSent, 0u);
  // Without a connection the statistics come back marked as not valid, so callers must look at
  // that flag before using the other values.
  EXPECT_FALSE(session.peerStats(0).valid);
  EXPECT_EQ(session.pingMs(), 0u);
}

TEST(SessionLoopback, AnAddressWithoutPortUsesTheDefaultPort) {
  LoopbackNet net;
  net::Session client(loopbackConfig());
  std::string error;
  ASSERT_TRUE(client.join("127.0.0.1", net.port(), error)) << error;
  // The default port is added to the stored target, so logs and events show the full address even
  // when the player typed none.
  EXPECT_EQ(client.targetText(), net.address());
  std::vector<net::SessionEvent> events;
  // The harness knows nothing of this client, so its poll is added to the pump. The lambda holds
  // references to client and events, which must both stay alive while the net is pumped.
  net.addPump([&] { client.poll(events); });
  ASSERT_TRUE(net.pumpUntil([&] { return client.state() == SessionState::Connected; }));
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].kind, SessionEventKind::Connected);
  EXPECT_EQ(events[0].text, net.address());
  EXPECT_FALSE(events[0].relayed);
}

TEST(SessionLoopback, WithAJoinCodeServerOnlyCodesAreTakenAsCodes) {
  net::SessionConfig config = loopbackConfig();
  // Nothing needs to answer at this address: the checks look at the state right after join()
  // returns, and this session is never polled.
  config.joinCodeServer = "127.0.0.1:1";
  net::Session session(config);
  std::string error;
  // Not a code (four characters): a host name, joined as an address.
  EXPECT_TRUE(session.join("localhost", 1, error)) << error;
  EXPECT_EQ(session.state(), SessionState::Connecting);
  EXPECT_EQ(session.targetText(), "localhost:1");
  // Closing between the attempts lets one session object try an address, a code and then hosting,
  // one after the other.
  session.close();
  // A code: the join by code starts, known by its normalised code.
  EXPECT_TRUE(session.join("ab-c", 1, error)) << error;
  EXPECT_EQ(session.state(), SessionState::Connecting);
  // A join by code is known by the code alone: "ab-c" is shown as "ABC", and the port passed to
  // join() does not appear in it.
  EXPECT_EQ(session.targetText(), "ABC");
  session.close();
  // A server that does not resolve fails a join by code at once.
  net::SessionConfig nowhere = loopbackConfig();
  nowhere.joinCodeServer = "127.0.0.1:0";
  net::Session unresolved(nowhere);
  EXPECT_FALSE(unresolved.join("ABC", 1, error));
  // The error names the server and not the code. The failure is the return value of join() itself,
  // so the caller must not wait for a ConnectionEnded event here.
  EXPECT_EQ(error, "join-code server '127.0.0.1:0' not found");
  EXPECT_EQ(unresolved.state(), SessionState::Closed);
  // Hosting with a server configured goes on by address.
  EXPECT_TRUE(session.host(0, error)) << error;
  EXPECT_EQ(session.state(), SessionState::Hosting);
  EXPECT_EQ(session.joinCode(), "");
}

TEST(SessionLoopback, HostingAnOccupiedPortFails) {
  LoopbackNet net;
  // The harness's host keeps its port open for the whole test, which is what makes the second
  // attempt collide.
  net::Session second(loopbackConfig());
  std::string error;
  EXPECT_FALSE(second.host(net.port(), error));
  EXPECT_EQ(error, "could not open UDP port " + std::to_string(net.port()) + " (already in use?)");
  EXPECT_EQ(second.state(), SessionState::Closed);
}

// ---------------------------------------------------------------------------
// Messages on both channels
// ---------------------------------------------------------------------------
TEST(SessionLoopback, MessagesTravelBothWaysOnBothChannels) {
  LoopbackNet net;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(net.connectClient(), i + 1);

  // Client to host: the host learns the sender's slot.
  net.client(1).sendToHost({2, 0xaa}, false);
  net.client(2).sendToHost({3, 7, 1}, true);
  ASSERT_TRUE(net.pumpUntil([&] { return net.hostSide().count(SessionEventKind::Message) == 2; }));
  std::vector<std::pair<int, std::vector<std::uint8_t>>> got;
  for (const auto& e : net.hostSide().events)
    if (e.kind == SessionEventKind::Message) got.push_back({e.slot, e.data});
  // The two messages come from different clients on different channels, so either may arrive
  // first. Sorting puts the lower slot in front and makes the comparison independent of timing.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got[0], (std::pair<int, std::vector<std::uint8_t>>{2, {2, 0xaa}}));
  EXPECT_EQ(got[1], (std::pair<int, std::vector<std::uint8_t>>{3, {3, 7, 1}}));

  // Host to clients: a broadcast that skips slot 2, then one to slot 2 alone,
  // and a message larger than one datagram unreliably.
  std::vector<std::uint8_t> big(5000);
  // Byte i is i * 7 cut to 8 bits: byte 40 is 280 - 256 = 24. The pattern repeats only every 256
  // bytes, so a piece put back in the wrong place shows up unless it is off by a multiple of 256.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7);
  big[0] = 12;
  net::Writer event;
  event.putU8(11);
  event.putU8(23);
  net.host().broadcast(event, true, 2);
  net.host().sendTo(2, std::vector<std::uint8_t>{10, 1}, true);
  net.host().broadcast(big, false);
  // Each client ends up with two messages: the outer two get the event and the big one, the middle
  // one gets its private message and the big one.
  ASSERT_TRUE(net.pumpUntil([&] {
    return net.clientSide(0).count(SessionEventKind::Message) == 2 &&
           net.clientSide(1).count(SessionEventKind::Message) == 2 &&
           net.clientSide(2).count(SessionEventKind::Message) == 2;
  }));
  for (int i : {0, 2}) {
    const auto messages = net.clientSide(i).messages();
    EXPECT_EQ(messages[0], event.bytes);
    EXPECT_EQ(messages[1], big);
    // Seen from a client, events carry slot 0, the host's, whatever slot the client itself holds.
    for (const auto& e : net.clientSide(i).events) EXPECT_EQ(e.slot, 0);
  }
  const auto second = net.clientSide(1).messages();
  EXPECT_EQ(second[0], (std::vector<std::uint8_t>{10, 1}));
  EXPECT_EQ(second[1], big);

  // Sends a state does not allow are dropped: a client cannot broadcast, the
  // host cannot send to an empty or unknown slot.
  net.client(0).broadcast(event, true);
  // Slots 1 to 3 are taken, so 4 is merely empty while 200 lies beyond the largest possible table.
  // The second needs a range check before any lookup.
  net.host().sendTo(4, event, true);
  net.host().sendTo(200, event, true);
  // That something does not arrive cannot be waited for with a condition, so the net runs for a
  // fixed time and the counts are compared afterwards.
  net.pumpFor(50ms);
  EXPECT_EQ(net.clientSide(1).count(SessionEventKind::Message), 2);
  EXPECT_EQ(net.clientSide(2).count(SessionEventKind::Message), 2);
}

TEST(SessionLoopback, AFloodOfMessagesIsTakenOverSeveralPolls) {
  LoopbackNet net;
  ASSERT_EQ(net.connectClient(), 1);
  // More messages than one poll hands out, all in ENet's queue at once.
  constexpr int kFlood = net::Session::kMaxEventsPerPoll + 1500;
  // The harness must keep its hands off both sessions: its own polls would take messages away from
  // the loop below and hide how many a single poll returns.
  net.clientSide(0).polledByHarness = false;
  net.hostSide().polledByHarness = false;
  for (int i = 0; i < kFlood; ++i) {
    net.client(0).sendToHost(std::vector<std::uint8_t>{2, static_cast<std::uint8_t>(i)}, true);
    // The client is polled after every 256 sends so that its queue starts moving during the loop.
    // The host is not polled here, which lets the messages pile up on its side.
    if (i % 256 == 255) {
      std::vector<net::SessionEvent> ignored;
      net.client(0).poll(ignored);
    }
  }
  std::vector<net::SessionEvent> got;
  const auto start = std::chrono::steady_clock::now();
  std::size_t largestPoll = 0;
  for (int round = 0; round < 5000 && got.size() < static_cast<std::size_t>(kFlood) &&
                      std::chrono::steady_clock::now() - start < 10s;
       ++round) {
    std::vector<net::SessionEvent> ignored;
    net.client(0).poll(ignored);
    std::vector<net::SessionEvent> fresh;
    net.host().poll(fresh);
    // Remembers the largest batch from one poll; the limit is checked against it after the loop.
    largestPoll = std::max(largestPoll, fresh.size());
    for (auto& e : fresh)
      if (e.kind == SessionEventKind::Message) got.push_back(std::move(e));
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(got.size(), static_cast<std::size_t>(kFlood));
  EXPECT_LE(largestPoll, static_cast<std::size_t>(net::Session::kMaxEventsPerPoll));
  // The second byte is the message's number cut to 8 bits, so message 300 must carry 44. Together
  // with the exact count above, this shows that the limit neither loses nor reorders messages
  // between polls.
  for (int i = 0; i < kFlood; ++i) ASSERT_EQ(got[static_cast<std::size_t>(i)].data[1], static_cast<std::uint8_t>(i));
}

TEST(SessionLoopback, StatisticsAndTrafficCounters) {
  LoopbackNet net;
  ASSERT_EQ(net.connectClient(), 1);
  // Joining has already moved the counters on both sides. Taking them here discards that, so the
  // figures below belong to the 400-byte message.
  net.host().takeTraffic();
  net.client(0).takeTraffic();
  net.host().sendTo(1, std::vector<std::uint8_t>(400, 12), true);
  ASSERT_TRUE(net.pumpUntil([&] { return net.clientSide(0).count(SessionEventKind::Message) == 1; }));
  const net::TrafficCounters received = net.client(0).takeTraffic();
  // Only a lower bound holds, since the transport adds its own headers and control traffic to the
  // 400 bytes of the message.
  EXPECT_GE(received.bytesReceived, 400u);
  EXPECT_GE(received.packetsReceived, 1u);
  EXPECT_EQ(net.client(0).takeTraffic().bytesReceived, 0u) << "taking the counters sets them back";

  const net::PeerStats slot1 = net.host().peerStats(1);
  EXPECT_TRUE(slot1.valid);
  EXPECT_EQ(slot1.address.rfind("127.0.0.1:", 0), 0u);
  // The throttle at its full scale means ENet is not holding back unreliable packets for this
  // peer.
  EXPECT_EQ(slot1.packetThrottle, static_cast<std::uint32_t>(ENET_PEER_PACKET_THROTTLE_SCALE));
  // On the host, slot 0 is not a remote peer, slot 2 is empty and 200 is out of range; all three
  // must answer "not valid". On a client it is the other way round: slot 0 is the host and is
  // valid.
  EXPECT_FALSE(net.host().peerStats(0).valid);
  EXPECT_FALSE(net.host().peerStats(2).valid);
  EXPECT_FALSE(net.host().peerStats(200).valid);
  EXPECT_TRUE(net.client(0).peerStats(0).valid);
  EXPECT_EQ(net.client(0).peerStats(0).address, net.address());
}

// ---------------------------------------------------------------------------
// The log under a flood of refusals
// ---------------------------------------------------------------------------
TEST(SessionLoopback, RefusalLinesOfOneMachineAreRateLimited) {
  net::SessionConfig roomy = loopbackConfig();
  roomy.maxPeers = 16;  // room in ENet's table for every knock at once
  LoopbackNet net(roomy);
  test_support::CaptureStream out(std::cout);
  constexpr int kKnocks = 12;
  // The knocks all start before the first pump, so the refusals come close together, as the limit
  // on log lines needs.
  for (int i = 0; i < kKnocks; ++i) net.addClient(loopbackConfig(0xdeadbeefu));
  ASSERT_TRUE(net.pumpUntil([&] { return net.hostSide().count(SessionEventKind::PeerRefused) == kKnocks; }));
  // Every refusal is still an event; only the log is thinned.
  ASSERT_TRUE(net.pumpUntil([&] { return out.text().find("suppressed") != std::string::npos; }, 3s));
  const std::string log = out.text();
  // Of the 12 refusals, 5 get a line of their own and the other 7 are summed up in one, so 5 + 7
  // accounts for each knock. The two wordings differ ("a connection", "connections"), so neither
  // count picks up the other's lines.
  EXPECT_EQ(countOf(log, "Refused a connection from 127.0.0.1:"), 5) << log;
  EXPECT_EQ(countOf(log, "Refused connections from 127.0.0.1: suppressed 7 lines\n"), 1) << log;
}

}  // namespace
