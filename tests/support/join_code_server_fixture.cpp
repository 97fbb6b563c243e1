/*
 * Wires the join-code server to a loopback UDP socket through the filter, and hands out session
 * settings that point at it; each service() call moves traffic first and timers second.
 */
#include "support/join_code_server_fixture.h"

#include <stdexcept>

#include "net/join_code.h"

namespace test_support {

JoinCodeServerFixture::JoinCodeServerFixture(const joinserver::Limits& limits) : server(filter, limits) {
  ENetAddress bind{};
  enet_address_set_host_ip(&bind, "127.0.0.1");
  bind.port = 0;
  std::string error;
  if (!udp.open(bind, error)) throw std::runtime_error("join-code server: " + error);
  // The callback holds this object's address, so the fixture must stay where it was built.
  server.log = [this](const std::string& line) { lines.push_back(line); };
}

void JoinCodeServerFixture::service() {
  udp.service(server, 0, joinserver::steadyMs());
  server.tick(joinserver::steadyMs());
}

net::SessionConfig JoinCodeServerFixture::sessionConfig(bool relayOnly) const {
  net::SessionConfig config = loopbackConfig();
  config.joinCodeServer = address();
  config.relayOnly = relayOnly;
  return config;
}

std::uint8_t rendezvousType(const std::uint8_t* data, std::size_t size) {
  std::uint8_t type = 0;
  return net::readRendezvousHeader(data, size, type) ? type : 0;
}

}  // namespace test_support
