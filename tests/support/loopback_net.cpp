/*
 * Runs a host and its clients as real sessions on one thread, with no background work: nothing
 * advances unless a pump call is made. Each round drains the sessions into their event lists and
 * then runs the extra steps, and the waiting calls repeat rounds until a condition or limit is
 * met. Connection checks and message look-ups then read the session states and recorded events.
 */
#include "support/loopback_net.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace test_support {

namespace {
// One round a millisecond at most: fast enough for ENet's own timers, slow
// enough that a bounded wait cannot spin through its count too early.
constexpr auto kRoundPause = std::chrono::milliseconds(1);
}  // namespace

net::SessionConfig loopbackConfig(std::uint32_t versionHash) {
  net::SessionConfig config;
  config.maxPeers = 6;
  config.versionHash = versionHash;
  config.timeoutMinimumMs = 100;
  config.timeoutMaximumMs = 300;
  return config;
}

int PolledSession::count(net::SessionEventKind kind) const {
  return static_cast<int>(std::count_if(events.begin(), events.end(),
                                        [&](const net::SessionEvent& e) { return e.kind == kind; }));
}

const net::SessionEvent* PolledSession::last(net::SessionEventKind kind) const {
  // Searches from the back. The pointer goes into events, so it may dangle once another poll
  // appends to the list.
  for (auto it = events.rbegin(); it != events.rend(); ++it)
    if (it->kind == kind) return &*it;
  return nullptr;
}

std::vector<std::vector<std::uint8_t>> PolledSession::messages() const {
  std::vector<std::vector<std::uint8_t>> out;
  for (const net::SessionEvent& e : events)
    if (e.kind == net::SessionEventKind::Message) out.push_back(e.data);
  return out;
}

LoopbackNet::LoopbackNet(const net::SessionConfig& hostConfig) {
  host_.session = std::make_unique<net::Session>(hostConfig);
  std::string error;
  if (!host_.session->host(0, error)) throw std::runtime_error("loopback host: " + error);
  // "port 12345"
  const std::string target = host_.session->targetText();
  // Skips past the space: in "port 12345" it is at 4, so the number is read from position 5.
  port_ = static_cast<std::uint16_t>(std::stoi(target.substr(target.find(' ') + 1)));
}

LoopbackNet::~LoopbackNet() {
  // Clients close before the host they are joined to.
  for (PolledSession& c : clients_) c.session->close();
  host_.session->close();
}

std::string LoopbackNet::address() const { return "127.0.0.1:" + std::to_string(port_); }

int LoopbackNet::addClient(const net::SessionConfig& config) { return addClient(config, address()); }

int LoopbackNet::addClient(const net::SessionConfig& config, const std::string& target) {
  PolledSession side;
  side.session = std::make_unique<net::Session>(config);
  std::string error;
  if (!side.session->join(target, port_, error)) throw std::runtime_error("loopback join: " + error);
  // The index stays valid because clients are never removed, but a reference from clientSide() may
  // not survive this growth of the vector.
  clients_.push_back(std::move(side));
  return static_cast<int>(clients_.size()) - 1;
}

bool LoopbackNet::connected(int index) const {
  return clients_.at(static_cast<std::size_t>(index)).session->state() == net::SessionState::Connected;
}

void LoopbackNet::pollOne(PolledSession& side) {
  if (!side.polledByHarness) return;
  std::vector<net::SessionEvent> fresh;
  side.session->poll(fresh);
  for (net::SessionEvent& e : fresh) {
    // Must run before the event is moved into the list, which would leave forward with an emptied
    // one.
    if (side.forward) side.forward(e);
    side.events.push_back(std::move(e));
  }
}

void LoopbackNet::pumpOnce() {
  pollOne(host_);
  // A forward callback must not add a client here, since growing the vector would break this loop.
  // The extra steps may, as they run after it, but they must not add further steps.
  for (PolledSession& c : clients_) pollOne(c);
  for (auto& step : pumps_) step();
}

bool LoopbackNet::pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto start = std::chrono::steady_clock::now();
  // A limit of 30 s gives 30001 rounds. The extra one means that even a limit of 0 pumps once
  // before giving up.
  const long maxRounds = static_cast<long>(limit / kRoundPause) + 1;
  for (long round = 0; round < maxRounds; ++round) {
    pumpOnce();
    if (done()) return true;
    if (std::chrono::steady_clock::now() - start >= limit) break;
    std::this_thread::sleep_for(kRoundPause);
  }
  return done();
}

void LoopbackNet::pumpFor(std::chrono::milliseconds span) {
  pumpUntil([] { return false; }, span);
}

int LoopbackNet::connectClient(const net::SessionConfig& config) {
  // Counted beforehand so that earlier joins do not satisfy the wait: with two already recorded,
  // it takes a third.
  const int joinedBefore = host_.count(net::SessionEventKind::PeerJoined);
  const int index = addClient(config);
  const bool ok = pumpUntil([&] {
    return connected(index) && host_.count(net::SessionEventKind::PeerJoined) > joinedBefore;
  });
  if (!ok) return -1;
  // The latest join is taken to be this client's, so no other client should be in the middle of
  // joining.
  return host_.last(net::SessionEventKind::PeerJoined)->slot;
}

}  // namespace test_support
