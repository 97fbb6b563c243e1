/*
 * Chooses which overlay stands over the menus and builds the words for it. Nothing is stored
 * between calls, so the result follows from the arguments and the game's current state.
 */
#include "scene/menu_overlays.h"

#include "game/game.h"

#include <cmath>

namespace render {

std::string lobbyHostName(const std::vector<game::LobbyEntry>& lobby) {
  std::string host = "THE HOST";
  for (const game::LobbyEntry& e : lobby) {
    if (e.slot == 0) host = e.name;
  }
  return host;
}

std::string lobbyStatusText(const std::string& host, bool starting, float appTime) {
  if (!starting) return "WAITING FOR " + host + " TO START";
  // The dots follow the fractional part of appTime: 12.3 shows them, 12.7 hides them.
  const bool dots = appTime - std::floor(appTime) < 0.5f;
  return host + " IS LOADING THE WORLD" + (dots ? "..." : "");
}

std::string lobbyRowText(const game::LobbyEntry& entry) {
  return entry.slot == 0 ? entry.name + "  (HOST)" : entry.name;
}

MenuOverlay menuOverlayFor(int mode, const game::Game* game, bool worldStartPending) {
  if (mode == 1) {
    // In mode 1 a null game gives Joining. A client leaves the lobby once localSlot is 0 or more,
    // even if its list is still filled.
    const bool lobby =
        game && ((game->isHost && game->inLobby) || (!game->isHost && !game->lobby.empty() && game->localSlot < 0));
    return lobby ? MenuOverlay::Lobby : MenuOverlay::Joining;
  }
  return worldStartPending ? MenuOverlay::Loading : MenuOverlay::None;
}

const char* menuOverlayLine(MenuOverlay overlay) {
  switch (overlay) {
    case MenuOverlay::Joining: return "JOINING...   (ESC: BACK)";
    case MenuOverlay::Loading: return "LOADING THE WORLD...";
    default: return "";
  }
}

}  // namespace render
