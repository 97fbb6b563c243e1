// The join-code server's rules on a clock of the test's own, through a
// transport that records what it would send: exact sizes and magic or no
// answer, codes per token, lookups and their limit, relays and their ends,
// and every table's bound and timer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/address.h"
#include "net/byte_io.h"
#include "net/join_code.h"
#include "net/version.h"
#include "server/join_code_server.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Sent {
  int socket;
  ENetAddress to;
  Bytes data;
  std::uint8_t type() const { return data.size() > 4 ? data[4] : 0; }
};

struct RecordingTransport : joinserver::Transport {
  std::vector<Sent> sent;
  std::vector<int> open;
  int next = 1;
  bool refuse = false;
  void send(int socket, const ENetAddress& to, const std::uint8_t* data, std::size_t size) override {
    sent.push_back({socket, to, Bytes(data, data + size)});
  }
  int openRelay(std::uint16_t& port) override {
    if (refuse) return -1;
    port = static_cast<std::uint16_t>(40000 + next);
    open.push_back(next);
    return next++;
  }
  void closeRelay(int socket) override { std::erase(open, socket); }
  std::vector<Sent> take() { return std::exchange(sent, {}); }
};

ENetAddress at(std::uint32_t machine, std::uint16_t port) {
  ENetAddress a{};
  a.host = machine;
  a.port = port;
  return a;
}

Bytes registerDatagram(std::uint64_t token, std::uint32_t version = net::kVersionHash) {
  net::Writer w = net::makeRendezvousPacket(net::RendezvousType::Register);
  w.putU32(version);
  w.putAddress(at(0x0501a8c0, 27031));  // 192.168.1.5
  w.putU64(token);
  return w.bytes;
}
Bytes lookupDatagram(const std::string& code, std::uint32_t request, std::uint32_t version = net::kVersionHash) {
  net::Writer w = net::makeRendezvousPacket(net::RendezvousType::Lookup);
  w.putCode(code);
  w.putU32(version);
  w.putAddress(at(0x0901a8c0, 5000));
  w.putU32(request);
  return w.bytes;
}
Bytes withToken(net::RendezvousType type, std::uint64_t token) {
  net::Writer w = net::makeRendezvousPacket(type);
  w.putU64(token);
  return w.bytes;
}
Bytes relayRequest(std::uint32_t join) {
  net::Writer w = net::makeRendezvousPacket(net::RendezvousType::RelayRequest);
  w.putU32(join);
  return w.bytes;
}

struct CodeAnswer {
  std::uint64_t token = 0;
  std::string code;
};
CodeAnswer readCode(const Sent& s) {
  net::Reader in(s.data.data() + 5, s.data.size() - 5);
  CodeAnswer a;
  a.token = in.readU64();
  a.code = in.readCode();
  return a;
}
struct LookupReply {
  std::uint32_t request = 0;
  std::uint8_t status = 0;
  std::uint32_t join = 0;
  ENetAddress hostPublic{}, hostLan{};
};
LookupReply readLookup(const Sent& s) {
  net::Reader in(s.data.data() + 5, s.data.size() - 5);
  LookupReply r;
  r.request = in.readU32();
  r.status = in.readU8();
  r.join = in.readU32();
  r.hostPublic = in.readAddress();
  r.hostLan = in.readAddress();
  return r;
}

const ENetAddress kHost = at(0x0100000a, 27031);    // 10.0.0.1
const ENetAddress kJoiner = at(0x0200000a, 50000);  // 10.0.0.2

struct ServerFixture {
  explicit ServerFixture(const joinserver::Limits& limits = {}) : server(transport, limits) {
    server.log = [this](const std::string& line) { lines.push_back(line); };
  }
  void in(const ENetAddress& from, const Bytes& data, std::uint64_t now = 1000, int socket = 0) {
    server.onDatagram(socket, from, data.data(), data.size(), now);
  }
  CodeAnswer registerHost(const ENetAddress& from = kHost, std::uint64_t token = 0, std::uint64_t now = 1000) {
    in(from, registerDatagram(token), now);
    const std::vector<Sent> out = transport.take();
    if (out.size() != 1 || out[0].type() != 2) return {};
    return readCode(out[0]);
  }
  RecordingTransport transport;
  joinserver::Server server;
  std::vector<std::string> lines;
};

