// The network session over ENet.
//
// [SECTION] Reasons
// [SECTION] ENet start-up
// [SECTION] Construction, hosting and joining
// [SECTION] Polling and ENet's events
// [SECTION] Sending
// [SECTION] Closing
// [SECTION] Queries
#include "net/session.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <stdexcept>

#include "net/address.h"
#include "net/join_code.h"
#include "net/session_impl.h"

namespace net {

// Drives one ENet endpoint as a host with numbered player slots or as a client with a single peer.
// Poll pulls ENet events, handleEvent turns them into queued SessionEvents, and flushQueue moves
// those to the caller. A player's slot number is stored in peer->data while slots points back at
// the peer, and slotOf accepts a peer only when the two agree. Hosting and joining both close the
// session first, so one object can be reused. This pointer names the session being polled on the
// current thread and goes back to its former value afterwards.
thread_local Session::Impl* currentSession = nullptr;

// ---------------------------------------------------------------------------
// [SECTION] Reasons
// ---------------------------------------------------------------------------
const char* reasonText(int reason) {
  // These numbers travel between machines as ENet disconnect data, so both ends must give them the
  // same meaning. The default also covers 0, which ENet delivers on a timeout, and any number the
  // other end sends that is not listed.
  switch (reason) {
    case 1: return "server full";
    case 2: return "different game version";
    case 3: return "host closed the game";
    case 4: return "left";
    case 5: return "no game with that code";
    case 6: return "the join-code server didn't answer";
    case 7: return "could not reach the host, directly or through the relay";
    case 8: return "too many tries, wait a minute";
    default: return "connection lost or timed out";
  }
}

// ---------------------------------------------------------------------------
// [SECTION] ENet start-up
// ---------------------------------------------------------------------------
namespace {

void initializeEnetOnce() {
  // A failed start is not tried again: call_once counts it as done, ok stays false, and each later
  // call throws too. The shutdown is registered only after a successful start.
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] {
    ok = enet_initialize() == 0;
    if (ok) std::atexit(enet_deinitialize);
  });
  if (!ok) throw std::runtime_error("ENet failed to initialize");
}

// Seconds on a clock that never goes back, for the log's rate limits.
double steadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The slot number is kept in the pointer's own value and the pointer is never dereferenced. Zero
// equals a null pointer and therefore means no slot.
void* slotData(std::uintptr_t slot) { return reinterpret_cast<void*>(slot); }
std::uintptr_t peerData(const ENetPeer* peer) { return reinterpret_cast<std::uintptr_t>(peer->data); }

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] Construction, hosting and joining
// ---------------------------------------------------------------------------
Session::Impl::Impl(const SessionConfig& config)
    : maxPeers(std::clamp(config.maxPeers, 1, 64)),
      versionHash(config.versionHash),
      slots(static_cast<std::size_t>(maxPeers), nullptr),
      slotAddresses(static_cast<std::size_t>(maxPeers)),
      joinCodeServer(config.joinCodeServer),
      relayOnly(config.relayOnly),
      timeoutMinimumMs(config.timeoutMinimumMs),
      timeoutMaximumMs(config.timeoutMaximumMs),
      refusalLines([this](const std::string& machine, int count) {
        // Both report callbacks capture this, so the Impl must stay at one address for its whole
        // life. Session holds it through a unique_ptr.
        log("Refused connections from " + machine + ": " + LineLimiter::suppressedText(count));
      }),
      joinerLines([this](const std::string&, int count) {
        log("Players joining by code: " + LineLimiter::suppressedText(count));
      }) {}

Session::Session(const SessionConfig& config) {
  // This comes before the Impl is made, so a failure throws out of the constructor and the
  // destructor, which uses impl_, never runs.
  initializeEnetOnce();
  impl_ = std::make_unique<Impl>(config);
}

Session::~Session() {
  close();
  // Counts in windows that are still open would vanish with the object, so they are reported here
  // while the Impl still exists.
  impl_->refusalLines.flushAll();
  impl_->joinerLines.flushAll();
}

