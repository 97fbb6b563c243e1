#include "net/session.h"

#include <iostream>

namespace net {

const char* reasonText(int reason) {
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

void Session::close() {
  if (state_ == SessionState::Closed) return;
  state_ = SessionState::Closed;
  std::cout << "Network session closed\n";
}

}  // namespace net
