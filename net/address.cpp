/*
 * Turns ENet addresses into text, compares them and splits typed targets; it keeps no state and
 * resolves no names, so a host part that splits well can still fail to resolve.
 */
#include "net/address.h"

#include <cstring>

namespace net {

std::string hostText(const ENetAddress& address) {
  unsigned char b[4];
  std::memcpy(b, &address.host, 4);
  return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
         std::to_string(b[3]);
}

std::string addressText(const ENetAddress& address) {
  return hostText(address) + ":" + std::to_string(address.port);
}

std::string peerAddressText(const ENetPeer* peer) {
  return peer ? addressText(peer->address) : std::string();
}

bool sameAddress(const ENetAddress& a, const ENetAddress& b) {
  return a.host == b.host && a.port == b.port;
}

bool splitTarget(const std::string& target, std::uint16_t defaultPort, std::string& hostPart,
                 std::uint16_t& port) {
  const auto colon = target.rfind(':');
  if (colon == std::string::npos) {
    hostPart = target;
    port = defaultPort;
    return !hostPart.empty();
  }
  hostPart = target.substr(0, colon);
  const std::string digits = target.substr(colon + 1);
  // Ten digits keep value at 9,999,999,999 at most, so the 64-bit sum below cannot wrap; leading
  // zeros count, so "0000001200" still reads as 1200. On a false return hostPart has already been
  // overwritten, but port has not.
  if (hostPart.empty() || digits.empty() || digits.size() > 10) return false;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // A port past 65535 (or 0) names no port: cutting it to 16 bits would send
  // the player to some other port than the one typed.
  if (value == 0 || value > 0xffffu) return false;
  port = static_cast<std::uint16_t>(value);
  return true;
}

}  // namespace net
