#pragma once
// The inside of net::Session, shared by the session proper (session.cpp) and
// the join-code hooks (join_code.cpp). Not for users of the session.
#include <enet/enet.h>

#include <cstdint>
#include <string>
#include <vector>

#include "net/join_code.h"
#include "net/line_limiter.h"
#include "net/session.h"

namespace net {

// A relay binding of the join-code client: a remote player whose address is
// a relay's came through the relay. `until`: while unbound, when the binding
// gives up; on a host once bound, when it is dropped unless a player holds a
// slot through it.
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

  // Join-code client state (join_code_client.cpp). Times are ENet's
  // milliseconds. Host side:
  std::string joinCode;                  // the code the server gave; empty while none
  std::uint64_t hostToken = 0;           // kept across closing: hosting again asks for the same code
  std::uint32_t registerStart = 0;
  std::uint32_t nextRegister = 0;
  std::uint32_t lastCodeAssigned = 0;
  bool serverLost = false;
  std::vector<PunchEntry> punches;
  std::vector<std::uint32_t> seenJoinIds;               // announced joins, oldest first, at most 256
  std::vector<std::vector<std::uint64_t>> seenJoinAddresses;  // the addresses each announce named
  // Both sides:
  std::vector<RelayEntry> relays;
  // Joiner side:
  JoinPhase joinPhase = JoinPhase::None;
  std::string wantedCode;
  std::uint32_t requestId = 0;
  std::uint32_t joinId = 0;
  std::uint32_t phaseStart = 0;
  std::uint32_t nextSend = 0;
  std::vector<std::uint64_t> candidates;  // the host's addresses, packed
  bool pathFound = false;
  bool pathRelayed = false;
  bool connectedViaRelay = false;
  ENetAddress pathAddress{};
  Reason pendingFailure = Reason::None;

  std::uint32_t timeoutMinimumMs = 3000;
  std::uint32_t timeoutMaximumMs = 6000;
  // Refusal lines per remote machine: anyone can knock as often as they like.
  LineLimiter refusalLines;
  // Lines of announced joiners: a flood of lookups of our code is announced
  // to us one join at a time. Keyed by nothing (one window for all), on the
  // join-code client's millisecond clock.
  LineLimiter joinerLines;

  // [session.cpp]
  void log(const std::string& line);
  void queue(SessionEvent event);
  void flushQueue(std::vector<SessionEvent>& out);
  void handleEvent(const ENetEvent& event);
  void acceptOrRefuse(ENetPeer* peer, std::uint32_t connectData);
  void configureThrottle(ENetPeer* peer);
  void send(ENetPeer* peer, const std::vector<std::uint8_t>& message, bool reliable);
  bool isRelayAddress(const ENetAddress& address) const;
  bool slotHeldFrom(const ENetAddress& address) const;  // a player's peer has that address
  int slotOf(const ENetPeer* peer) const;  // -1 unless the peer holds its slot
  // The goodbyes of closing, acknowledged where a link is up: a client's
  // to its host, a host's to its players; waits a short while for answers.
  void sayGoodbyes();
  bool awaitingGoodbye() const;  // a host peer or a player not yet gone
  void closeTransport();

  // [join_code_client.cpp] The join-code client.
  void startRegistration(std::uint32_t now);
  bool startJoinByCode(const std::string& code, std::string& error);
  void rendezvousStep(std::uint32_t now);
  void withdrawAndReset();
  void fail(Reason reason);
  void onRendezvousPacket(std::uint8_t type, Reader& payload, const ENetAddress& sender,
                          std::uint32_t now);
  void stepRelays(std::uint32_t now);
  void stepHost(std::uint32_t now);
  void stepJoiner(std::uint32_t now);
  void sendToServer(const Writer& datagram);
  void queueServerLost();
  ENetAddress lanAddress() const;
  bool fromServer(const ENetAddress& sender) const;
  int seenJoinIndex(std::uint32_t id) const;  // -1 when not announced
  void onCodeAssigned(Reader& in, std::uint32_t now);
  void onLookupAnswer(Reader& in, std::uint32_t now);
  void onJoinerAnnounce(Reader& in, std::uint32_t now);
  void onPunch(Reader& in, const ENetAddress& sender);
  void onRelayAssigned(Reader& in, std::uint32_t now);
  void onRelayBound(Reader& in, const ENetAddress& sender, std::uint32_t now);
};

// The implementation inside Session::poll on this thread; ENet's intercept
// callback gets no user pointer and finds its session here.
extern thread_local Session::Impl* currentSession;

}  // namespace net