bool Session::host(std::uint16_t port, std::string& error) {
  // Closing first destroys any earlier socket, so hosting again on the same port does not collide
  // with this session itself.
  close();
  Impl& s = *impl_;
  ENetAddress address{};
  address.host = ENET_HOST_ANY;
  address.port = port;
  // ENet gets room for maxPeers connections, but players only use slots 1 to maxPeers - 1. With
  // maxPeers 4, three players fit and a fourth connection can still be completed, which is what
  // lets acceptOrRefuse tell it that the server is full. The 2 is the channel count and the zeros
  // leave bandwidth unlimited.
  s.enetHost = enet_host_create(&address, static_cast<std::size_t>(s.maxPeers), 2, 0, 0);
  if (s.enetHost == nullptr) {
    error = "could not open UDP port " + std::to_string(port) + " (already in use?)";
    return false;
  }
  s.state = SessionState::Hosting;
  // The port is read back from ENet because a request for port 0 lets the system choose one.
  s.target = "port " + std::to_string(s.enetHost->address.port);
  s.log("Hosting on UDP port " + std::to_string(s.enetHost->address.port));
  if (!s.joinCodeServer.empty()) s.startRegistration(enet_time_get());
  return true;
}

bool Session::join(const std::string& target, std::uint16_t defaultPort, std::string& error) {
  close();
  Impl& s = *impl_;
  // A dot or colon marks the target as an address. Anything else is tried as a join code first,
  // and if it normalizes to nothing it falls through and is looked up as a host name.
  if (!s.joinCodeServer.empty() && target.find_first_of(".:") == std::string::npos) {
    const std::string code = normalizeJoinCode(target);
    if (!code.empty()) return s.startJoinByCode(code, error);
  }
  std::string hostPart;
  std::uint16_t port = 0;
  ENetAddress address{};
  // The name is looked up only when the split succeeded. The lookup can block on DNS, and it fills
  // in the host alone, so the port is set separately below.
  if (!splitTarget(target, defaultPort, hostPart, port) ||
      enet_address_set_host(&address, hostPart.c_str()) != 0) {
    error = "bad address '" + target + "'";
    return false;
  }
  address.port = port;
  s.enetHost = enet_host_create(nullptr, 1, 2, 0, 0);
  if (s.enetHost == nullptr) {
    error = "could not create network client";
    return false;
  }
  // This only starts the attempt; the outcome arrives later through poll. The version hash goes
  // along as connect data, and the host compares it with its own in acceptOrRefuse.
  s.hostPeer = enet_host_connect(s.enetHost, &address, 2, s.versionHash);
  if (s.hostPeer == nullptr) {
    error = "could not start connection";
    // The ENet host created above already exists, so close is needed to destroy it and release its
    // socket.
    close();
    return false;
  }
  // The 0 leaves ENet's default for the retry limit, while the minimum and maximum bound how long
  // silence is tolerated before the link counts as lost.
  enet_peer_timeout(s.hostPeer, 0, s.timeoutMinimumMs, s.timeoutMaximumMs);
  s.state = SessionState::Connecting;
  s.target = hostPart + ":" + std::to_string(port);
  s.log("Connecting to " + s.target);
  return true;
}

// ---------------------------------------------------------------------------
// [SECTION] Polling and ENet's events
// ---------------------------------------------------------------------------
void Session::Impl::log(const std::string& line) { std::cout << line << '\n'; }

void Session::Impl::queue(SessionEvent event) { events.push_back(std::move(event)); }

void Session::Impl::flushQueue(std::vector<SessionEvent>& out) {
  for (SessionEvent& e : events) out.push_back(std::move(e));
  events.clear();
  // A pending failure is handled after the queued events, so its ConnectionEnded comes last.
  // Closing the transport clears enetHost, which keeps the same failure from being reported again
  // on the next call.
  if (pendingFailure != Reason::None && enetHost != nullptr) {
    const Reason reason = pendingFailure;
    log("Could not join " + target + " (" + reasonText(reason) + ")");
    closeTransport();
    withdrawAndReset();
    SessionEvent e;
    e.kind = SessionEventKind::ConnectionEnded;
    e.text = target;
    e.reason = static_cast<int>(reason);
    e.neverConnected = true;
    out.push_back(std::move(e));
  }
}

