// The join-code server's rules.
//
// [SECTION] Datagrams in
// [SECTION] Codes: register and withdraw
// [SECTION] Lookups and their limit
// [SECTION] Relays
// [SECTION] Timers
#include "server/join_code_server.h"

#include <algorithm>
#include <iostream>

#include "net/address.h"
#include "net/byte_io.h"
#include "net/join_code.h"

namespace joinserver {

using net::RendezvousType;

namespace {

bool sameMachine(const ENetAddress& a, const ENetAddress& b) { return a.host == b.host; }

constexpr std::uint64_t kLookupCost = 60000;  // a minute in milliseconds

}  // namespace

Server::Server(Transport& transport, const Limits& limits) : transport_(transport), limits_(limits) {}

void Server::say(const std::string& line) {
  if (log)
    log(line);
  else
    std::cout << line << '\n';
}

void Server::send(int socket, const ENetAddress& to, const std::vector<std::uint8_t>& bytes) {
  transport_.send(socket, to, bytes.data(), bytes.size());
}

std::size_t Server::activeHosts() const {
  return static_cast<std::size_t>(
      std::count_if(hosts_.begin(), hosts_.end(), [](const auto& h) { return h.second.active; }));
}

// ---------------------------------------------------------------------------
// [SECTION] Datagrams in
// ---------------------------------------------------------------------------
// Anything without the magic, of a type the socket does not take or of any
// size but its type's own is dropped without an answer: a reply to junk
// would make the server a reflector.
void Server::onDatagram(int socket, const ENetAddress& from, const std::uint8_t* data,
                        std::size_t size, std::uint64_t now) {
  if (socket != kServerSocket) {
    const auto relay = std::find_if(relays_.begin(), relays_.end(),
                                    [&](const Relay& r) { return r.socket == socket; });
    if (relay != relays_.end()) onRelaySocket(*relay, from, data, size, now);
    return;
  }
  std::uint8_t type = 0;
  if (!net::readRendezvousHeader(data, size, type)) return;
  switch (static_cast<RendezvousType>(type)) {
    case RendezvousType::Register:
      if (size == net::kRegisterSize) onRegister(from, data + 5, now);
      break;
    case RendezvousType::Withdraw:
      if (size == net::kWithdrawSize) onWithdraw(data + 5, now);
      break;
    case RendezvousType::Lookup:
      if (size == net::kLookupSize) onLookup(from, data + 5, now);
      break;
    case RendezvousType::RelayRequest:
      if (size == net::kRelayRequestSize) onRelayRequest(from, data + 5, now);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// [SECTION] Codes: register and withdraw
// ---------------------------------------------------------------------------
std::string Server::freeCode() {
  const std::string alphabet = net::kJoinCodeAlphabet;
  const std::size_t n = alphabet.size();
  for (int attempt = 0; attempt < 64; ++attempt) {
    const std::uint32_t r = net::randomU32();
    std::string code{alphabet[r % n], alphabet[(r / n) % n], alphabet[(r / n / n) % n]};
    if (!codes_.count(code)) return code;
  }
  // Nearly every code taken: the first free one in order.
  for (char a : alphabet)
    for (char b : alphabet)
      for (char c : alphabet) {
        std::string code{a, b, c};
        if (!codes_.count(code)) return code;
      }
  return {};
}

std::size_t Server::activeHostsOn(const ENetAddress& machine) const {
  return static_cast<std::size_t>(std::count_if(hosts_.begin(), hosts_.end(), [&](const auto& h) {
    return h.second.active && sameMachine(h.second.publicAddress, machine);
  }));
}

Server::Host* Server::newHost(const ENetAddress& from) {
  if (activeHostsOn(from) >= limits_.maxHostsPerMachine) return nullptr;
  if (hosts_.size() >= limits_.maxHosts) {
    // Room comes from the code remembered longest; registered codes stay.
    auto oldest = hosts_.end();
    for (auto it = hosts_.begin(); it != hosts_.end(); ++it)
      if (!it->second.active && (oldest == hosts_.end() || it->second.lastSeen < oldest->second.lastSeen))
        oldest = it;
    if (oldest == hosts_.end()) return nullptr;
    codes_.erase(oldest->second.code);
    hosts_.erase(oldest);
  }
  std::uint64_t token = net::randomU64();
  while (hosts_.count(token)) token = net::randomU64();
  Host h;
  h.token = token;
  h.code = freeCode();
  if (h.code.empty()) return nullptr;
  codes_[h.code] = token;
  return &(hosts_[token] = h);
}

void Server::onRegister(const ENetAddress& from, const std::uint8_t* payload, std::uint64_t now) {
  net::Reader in(payload, net::kRegisterSize - 5);
  const std::uint32_t version = in.readU32();
  const ENetAddress lan = in.readAddress();
  const std::uint64_t token = in.readU64();

  Host* host = nullptr;
  if (token != 0) {
    const auto known = hosts_.find(token);
    if (known != hosts_.end()) host = &known->second;
  }
  // A host whose answer was lost asks again from the same socket, with no
  // token yet (or one this server never gave): it is the same host.
  if (host == nullptr)
    for (auto& [t, h] : hosts_)
      if (h.active && net::sameAddress(h.publicAddress, from)) host = &h;
  const bool wasActive = host != nullptr && host->active;
  // A remembered code coming back counts against its machine like a new
  // one: withdrawing and coming back by token must not add up past it.
  if (host != nullptr && !wasActive && activeHostsOn(from) >= limits_.maxHostsPerMachine) return;
  if (host == nullptr) host = newHost(from);
  if (host == nullptr) return;  // full: the host hears nothing and hosts by address

  host->publicAddress = from;
  host->lanAddress = lan;
  host->version = version;
  host->lastSeen = now;
  host->active = true;
  if (!wasActive) say("code " + host->code + " for a host at " + net::addressText(from));

  net::Writer w = net::makeRendezvousPacket(RendezvousType::CodeAssigned);
  w.putU64(host->token);
  w.putCode(host->code);
  send(kServerSocket, from, w.bytes);
}

void Server::onWithdraw(const std::uint8_t* payload, std::uint64_t now) {
  net::Reader in(payload, net::kWithdrawSize - 5);
  const auto known = hosts_.find(in.readU64());
  if (known == hosts_.end() || !known->second.active) return;
  // The code stays with the token for the host's return.
  known->second.active = false;
  known->second.lastSeen = now;
  say("code " + known->second.code + " withdrawn");
}

// ---------------------------------------------------------------------------
// [SECTION] Lookups and their limit
// ---------------------------------------------------------------------------
// A bucket per machine, full at lookupsPerMinute and filling at that rate:
// nobody walks through the codes, and a player who mistypes a few times
// waits about a minute.
bool Server::takeLookup(std::uint32_t machine, std::uint64_t now) {
  const auto perMs = static_cast<std::uint64_t>(std::max(limits_.lookupsPerMinute, 0));
  const std::uint64_t full = perMs * kLookupCost;
  auto found = lookupBuckets_.find(machine);
  if (found == lookupBuckets_.end()) {
    if (lookupBuckets_.size() >= limits_.maxMachines) return false;  // too many at once: nobody new
    found = lookupBuckets_.emplace(machine, Bucket{full, now}).first;
  }
  Bucket& b = found->second;
  b.credit = std::min(full, b.credit + (now - b.last) * perMs);
  b.last = now;
  if (b.credit < kLookupCost) return false;
  b.credit -= kLookupCost;
  return true;
}

void Server::onLookup(const ENetAddress& from, const std::uint8_t* payload, std::uint64_t now) {
  net::Reader in(payload, net::kLookupSize - 5);
  const std::string code = in.readCode();
  const std::uint32_t version = in.readU32();
  const ENetAddress lan = in.readAddress();
  const std::uint32_t requestId = in.readU32();

  auto answer = [&](net::LookupStatus status, std::uint32_t joinId, const Host* host) {
    net::Writer w = net::makeRendezvousPacket(RendezvousType::LookupAnswer);
    w.putU32(requestId);
    w.putU8(static_cast<std::uint8_t>(status));
    w.putU32(joinId);
    w.putAddress(host ? host->publicAddress : ENetAddress{});
    w.putAddress(host ? host->lanAddress : ENetAddress{});
    send(kServerSocket, from, w.bytes);
  };
  auto announce = [&](const Join& join, const Host& host) {
    if (!limits_.announceJoiners) return;
    net::Writer w = net::makeRendezvousPacket(RendezvousType::JoinerAnnounce);
    w.putU32(join.id);
    w.putAddress(join.joinerPublic);
    w.putAddress(join.joinerLan);
    send(kServerSocket, host.publicAddress, w.bytes);
  };

  // The joiner repeats a lookup whose answer it has not seen: the same
  // answer again, uncounted.
  for (const auto& [id, join] : joins_) {
    if (join.requestId != requestId || !net::sameAddress(join.joinerPublic, from)) continue;
    const auto host = hosts_.find(join.hostToken);
    if (host == hosts_.end() || !host->second.active) break;
    answer(net::LookupStatus::Found, id, &host->second);
    announce(join, host->second);
    return;
  }

  if (!takeLookup(from.host, now)) {
    answer(net::LookupStatus::TooManyTries, 0, nullptr);
    return;
  }
  const auto byCode = net::isJoinCode(code) ? codes_.find(code) : codes_.end();
  const auto host = byCode == codes_.end() ? hosts_.end() : hosts_.find(byCode->second);
  if (host == hosts_.end() || !host->second.active) {
    answer(net::LookupStatus::NoSuchCode, 0, nullptr);
    return;
  }
  if (host->second.version != version) {
    answer(net::LookupStatus::WrongVersion, 0, nullptr);
    return;
  }

  if (joins_.size() >= limits_.maxJoins) {
    joins_.erase(joinOrder_.front());
    joinOrder_.pop_front();
  }
  Join join;
  join.id = net::randomU32();
  while (joins_.count(join.id)) join.id = net::randomU32();
  join.hostToken = host->second.token;
  join.joinerPublic = from;
  join.joinerLan = lan;
  join.requestId = requestId;
  join.created = now;
  joins_[join.id] = join;
  joinOrder_.push_back(join.id);
  say("code " + code + ": a player at " + net::addressText(from) + " is joining");
  answer(net::LookupStatus::Found, join.id, &host->second);
  announce(join, host->second);
}

// ---------------------------------------------------------------------------
// [SECTION] Relays
// ---------------------------------------------------------------------------
// Each end gets a token of its own: behind some NATs the host's packets to
// the relay leave from another port than its packets to the server, so the
// relay knows its ends by what they bind with, not by where they were seen.
void Server::sendAssignments(const Relay& relay) {
  auto assigned = [&](std::uint64_t token) {
    net::Writer w = net::makeRendezvousPacket(RendezvousType::RelayAssigned);
    w.putU32(relay.joinId);
    w.putU16(relay.port);
    w.putU64(token);
    return w.bytes;
  };
  // The host takes a relay only for a join it has heard of; the announce
  // goes again first in case the first one was lost.
  if (!relay.hostBound) {
    if (limits_.announceJoiners) {
      net::Writer w = net::makeRendezvousPacket(RendezvousType::JoinerAnnounce);
      w.putU32(relay.joinId);
      w.putAddress(relay.joinerPublic);
      w.putAddress(relay.joinerLan);
      send(kServerSocket, relay.hostPublic, w.bytes);
    }
    send(kServerSocket, relay.hostPublic, assigned(relay.hostToken));
  }
  if (!relay.joinerBound) send(kServerSocket, relay.joinerPublic, assigned(relay.joinerToken));
}

void Server::onRelayRequest(const ENetAddress& from, const std::uint8_t* payload, std::uint64_t now) {
  net::Reader in(payload, net::kRelayRequestSize - 5);
  const auto found = joins_.find(in.readU32());
  // Only the joiner the lookup answered asks for its join's relay.
  if (found == joins_.end() || !net::sameAddress(found->second.joinerPublic, from)) return;
  Join& join = found->second;
  const auto host = hosts_.find(join.hostToken);
  if (host == hosts_.end() || !host->second.active) return;

  if (join.relay >= 0) {
    for (const Relay& r : relays_)
      if (r.socket == join.relay) sendAssignments(r);
    return;
  }
  // A few machines asking over and over must leave relays for everyone else.
  if (relays_.size() >= limits_.maxRelays) return;
  const auto fromMachine = static_cast<std::size_t>(
      std::count_if(relays_.begin(), relays_.end(), [&](const Relay& r) { return sameMachine(r.joinerPublic, from); }));
  if (fromMachine >= limits_.maxRelaysPerMachine) return;
  Relay r;
  r.socket = transport_.openRelay(r.port);
  if (r.socket < 0) return;
  r.joinId = join.id;
  r.hostToken = net::randomU64();
  r.joinerToken = net::randomU64();
  r.hostPublic = host->second.publicAddress;
  r.joinerPublic = join.joinerPublic;
  r.joinerLan = join.joinerLan;
  r.created = r.lastTraffic = now;
  r.nextResend = now + limits_.resendMs;
  join.relay = r.socket;
  relays_.push_back(r);
  say("code " + host->second.code + ": relay port " + std::to_string(r.port) + " for " +
      net::addressText(from));
  sendAssignments(r);
}

void Server::onRelaySocket(Relay& relay, const ENetAddress& from, const std::uint8_t* data,
                           std::size_t size, std::uint64_t now) {
  std::uint8_t type = 0;
  if (net::readRendezvousHeader(data, size, type)) {
    if (type != static_cast<std::uint8_t>(RendezvousType::RelayBind) || size != net::kRelayBindSize) return;
    net::Reader in(data + 5, size - 5);
    const std::uint64_t token = in.readU64();
    if (token == relay.hostToken) {
      relay.hostEnd = from;
      relay.hostBound = true;
    } else if (token == relay.joinerToken) {
      relay.joinerEnd = from;
      relay.joinerBound = true;
    } else {
      return;
    }
    net::Writer w = net::makeRendezvousPacket(RendezvousType::RelayBound);
    w.putU64(token);
    send(relay.socket, from, w.bytes);
    return;
  }
  // The game's own traffic, between the two bound ends only.
  if (!relay.hostBound || !relay.joinerBound) return;
  const ENetAddress* to = nullptr;
  if (net::sameAddress(from, relay.hostEnd))
    to = &relay.joinerEnd;
  else if (net::sameAddress(from, relay.joinerEnd))
    to = &relay.hostEnd;
  if (to == nullptr) return;
  relay.lastTraffic = now;
  transport_.send(relay.socket, *to, data, size);
}

void Server::closeRelay(std::size_t index, const char* why) {
  const Relay r = relays_[index];
  transport_.closeRelay(r.socket);
  relays_.erase(relays_.begin() + static_cast<std::ptrdiff_t>(index));
  const auto join = joins_.find(r.joinId);
  if (join != joins_.end() && join->second.relay == r.socket) join->second.relay = -1;
  say("relay port " + std::to_string(r.port) + " closed (" + why + ")");
}

// ---------------------------------------------------------------------------
// [SECTION] Timers
// ---------------------------------------------------------------------------
void Server::tick(std::uint64_t now) {
  for (auto it = hosts_.begin(); it != hosts_.end();) {
    Host& h = it->second;
    if (h.active && now - h.lastSeen >= limits_.hostSilenceMs) {
      h.active = false;
      h.lastSeen = now;
      say("code " + h.code + " expired");
    }
    if (!h.active && now - h.lastSeen >= limits_.rememberCodeMs) {
      codes_.erase(h.code);
      it = hosts_.erase(it);
    } else {
      ++it;
    }
  }

  while (!joinOrder_.empty()) {
    const auto join = joins_.find(joinOrder_.front());
    if (join != joins_.end() && now - join->second.created < limits_.joinLifeMs) break;
    if (join != joins_.end()) joins_.erase(join);
    joinOrder_.pop_front();
  }

  for (std::size_t i = relays_.size(); i-- > 0;) {
    Relay& r = relays_[i];
    const bool bound = r.hostBound && r.joinerBound;
    if (!bound && now - r.created >= limits_.relayBindMs) {
      closeRelay(i, "not bound");
    } else if (now - r.lastTraffic >= limits_.relayIdleMs) {
      closeRelay(i, "idle");
    } else if (!bound && now >= r.nextResend) {
      sendAssignments(r);
      r.nextResend = now + limits_.resendMs;
    }
  }

  // A bucket that has filled up again holds nothing worth keeping.
  const auto perMs = static_cast<std::uint64_t>(std::max(limits_.lookupsPerMinute, 0));
  std::erase_if(lookupBuckets_, [&](const auto& entry) {
    const Bucket& b = entry.second;
    return b.credit + (now - b.last) * perMs >= perMs * kLookupCost;
  });
}

}  // namespace joinserver
