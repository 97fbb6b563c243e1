#pragma once
// The network session (host or client). Until the transport is built this is
// a closed session that never connects.
#include <cstdint>
#include <string>
#include <vector>

namespace net {

enum class SessionState { Closed = 0, Hosting = 1, Connecting = 2, Connected = 3 };

struct SessionEvent {
  enum Kind { PeerJoined = 0, PeerLeft = 1, PeerRefused = 2, Message = 3, Connected = 4,
              ConnectionEnded = 5, JoinCode = 6, JoinCodeServerLost = 7 };
  int kind = Message;
  int slot = -1;
  std::vector<std::uint8_t> data;
  std::string text;
  int reason = 0;
  bool neverConnected = false;
};

const char* reasonText(int reason);

class Session {
public:
  SessionState state() const { return state_; }
  int peerCount() const { return 0; }
  std::uint64_t hostToken() const { return 0; }
  void poll(std::vector<SessionEvent>& out) { (void)out; }
  void close();

private:
  SessionState state_ = SessionState::Closed;
};

}  // namespace net
