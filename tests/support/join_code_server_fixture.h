#pragma once
// Our join-code server on 127.0.0.1 in the test's own thread: its rules over
// real UDP sockets, serviced as one more step of a LoopbackNet round, with a
// filter that can lose chosen datagrams on their way out.
#include <cstdint>
#include <functional>
#include <string>

#include "server/join_code_server.h"
#include "server/udp_transport.h"
#include "support/loopback_net.h"

namespace test_support {

// A datagram the server is about to send: true drops it.
using SendFilter = std::function<bool(int socket, const ENetAddress& to, const std::uint8_t* data,
                                      std::size_t size)>;

class FilteringTransport : public joinserver::Transport {
public:
  explicit FilteringTransport(joinserver::Transport& inner) : inner_(inner) {}
  void send(int socket, const ENetAddress& to, const std::uint8_t* data, std::size_t size) override {
    if (drop && drop(socket, to, data, size)) return;
    inner_.send(socket, to, data, size);
  }
  int openRelay(std::uint16_t& port) override { return inner_.openRelay(port); }
  void closeRelay(int socket) override { inner_.closeRelay(socket); }
  SendFilter drop;

private:
  joinserver::Transport& inner_;
};

class JoinCodeServerFixture {
public:
  explicit JoinCodeServerFixture(const joinserver::Limits& limits = {});
  std::string address() const { return "127.0.0.1:" + std::to_string(udp.port()); }
  // Receives and handles what has arrived, then runs the timers.
  void service();
  // The game's session settings for this server, with LoopbackNet's short
  // link time-outs.
  net::SessionConfig sessionConfig(bool relayOnly = false) const;

  joinserver::UdpTransport udp;
  FilteringTransport filter{udp};
  joinserver::Server server;
  std::vector<std::string> lines;  // the server's log
};

// The type byte of a join-code datagram, 0 for anything else.
std::uint8_t rendezvousType(const std::uint8_t* data, std::size_t size);

}  // namespace test_support