// ---------------------------------------------------------------------------
// What gets no answer at all
// ---------------------------------------------------------------------------
TEST(JoinCodeServer, DatagramsOfTheWrongSizeMagicOrTypeGetNoAnswer) {
  ServerFixture f;
  const CodeAnswer code = f.registerHost();
  ASSERT_TRUE(net::isJoinCode(code.code));
  auto grown = [](Bytes b) { b.push_back(0); return b; };
  auto cut = [](Bytes b) { b.pop_back(); return b; };
  Bytes badMagic = registerDatagram(0);
  badMagic[3] ^= 1;
  Bytes typeZero = registerDatagram(0);
  typeZero[4] = 0;
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"register one byte long", grown(registerDatagram(0))},
      {"register one byte short", cut(registerDatagram(0))},
      {"lookup one byte long", grown(lookupDatagram(code.code, 1))},
      {"lookup one byte short", cut(lookupDatagram(code.code, 1))},
      {"relay request one byte long", grown(relayRequest(1))},
      {"withdraw one byte short", cut(withToken(net::RendezvousType::Withdraw, code.token))},
      {"not the magic", badMagic},
      {"type 0", typeZero},
      {"a type for hosts", withToken(net::RendezvousType::CodeAssigned, 1)},
      {"a relay bind on the server's port", withToken(net::RendezvousType::RelayBind, 1)},
      {"type 200", Bytes{0x7a, 0xd2, 0x52, 0x5b, 200, 0, 0, 0}},
      {"nothing", Bytes{}},
      {"four bytes", Bytes{0x7a, 0xd2, 0x52, 0x5b}},
  };
  for (const auto& [what, data] : cases) {
    f.in(kJoiner, data);
    EXPECT_TRUE(f.transport.take().empty()) << what;
  }
  EXPECT_EQ(f.server.activeHosts(), 1u) << "a cut withdraw withdraws nothing";
  EXPECT_EQ(f.server.machines(), 0u) << "no lookup was counted";
}

// ---------------------------------------------------------------------------
// Codes
// ---------------------------------------------------------------------------
TEST(JoinCodeServer, ACodeBelongsToItsTokenAndComesBackToIt) {
  ServerFixture f;
  const CodeAnswer first = f.registerHost();
  ASSERT_TRUE(net::isJoinCode(first.code));
  EXPECT_NE(first.token, 0u);
  EXPECT_EQ(f.lines.back(), "code " + first.code + " for a host at 10.0.0.1:27031");

  // The answer was lost: the host asks again without a token, from the same
  // socket, and is the same host.
  EXPECT_EQ(f.registerHost(kHost, 0).token, first.token);
  // With its token: the same code, also after moving to another port.
  const ENetAddress moved = at(kHost.host, 27032);
  const CodeAnswer again = f.registerHost(moved, first.token, 2000);
  EXPECT_EQ(again.code, first.code);
  EXPECT_EQ(again.token, first.token);
  EXPECT_EQ(f.server.activeHosts(), 1u);

  // Withdrawn, the code is no longer found but stays with the token.
  f.in(moved, withToken(net::RendezvousType::Withdraw, first.token), 3000);
  EXPECT_EQ(f.lines.back(), "code " + first.code + " withdrawn");
  f.in(kJoiner, lookupDatagram(first.code, 5), 3000);
  std::vector<Sent> out = f.transport.take();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(readLookup(out[0]).status, 1);
  EXPECT_EQ(f.registerHost(moved, first.token, 4000).code, first.code);

  // A token this server never gave gets a fresh one of the server's making.
  const CodeAnswer other = f.registerHost(at(0x0300000a, 1), 0xdeadbeef, 4000);
  EXPECT_NE(other.token, 0xdeadbeefu);
  EXPECT_NE(other.code, first.code);

  // No line names a token.
  for (const std::string& line : f.lines) {
    EXPECT_EQ(line.find(std::to_string(first.token)), std::string::npos) << line;
    EXPECT_EQ(line.find(std::to_string(other.token)), std::string::npos) << line;
  }
}

