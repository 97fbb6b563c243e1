#pragma once
// The network session: one UDP endpoint over ENet, either the host of a game
// (slot 0 is the host itself, slots 1.. the remote players) or a client of
// one host. Nothing runs on its own thread: the frame calls poll(), which
// services the socket without waiting and hands out what happened as
// SessionEvent records. Channel 0 carries reliable messages, channel 1
// unreliable ones.
//
// [SECTION] States, event kinds and reasons
// [SECTION] Configuration and event records
// [SECTION] Statistics
// [SECTION] Session
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/byte_io.h"
#include "net/version.h"

namespace net {

// ---------------------------------------------------------------------------
// [SECTION] States, event kinds and reasons
// ---------------------------------------------------------------------------
enum class SessionState : int { Closed = 0, Hosting = 1, Connecting = 2, Connected = 3 };

enum class SessionEventKind : int {
  PeerJoined = 0,
  PeerLeft = 1,
  PeerRefused = 2,
  Message = 3,
  Connected = 4,
  ConnectionEnded = 5,
  JoinCode = 6,
  JoinCodeServerLost = 7,
};

// Why a connection ended or was refused. 1 to 4 also travel as ENet
// disconnect data, so their values are part of what peers speak.
enum class Reason : int {
  None = 0,
  ServerFull = 1,
  WrongVersion = 2,
  HostClosed = 3,
  Left = 4,
  NoSuchCode = 5,
  ServerSilent = 6,
  Unreachable = 7,
  TooManyTries = 8,
};

// The player-facing text of a reason; any unknown value (0 included) reads as
// a lost connection. A constant string: callers may keep the pointer.
const char* reasonText(int reason);
inline const char* reasonText(Reason reason) { return reasonText(static_cast<int>(reason)); }

// ---------------------------------------------------------------------------
// [SECTION] Configuration and event records
// ---------------------------------------------------------------------------
struct SessionConfig {
  int maxPeers = 6;                          // slots including the host's; clamped to 1..64
  std::uint32_t versionHash = kVersionHash;  // sent as connect data, compared by the host
  std::string joinCodeServer;                // "host[:port]"; empty: by address only
  bool relayOnly = false;                    // a joiner by code asks for the relay at once
  // How long an unanswered connection lives (ENet's peer time-out minimum and
  // maximum, ms). The game keeps the defaults; tests shorten them.
  std::uint32_t timeoutMinimumMs = 3000;
  std::uint32_t timeoutMaximumMs = 6000;
};

struct SessionEvent {
  SessionEventKind kind = SessionEventKind::Message;
  std::uint8_t slot = 0;            // host: the remote player's slot; client: 0
  std::vector<std::uint8_t> data;   // Message: the whole message, type byte first
  std::string text;                 // address, target, join code or server, by kind
  int reason = 0;                   // a Reason, or what the peer sent as disconnect data
  bool neverConnected = false;      // ConnectionEnded: the connection never came up
  bool relayed = false;             // PeerJoined / Connected: through the join-code relay
};

// ---------------------------------------------------------------------------
// [SECTION] Statistics
// ---------------------------------------------------------------------------
struct PeerStats {
  bool valid = false;  // false for an empty or out-of-range slot, or no host peer
  std::uint32_t roundTripMs = 0;
  std::uint32_t roundTripVarianceMs = 0;
  float packetLoss = 0;  // fraction of packets lost
  std::uint32_t mtu = 0;
  std::uint32_t packetsSent = 0;
  std::uint32_t packetsLost = 0;
  std::uint32_t packetThrottle = 0;
  std::string address;
  bool relayed = false;
};

struct TrafficCounters {
  std::uint64_t bytesSent = 0;
  std::uint64_t bytesReceived = 0;
  std::uint64_t packetsSent = 0;
  std::uint64_t packetsReceived = 0;
};

// ---------------------------------------------------------------------------
// [SECTION] Session
// ---------------------------------------------------------------------------
class Session {
public:
  // The first session of the process initialises ENet; a failure throws
  // std::runtime_error("ENet failed to initialize").
  explicit Session(const SessionConfig& config = {});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Both close first. False with an error text, leaving the session Closed.
  // Port 0 hosts on a port the system picks (targetText() names it).
  bool host(std::uint16_t port, std::string& error);
  // target: "host", "host:port" or (with a join-code server) a join code.
  bool join(const std::string& target, std::uint16_t defaultPort, std::string& error);
  // Disconnects everyone and frees the socket; harmless in any state.
  void close();

  // Services the network without waiting and appends the events, at most
  // kMaxEventsPerPoll of ENet's; the rest come with the next poll.
  void poll(std::vector<SessionEvent>& out);
  static constexpr int kMaxEventsPerPoll = 4096;

  // message: the whole message, its first byte the message type. Reliable
  // messages go on channel 0, the others unreliable on channel 1. Calls that
  // do not fit the state (not hosting, empty slot, not connected) do nothing.
  void broadcast(const std::vector<std::uint8_t>& message, bool reliable, int exceptSlot = -1);
  void sendTo(std::uint8_t slot, const std::vector<std::uint8_t>& message, bool reliable);
  void sendToHost(const std::vector<std::uint8_t>& message, bool reliable);
  void broadcast(const Writer& message, bool reliable, int exceptSlot = -1) {
    broadcast(message.bytes, reliable, exceptSlot);
  }
  void sendTo(std::uint8_t slot, const Writer& message, bool reliable) {
    sendTo(slot, message.bytes, reliable);
  }
  void sendToHost(const Writer& message, bool reliable) { sendToHost(message.bytes, reliable); }

  SessionState state() const;
  int peerCount() const;  // occupied remote slots
  int maxPeers() const;   // slots including the host's, after clamping
  std::uint32_t pingMs() const;
  // Hosting: "port " and the port; joining: host part ":" port (or the code).
  std::string targetText() const;
  std::string joinCode() const;
  std::uint64_t hostToken() const;
  void setHostToken(std::uint64_t token);
  PeerStats peerStats(std::uint8_t slot) const;
  // Bytes and packets since the last call (and resets them); zero when closed.
  TrafficCounters takeTraffic();

  // The join-code client's entry points: poll() drives them with ENet's
  // clock and the intercept's datagrams; tests drive them with their own.
  // payload: the bytes after the type byte.
  void onRendezvousPacket(std::uint8_t type, Reader& payload, const ENetAddress& sender,
                          std::uint32_t now);
  void rendezvousStep(std::uint32_t now);
  // Records the join's failure unless one is recorded; the next poll ends
  // the join with it.
  void fail(Reason reason);

  struct Impl;

private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace net
