// Arbitrary join-code datagrams, as anyone on the internet could send them:
// to the intercept of the game's socket, to a hosting and a joining session's
// handlers, and to our join-code server's own port and its relay ports; and
// arbitrary typed targets and codes. The sessions and the server live across
// inputs, so one input can continue what the last ones began.
//
// Input: u8 flags, u8 time step (10 ms units), then the datagram.
//   flags bits 0-1: 0 the hosting session, 1 the joining one, 2 the server's
//                   port, 3 a relay port (bits 6-7 pick which of the open ones)
//   bit 2: to a session, sent by its join-code server
//   bit 3: put the magic in front of the datagram
//   bits 4-5: the sender otherwise, one of four loopback addresses
// A datagram of type 5 to the joining session carries the request id of the
// joiner's last lookup in place of its own, so answers can match.
#include <enet/enet.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "net/address.h"
#include "net/join_code.h"
#include "net/session.h"
#include "server/join_code_server.h"

namespace {

struct NullTransport : joinserver::Transport {
  std::vector<int> open;
  int next = 1;
  void send(int, const ENetAddress&, const std::uint8_t*, std::size_t) override {}
  int openRelay(std::uint16_t& port) override {
    port = static_cast<std::uint16_t>(30000 + next % 1000);
    open.push_back(next);
    return next++;
  }
  void closeRelay(int socket) override { std::erase(open, socket); }
};

ENetAddress address(const char* host, std::uint16_t port) {
  ENetAddress a{};
  enet_address_set_host_ip(&a, host);
  a.port = port;
  return a;
}

struct World {
  // Stands in for the join-code server of the sessions, so the joiner's
  // request ids can be read off its lookups.
  ENetSocket serverSocket = ENET_SOCKET_NULL;
  ENetAddress serverAddress{};
  std::unique_ptr<net::Session> host, joiner;
  std::uint32_t lastRequestId = 0;
  std::uint32_t now = 0;

  NullTransport transport;
  joinserver::Limits limits;
  std::unique_ptr<joinserver::Server> server;
  std::uint64_t serverNow = 0;

  World() {
    std::cout.rdbuf(nullptr);  // the sessions' log lines go nowhere
    limits.maxHosts = 64;
    limits.maxJoins = 64;
    limits.maxRelays = 8;
    limits.maxMachines = 64;
    server = std::make_unique<joinserver::Server>(transport, limits);
    server->log = [](const std::string&) {};

    serverSocket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    serverAddress = address("127.0.0.1", 0);
    enet_socket_bind(serverSocket, &serverAddress);
    enet_socket_get_address(serverSocket, &serverAddress);
    enet_socket_set_option(serverSocket, ENET_SOCKOPT_NONBLOCK, 1);
    net::SessionConfig config;
    config.joinCodeServer = net::addressText(serverAddress);
    host = std::make_unique<net::Session>(config);
    joiner = std::make_unique<net::Session>(config);
    now = enet_time_get() + 1000000;
  }

  void keepGoing() {
    std::string error;
    if (host->state() != net::SessionState::Hosting) host->host(0, error);
    if (joiner->state() == net::SessionState::Closed) joiner->join("ABC", 27031, error);
  }

  void readLookups() {
    for (int i = 0; i < 64; ++i) {
      std::uint8_t data[64];
      ENetBuffer buffer{data, sizeof data};
      ENetAddress from{};
      const int n = enet_socket_receive(serverSocket, &from, &buffer, 1);
      if (n <= 0) break;
      if (n == 22 && data[4] == 4)
        lastRequestId = static_cast<std::uint32_t>(data[18] | data[19] << 8 | data[20] << 16) |
                        static_cast<std::uint32_t>(data[21]) << 24;
    }
  }
};

std::unique_ptr<World> world;
int inputs = 0;

void requireSane(const World& w) {
  const std::string code = w.host->joinCode();
  if (!code.empty() && !net::isJoinCode(code)) __builtin_trap();
  if (w.server->activeHosts() + w.server->rememberedHosts() > w.limits.maxHosts) __builtin_trap();
  if (w.server->joins() > w.limits.maxJoins || w.server->relays() > w.limits.maxRelays) __builtin_trap();
  if (w.server->machines() > w.limits.maxMachines) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Handed over as ENet hands a received datagram to its intercept, outside
  // any poll: consumed or not, never looked into.
  std::vector<std::uint8_t> copy(data, data + size);
  ENetHost bare{};
  bare.receivedData = copy.data();
  bare.receivedDataLength = copy.size();
  net::rendezvousIntercept(&bare, nullptr);

  const std::string typed(reinterpret_cast<const char*>(data), size);
  const std::string code = net::normalizeJoinCode(typed);
  if (!code.empty() && code.size() != 3) __builtin_trap();
  std::string hostPart;
  std::uint16_t port = 0;
  net::splitTarget(typed, 27031, hostPart, port);

  if (size < 2) return 0;
  // Built anew now and then, so what a long run grows stays small.
  if (!world || ++inputs % 512 == 0) world = std::make_unique<World>();
  World& w = *world;
  w.keepGoing();

  const std::uint8_t flags = data[0];
  w.now += static_cast<std::uint32_t>(data[1]) * 10;
  w.serverNow += static_cast<std::uint64_t>(data[1]) * 10;
  std::vector<std::uint8_t> datagram;
  if (flags & 8) datagram = {0x7a, 0xd2, 0x52, 0x5b};
  datagram.insert(datagram.end(), data + 2, data + size);

  static const ENetAddress senders[4] = {address("127.0.0.2", 27031), address("127.0.0.3", 50000),
                                         address("127.0.0.2", 31000), address("127.0.0.1", 9)};
  const ENetAddress from = senders[(flags >> 4) & 3];
  const int target = flags & 3;
  if (target <= 1) {
    net::Session& s = target == 0 ? *w.host : *w.joiner;
    if (target == 1 && datagram.size() >= 9 && datagram[4] == 5) {
      for (int i = 0; i < 4; ++i) datagram[5 + i] = static_cast<std::uint8_t>(w.lastRequestId >> (8 * i));
    }
    std::uint8_t type = 0;
    if (net::readRendezvousHeader(datagram.data(), datagram.size(), type)) {
      net::Reader payload(datagram.data() + 5, datagram.size() - 5);
      s.onRendezvousPacket(type, payload, (flags & 4) ? w.serverAddress : from, w.now);
    }
    s.rendezvousStep(w.now);
    std::vector<net::SessionEvent> events;
    s.poll(events);
    w.readLookups();
  } else {
    int socket = joinserver::kServerSocket;
    if (target == 3) {
      if (w.transport.open.empty()) return 0;
      socket = w.transport.open[static_cast<std::size_t>(flags >> 6) % w.transport.open.size()];
    }
    w.server->onDatagram(socket, from, datagram.data(), datagram.size(), w.serverNow);
    w.server->tick(w.serverNow);
  }
  requireSane(w);
  return 0;
}