void Session::poll(std::vector<SessionEvent>& out) {
  Impl& s = *impl_;
  // The destructor restores the pointer even if something below throws. Saving the old value
  // rather than writing null keeps a poll nested inside another session's poll from breaking the
  // outer one.
  struct Restore {
    Session::Impl* saved;
    ~Restore() { currentSession = saved; }
  } restore{currentSession};
  currentSession = &s;

  s.refusalLines.flush(steadySeconds());
  s.rendezvousStep(enet_time_get());
  // Events queued so far go out before ENet is serviced. This call can also close the transport on
  // a pending failure, hence the null checks on enetHost below.
  s.flushQueue(out);

  // One poll drains what arrived, but a peer that sends faster than the game
  // takes messages must not hold the frame forever: past the limit the rest
  // waits in ENet's queue for the next poll.
  ENetEvent event;
  // enetHost is tested on each round because handleEvent destroys it when a client's connection
  // ends. The zero timeout makes the call return at once when nothing has arrived.
  for (int handled = 0; handled < kMaxEventsPerPoll && s.enetHost != nullptr &&
                        enet_host_service(s.enetHost, &event, 0) > 0;
       ++handled)
    s.handleEvent(event);

  if (s.enetHost != nullptr) s.rendezvousStep(enet_time_get());
  s.flushQueue(out);
}

int Session::Impl::slotOf(const ENetPeer* peer) const {
  // One byte is enough because maxPeers is clamped to 64. The result is 1 to maxPeers - 1, or -1
  // for a peer that holds no slot, such as a refused one: the slots entry must point back to this
  // very peer.
  const std::uintptr_t slot = peerData(peer) & 0xffu;
  if (slot == 0 || slot >= static_cast<std::uintptr_t>(maxPeers) || slots[slot] != peer) return -1;
  return static_cast<int>(slot);
}

bool Session::Impl::isRelayAddress(const ENetAddress& address) const {
  return std::any_of(relays.begin(), relays.end(),
                     [&](const RelayEntry& r) { return sameAddress(r.relay, address); });
}

bool Session::Impl::slotHeldFrom(const ENetAddress& address) const {
  return std::any_of(slots.begin(), slots.end(),
                     [&](const ENetPeer* p) { return p != nullptr && sameAddress(p->address, address); });
}

// The peer must be connected, since ENet also sends these settings to the other end. The last
// argument is the deceleration, and at zero a worse round trip never lowers the throttle.
void Session::Impl::configureThrottle(ENetPeer* peer) {
  // A game sends little, steadily; ENet's throttle would hold state messages
  // back after a lost packet, so it starts and stays at full scale.
  enet_peer_throttle_configure(peer, 5000, 2, 0);
  peer->packetThrottle = ENET_PEER_PACKET_THROTTLE_SCALE;
}

