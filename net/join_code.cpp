// Join codes, the datagram layouts' helpers and the intercept that takes
// join-code datagrams off the game's socket.
#include "net/join_code.h"

#include <chrono>
#include <cstring>
#include <random>

#include "net/address.h"
#include "net/session_impl.h"

namespace net {

std::string normalizeJoinCode(const std::string& text) {
  std::string code;
  for (char c : text) {
    // Separators are skipped before the length counts, so "ab-c" becomes "ABC".
    if (c == ' ' || c == '-') continue;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // strchr also finds the terminator of the alphabet, so a zero byte has to be refused on its
    // own.
    if (c == '\0' || std::strchr(kJoinCodeAlphabet, c) == nullptr) return {};
    code.push_back(c);
    if (code.size() > 3) return {};
  }
  return code.size() == 3 ? code : std::string();
}

bool isJoinCode(const std::string& code) {
  // Comparing with the normalized form refuses what typing may contain: "abc" normalizes to "ABC"
  // and so is not a code itself.
  return code.size() == 3 && normalizeJoinCode(code) == code;
}

bool readRendezvousHeader(const std::uint8_t* data, std::size_t size, std::uint8_t& type) {
  // Four magic bytes and the type; rendezvousIntercept relies on this minimum when it subtracts 5
  // from the length.
  if (data == nullptr || size < 5) return false;
  const std::uint32_t magic = static_cast<std::uint32_t>(data[0]) |
                              static_cast<std::uint32_t>(data[1]) << 8 |
                              static_cast<std::uint32_t>(data[2]) << 16 |
                              static_cast<std::uint32_t>(data[3]) << 24;
  if (magic != kRendezvousMagic || data[4] == 0) return false;
  type = data[4];
  return true;
}

Writer makeRendezvousPacket(RendezvousType type) {
  Writer w;
  w.putU32(kRendezvousMagic);
  w.putU8(static_cast<std::uint8_t>(type));
  return w;
}

std::uint64_t packAddress(const ENetAddress& address) {
  // The port is widened before the shift, since it would not fit otherwise. Host 0x0100007f with
  // port 1200 (0x4b0) packs to 0x4b00100007f.
  return static_cast<std::uint64_t>(address.host) | static_cast<std::uint64_t>(address.port) << 32;
}

ENetAddress unpackAddress(std::uint64_t packed) {
  ENetAddress a{};
  a.host = static_cast<enet_uint32>(packed & 0xffffffffu);
  a.port = static_cast<enet_uint16>((packed >> 32) & 0xffffu);
  return a;
}

bool addressIsSet(const ENetAddress& address) { return address.host != 0 && address.port != 0; }

bool parseAddress(const std::string& text, ENetAddress& out) {
  std::string hostPart;
  std::uint16_t port = 0;
  // Resolves into a local first, so out keeps its old value on failure.
  ENetAddress a{};
  if (!splitTarget(text, kDefaultJoinCodePort, hostPart, port) || port == 0 ||
      enet_address_set_host(&a, hostPart.c_str()) != 0)
    return false;
  a.port = port;
  out = a;
  return true;
}

ENetAddress localAddressToward(const ENetAddress& server, std::uint16_t localPort) {
  ENetAddress local{};
  // Connecting a UDP socket sends nothing; it only makes the system choose
  // the interface, whose address the socket then reports.
  const ENetSocket probe = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
  // An all-zero result fails addressIsSet, so candidateList leaves it out on the receiving side.
  if (probe == ENET_SOCKET_NULL) return local;
  ENetAddress found{};
  if (enet_socket_connect(probe, &server) == 0 && enet_socket_get_address(probe, &found) == 0 &&
      found.host != 0) {
    // Only the host is taken: the probe has a port of its own, while peers must reach the game's
    // socket.
    local.host = found.host;
    local.port = localPort;
  }
  enet_socket_destroy(probe);
  return local;
}

void sendDatagram(ENetHost* host, const ENetAddress& to, const std::vector<std::uint8_t>& bytes) {
  if (host == nullptr || bytes.empty()) return;
  ENetBuffer buffer;
  // ENetBuffer holds a non-const pointer; sending only reads through it.
  buffer.data = const_cast<std::uint8_t*>(bytes.data());
  buffer.dataLength = bytes.size();
  enet_socket_send(host->socket, &to, &buffer, 1);
}

namespace {

// The system's random source, with the clock as a last resort where it has
// none (a request id only has to differ from the last few).
std::uint64_t randomBits() {
  try {
    static thread_local std::random_device device;
    return static_cast<std::uint64_t>(device()) << 32 | device();
  } catch (...) {
    static thread_local std::uint64_t state =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    // Each call steps the state, so two calls within one clock tick still differ.
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
}

}  // namespace

std::uint32_t randomU32() {
  for (;;) {
    // Zero is tested after the cut to 32 bits, because a non-zero 64-bit draw can have an empty
    // low half.
    const auto v = static_cast<std::uint32_t>(randomBits());
    if (v != 0) return v;
  }
}

std::uint64_t randomU64() {
  for (;;) {
    const std::uint64_t v = randomBits();
    if (v != 0) return v;
  }
}

int ENET_CALLBACK rendezvousIntercept(ENetHost* host, ENetEvent* event) {
  (void)event;
  std::uint8_t type = 0;
  if (!readRendezvousHeader(host->receivedData, host->receivedDataLength, type)) return 0;
  // A datagram outside a poll, or for another host, is consumed and dropped.
  if (currentSession != nullptr && currentSession->enetHost == host) {
    // The reader views ENet's receive buffer without a copy, so the handler has to take what it
    // needs before it returns.
    Reader payload(host->receivedData + 5, host->receivedDataLength - 5);
    currentSession->onRendezvousPacket(type, payload, host->receivedAddress, enet_time_get());
  }
  // Types the session does not know are consumed too, so ENet never parses them as its own
  // traffic.
  return 1;
}

}  // namespace net