TEST(JoinCodeServer, CodesRunOutOnTheirTimersAndTablesStayBounded) {
  joinserver::Limits limits;
  limits.maxHosts = 3;
  limits.maxHostsPerMachine = 2;
  ServerFixture f(limits);
  const CodeAnswer a = f.registerHost(at(0x0100000a, 1), 0, 0);
  const CodeAnswer b = f.registerHost(at(0x0100000a, 2), 0, 0);
  EXPECT_EQ(f.registerHost(at(0x0100000a, 3), 0, 0).token, 0u) << "two codes a machine";
  const CodeAnswer c = f.registerHost(at(0x0200000a, 1), 0, 0);
  EXPECT_EQ(f.registerHost(at(0x0300000a, 1), 0, 0).token, 0u) << "the table is full of registered codes";

  // A host that stops registering loses its code after the silence.
  f.in(at(0x0100000a, 2), registerDatagram(b.token), limits.hostSilenceMs / 2);
  f.in(at(0x0200000a, 1), registerDatagram(c.token), limits.hostSilenceMs / 2);
  f.server.tick(limits.hostSilenceMs - 1);
  EXPECT_EQ(f.server.activeHosts(), 3u);
  f.server.tick(limits.hostSilenceMs);
  EXPECT_EQ(f.server.activeHosts(), 2u);
  EXPECT_EQ(f.lines.back(), "code " + a.code + " expired");
  f.transport.take();

  // Its remembered code makes room for a newcomer when the table is full...
  const CodeAnswer d = f.registerHost(at(0x0300000a, 1), 0, limits.hostSilenceMs);
  EXPECT_NE(d.token, 0u);
  EXPECT_EQ(f.server.rememberedHosts(), 0u);
  // ...and is forgotten once its time is up.
  f.in(at(0x0300000a, 1), withToken(net::RendezvousType::Withdraw, d.token), limits.hostSilenceMs);
  const std::uint64_t forgotten = limits.hostSilenceMs + limits.rememberCodeMs;
  for (std::uint64_t now : {forgotten - 1, forgotten}) {
    // The other two hosts keep registering meanwhile.
    f.in(at(0x0100000a, 2), registerDatagram(b.token), now);
    f.in(at(0x0200000a, 1), registerDatagram(c.token), now);
    f.server.tick(now);
    EXPECT_EQ(f.server.activeHosts(), 2u);
    EXPECT_EQ(f.server.rememberedHosts(), now < forgotten ? 1u : 0u);
  }
}

// A machine's limit holds for codes that come back to their tokens too:
// withdrawing and registering anew, then bringing every remembered token
// back, must not let one machine hold more codes than its share (and, in
// the end, every code there is room for).
TEST(JoinCodeServer, RememberedTokensComeBackOnlyWithinTheMachinesLimit) {
  joinserver::Limits limits;
  limits.maxHostsPerMachine = 2;
  ServerFixture f(limits);
  const ENetAddress one = at(0x0100000a, 1), two = at(0x0100000a, 2);
  const CodeAnswer a = f.registerHost(one);
  const CodeAnswer b = f.registerHost(two);
  f.in(one, withToken(net::RendezvousType::Withdraw, a.token));
  const CodeAnswer c = f.registerHost(at(0x0100000a, 3));
  ASSERT_NE(c.token, 0u);
  EXPECT_EQ(f.server.activeHosts(), 2u);
  EXPECT_EQ(f.registerHost(one, a.token).token, 0u) << "the machine holds its two codes already";
  EXPECT_EQ(f.server.activeHosts(), 2u);
  // Once one of them goes, the remembered token gets its own code back.
  f.in(two, withToken(net::RendezvousType::Withdraw, b.token));
  const CodeAnswer back = f.registerHost(one, a.token);
  EXPECT_EQ(back.token, a.token);
  EXPECT_EQ(back.code, a.code);
  // A host already registered keeps registering, whatever the count.
  EXPECT_EQ(f.registerHost(one, a.token).code, a.code);
}