void Session::Impl::acceptOrRefuse(ENetPeer* peer, std::uint32_t connectData) {
  const std::string address = peerAddressText(peer);
  int free = -1;
  // The search starts at 1 because 0 means no slot in peer->data and stands for the host in a
  // client's messages. The lowest free number is reused: with 1 and 3 taken, the next player gets
  // 2.
  for (int slot = 1; slot < maxPeers; ++slot)
    if (slots[static_cast<std::size_t>(slot)] == nullptr) {
      free = slot;
      break;
    }
  Reason refusal = Reason::None;
  // Fullness is checked first, so a peer with the wrong version that meets a full server is told
  // only that it is full.
  if (free < 0)
    refusal = Reason::ServerFull;
  else if (connectData != versionHash)
    refusal = Reason::WrongVersion;

  if (refusal != Reason::None) {
    // Only the log line is limited; the PeerRefused event is queued for each refusal. With the
    // limiter's defaults, seven refusals under one key within a second write five lines, and a
    // later flush reports the other two as suppressed.
    if (refusalLines.admit(hostText(peer->address), steadySeconds()))
      log("Refused a connection from " + address + " (" + reasonText(refusal) + ")");
    SessionEvent e;
    e.kind = SessionEventKind::PeerRefused;
    e.text = address;
    e.reason = static_cast<int>(refusal);
    queue(std::move(e));
    // The acknowledged disconnect carries the reason and leaves the peer alive until it answers.
    // No slots entry points to it, so slotOf returns -1 and its later packets and disconnect
    // produce no events.
    enet_peer_disconnect(peer, static_cast<enet_uint32>(refusal));
    peer->data = slotData(kRefusedPeer);
    return;
  }

  const auto slot = static_cast<std::size_t>(free);
  slots[slot] = peer;
  configureThrottle(peer);
  // Kept for the PeerLeft event, so that leaving reports the same text as joining did.
  slotAddresses[slot] = address;
  peer->data = slotData(slot);
  log("Player " + std::to_string(free) + " joined from " + address);
  const bool relayed = isRelayAddress(peer->address);
  if (relayed) log("  (through the relay)");
  SessionEvent e;
  e.kind = SessionEventKind::PeerJoined;
  e.slot = static_cast<std::uint8_t>(free);
  e.text = address;
  e.relayed = relayed;
  queue(std::move(e));
}

void Session::Impl::handleEvent(const ENetEvent& event) {
  switch (event.type) {
    case ENET_EVENT_TYPE_CONNECT: {
      if (state == SessionState::Hosting) {
        acceptOrRefuse(event.peer, event.data);
        return;
      }
      // A client's single peer is its connection to the host; anything else
      // knocking on a client's socket is turned away.
      if (event.peer != hostPeer) {
        enet_peer_disconnect_now(event.peer, 0);
        return;
      }
      // ENet completes a connection before the host judges it. A client that gets refused
      // therefore reports Connected first, then ConnectionEnded with the refusal as its reason and
      // neverConnected false.
      state = SessionState::Connected;
      configureThrottle(hostPeer);
      log("Connected to " + target);
      SessionEvent e;
      e.kind = SessionEventKind::Connected;
      e.text = target;
      e.relayed = connectedViaRelay;
      queue(std::move(e));
      return;
    }
    case ENET_EVENT_TYPE_DISCONNECT: {
      if (state == SessionState::Hosting) {
        const int slot = slotOf(event.peer);
        if (slot < 0) return;  // a refused peer going away
        // The slot becomes available to the next connection at once, while the event below still
        // carries the old number and address.
        slots[static_cast<std::size_t>(slot)] = nullptr;
        event.peer->data = nullptr;
        log("Player " + std::to_string(slot) + " disconnected (" +
            reasonText(static_cast<int>(event.data)) + ")");
        SessionEvent e;
        e.kind = SessionEventKind::PeerLeft;
        e.slot = static_cast<std::uint8_t>(slot);
        e.text = slotAddresses[static_cast<std::size_t>(slot)];
        e.reason = static_cast<int>(event.data);
        queue(std::move(e));
        return;
      }
      if (event.peer != hostPeer) return;
      // Read before the state changes to Closed below; both the log wording and neverConnected
      // depend on it.
      const bool connecting = state == SessionState::Connecting;
      log((connecting ? "Could not connect to " : "Disconnected from ") + target + " (" +
          (connecting ? "no answer" : reasonText(static_cast<int>(event.data))) + ")");
      SessionEvent e;
      e.kind = SessionEventKind::ConnectionEnded;
      e.text = target;
      e.reason = static_cast<int>(event.data);
      e.neverConnected = connecting;
      queue(std::move(e));
      hostPeer = nullptr;
      // Destroying the host frees its peers too, so hostPeer is cleared first and event.peer must
      // not be touched after this. The queued event holds its own copies, and poll's loop stops on
      // the null enetHost.
      enet_host_destroy(enetHost);
      enetHost = nullptr;
      state = SessionState::Closed;
      return;
    }
    case ENET_EVENT_TYPE_RECEIVE: {
      // On a client, slot 0 means the message came from the host. A packet from a peer without a
      // slot gets -1 and is dropped.
      int slot = 0;
      if (state == SessionState::Hosting)
        slot = slotOf(event.peer);
      else if (event.peer != hostPeer)
        slot = -1;
      if (slot >= 0) {
        SessionEvent e;
        e.kind = SessionEventKind::Message;
        e.slot = static_cast<std::uint8_t>(slot);
        // The bytes are copied because the packet is destroyed below. A received packet belongs to
        // the receiver, so that happens for dropped messages as well.
        e.data.assign(event.packet->data, event.packet->data + event.packet->dataLength);
        queue(std::move(e));
      }
      enet_packet_destroy(event.packet);
      return;
    }
    case ENET_EVENT_TYPE_NONE:
      return;
  }
}

