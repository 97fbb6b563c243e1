#pragma once
// A direct link on 127.0.0.1 between players and a host that can lose
// chosen datagrams: players send to the link's port, and the link passes
// each datagram on to the host from a port of its own for that player, and
// the host's answers back. Serviced from the test's thread, as one more step
// of a LoopbackNet round.
#include <enet/enet.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace test_support {

class LossyLink {
public:
  explicit LossyLink(std::uint16_t hostPort);
  ~LossyLink();
  LossyLink(const LossyLink&) = delete;
  LossyLink& operator=(const LossyLink&) = delete;

  std::uint16_t port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  // Passes on everything that has arrived, both ways.
  void service();

  // A datagram about to be passed on (toHost: from a player to the host);
  // true loses it.
  std::function<bool(bool toHost, const std::uint8_t* data, std::size_t size)> drop;

private:
  struct Player {
    ENetAddress address{};
    ENetSocket toHost = ENET_SOCKET_NULL;
  };
  void passBack(const Player& player);  // the host's datagrams to one player

  ENetSocket front_ = ENET_SOCKET_NULL;
  std::uint16_t port_ = 0;
  ENetAddress host_{};
  std::vector<Player> players_;
  std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(65536);
};

}  // namespace test_support