// ---------------------------------------------------------------------------
// Lookups
// ---------------------------------------------------------------------------
TEST(JoinCodeServer, LookupsAnswerWithTheirStatusesAndAnnounceTheJoiner) {
  ServerFixture f;
  const CodeAnswer host = f.registerHost();
  std::string missing = host.code == "ZZZ" ? "YYY" : "ZZZ";
  struct Case {
    const char* what;
    Bytes lookup;
    std::uint8_t status;
  };
  const std::vector<Case> cases = {
      {"no such code", lookupDatagram(missing, 11), 1},
      {"not a code at all", lookupDatagram("A1\n", 12), 1},
      {"another build", lookupDatagram(host.code, 13, net::kVersionHash + 1), 2},
  };
  for (const Case& c : cases) {
    f.in(kJoiner, c.lookup);
    const std::vector<Sent> out = f.transport.take();
    ASSERT_EQ(out.size(), 1u) << c.what;
    EXPECT_EQ(out[0].data.size(), net::kLookupAnswerSize);
    const LookupReply r = readLookup(out[0]);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.request, static_cast<std::uint32_t>(&c - cases.data() + 11));
    EXPECT_FALSE(net::addressIsSet(r.hostPublic));
  }

  f.in(kJoiner, lookupDatagram(host.code, 77));
  std::vector<Sent> out = f.transport.take();
  ASSERT_EQ(out.size(), 2u);
  const LookupReply found = readLookup(out[0]);
  EXPECT_TRUE(net::sameAddress(out[0].to, kJoiner));
  EXPECT_EQ(found.status, 0);
  EXPECT_EQ(found.request, 77u);
  EXPECT_NE(found.join, 0u);
  EXPECT_TRUE(net::sameAddress(found.hostPublic, kHost));
  EXPECT_TRUE(net::sameAddress(found.hostLan, at(0x0501a8c0, 27031)));
  // The host hears of the joiner: join id, public and LAN address.
  EXPECT_TRUE(net::sameAddress(out[1].to, kHost));
  net::Writer announce = net::makeRendezvousPacket(net::RendezvousType::JoinerAnnounce);
  announce.putU32(found.join);
  announce.putAddress(kJoiner);
  announce.putAddress(at(0x0901a8c0, 5000));
  EXPECT_EQ(out[1].data, announce.bytes);

  // The joiner repeats the lookup: the same join, the announce again.
  f.in(kJoiner, lookupDatagram(host.code, 77));
  out = f.transport.take();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(readLookup(out[0]).join, found.join);
  EXPECT_EQ(f.server.joins(), 1u);
}

TEST(JoinCodeServer, LookupsAreLimitedPerMachineAndTheLimitWearsOff) {
  joinserver::Limits limits;
  limits.lookupsPerMinute = 3;
  ServerFixture f(limits);
  const CodeAnswer host = f.registerHost();
  auto status = [&](const ENetAddress& from, std::uint32_t request, std::uint64_t now) {
    f.in(from, lookupDatagram(host.code == "ZZZ" ? "YYY" : "ZZZ", request), now);
    const std::vector<Sent> out = f.transport.take();
    return out.size() == 1 ? readLookup(out[0]).status : 255;
  };
  for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(status(kJoiner, i, 1000), 1) << i;
  EXPECT_EQ(status(kJoiner, 3, 1000), 3) << "too many tries";
  EXPECT_EQ(status(at(kJoiner.host, 1), 4, 1000), 3) << "another port of the same machine";
  EXPECT_EQ(status(at(0x0700000a, 1), 5, 1000), 1) << "another machine";
  // One lookup back every 20 s (three a minute).
  EXPECT_EQ(status(kJoiner, 6, 20999), 3);
  EXPECT_EQ(status(kJoiner, 7, 21000), 1);
  // Filled up again after a minute: forgotten by the timer.
  f.server.tick(1000 + 60000);
  EXPECT_EQ(f.server.machines(), 1u);
  f.server.tick(21000 + 60000);
  EXPECT_EQ(f.server.machines(), 0u);
}