// ---------------------------------------------------------------------------
// [SECTION] Sending
// ---------------------------------------------------------------------------
void Session::Impl::send(ENetPeer* peer, const std::vector<std::uint8_t>& message, bool reliable) {
  // ENet copies the message into the packet. The fragment flag keeps an unreliable message larger
  // than the MTU unreliable, where ENet would otherwise send its pieces reliably. Reliable and
  // unreliable traffic use separate channels, so neither is ordered against the other.
  ENetPacket* packet =
      enet_packet_create(message.data(), message.size(),
                         reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT);
  if (packet == nullptr) return;
  // ENet owns a packet only once it is queued.
  if (enet_peer_send(peer, reliable ? 0 : 1, packet) < 0 && packet->referenceCount == 0)
    enet_packet_destroy(packet);
}

void Session::broadcast(const std::vector<std::uint8_t>& message, bool reliable, int exceptSlot) {
  Impl& s = *impl_;
  if (s.state != SessionState::Hosting) return;
  for (int slot = 1; slot < s.maxPeers; ++slot) {
    ENetPeer* peer = s.slots[static_cast<std::size_t>(slot)];
    // Each peer gets a packet of its own. An exceptSlot that matches no player, such as -1, leaves
    // nobody out.
    if (peer != nullptr && slot != exceptSlot) s.send(peer, message, reliable);
  }
}

void Session::sendTo(std::uint8_t slot, const std::vector<std::uint8_t>& message, bool reliable) {
  Impl& s = *impl_;
  // Slot 0 passes the range check, but acceptOrRefuse never fills that entry, so a message to it
  // is dropped by the null test.
  if (s.state != SessionState::Hosting || slot >= s.maxPeers || s.slots[slot] == nullptr) return;
  s.send(s.slots[slot], message, reliable);
}

void Session::sendToHost(const std::vector<std::uint8_t>& message, bool reliable) {
  Impl& s = *impl_;
  // Messages sent before the connection is complete are dropped, not held for later.
  if (s.state != SessionState::Connected || s.hostPeer == nullptr) return;
  s.send(s.hostPeer, message, reliable);
}

// ---------------------------------------------------------------------------
// [SECTION] Closing
// ---------------------------------------------------------------------------
// ENet's immediate disconnect is a single datagram that nothing sends again:
// lost on the way (a relay or a socket on a busy machine drops one), the
// other end hears only silence and reports the link as lost. A connected
// client leaves, and a host closes on its players, with ENet's acknowledged
// disconnect instead, which ENet repeats until it is answered, and waits a
// short while for the answers.
namespace {
// Long enough for a try or two more on a link that lost the first; short
// enough that leaving a peer that has gone quiet is no more than a hitch.
constexpr std::uint32_t kGoodbyeWaitMs = 1000;
}  // namespace

