#pragma once
// The lobby on the host page: while the game gathers its players, the group
// "IN THE LOBBY (n)" under YOUR CODE lists them, the host as HOST and the
// others as WAITING, each name in its player's colour; PLAY counts them
// ("PLAY (3 PLAYERS)") once there are two or more. Called from the
// page-extras hook on every build of the host page.
#include <vector>

#include "game/game_records.h"
#include "ui/menu_item.h"

namespace game {
class Game;
}

namespace ui {

inline constexpr int kLobbyRowBase = 450;  // row 450 + i for lobby entry i

// A lobby entry's name colour: its player colour brightened (x 1.35 + 0.1,
// at most 1) to read on the dark panel.
Rgb lobbyRowColor(const game::LobbyEntry& entry);

// Whether the game is gathering a lobby: a host with its lobby open, or a
// client that has the host's lobby list and no slot of its own yet.
bool gameInLobby(const game::Game& game);

// Pages other than the host page, and an empty lobby, are left alone. The
// caller hands over the lobby only while the game is in one (gameInLobby).
void addLobbyRows(int pageId, Page& page, const std::vector<game::LobbyEntry>& lobby);

}  // namespace ui