// ---------------------------------------------------------------------------
// Relays
// ---------------------------------------------------------------------------
struct RelayFixture : ServerFixture {
  explicit RelayFixture(const joinserver::Limits& limits = {}) : ServerFixture(limits) {
    host = registerHost();
    in(kJoiner, lookupDatagram(host.code, 9));
    join = readLookup(transport.take().at(0)).join;
  }
  // The assignments of the last request: to the host and to the joiner.
  void request(std::uint64_t now = 1100, const ENetAddress& from = kJoiner) {
    in(from, relayRequest(join), now);
    for (const Sent& s : transport.take()) {
      if (s.type() != 9) continue;
      net::Reader r(s.data.data() + 5, s.data.size() - 5);
      EXPECT_EQ(r.readU32(), join);
      port = r.readU16();
      (net::sameAddress(s.to, kHost) ? hostToken : joinerToken) = r.readU64();
    }
  }
  void bind(const ENetAddress& from, std::uint64_t token, std::uint64_t now = 1200) {
    in(from, withToken(net::RendezvousType::RelayBind, token), now, 1);
  }
  CodeAnswer host;
  std::uint32_t join = 0;
  std::uint16_t port = 0;
  std::uint64_t hostToken = 0, joinerToken = 0;
};

TEST(JoinCodeServer, ARelayForwardsBetweenItsTwoBoundEnds) {
  RelayFixture f;
  // Only the joiner that looked the code up asks for the relay.
  f.in(at(0x0800000a, 1), relayRequest(f.join), 1100);
  EXPECT_TRUE(f.transport.take().empty());
  f.request();
  EXPECT_EQ(f.port, 40001);
  EXPECT_NE(f.hostToken, 0u);
  EXPECT_NE(f.joinerToken, 0u);
  EXPECT_NE(f.hostToken, f.joinerToken) << "each end binds with its own token";
  EXPECT_EQ(f.server.relays(), 1u);
  // A repeated request gets the same relay.
  const std::uint64_t hostToken = f.hostToken;
  f.request(1150);
  EXPECT_EQ(f.hostToken, hostToken);
  EXPECT_EQ(f.transport.open.size(), 1u);

  // Binding: answered from the relay's socket, the token echoed; a wrong
  // token gets nothing.
  const ENetAddress hostEnd = at(kHost.host, 31000);  // another port than towards the server
  f.bind(at(0x0800000a, 1), 12345);
  EXPECT_TRUE(f.transport.take().empty());
  f.bind(hostEnd, f.hostToken);
  std::vector<Sent> out = f.transport.take();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].socket, 1);
  EXPECT_EQ(out[0].data, withToken(net::RendezvousType::RelayBound, f.hostToken));

  const Bytes game = {0x80, 0x01, 0x02, 0x03};
  f.in(hostEnd, game, 1300, 1);
  EXPECT_TRUE(f.transport.take().empty()) << "nothing forwarded before both ends are bound";
  f.bind(kJoiner, f.joinerToken);
  f.transport.take();

  struct Hop {
    ENetAddress from;
    bool forwarded;
    ENetAddress to;
  };
  const std::vector<Hop> hops = {
      {hostEnd, true, kJoiner}, {kJoiner, true, hostEnd}, {at(0x0800000a, 1), false, {}}};
  for (const Hop& h : hops) {
    f.in(h.from, game, 1400, 1);
    out = f.transport.take();
    ASSERT_EQ(out.size(), h.forwarded ? 1u : 0u);
    if (!h.forwarded) continue;
    EXPECT_EQ(out[0].socket, 1);
    EXPECT_TRUE(net::sameAddress(out[0].to, h.to));
    EXPECT_EQ(out[0].data, game);
  }
  // Join-code datagrams are not game traffic: never forwarded.
  f.in(hostEnd, withToken(net::RendezvousType::CodeAssigned, 1), 1400, 1);
  EXPECT_TRUE(f.transport.take().empty());

  // A relay with no traffic for its idle time closes.
  f.server.tick(1400 + joinserver::Limits{}.relayIdleMs - 1);
  EXPECT_EQ(f.server.relays(), 1u);
  f.server.tick(1400 + joinserver::Limits{}.relayIdleMs);
  EXPECT_EQ(f.server.relays(), 0u);
  EXPECT_TRUE(f.transport.open.empty());
  EXPECT_EQ(f.lines.back(), "relay port 40001 closed (idle)");
}

