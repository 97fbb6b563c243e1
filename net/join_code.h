#pragma once
// Join codes and the datagrams of the join-code server, which share the game's
// UDP socket: every such datagram starts with a four-byte magic, and ENet's
// intercept takes them out before ENet sees them.
#include <enet/enet.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace net {

// 7a d2 52 5b on the wire.
inline constexpr std::uint32_t kRendezvousMagic = 0x5b52d27au;
inline constexpr std::uint16_t kDefaultJoinCodePort = 1200;
inline constexpr const char* kJoinCodeAlphabet = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";

// Typed text to a three-character code: letters become capitals, ' ' and '-'
// drop out, anything else outside the alphabet gives "" as does any length
// other than three.
std::string normalizeJoinCode(const std::string& text);

// True (and the type) for a datagram of at least five bytes that starts with
// the magic; type 0 is left to ENet.
bool readRendezvousHeader(const std::uint8_t* data, std::size_t size, std::uint8_t& type);

// ENet's intercept callback: 1 for a join-code datagram (consumed), else 0.
int ENET_CALLBACK rendezvousIntercept(ENetHost* host, ENetEvent* event);

}  // namespace net
