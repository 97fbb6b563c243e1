// The join-code client inside the session: a host registers with the
// join-code server and keeps its code alive; a joiner looks a code up,
// punches towards the host from both sides at once and falls back to the
// server's relay. Everything runs in the poll, on ENet's millisecond clock.
//
// [SECTION] Starting, withdrawing and failing
// [SECTION] The timed step
// [SECTION] Datagrams from the server, the relay and the other side
#include <algorithm>

#include "net/address.h"
#include "net/join_code.h"
#include "net/session_impl.h"

namespace net {

namespace {

// How often and how long each side tries. Register: while without a code
// and once it has one; the silence after which the server counts as lost.
constexpr std::uint32_t kRegisterEveryMs = 1000;
constexpr std::uint32_t kRefreshEveryMs = 5000;
constexpr std::uint32_t kFirstCodeWithinMs = 5000;
constexpr std::uint32_t kCodeSilenceMs = 16000;
constexpr std::uint32_t kPunchEveryMs = 100;
constexpr std::uint32_t kPunchForMs = 3000;
constexpr std::uint32_t kLookupEveryMs = 500;
constexpr std::uint32_t kLookupForMs = 5000;
constexpr std::uint32_t kRelayRequestEveryMs = 500;
constexpr std::uint32_t kRelayRequestForMs = 4000;
constexpr std::uint32_t kRelayBindEveryMs = 200;
constexpr std::uint32_t kHostRelayBindForMs = 5000;
constexpr std::uint32_t kJoinerRelayBindForMs = 3000;
// A host's bound relay that no player holds a slot through is dropped after
// this: the joiner's connect through it gives up within its six-second link
// time-out, and one who came and left is gone. The list then holds live joins
// only, however many relays a flood of joiners once had the server open.
constexpr std::uint32_t kHostRelayUnusedForMs = 15000;
// Relay bindings a host keeps at once; a new one pushes out the oldest that
// no player is using.
constexpr std::size_t kHostRelayLimit = 256;
// Announced joins a host remembers, and punch jobs it runs at once: a
// server that announces without end cannot make the host punch without end.
constexpr std::size_t kSeenJoinLimit = 256;
// Punch jobs the host runs at once. Every announce is remembered (its probes
// are answered), but a burst of announces starts no more jobs than this:
// each job sends ten probes a second to every address it names.
constexpr std::size_t kPunchJobLimit = 8;

double limiterSeconds(std::uint32_t nowMs) { return nowMs / 1000.0; }

// A punch counts when it comes from one of the machines the server named, on
// whatever port: a NAT gives a new flow a port of its own when the one the
// server saw is taken by the other side's first (refused) punch, and the
// answer to that port is what opens the path.
bool fromNamedMachine(const std::vector<std::uint64_t>& list, const ENetAddress& address) {
  return std::any_of(list.begin(), list.end(),
                     [&](std::uint64_t packed) { return unpackAddress(packed).host == address.host; });
}

// The first address when set, then the second when set and different.
std::vector<std::uint64_t> candidateList(const ENetAddress& first, const ENetAddress& second) {
  std::vector<std::uint64_t> list;
  if (addressIsSet(first)) list.push_back(packAddress(first));
  if (addressIsSet(second) && !sameAddress(first, second)) list.push_back(packAddress(second));
  return list;
}

Writer punchDatagram(std::uint32_t joinId, bool answer) {
  Writer w = makeRendezvousPacket(RendezvousType::Punch);
  w.putU32(joinId);
  w.putU8(answer ? 1 : 0);
  return w;
}

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] Starting, withdrawing and failing
// ---------------------------------------------------------------------------
void Session::Impl::startRegistration(std::uint32_t now) {
  registerStart = nextRegister = now;
  lastCodeAssigned = now;
  serverLost = false;
  if (parseAddress(joinCodeServer, serverAddress)) {
    rendezvousActive = true;
    enetHost->intercept = rendezvousIntercept;
    return;
  }
  log("Join-code server '" + joinCodeServer + "' not found: hosting by address only");
  serverLost = true;
  queueServerLost();
}

void Session::Impl::queueServerLost() {
  SessionEvent e;
  e.kind = SessionEventKind::JoinCodeServerLost;
  e.text = joinCodeServer;
  e.reason = static_cast<int>(Reason::ServerSilent);
  queue(std::move(e));
}

bool Session::Impl::startJoinByCode(const std::string& code, std::string& error) {
  if (!parseAddress(joinCodeServer, serverAddress)) {
    error = "join-code server '" + joinCodeServer + "' not found";
    return false;
  }
  // Bound to a port of its own (not left to the first send) so the LAN
  // address the lookup names is known from the start.
  ENetAddress any{};
  any.host = ENET_HOST_ANY;
  any.port = 0;
  enetHost = enet_host_create(&any, 1, 2, 0, 0);
  if (enetHost == nullptr) {
    error = "could not create network client";
    return false;
  }
  rendezvousActive = true;
  enetHost->intercept = rendezvousIntercept;
  wantedCode = code;
  // Drawn from the system's random source: an answer to someone else's
  // lookup, or a forged one, must not match by accident or by guess.
  requestId = randomU32();
  const std::uint32_t now = enet_time_get();
  joinPhase = JoinPhase::Lookup;
  phaseStart = nextSend = now;
  state = SessionState::Connecting;
  target = code;
  log("Joining with code " + code + " (via " + joinCodeServer + ")");
  return true;
}

void Session::Impl::withdrawAndReset() {
  if (enetHost != nullptr && rendezvousActive && state == SessionState::Hosting && hostToken != 0) {
    Writer w = makeRendezvousPacket(RendezvousType::Withdraw);
    w.putU64(hostToken);
    sendToServer(w);
  }
  joinerLines.flushAll();
  rendezvousActive = false;
  joinCode.clear();
  serverLost = false;
  punches.clear();
  seenJoinIds.clear();
  seenJoinAddresses.clear();
  relays.clear();
  candidates.clear();
  joinPhase = JoinPhase::None;
  pathFound = pathRelayed = connectedViaRelay = false;
  pendingFailure = Reason::None;
}

void Session::Impl::fail(Reason reason) {
  if (pendingFailure == Reason::None) pendingFailure = reason;
}

void Session::Impl::sendToServer(const Writer& datagram) {
  sendDatagram(enetHost, serverAddress, datagram.bytes);
}

ENetAddress Session::Impl::lanAddress() const {
  return localAddressToward(serverAddress, enetHost != nullptr ? enetHost->address.port : 0);
}

bool Session::Impl::fromServer(const ENetAddress& sender) const {
  return sameAddress(sender, serverAddress);
}

int Session::Impl::seenJoinIndex(std::uint32_t id) const {
  const auto at = std::find(seenJoinIds.begin(), seenJoinIds.end(), id);
  return at == seenJoinIds.end() ? -1 : static_cast<int>(at - seenJoinIds.begin());
}

// ---------------------------------------------------------------------------
// [SECTION] The timed step
// ---------------------------------------------------------------------------
void Session::Impl::rendezvousStep(std::uint32_t now) {
  if (!rendezvousActive || enetHost == nullptr) return;
  stepRelays(now);
  if (state == SessionState::Hosting)
    stepHost(now);
  else
    stepJoiner(now);
}

void Session::Impl::stepRelays(std::uint32_t now) {
  for (RelayEntry& r : relays) {
    if (r.bound || !timeReached(r.nextSend, now)) continue;
    Writer w = makeRendezvousPacket(RendezvousType::RelayBind);
    w.putU64(r.token);
    sendDatagram(enetHost, r.relay, w.bytes);
    r.nextSend = now + kRelayBindEveryMs;
  }
  // A joiner's bound entry stays for the session; a host's stays while a
  // player holds a slot through it, and for a while after.
  const bool hosting = state == SessionState::Hosting;
  if (hosting)
    for (RelayEntry& r : relays)
      if (r.bound && slotHeldFrom(r.relay) && timeReached(r.until, now + kHostRelayUnusedForMs))
        r.until = now + kHostRelayUnusedForMs;
  std::erase_if(relays, [&](const RelayEntry& r) { return (!r.bound || hosting) && timeReached(r.until, now); });
}

void Session::Impl::stepHost(std::uint32_t now) {
  joinerLines.flush(limiterSeconds(now));
  if (timeReached(nextRegister, now)) {
    Writer w = makeRendezvousPacket(RendezvousType::Register);
    w.putU32(versionHash);
    w.putAddress(lanAddress());
    w.putU64(hostToken);
    sendToServer(w);
    nextRegister = now + (joinCode.empty() ? kRegisterEveryMs : kRefreshEveryMs);
  }

  const std::uint32_t deadline =
      joinCode.empty() ? registerStart + kFirstCodeWithinMs : lastCodeAssigned + kCodeSilenceMs;
  if (timeReached(deadline, now) && !serverLost) {
    std::string line = "The join-code server doesn't answer (" + joinCodeServer + ")";
    if (!joinCode.empty()) line += ": code " + joinCode + " withdrawn";
    log(line);
    joinCode.clear();
    serverLost = true;
    queueServerLost();
    // Registering goes on at the pace of a host without a code.
    if (timeReached(now + kRegisterEveryMs, nextRegister)) nextRegister = now + kRegisterEveryMs;
  }

  for (PunchEntry& p : punches) {
    if (!timeReached(p.nextSend, now)) continue;
    const Writer probe = punchDatagram(p.joinId, false);
    for (std::uint64_t c : p.candidates) sendDatagram(enetHost, unpackAddress(c), probe.bytes);
    p.nextSend = now + kPunchEveryMs;
  }
  std::erase_if(punches, [&](const PunchEntry& p) { return timeReached(p.until, now); });
}

void Session::Impl::stepJoiner(std::uint32_t now) {
  switch (joinPhase) {
    case JoinPhase::Lookup:
      if (timeReached(phaseStart + kLookupForMs, now)) {
        fail(Reason::ServerSilent);
      } else if (timeReached(nextSend, now)) {
        Writer w = makeRendezvousPacket(RendezvousType::Lookup);
        w.putCode(wantedCode);
        w.putU32(versionHash);
        w.putAddress(lanAddress());
        w.putU32(requestId);
        sendToServer(w);
        nextSend = now + kLookupEveryMs;
      }
      break;
    case JoinPhase::Punching:
      if (timeReached(phaseStart + kPunchForMs, now)) {
        log("No direct path to the host: asking for the relay");
        joinPhase = JoinPhase::RelayRequest;
        phaseStart = nextSend = now;
      } else if (timeReached(nextSend, now)) {
        const Writer probe = punchDatagram(joinId, false);
        for (std::uint64_t c : candidates) sendDatagram(enetHost, unpackAddress(c), probe.bytes);
        nextSend = now + kPunchEveryMs;
      }
      break;
    case JoinPhase::RelayRequest:
      if (timeReached(phaseStart + kRelayRequestForMs, now)) {
        fail(Reason::Unreachable);
      } else if (timeReached(nextSend, now)) {
        Writer w = makeRendezvousPacket(RendezvousType::RelayRequest);
        w.putU32(joinId);
        sendToServer(w);
        nextSend = now + kRelayRequestEveryMs;
      }
      break;
    case JoinPhase::RelayBind:
      if (relays.empty()) fail(Reason::Unreachable);  // the binding expired unanswered
      break;
    case JoinPhase::None:
      break;
  }

  if (joinPhase == JoinPhase::None || !pathFound || pendingFailure != Reason::None) return;
  joinPhase = JoinPhase::None;
  hostPeer = enet_host_connect(enetHost, &pathAddress, 2, versionHash);
  if (hostPeer == nullptr) {
    fail(Reason::Unreachable);
    return;
  }
  enet_peer_timeout(hostPeer, 0, timeoutMinimumMs, timeoutMaximumMs);
  connectedViaRelay = pathRelayed;
  log("Connecting to " + target + (pathRelayed ? " through the relay" : " directly"));
}

// ---------------------------------------------------------------------------
// [SECTION] Datagrams from the server, the relay and the other side
// ---------------------------------------------------------------------------
// Whatever is short, comes from the wrong sender or does not fit the state
// is dropped without a word.
void Session::Impl::onRendezvousPacket(std::uint8_t type, Reader& in, const ENetAddress& sender,
                                       std::uint32_t now) {
  switch (static_cast<RendezvousType>(type)) {
    case RendezvousType::CodeAssigned:
      if (fromServer(sender) && state == SessionState::Hosting) onCodeAssigned(in, now);
      break;
    case RendezvousType::LookupAnswer:
      if (fromServer(sender) && joinPhase == JoinPhase::Lookup) onLookupAnswer(in, now);
      break;
    case RendezvousType::JoinerAnnounce:
      if (fromServer(sender) && state == SessionState::Hosting) onJoinerAnnounce(in, now);
      break;
    case RendezvousType::Punch:
      onPunch(in, sender);
      break;
    case RendezvousType::RelayAssigned:
      if (fromServer(sender)) onRelayAssigned(in, now);
      break;
    case RendezvousType::RelayBound:
      onRelayBound(in, sender, now);
      break;
    default:
      break;
  }
}

void Session::Impl::onCodeAssigned(Reader& in, std::uint32_t now) {
  const std::uint64_t token = in.readU64();
  const std::string code = in.readCode();
  // The code is shown and logged: only three letters of the alphabet.
  if (!in.ok || !isJoinCode(code)) return;
  hostToken = token;
  lastCodeAssigned = now;
  if (code == joinCode) return;
  joinCode = code;
  log("Join code " + code);
  SessionEvent e;
  e.kind = SessionEventKind::JoinCode;
  e.text = code;
  queue(std::move(e));
  serverLost = false;
  nextRegister = now + kRefreshEveryMs;
}

void Session::Impl::onLookupAnswer(Reader& in, std::uint32_t now) {
  const std::uint32_t id = in.readU32();
  const std::uint8_t status = in.readU8();
  const std::uint32_t join = in.readU32();
  const ENetAddress hostPublic = in.readAddress();
  const ENetAddress hostLan = in.readAddress();
  if (!in.ok || id != requestId) return;
  switch (status) {
    case 0: break;
    case 1: fail(Reason::NoSuchCode); return;
    case 2: fail(Reason::WrongVersion); return;
    default: fail(Reason::TooManyTries); return;
  }
  joinId = join;
  candidates = candidateList(hostPublic, hostLan);
  joinPhase = relayOnly ? JoinPhase::RelayRequest : JoinPhase::Punching;
  phaseStart = nextSend = now;
  log("Code " + target + ": host at " + addressText(hostPublic));
}

void Session::Impl::onJoinerAnnounce(Reader& in, std::uint32_t now) {
  const std::uint32_t join = in.readU32();
  const ENetAddress joinerPublic = in.readAddress();
  const ENetAddress joinerLan = in.readAddress();
  if (!in.ok || seenJoinIndex(join) >= 0) return;
  PunchEntry p;
  p.joinId = join;
  p.candidates = candidateList(joinerPublic, joinerLan);
  p.until = now + kPunchForMs;
  p.nextSend = now;
  seenJoinIds.push_back(join);
  seenJoinAddresses.push_back(p.candidates);
  if (seenJoinIds.size() > kSeenJoinLimit) {
    seenJoinIds.erase(seenJoinIds.begin());
    seenJoinAddresses.erase(seenJoinAddresses.begin());
  }
  if (punches.size() < kPunchJobLimit) punches.push_back(std::move(p));
  if (joinerLines.admit("", limiterSeconds(now))) log("A player is joining by code from " + addressText(joinerPublic));
}

void Session::Impl::onPunch(Reader& in, const ENetAddress& sender) {
  const std::uint32_t join = in.readU32();
  const std::uint8_t answer = in.readU8();
  if (!in.ok) return;
  if (state == SessionState::Hosting) {
    // Only a probe, for a join the server announced, from a machine that
    // announce named: nobody else can make the host send anything.
    const int seen = seenJoinIndex(join);
    if (answer != 0 || seen < 0 || !fromNamedMachine(seenJoinAddresses[static_cast<std::size_t>(seen)], sender)) return;
    sendDatagram(enetHost, sender, punchDatagram(join, true).bytes);
    return;
  }
  // The joiner takes a path only from one of the host's machines the
  // lookup named.
  if (joinPhase != JoinPhase::Punching || join != joinId || pathFound || !fromNamedMachine(candidates, sender)) return;
  pathAddress = sender;
  pathFound = true;
  pathRelayed = false;
}

void Session::Impl::onRelayAssigned(Reader& in, std::uint32_t now) {
  const std::uint32_t join = in.readU32();
  const std::uint16_t port = in.readU16();
  const std::uint64_t token = in.readU64();
  if (!in.ok) return;
  RelayEntry r;
  r.joinId = join;
  r.relay.host = serverAddress.host;
  r.relay.port = port;
  r.token = token;
  r.nextSend = now;
  if (state == SessionState::Hosting) {
    // The server offers a relay for a join of ours whether or not its
    // announce reached us: the joiner is waiting on the other end of it.
    if (std::any_of(relays.begin(), relays.end(), [&](const RelayEntry& e) { return e.joinId == join; })) return;
    if (relays.size() >= kHostRelayLimit) {
      const auto unused = std::find_if(relays.begin(), relays.end(),
                                       [&](const RelayEntry& e) { return !slotHeldFrom(e.relay); });
      if (unused == relays.end()) return;
      relays.erase(unused);
    }
    r.until = now + kHostRelayBindForMs;
    relays.push_back(r);
    return;
  }
  if (joinPhase != JoinPhase::RelayRequest || join != joinId) return;
  r.until = now + kJoinerRelayBindForMs;
  relays.push_back(r);
  joinPhase = JoinPhase::RelayBind;
  phaseStart = now;
  log("Joining through the relay (port " + std::to_string(port) + ")");
}

void Session::Impl::onRelayBound(Reader& in, const ENetAddress& sender, std::uint32_t now) {
  const std::uint64_t token = in.readU64();
  if (!in.ok) return;
  bool matched = false;
  for (RelayEntry& r : relays) {
    if (r.token != token || !sameAddress(r.relay, sender)) continue;
    // From now on a host's entry waits for its player, not for the bind.
    if (!r.bound) r.until = now + kHostRelayUnusedForMs;
    r.bound = true;
    matched = true;
  }
  if (matched && state != SessionState::Hosting && joinPhase == JoinPhase::RelayBind) {
    pathAddress = sender;
    pathFound = pathRelayed = true;
  }
}

// ---------------------------------------------------------------------------
// The session's public doors to the client, for the poll and for tests.
// ---------------------------------------------------------------------------
void Session::onRendezvousPacket(std::uint8_t type, Reader& payload, const ENetAddress& sender,
                                 std::uint32_t now) {
  impl_->onRendezvousPacket(type, payload, sender, now);
}

void Session::rendezvousStep(std::uint32_t now) { impl_->rendezvousStep(now); }

void Session::fail(Reason reason) { impl_->fail(reason); }

}  // namespace net