TEST(JoinCodeServer, AnUnboundRelayIsResentToTheHostThenClosed) {
  RelayFixture f;
  f.request();
  const joinserver::Limits limits;
  f.server.tick(1100 + limits.resendMs - 1);
  EXPECT_TRUE(f.transport.take().empty());
  f.server.tick(1100 + limits.resendMs);
  std::vector<Sent> out = f.transport.take();
  // The announce again, then the host's and the joiner's assignments.
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].type(), 6);
  EXPECT_EQ(out[1].type(), 9);
  EXPECT_EQ(out[2].type(), 9);
  f.bind(kJoiner, f.joinerToken, 1700);
  f.transport.take();
  f.server.tick(1100 + 2 * limits.resendMs);
  out = f.transport.take();
  ASSERT_EQ(out.size(), 2u) << "the bound joiner is left alone";
  EXPECT_TRUE(net::sameAddress(out[1].to, kHost));
  f.server.tick(1100 + limits.relayBindMs - 1);
  EXPECT_EQ(f.server.relays(), 1u);
  f.server.tick(1100 + limits.relayBindMs);
  EXPECT_EQ(f.server.relays(), 0u);
  EXPECT_EQ(f.lines.back(), "relay port 40001 closed (not bound)");
}

TEST(JoinCodeServer, RelaysAreBoundedAndOnlyForLiveJoinsOfLiveHosts) {
  joinserver::Limits one;
  one.maxRelays = 1;
  RelayFixture f(one);
  f.request();
  EXPECT_EQ(f.server.relays(), 1u);
  // A second join of the same code finds no relay left.
  f.in(kJoiner, lookupDatagram(f.host.code, 10), 1200);
  const std::uint32_t second = readLookup(f.transport.take().at(0)).join;
  f.in(kJoiner, relayRequest(second), 1200);
  EXPECT_TRUE(f.transport.take().empty());

  // The system has no port to give: no answer.
  RelayFixture g;
  g.transport.refuse = true;
  g.in(kJoiner, relayRequest(g.join), 1100);
  EXPECT_TRUE(g.transport.take().empty());
  // A host that withdrew gets no relay; a join past its life has none either.
  RelayFixture h;
  h.in(kHost, withToken(net::RendezvousType::Withdraw, h.host.token), 1100);
  h.in(kJoiner, relayRequest(h.join), 1100);
  EXPECT_TRUE(h.transport.take().empty());
  RelayFixture old;
  old.server.tick(1000 + joinserver::Limits{}.joinLifeMs);
  EXPECT_EQ(old.server.joins(), 0u);
  old.in(kJoiner, relayRequest(old.join), 1000 + joinserver::Limits{}.joinLifeMs);
  EXPECT_TRUE(old.transport.take().empty());
}

TEST(JoinCodeServer, AFewMachinesCannotTakeEveryRelay) {
  joinserver::Limits limits;
  limits.lookupsPerMinute = 1000;
  RelayFixture f(limits);
  // A burst of joins from one machine (on many ports) holds four relays at most.
  for (std::uint16_t port = 1; port <= 40; ++port) {
    const ENetAddress from = at(0x0700000a, port);
    f.in(from, lookupDatagram(f.host.code, 100 + port), 1100);
    const std::uint32_t join = readLookup(f.transport.take().at(0)).join;
    f.in(from, relayRequest(join), 1100);
    f.transport.take();
  }
  EXPECT_EQ(f.server.relays(), limits.maxRelaysPerMachine);
  // The real joiner, from a machine of its own, still gets one.
  f.request();
  EXPECT_EQ(f.server.relays(), limits.maxRelaysPerMachine + 1);
  EXPECT_NE(f.joinerToken, 0u);
  // A relay that closes gives its machine room again.
  f.server.tick(1100 + limits.relayBindMs);
  EXPECT_EQ(f.server.relays(), 0u);
  const ENetAddress again = at(0x0700000a, 99);
  f.in(again, lookupDatagram(f.host.code, 999), 12000);
  f.in(again, relayRequest(readLookup(f.transport.take().at(0)).join), 12000);
  EXPECT_EQ(f.server.relays(), 1u);
}

