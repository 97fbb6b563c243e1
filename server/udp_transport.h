#pragma once
// The join-code server's sockets: its own UDP port and one more per relay,
// all on the address it was told to bind, serviced from one thread.
#include <enet/enet.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "server/join_code_server.h"

namespace joinserver {

class UdpTransport : public Transport {
public:
  UdpTransport() = default;
  ~UdpTransport() override;
  UdpTransport(const UdpTransport&) = delete;
  UdpTransport& operator=(const UdpTransport&) = delete;

  // Binds the server's socket (port 0: the system picks); false with a text.
  bool open(const ENetAddress& bindAddress, std::string& error);
  std::uint16_t port() const { return port_; }

  // Waits at most waitMs for datagrams on any socket, then hands every one
  // that has arrived (a bounded number per socket) to the server.
  void service(Server& server, int waitMs, std::uint64_t nowMs);

  void send(int socket, const ENetAddress& to, const std::uint8_t* data, std::size_t size) override;
  int openRelay(std::uint16_t& port) override;
  void closeRelay(int socket) override;

private:
  ENetAddress bind_{};
  std::uint16_t port_ = 0;
  std::map<int, ENetSocket> sockets_;  // kServerSocket and the relays
  int nextRelay_ = 1;
  std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(65536);
};

// Milliseconds of a clock that never goes back.
std::uint64_t steadyMs();

}  // namespace joinserver
