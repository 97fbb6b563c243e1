#pragma once
// The inside of net::Session, shared by the session proper (session.cpp) and
// the join-code hooks (join_code.cpp). Not for users of the session.
#include <enet/enet.h>

#include <cstdint>
#include <string>
#include <vector>

#include "net/line_limiter.h"
#include "net/session.h"

namespace net {

// A relay binding of the join-code client: a remote player whose address is
// a relay's came through the relay.
struct RelayEntry {
  std::uint32_t joinId = 0;
  ENetAddress relay{};
  std::uint64_t token = 0;
  bool bound = false;
  std::uint32_t until = 0;
  std::uint32_t nextSend = 0;
};

// ENet's per-peer user data of a refused connection.
inline constexpr std::uintptr_t kRefusedPeer = 255;

struct Session::Impl {
  explicit Impl(const SessionConfig& config);

  int maxPeers = 6;
  std::uint32_t versionHash = 0;
  SessionState state = SessionState::Closed;
  ENetHost* enetHost = nullptr;   // null when closed; destroyed by close() or a lost link
  ENetPeer* hostPeer = nullptr;   // client: the connection to the host
  std::vector<ENetPeer*> slots;   // index 0 (the host) always empty
  std::string target;
  std::vector<std::string> slotAddresses;  // kept after a player leaves
  std::string joinCodeServer;
  bool relayOnly = false;
  bool rendezvousActive = false;
  ENetAddress serverAddress{};
  std::vector<SessionEvent> events;

  // Join-code client state; the client itself is not built yet, so only what
  // the session reads is here.
  std::string joinCode;
  std::uint64_t hostToken = 0;
  std::vector<RelayEntry> relays;
  bool connectedViaRelay = false;
  Reason pendingFailure = Reason::None;

  std::uint32_t timeoutMinimumMs = 3000;
  std::uint32_t timeoutMaximumMs = 6000;
  // Refusal lines per remote machine: anyone can knock as often as they like.
  LineLimiter refusalLines;

  // [session.cpp]
  void log(const std::string& line);
  void queue(SessionEvent event);
  void flushQueue(std::vector<SessionEvent>& out);
  void handleEvent(const ENetEvent& event);
  void acceptOrRefuse(ENetPeer* peer, std::uint32_t connectData);
  void configureThrottle(ENetPeer* peer);
  void send(ENetPeer* peer, const std::vector<std::uint8_t>& message, bool reliable);
  bool isRelayAddress(const ENetAddress& address) const;
  int slotOf(const ENetPeer* peer) const;  // -1 unless the peer holds its slot
  void closeTransport();

  // [join_code.cpp] Where the join-code client plugs in.
  void startRegistration(std::uint32_t now);
  bool startJoinByCode(const std::string& code, std::string& error);
  void rendezvousStep(std::uint32_t now);
  void withdrawAndReset();
  void fail(Reason reason);
  void onRendezvousPacket(std::uint8_t type, const std::uint8_t* payload, std::size_t size,
                          const ENetAddress& sender, std::uint32_t now);
};

// The implementation inside Session::poll on this thread; ENet's intercept
// callback gets no user pointer and finds its session here.
extern thread_local Session::Impl* currentSession;

}  // namespace net