// A client waits on hostPeer and a host on its slots. Each pointer is cleared as its link ends, so
// this turns false once nobody is left to answer.
bool Session::Impl::awaitingGoodbye() const {
  return hostPeer != nullptr || std::any_of(slots.begin(), slots.end(), [](const ENetPeer* p) { return p != nullptr; });
}

void Session::Impl::sayGoodbyes() {
  bool asked = false;
  if (hostPeer != nullptr) {
    // Only an established link can acknowledge a goodbye. Any other gets the immediate disconnect,
    // which raises no event, so its pointer must be cleared here or the wait below would run to
    // its full length for it.
    if (state == SessionState::Connected && hostPeer->state == ENET_PEER_STATE_CONNECTED) {
      enet_peer_disconnect(hostPeer, static_cast<enet_uint32>(Reason::Left));
      asked = true;
    } else {
      enet_peer_disconnect_now(hostPeer, static_cast<enet_uint32>(Reason::Left));
      hostPeer = nullptr;
    }
  }
  for (ENetPeer*& peer : slots) {
    if (peer == nullptr) continue;
    if (peer->state == ENET_PEER_STATE_CONNECTED) {
      enet_peer_disconnect(peer, static_cast<enet_uint32>(Reason::HostClosed));
      asked = true;
    } else {
      enet_peer_disconnect_now(peer, static_cast<enet_uint32>(Reason::HostClosed));
      peer->data = nullptr;
      peer = nullptr;
    }
  }
  // With nobody asked there is nothing to wait for, so giving up a connection attempt or closing
  // an empty host is immediate.
  if (!asked) return;
  enet_host_flush(enetHost);  // the first tries leave now, whatever the wait

  // Nothing of the wait reaches the game: closing reports nothing. Join-code
  // datagrams are dropped as outside any poll.
  struct Restore {
    Session::Impl* saved;
    ~Restore() { currentSession = saved; }
  } restore{currentSession};
  currentSession = nullptr;
  const std::uint32_t start = enet_time_get();
  ENetEvent event;
  // The limit covers all peers together, not each in turn. The unsigned subtraction survives the
  // clock wrapping: a start of 4294967000 and a present time of 204 give 500 ms elapsed.
  while (awaitingGoodbye() && enet_time_get() - start < kGoodbyeWaitMs) {
    // Waiting in steps of at most 10 ms lets the loop end soon after the last answer or the time
    // limit.
    const int got = enet_host_service(enetHost, &event, 10);
    if (got < 0) break;
    if (got == 0) continue;
    switch (event.type) {
      case ENET_EVENT_TYPE_RECEIVE:
        // Messages that arrive during the wait are discarded, but each packet still has to be
        // freed.
        enet_packet_destroy(event.packet);
        break;
      case ENET_EVENT_TYPE_CONNECT:
        // Someone who got in as the game closes is told so at once.
        if (event.peer != hostPeer) {
          const Reason reason = state == SessionState::Hosting ? Reason::HostClosed : Reason::None;
          enet_peer_disconnect_now(event.peer, static_cast<enet_uint32>(reason));
        }
        break;
      case ENET_EVENT_TYPE_DISCONNECT: {
        // The answer, or the other end's own goodbye: either way that link
        // is over.
        if (event.peer == hostPeer) {
          hostPeer = nullptr;
        } else if (const int slot = slotOf(event.peer); slot >= 0) {
          // Clearing the entry ends the wait for this player and keeps closeTransport from
          // disconnecting the same peer a second time.
          slots[static_cast<std::size_t>(slot)] = nullptr;
          event.peer->data = nullptr;
        }
        break;
      }
      case ENET_EVENT_TYPE_NONE:
        break;
    }
  }
}

