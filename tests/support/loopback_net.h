#pragma once
// A host and clients as real net::Sessions on 127.0.0.1 with ports the
// system picks, all polled from the test's thread, so rules and messages are
// tested over the real transport. Every wait is bounded in rounds and time.
//
//   test_support::LoopbackNet net;
//   const int a = net.addClient();
//   ASSERT_TRUE(net.pumpUntil([&] { return net.connected(a); }));
//
// A game that polls its own session (or is fed by the test) takes a session
// out of the harness's polling with polledByHarness = false, or sees every
// event through forward.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/session.h"

namespace test_support {

// The game's session settings with link time-outs short enough that a lost
// or unanswered peer ends within a second.
net::SessionConfig loopbackConfig(std::uint32_t versionHash = net::kVersionHash);

struct PolledSession {
  std::unique_ptr<net::Session> session;
  std::vector<net::SessionEvent> events;  // everything polled so far, in order
  bool polledByHarness = true;
  std::function<void(const net::SessionEvent&)> forward;

  int count(net::SessionEventKind kind) const;
  // The last event of that kind, or null.
  const net::SessionEvent* last(net::SessionEventKind kind) const;
  // The messages received, whole, in order.
  std::vector<std::vector<std::uint8_t>> messages() const;
};

class LoopbackNet {
public:
  explicit LoopbackNet(const net::SessionConfig& hostConfig = loopbackConfig());
  ~LoopbackNet();
  LoopbackNet(const LoopbackNet&) = delete;
  LoopbackNet& operator=(const LoopbackNet&) = delete;

  net::Session& host() { return *host_.session; }
  PolledSession& hostSide() { return host_; }
  std::uint16_t port() const { return port_; }
  std::string address() const;  // "127.0.0.1:" + port

  // Starts a client joining the host; returns its index (0, 1, ...).
  int addClient(const net::SessionConfig& config = loopbackConfig());
  // Starts a client joining `target` (an address or a join code) instead.
  int addClient(const net::SessionConfig& config, const std::string& target);
  net::Session& client(int index) { return *clients_.at(static_cast<std::size_t>(index)).session; }
  PolledSession& clientSide(int index) { return clients_.at(static_cast<std::size_t>(index)); }
  int clientCount() const { return static_cast<int>(clients_.size()); }
  bool connected(int index) const;

  // Adds a step run after the sessions in every round (a game's update).
  void addPump(std::function<void()> step) { pumps_.push_back(std::move(step)); }

  // One round: the host, each client in order, then the extra steps.
  void pumpOnce();
  // Rounds until done() holds, at most `limit` long; true when it held. The
  // limit is generous because a test returns as soon as done() holds: only a
  // failing test waits it out, and a busy machine must not fail a sound one.
  bool pumpUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(30));
  // Rounds for a fixed time, so that what is in flight arrives.
  void pumpFor(std::chrono::milliseconds span);

  // Adds a client and waits until both ends see the connection; the slot the
  // host gave it, or -1 when that did not happen in time.
  int connectClient(const net::SessionConfig& config = loopbackConfig());

private:
  static void pollOne(PolledSession& side);

  PolledSession host_;
  std::vector<PolledSession> clients_;
  std::vector<std::function<void()>> pumps_;
  std::uint16_t port_ = 0;
};

}  // namespace test_support