TEST(JoinCodeServer, WithoutAnnouncesTheHostHearsOnlyOfTheRelay) {
  joinserver::Limits quiet;
  quiet.announceJoiners = false;
  ServerFixture f(quiet);
  const CodeAnswer host = f.registerHost();
  f.in(kJoiner, lookupDatagram(host.code, 9));
  std::vector<Sent> out = f.transport.take();
  ASSERT_EQ(out.size(), 1u) << "the answer, and no announce";
  EXPECT_EQ(out[0].type(), 5);
  EXPECT_TRUE(net::sameAddress(out[0].to, kJoiner));
  f.in(kJoiner, relayRequest(readLookup(out[0]).join), 1100);
  f.server.tick(1100 + quiet.resendMs);
  for (const Sent& s : f.transport.take()) EXPECT_EQ(s.type(), 9) << "nothing but the relay's assignments";
}

TEST(JoinCodeServer, JoinsAreBoundedOldestFirst) {
  joinserver::Limits limits;
  limits.maxJoins = 2;
  limits.lookupsPerMinute = 100;
  ServerFixture f(limits);
  const CodeAnswer host = f.registerHost();
  std::vector<std::uint32_t> joins;
  for (std::uint32_t i = 0; i < 3; ++i) {
    f.in(kJoiner, lookupDatagram(host.code, 100 + i));
    joins.push_back(readLookup(f.transport.take().at(0)).join);
  }
  EXPECT_EQ(f.server.joins(), 2u);
  f.in(kJoiner, relayRequest(joins[0]), 1100);
  EXPECT_TRUE(f.transport.take().empty()) << "the oldest join is gone";
  f.in(kJoiner, relayRequest(joins[2]), 1100);
  EXPECT_FALSE(f.transport.take().empty());
}

