/*
 * Moves datagrams between the system's UDP sockets and the join-code server's state machine. A
 * socket table keyed by small numbers is the shared state: opening adds the server's entry, relays
 * come and go at the server's request, and the destructor closes what is left. Servicing polls the
 * table and calls the server, which may send, open or close relays from inside that call.
 */
#include "server/udp_transport.h"

#include <poll.h>

#include <chrono>

namespace joinserver {

namespace {

// Datagrams taken from one socket per service, so a flood on one relay
// cannot hold the others back.
constexpr int kReadsPerSocket = 256;

// On success the address is overwritten with the one really bound, so a caller that passed port 0
// reads the system's choice there. A failed step closes the socket before returning.
ENetSocket boundSocket(ENetAddress& address) {
  const ENetSocket s = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
  if (s == ENET_SOCKET_NULL) return s;
  if (enet_socket_bind(s, &address) != 0 || enet_socket_set_option(s, ENET_SOCKOPT_NONBLOCK, 1) != 0 ||
      enet_socket_get_address(s, &address) != 0) {
    enet_socket_destroy(s);
    return ENET_SOCKET_NULL;
  }
  return s;
}

}  // namespace

std::uint64_t steadyMs() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

UdpTransport::~UdpTransport() {
  for (auto& [id, s] : sockets_) enet_socket_destroy(s);
}

bool UdpTransport::open(const ENetAddress& bindAddress, std::string& error) {
  ENetAddress address = bindAddress;
  const ENetSocket s = boundSocket(address);
  if (s == ENET_SOCKET_NULL) {
    error = "could not open UDP port " + std::to_string(bindAddress.port) + " (already in use?)";
    return false;
  }
  bind_ = bindAddress;
  port_ = address.port;
  sockets_[kServerSocket] = s;
  return true;
}

void UdpTransport::service(Server& server, int waitMs, std::uint64_t nowMs) {
  std::vector<pollfd> fds;
  std::vector<int> ids;
  for (const auto& [id, s] : sockets_) {
    fds.push_back(pollfd{s, POLLIN, 0});
    ids.push_back(id);
  }
  // Also returns when a signal interrupts the wait, so the caller's loop can check its stop flag.
  if (::poll(fds.data(), fds.size(), waitMs) <= 0) return;
  for (std::size_t i = 0; i < fds.size(); ++i) {
    if ((fds[i].revents & (POLLIN | POLLERR)) == 0) continue;
    // What stays queued after 256 reads makes the next poll return at once.
    for (int n = 0; n < kReadsPerSocket; ++n) {
      // The server may close this relay while handling a datagram.
      const auto open = sockets_.find(ids[i]);
      if (open == sockets_.end()) break;
      ENetBuffer buffer;
      buffer.data = buffer_.data();
      buffer.dataLength = buffer_.size();
      ENetAddress from{};
      const int got = enet_socket_receive(open->second, &from, &buffer, 1);
      if (got == 0) break;    // nothing more
      if (got < 0) continue;  // a cut or failed datagram: the next one
      server.onDatagram(ids[i], from, buffer_.data(), static_cast<std::size_t>(got), nowMs);
    }
  }
}

void UdpTransport::send(int socket, const ENetAddress& to, const std::uint8_t* data, std::size_t size) {
  const auto s = sockets_.find(socket);
  if (s == sockets_.end() || size == 0) return;
  ENetBuffer buffer;
  // ENetBuffer has no const form; sending only reads the bytes.
  buffer.data = const_cast<std::uint8_t*>(data);
  buffer.dataLength = size;
  enet_socket_send(s->second, &to, &buffer, 1);
}

int UdpTransport::openRelay(std::uint16_t& port) {
  ENetAddress address = bind_;
  // The relay shares the server's bind address, but its port is taken, so the system picks
  // another.
  address.port = 0;
  const ENetSocket s = boundSocket(address);
  if (s == ENET_SOCKET_NULL) return -1;
  const int id = nextRelay_++;
  if (nextRelay_ <= 0) nextRelay_ = 1;
  sockets_[id] = s;
  port = address.port;
  return id;
}

void UdpTransport::closeRelay(int socket) {
  const auto s = sockets_.find(socket);
  // The server's own socket is refused here and stays open until destruction.
  if (s == sockets_.end() || socket == kServerSocket) return;
  enet_socket_destroy(s->second);
  sockets_.erase(s);
}

}  // namespace joinserver
