#pragma once
// A UDP socket on 127.0.0.1 that never answers: a host or a join-code server
// that does not reply.
#include <enet/enet.h>

#include <cstdint>
#include <string>

namespace test_support {

struct SilentPort {
  ENetSocket socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
  std::uint16_t port = 0;
  SilentPort() {
    ENetAddress a{};
    enet_address_set_host_ip(&a, "127.0.0.1");
    a.port = 0;
    if (socket != ENET_SOCKET_NULL && enet_socket_bind(socket, &a) == 0 &&
        enet_socket_get_address(socket, &a) == 0)
      port = a.port;
  }
  ~SilentPort() {
    if (socket != ENET_SOCKET_NULL) enet_socket_destroy(socket);
  }
  SilentPort(const SilentPort&) = delete;
  SilentPort& operator=(const SilentPort&) = delete;
  std::string address() const { return "127.0.0.1:" + std::to_string(port); }
};

}  // namespace test_support