// What the server reads and sends, byte for byte as the protocol lays it
// out: the game speaks these datagrams, so neither side's writer may check
// itself with its own reader. Tokens and join ids are the server's random
// numbers: each is taken from where the layout puts it and then proven by
// a datagram of ours, written out by hand, that the server accepts with it.
TEST(JoinCodeServer, EveryDatagramIsLaidOutByteForByte) {
  auto le16 = [](std::uint16_t v) { return Bytes{std::uint8_t(v), std::uint8_t(v >> 8)}; };
  auto le32 = [](std::uint32_t v) {
    return Bytes{std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
  };
  auto le64 = [&](std::uint64_t v) {
    Bytes b = le32(std::uint32_t(v));
    const Bytes hi = le32(std::uint32_t(v >> 32));
    b.insert(b.end(), hi.begin(), hi.end());
    return b;
  };
  auto cat = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  auto u64At = [](const Bytes& b, std::size_t at) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < 8; ++i) v |= std::uint64_t(b.at(at + i)) << (8 * i);
    return v;
  };
  auto u32At = [](const Bytes& b, std::size_t at) {
    return std::uint32_t(b.at(at)) | std::uint32_t(b.at(at + 1)) << 8 | std::uint32_t(b.at(at + 2)) << 16 |
           std::uint32_t(b.at(at + 3)) << 24;
  };
  const Bytes magic = {0x7a, 0xd2, 0x52, 0x5b};
  const Bytes hostPublic = cat({{10, 0, 0, 1}, le16(27031)});
  const Bytes hostLan = cat({{192, 168, 1, 5}, le16(27031)});
  const Bytes joinerPublic = cat({{10, 0, 0, 2}, le16(50000)});
  const Bytes joinerLan = cat({{192, 168, 1, 9}, le16(5000)});
  ServerFixture f;

  // 1 Register (23): version, LAN address, token 0. 2 CodeAssigned (16):
  // token, three code characters.
  f.in(kHost, cat({magic, {1}, le32(net::kVersionHash), hostLan, le64(0)}));
  std::vector<Sent> out = f.transport.take();
  ASSERT_EQ(out.size(), 1u);
  const std::uint64_t hostToken = u64At(out[0].data, 5);
  const std::string code(out[0].data.begin() + 13, out[0].data.end());
  ASSERT_TRUE(net::isJoinCode(code)) << code;
  EXPECT_EQ(out[0].data, cat({magic, {2}, le64(hostToken), Bytes(code.begin(), code.end())}));
  // The token sits where the layout says: registering with it keeps the code.
  f.in(kHost, cat({magic, {1}, le32(net::kVersionHash), hostLan, le64(hostToken)}), 1100);
  out = f.transport.take();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].data, cat({magic, {2}, le64(hostToken), Bytes(code.begin(), code.end())}));

  // 4 Lookup (22): code, version, LAN address, request id. 5 LookupAnswer
  // (26): request id, status, join id, the host's public and LAN addresses.
  // 6 JoinerAnnounce (21) to the host: join id, the joiner's two addresses.
  f.in(kJoiner, cat({magic, {4}, Bytes(code.begin(), code.end()), le32(net::kVersionHash), joinerLan,
                     le32(0x0a0b0c0d)}), 1200);
  out = f.transport.take();
  ASSERT_EQ(out.size(), 2u);
  const std::uint32_t join = u32At(out[0].data, 10);
  EXPECT_EQ(out[0].data, cat({magic, {5}, le32(0x0a0b0c0d), {0}, le32(join), hostPublic, hostLan}));
  EXPECT_TRUE(net::sameAddress(out[1].to, kHost));
  EXPECT_EQ(out[1].data, cat({magic, {6}, le32(join), joinerPublic, joinerLan}));
  // A refusal: status 1, join id 0 and both addresses zero.
  const std::string missing = code == "ZZZ" ? "YYY" : "ZZZ";
  f.in(kJoiner, cat({magic, {4}, Bytes(missing.begin(), missing.end()), le32(net::kVersionHash), joinerLan,
                     le32(7)}), 1200);
  out = f.transport.take();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].data, cat({magic, {5}, le32(7), {1}, le32(0), Bytes(6, 0), Bytes(6, 0)}));

  // 8 RelayRequest (9): join id. 9 RelayAssigned (19) to both ends: join id,
  // relay port, that end's relay token (the announce goes to the host again
  // first).
  f.in(kJoiner, cat({magic, {8}, le32(join)}), 1300);
  out = f.transport.take();
  std::uint64_t relayTokenHost = 0, relayTokenJoiner = 0;
  int assignments = 0;
  for (const Sent& s : out) {
    if (s.type() != 9) continue;
    ++assignments;
    const std::uint64_t token = u64At(s.data, 11);
    EXPECT_EQ(s.data, cat({magic, {9}, le32(join), le16(40001), le64(token)}));
    (net::sameAddress(s.to, kHost) ? relayTokenHost : relayTokenJoiner) = token;
  }
  EXPECT_EQ(assignments, 2);
  // 10 RelayBind (13) on the relay's socket: the token. 11 RelayBound (13):
  // the token echoed.
  for (std::uint64_t token : {relayTokenHost, relayTokenJoiner}) {
    f.in(token == relayTokenHost ? kHost : kJoiner, cat({magic, {10}, le64(token)}), 1400, 1);
    out = f.transport.take();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].socket, 1);
    EXPECT_EQ(out[0].data, cat({magic, {11}, le64(token)}));
  }

  // 3 Withdraw (13): the host token; the code is then no longer found.
  f.in(kHost, cat({magic, {3}, le64(hostToken)}), 1500);
  EXPECT_EQ(f.server.activeHosts(), 0u);
}

}  // namespace
