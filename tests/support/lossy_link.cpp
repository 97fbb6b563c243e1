/*
 * Relays datagrams between players and a host, dropping those the test's filter picks. Players
 * send to one front socket, and each sender address gets a second socket toward the host, so the
 * host sees a separate peer per player. A service() call first empties the front socket, then each
 * player's own. Both directions share one receive buffer, so a datagram is passed on before the
 * next is read.
 */
#include "support/lossy_link.h"

#include <stdexcept>

namespace test_support {

namespace {

ENetSocket openLoopbackSocket(std::uint16_t& port) {
  ENetSocket socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
  if (socket == ENET_SOCKET_NULL) throw std::runtime_error("lossy link: no socket");
  ENetAddress address{};
  enet_address_set_host_ip(&address, "127.0.0.1");
  address.port = 0;
  // Non-blocking mode is what lets the receive loops end when nothing is waiting. The last call
  // replaces port 0 in address with the one the system picked.
  if (enet_socket_set_option(socket, ENET_SOCKOPT_NONBLOCK, 1) != 0 || enet_socket_bind(socket, &address) != 0 ||
      enet_socket_get_address(socket, &address) != 0) {
    enet_socket_destroy(socket);
    throw std::runtime_error("lossy link: cannot bind on 127.0.0.1");
  }
  port = address.port;
  return socket;
}

}  // namespace

LossyLink::LossyLink(std::uint16_t hostPort) {
  front_ = openLoopbackSocket(port_);
  enet_address_set_host_ip(&host_, "127.0.0.1");
  host_.port = hostPort;
}

LossyLink::~LossyLink() {
  for (Player& p : players_) enet_socket_destroy(p.toHost);
  enet_socket_destroy(front_);
}

void LossyLink::passBack(const Player& player) {
  for (;;) {
    ENetAddress sender{};
    ENetBuffer buffer;
    buffer.data = buffer_.data();
    buffer.dataLength = buffer_.size();
    const int got = enet_socket_receive(player.toHost, &sender, &buffer, 1);
    if (got <= 0) return;
    // Lets through only what comes from the host's exact address and port.
    if (sender.host != host_.host || sender.port != host_.port) continue;
    const auto size = static_cast<std::size_t>(got);
    if (drop && drop(false, buffer_.data(), size)) continue;
    ENetBuffer out;
    out.data = buffer_.data();
    out.dataLength = size;
    // Sent from the front socket, so the player sees the answer come from the address it wrote to.
    enet_socket_send(front_, &player.address, &out, 1);
  }
}

void LossyLink::service() {
  // From the players: each gets its own port toward the host, made the
  // first time it is heard.
  for (;;) {
    ENetAddress sender{};
    ENetBuffer buffer;
    buffer.data = buffer_.data();
    buffer.dataLength = buffer_.size();
    const int got = enet_socket_receive(front_, &sender, &buffer, 1);
    if (got <= 0) break;
    Player* player = nullptr;
    for (Player& p : players_) {
      if (p.address.host == sender.host && p.address.port == sender.port) player = &p;
    }
    // Sharing one socket would make all players look like a single address to the host, and
    // passBack() could not tell whose answer it holds.
    if (player == nullptr) {
      Player fresh;
      fresh.address = sender;
      std::uint16_t unused = 0;
      fresh.toHost = openLoopbackSocket(unused);
      players_.push_back(fresh);
      player = &players_.back();
    }
    const auto size = static_cast<std::size_t>(got);
    // The filter runs after the look-up, so a player whose first datagram is lost still has its
    // port.
    if (drop && drop(true, buffer_.data(), size)) continue;
    ENetBuffer out;
    out.data = buffer_.data();
    out.dataLength = size;
    enet_socket_send(player->toHost, &host_, &out, 1);
  }
  // From the host, back to each player.
  for (const Player& p : players_) passBack(p);
}

}  // namespace test_support
