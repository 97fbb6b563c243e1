#include "scene/menu_overlays.h"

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
  const bool dots = appTime - std::floor(appTime) < 0.5f;
  return host + " IS LOADING THE WORLD" + (dots ? "..." : "");
}

std::string lobbyRowText(const game::LobbyEntry& entry) {
  return entry.slot == 0 ? entry.name + "  (HOST)" : entry.name;
}

}  // namespace render
