// orvane_join_server: the join-code server and its relay as a program of its
// own, for a LAN, a test or a machine on the internet. The game reaches it
// through its "rendezvous" setting (or --rendezvous host[:port]).
//
//   orvane_join_server [--port 1200] [--bind ADDRESS] [--lookups-per-minute 12]
//                      [--max-hosts 4096] [--max-relays 256] [--max-relays-per-machine 4]
//                      [--no-announce]
//
// --no-announce is for tests: the server never tells a host of its joiners,
// as if every announce were lost, so only the relay can bring them together.
#include <enet/enet.h>

#include <atomic>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "server/join_code_server.h"
#include "server/udp_transport.h"

namespace {

std::atomic<bool> stopRequested{false};

void onStopSignal(int) { stopRequested = true; }

bool parseCount(std::string_view text, long long low, long long high, long long& out) {
  long long v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high) return false;
  out = v;
  return true;
}

int usage(const std::string& problem) {
  std::cerr << problem << "\n"
            << "usage: orvane_join_server [--port N] [--bind ADDRESS] [--lookups-per-minute N]"
               " [--max-hosts N] [--max-relays N] [--max-relays-per-machine N] [--no-announce]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::cout.setf(std::ios::unitbuf);  // a line at a time, for scripts that wait on one
  ENetAddress bind{};
  bind.host = ENET_HOST_ANY;
  bind.port = 1200;
  joinserver::Limits limits;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--help") return usage("the join-code server of Orvane");
    if (option == "--no-announce") {
      limits.announceJoiners = false;
      continue;
    }
    if (i + 1 >= argc) return usage(option + " needs a value");
    const std::string value = argv[++i];
    long long n = 0;
    if (option == "--port" && parseCount(value, 0, 65535, n)) {
      bind.port = static_cast<enet_uint16>(n);
    } else if (option == "--bind") {
      if (enet_address_set_host(&bind, value.c_str()) != 0) return usage("cannot resolve '" + value + "'");
    } else if (option == "--lookups-per-minute" && parseCount(value, 0, 100000, n)) {
      limits.lookupsPerMinute = static_cast<int>(n);
    } else if (option == "--max-hosts" && parseCount(value, 1, 30000, n)) {
      limits.maxHosts = static_cast<std::size_t>(n);
    } else if (option == "--max-relays" && parseCount(value, 0, 512, n)) {
      limits.maxRelays = static_cast<std::size_t>(n);
    } else if (option == "--max-relays-per-machine" && parseCount(value, 1, 512, n)) {
      limits.maxRelaysPerMachine = static_cast<std::size_t>(n);
    } else {
      return usage("bad option " + option + " " + value);
    }
  }

  if (enet_initialize() != 0) {
    std::cerr << "ENet failed to initialize\n";
    return 1;
  }
  int rc = 0;
  {
    joinserver::UdpTransport transport;
    std::string error;
    if (!transport.open(bind, error)) {
      std::cerr << error << "\n";
      rc = 1;
    } else {
      std::signal(SIGINT, onStopSignal);
      std::signal(SIGTERM, onStopSignal);
      joinserver::Server server(transport, limits);
      std::cout << "join-code server on UDP port " << transport.port() << "\n";
      while (!stopRequested) {
        transport.service(server, 100, joinserver::steadyMs());
        server.tick(joinserver::steadyMs());
      }
      std::cout << "join-code server stopped\n";
    }
  }
  enet_deinitialize();
  return rc;
}
