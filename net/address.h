#pragma once
// ENet addresses as the log and the events show them, and the parsing of
// typed "host[:port]" targets.
#include <enet/enet.h>

#include <cstdint>
#include <string>

namespace net {

// The four host bytes in memory order as a dotted quad, ":" and the port.
std::string addressText(const ENetAddress& address);
std::string peerAddressText(const ENetPeer* peer);
// Only the dotted quad: what a remote machine is known by in the log,
// whatever port it sends from.
std::string hostText(const ENetAddress& address);
bool sameAddress(const ENetAddress& a, const ENetAddress& b);

// Splits a typed target at its last ':' into a host part and a decimal port
// (defaultPort when there is no ':'). False for an empty host part or a port
// that is not a decimal number from 1 to 65535.
bool splitTarget(const std::string& target, std::uint16_t defaultPort, std::string& hostPart,
                 std::uint16_t& port);

}  // namespace net
