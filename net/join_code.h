#pragma once
// Join codes and the datagrams of the join-code server, which share the game's
// UDP socket: every such datagram starts with a four-byte magic, and ENet's
// intercept takes them out before ENet sees them. The layouts here are what
// the game and the join-code server (server/) both speak.
#include <enet/enet.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/byte_io.h"

namespace net {

// 7a d2 52 5b on the wire.
inline constexpr std::uint32_t kRendezvousMagic = 0x5b52d27au;
inline constexpr std::uint16_t kDefaultJoinCodePort = 1200;
inline constexpr const char* kJoinCodeAlphabet = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";

enum class RendezvousType : std::uint8_t {
  Register = 1,        // host to server: u32 version, address LAN, u64 host token
  CodeAssigned = 2,    // server to host: u64 host token, code
  Withdraw = 3,        // host to server: u64 host token
  Lookup = 4,          // joiner to server: code, u32 version, address LAN, u32 request id
  LookupAnswer = 5,    // server to joiner: u32 request id, u8 status, u32 join id, address public, address LAN
  JoinerAnnounce = 6,  // server to host: u32 join id, address public, address LAN
  Punch = 7,           // host and joiner to each other: u32 join id, u8 answer flag
  RelayRequest = 8,    // joiner to server: u32 join id
  RelayAssigned = 9,   // server to host and joiner: u32 join id, u16 relay port, u64 relay token
  RelayBind = 10,      // host and joiner to the relay: u64 relay token
  RelayBound = 11,     // relay to host and joiner: u64 relay token
};

// Whole datagram sizes, magic and type included.
inline constexpr std::size_t kRegisterSize = 23;
inline constexpr std::size_t kCodeAssignedSize = 16;
inline constexpr std::size_t kWithdrawSize = 13;
inline constexpr std::size_t kLookupSize = 22;
inline constexpr std::size_t kLookupAnswerSize = 26;
inline constexpr std::size_t kJoinerAnnounceSize = 21;
inline constexpr std::size_t kPunchSize = 10;
inline constexpr std::size_t kRelayRequestSize = 9;
inline constexpr std::size_t kRelayAssignedSize = 19;
inline constexpr std::size_t kRelayBindSize = 13;
inline constexpr std::size_t kRelayBoundSize = 13;

// The status byte of a lookup answer; anything above 2 means "too many tries".
enum class LookupStatus : std::uint8_t { Found = 0, NoSuchCode = 1, WrongVersion = 2, TooManyTries = 3 };

// A joiner's way through the protocol.
enum class JoinPhase : int { None = 0, Lookup = 1, Punching = 2, RelayRequest = 3, RelayBind = 4 };

// A host's punch job for one announced joiner.
struct PunchEntry {
  std::uint32_t joinId = 0;
  std::vector<std::uint64_t> candidates;  // packed addresses
  std::uint32_t until = 0;
  std::uint32_t nextSend = 0;
};

// Typed text to a three-character code: letters become capitals, ' ' and '-'
// drop out, anything else outside the alphabet gives "" as does any length
// other than three.
std::string normalizeJoinCode(const std::string& text);
// Exactly three characters of the alphabet, as the wire must carry them.
bool isJoinCode(const std::string& code);

// True (and the type) for a datagram of at least five bytes that starts with
// the magic; type 0 is left to ENet.
bool readRendezvousHeader(const std::uint8_t* data, std::size_t size, std::uint8_t& type);

// A writer holding the magic and the type; the caller adds the payload.
Writer makeRendezvousPacket(RendezvousType type);

// Host in the low 32 bits, port in the next 16: an address as one number for
// the candidate lists.
std::uint64_t packAddress(const ENetAddress& address);
ENetAddress unpackAddress(std::uint64_t packed);
// Both host and port non-zero.
bool addressIsSet(const ENetAddress& address);

// "host[:port]" (split at the last ':', port 1200 when none, the port must not
// be 0) resolved into an address; false when it does not resolve.
bool parseAddress(const std::string& text, ENetAddress& out);

// This machine's address on the way to `server`, with `localPort`: what
// players on the same network reach it by. All zero when it can't be found.
ENetAddress localAddressToward(const ENetAddress& server, std::uint16_t localPort);

// One datagram through the ENet host's own socket; lost datagrams are made up
// for by the senders' timers, so the result is not looked at.
void sendDatagram(ENetHost* host, const ENetAddress& to, const std::vector<std::uint8_t>& bytes);

// A fresh number from the system's random source; never 0.
std::uint32_t randomU32();
std::uint64_t randomU64();

// ENet's intercept callback: 1 for a join-code datagram (consumed), else 0.
int ENET_CALLBACK rendezvousIntercept(ENetHost* host, ENetEvent* event);

// Times are ENet's wrapping 32-bit milliseconds: a time is reached when the
// difference, as a signed number, is not negative.
inline bool timeReached(std::uint32_t time, std::uint32_t now) {
  return static_cast<std::int32_t>(now - time) >= 0;
}

}  // namespace net
