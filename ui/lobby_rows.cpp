/*
 * Shows who is in the lobby on the host page. gameInLobby tells the caller when to hand over the
 * list, and addLobbyRows turns each entry into a row coloured by lobbyRowColor, then puts the
 * count on the play button.
 */
#include "ui/lobby_rows.h"

#include <algorithm>
#include <string>

#include "core/player_colors.h"
#include "game/game.h"
#include "ui/game_menus.h"

namespace ui {

Rgb lobbyRowColor(const game::LobbyEntry& entry) {
  const app::Colour c = app::playerColour(static_cast<std::int8_t>(entry.colour), entry.slot);
  // The added 0.1 lifts even black off the panel: 0.5 becomes 0.775, and 0.7 would be 1.045 and
  // stops at 1.
  auto lift = [](float v) { return std::min(v * 1.35f + 0.1f, 1.0f); };
  return {lift(c[0]), lift(c[1]), lift(c[2])};
}

bool gameInLobby(const game::Game& game) {
  return game.isHost ? game.inLobby : !game.lobby.empty() && game.localSlot < 0;
}

void addLobbyRows(int pageId, Page& page, const std::vector<game::LobbyEntry>& lobby) {
  if (pageId != kHostPage || lobby.empty() || page.find(kYourCodeRow) == nullptr) return;
  const std::size_t n = lobby.size();
  page.setInsertAfter(kYourCodeRow);
  page.heading("IN THE LOBBY (" + std::to_string(n) + ")");
  for (std::size_t i = 0; i < n; ++i) {
    const game::LobbyEntry& entry = lobby[i];
    Item* row = page.button(kLobbyRowBase + static_cast<int>(i), entry.name, {});
    // Slot 0 marks the host, wherever the entry stands in the list.
    const bool host = entry.slot == 0;
    row->valueFn = [host](bool) { return std::string(host ? "HOST" : "WAITING"); };
    row->labelColor = lobbyRowColor(entry);
    row->hasLabelColor = true;
  }
  page.endGroup();
  if (n >= 2) {
    if (Item* play = page.find(kPlayRow)) play->label = "PLAY (" + std::to_string(n) + " PLAYERS)";
  }
}

}  // namespace ui
