// App: the host line and the join-code rows of the host and pause pages (the
// rule itself is ui/join_code_rows.*; this is the glue to the session, the
// settings and the clipboard).
#include "app/app.h"
#include "platform/gfx/clipboard.h"
#include "ui/join_code_rows.h"
#include "ui/lobby_rows.h"

std::string App::hostLine() const {
  return ui::hostLineText(session.get(), !runState.rendezvousAddress.empty(), 27031, mode, menus.settings.lastJoin);
}

void App::addJoinCodeRows(int pageId, ui::Page& page) {
  using namespace std::chrono;
  ui::HostLineRowState state;
  state.hostLine = hostLine();
  state.hosting = session && session->state() == net::SessionState::Hosting;
  state.copied = menuState.codeCopiedRecently(steady_clock::now());
  state.copy = [this] {
    // A failed clipboard write leaves the row offering the copy again.
    if (!platform::setClipboardText(hostLine())) return;
    menuState.noteCodeCopied(steady_clock::now());
  };
  ui::addHostLineRows(pageId, page, state);
  // The lobby under YOUR CODE while the game gathers its players.
  if (game && ui::gameInLobby(*game)) ui::addLobbyRows(pageId, page, game->lobby);
}
