/*
 * Ties the menus to a network session by filling the menu hooks with actions on it and turning its
 * events back into menu changes and status text. attach comes first; after that the hooks start or
 * close the session and onEvent reports how it went. The joined flag remembers between events that
 * a connection came up, which decides how its end is told.
 */
#include "ui/session_binding.h"

#include <chrono>
#include <cmath>

#include "ui/game_menus.h"

namespace ui {
namespace {

// A steady clock, so changing the system time neither stretches nor cuts a status.
double nowSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::string upperCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string hostLineText(const net::Session* session, bool useJoinCode, std::uint16_t port,
                         int playState, const std::string& lastJoin) {
  if (session == nullptr) return {};
  switch (session->state()) {
    case net::SessionState::Hosting:
      return useJoinCode ? session->joinCode() : "PORT " + std::to_string(port);
    case net::SessionState::Connected:
      return playState == 2 ? lastJoin : std::string();
    default:
      return {};
  }
}

// The hooks capture this, so the binding must stay in place, and outlive their use, as must the
// menus and session. Attach once: a second call would save the binding's own hooks as the previous
// ones, and they would call themselves without end.
void SessionBinding::attach(GameMenus& m, net::Session& s, const SessionBindingDesc& d) {
  menus = &m;
  session = &s;
  desc = d;
  previousLeave = m.hooks.leaveToMain;
  previousStatus = m.statusLine;
  // The binding's own status first, for its time; then the line it replaced.
  m.statusLine = [this]() -> std::optional<StatusLine> {
    if (auto own = statusLine()) return own;
    return previousStatus ? previousStatus() : std::nullopt;
  };
  GameMenuHooks& h = m.hooks;
  h.hostPressed = [this] {
    session->close();
    joinCodeProblem.clear();
    std::string error;
    if (!session->host(desc.port, error)) setStatus("COULD NOT HOST: " + error);
  };
  h.hostCode = [this]() -> std::string {
    if (session->state() != net::SessionState::Hosting) return "NOT HOSTING";
    if (!desc.useJoinCode) return upperCase(session->targetText());
    const std::string code = session->joinCode();
    return code.empty() ? joinCodeProblem : code;
  };
  h.hostPlay = [this] {
    if (session->state() != net::SessionState::Hosting) return;
    menus->closeAll();
    if (desc.onHostPlay) desc.onHostPlay();
  };
  h.hostBack = [this] { session->close(); };
  h.joinSubmit = [this](const std::string& target) {
    session->close();
    statusText.clear();
    std::string error;
    if (!session->join(target, desc.port, error)) setStatus("COULD NOT JOIN: " + error);
  };
  h.joinBack = [this] {
    // Back cancels only an attempt in progress; a session in another state stays open.
    if (session->state() == net::SessionState::Connecting) session->close();
  };
  h.leaveToMain = [this] {
    session->close();
    joined = false;
    if (previousLeave) previousLeave();
  };
}

void SessionBinding::onEvent(const net::SessionEvent& e) {
  if (!menus) return;
  switch (e.kind) {
    case net::SessionEventKind::Connected:
      statusText.clear();
      joined = true;
      menus->closeAll();
      if (desc.onJoined) desc.onJoined();
      break;
    case net::SessionEventKind::ConnectionEnded:
      if (joined) {
        joined = false;
        // Reasons 1 and 2 count as refusals even after the connection came up, so they lead back
        // to the join page, pushed on top of the main menu.
        const bool refused = e.reason == 1 || e.reason == 2;
        // The host closing its game ends the connection in order; a refusal
        // or a link that was lost or timed out is a failure.
        const bool closedByHost = e.reason == static_cast<int>(net::Reason::HostClosed);
        setStatus((refused ? "COULD NOT JOIN: " : "DISCONNECTED: ") + std::string(net::reasonText(e.reason)),
                  !closedByHost);
        menus->openMain();
        if (refused) menus->push(kJoinPage, kJoinRow);
        if (desc.onEnded) desc.onEnded(static_cast<net::Reason>(e.reason));
      } else {
        setStatus("COULD NOT JOIN: " + std::string(net::reasonText(e.reason)));
      }
      break;
    case net::SessionEventKind::JoinCodeServerLost:
      setStatus("NO JOIN CODE: " + std::string(net::reasonText(e.reason)));
      // The status above runs out after its time; this copy stays for hostCode to return.
      joinCodeProblem = upperCase("NO JOIN CODE: " + std::string(net::reasonText(e.reason)));
      break;
    case net::SessionEventKind::JoinCode:
      joinCodeProblem.clear();
      break;
    default:
      break;
  }
}

void SessionBinding::onEvents(const std::vector<net::SessionEvent>& events) {
  // Order matters: a Connected earlier in the batch sets the joined flag that a later
  // ConnectionEnded reads.
  for (const auto& e : events) onEvent(e);
}

void SessionBinding::setStatus(const std::string& text, bool failure) {
  if (desc.onStatus) desc.onStatus(text, failure);
  statusText = upperCase(text);
  // Set at 100 s with the default 6 s, the text shows until 106; a newer one replaces it and
  // restarts the time.
  statusUntil = nowSeconds() + desc.statusSeconds;
}

std::optional<StatusLine> SessionBinding::statusLine() const {
  // An attempt in progress takes the line ahead of any timed status, whose time keeps running
  // meanwhile.
  if (session && session->state() == net::SessionState::Connecting) {
    const double t = nowSeconds();
    // The dots show in the first half of each second: at 12.3 yes, at 12.7 no.
    const bool dots = t - std::floor(t) < 0.5;
    return StatusLine{"CONNECTING TO " + upperCase(session->targetText()) + (dots ? " ..." : "")};
  }
  if (!statusText.empty() && nowSeconds() < statusUntil) return StatusLine{statusText};
  return std::nullopt;
}

}  // namespace ui
