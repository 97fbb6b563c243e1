#pragma once
// The menus' binding to the application's network session: the host and
// join pages' actions on the session, the reactions to its events (a join
// that came up, failed or dropped) and the status line under the menus.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "net/session.h"
#include "ui/game_menus.h"

namespace ui {

struct SessionBindingDesc {
  std::uint16_t port = 7777;  // hosting port, and the default port for joining by address
  bool useJoinCode = true;
  std::function<void()> onHostPlay;
  std::function<void()> onJoined;
  std::function<void(net::Reason)> onEnded;
  // Every status line as it is set, in its own letters, and whether it tells
  // of a failure (the shell logs them, failures as errors: a failed host or
  // join must not pass unseen when no menu is drawn, while a host closing
  // its game is an ordinary end).
  std::function<void(const std::string& text, bool failure)> onStatus;
  float statusSeconds = 6.0f;
};

class SessionBinding {
public:
  void attach(GameMenus& menus, net::Session& session, const SessionBindingDesc& desc);
  void onEvent(const net::SessionEvent& event);
  void onEvents(const std::vector<net::SessionEvent>& events);
  void setStatus(const std::string& text, bool failure = true);
  std::optional<StatusLine> statusLine() const;

  GameMenus* menus = nullptr;
  net::Session* session = nullptr;
  SessionBindingDesc desc;
  std::function<void()> previousLeave;
  std::function<std::optional<StatusLine>()> previousStatus;
  std::string statusText;
  double statusUntil = 0;
  bool joined = false;
  // While hosting without a code: why the join-code server gave none
  // ("NO JOIN CODE: ..."), which the host page shows in place of its
  // waiting text. Cleared by a code and by hosting again.
  std::string joinCodeProblem;
};

// Capitals of a-z; every other byte stays.
std::string upperCase(std::string text);

// The short text that names the connection, which the host page's YOUR CODE
// row and the pause page's JOIN CODE / JOINED row show and copy: nothing
// without a session; while hosting, the join code once the server has given
// one (with join codes in use) or "PORT " and the menus' port; connected as a
// client inside a world (playState 2), the code or address last joined;
// nothing otherwise.
std::string hostLineText(const net::Session* session, bool useJoinCode, std::uint16_t port,
                         int playState, const std::string& lastJoin);

}  // namespace ui