void Session::Impl::closeTransport() {
  // This makes a repeated close harmless, and it also covers a client whose host was already
  // destroyed in handleEvent.
  if (enetHost == nullptr) return;
  sayGoodbyes();
  // Whoever has not answered in time is dropped.
  if (hostPeer != nullptr) enet_peer_disconnect_now(hostPeer, static_cast<enet_uint32>(Reason::Left));
  for (ENetPeer*& peer : slots) {
    if (peer == nullptr) continue;
    enet_peer_disconnect_now(peer, static_cast<enet_uint32>(Reason::HostClosed));
    peer = nullptr;
  }
  enet_host_flush(enetHost);
  enet_host_destroy(enetHost);
  enetHost = nullptr;
  // Peers live in memory owned by the ENet host, so this pointer would dangle once the host is
  // destroyed.
  hostPeer = nullptr;
  if (state != SessionState::Closed) log("Network session closed");
  state = SessionState::Closed;
}

void Session::close() {
  impl_->withdrawAndReset();
  impl_->closeTransport();
}

// ---------------------------------------------------------------------------
// [SECTION] Queries
// ---------------------------------------------------------------------------
SessionState Session::state() const { return impl_->state; }

int Session::peerCount() const {
  // The host does not count itself, and a client gets 0 because only hosting fills slots.
  return static_cast<int>(std::count_if(impl_->slots.begin(), impl_->slots.end(),
                                        [](const ENetPeer* p) { return p != nullptr; }));
}

int Session::maxPeers() const { return impl_->maxPeers; }

std::uint32_t Session::pingMs() const {
  // A host has no hostPeer and gets 0. Until ENet has measured a round trip, the value is its
  // built-in starting estimate.
  return impl_->hostPeer != nullptr ? impl_->hostPeer->roundTripTime : 0;
}

std::string Session::targetText() const { return impl_->target; }

std::string Session::joinCode() const {
  return impl_->state == SessionState::Hosting ? impl_->joinCode : std::string();
}

std::uint64_t Session::hostToken() const { return impl_->hostToken; }

void Session::setHostToken(std::uint64_t token) { impl_->hostToken = token; }

PeerStats Session::peerStats(std::uint8_t slot) const {
  const Impl& s = *impl_;
  PeerStats stats;
  const ENetPeer* peer = nullptr;
  if (s.state == SessionState::Hosting) {
    // The slot matters only when hosting. A client has one link, so any slot number gives the
    // statistics of its connection to the host.
    if (slot < s.maxPeers) peer = s.slots[slot];
  } else {
    peer = s.hostPeer;
  }
  if (peer == nullptr) return stats;
  stats.valid = true;
  stats.roundTripMs = peer->roundTripTime;
  stats.roundTripVarianceMs = peer->roundTripTimeVariance;
  // ENet stores loss as a fraction of its scale of 65536, so a raw value of 3277 becomes about
  // 0.05, or five percent.
  stats.packetLoss = static_cast<float>(peer->packetLoss) / static_cast<float>(ENET_PEER_PACKET_LOSS_SCALE);
  stats.mtu = peer->mtu;
  stats.packetsSent = peer->packetsSent;
  stats.packetsLost = peer->packetsLost;
  stats.packetThrottle = peer->packetThrottle;
  stats.address = peerAddressText(peer);
  stats.relayed = s.state == SessionState::Hosting ? s.isRelayAddress(peer->address) : s.connectedViaRelay;
  return stats;
}

TrafficCounters Session::takeTraffic() {
  TrafficCounters t;
  ENetHost* host = impl_->enetHost;
  if (host == nullptr) return t;
  t.bytesSent = host->totalSentData;
  t.bytesReceived = host->totalReceivedData;
  t.packetsSent = host->totalSentPackets;
  t.packetsReceived = host->totalReceivedPackets;
  // Resetting the totals makes each call return the traffic since the previous one and keeps the
  // counters from growing until they wrap. Two callers would split the figures between them, and
  // whatever was not taken before the session closes is lost with the ENet host.
  host->totalSentData = host->totalReceivedData = 0;
  host->totalSentPackets = host->totalReceivedPackets = 0;
  return t;
}

}  // namespace net
