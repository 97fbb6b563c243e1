#pragma once
// The texts over the menus' view of the sky while a world is on its way:
// the lobby a joining player waits in, "JOINING..." and "LOADING THE
// WORLD...". The App draws them; these pick what they say.
#include <string>
#include <vector>

#include "game/game_records.h"

namespace game {
class Game;
}

namespace render {

// What stands over the menus' sky: the lobby a player waits in, "JOINING...",
// "LOADING THE WORLD..." or nothing. Mode 1 is joining; the lobby shows
// while the game hosts one or, as a client, has a lobby list and no seat.
enum class MenuOverlay { None, Joining, Lobby, Loading };
MenuOverlay menuOverlayFor(int mode, const game::Game* game, bool worldStartPending);
// The one line of the joining and loading overlays (empty for the others).
const char* menuOverlayLine(MenuOverlay overlay);

// The name of the lobby's host: the last entry of slot 0, "THE HOST"
// without one.
std::string lobbyHostName(const std::vector<game::LobbyEntry>& lobby);
// "<host> IS LOADING THE WORLD..." (the dots blink once a second of
// `appTime`) while the host starts the world, else "WAITING FOR <host> TO
// START".
std::string lobbyStatusText(const std::string& host, bool starting, float appTime);
// A lobby entry's row: its name, "  (HOST)" after slot 0's.
std::string lobbyRowText(const game::LobbyEntry& entry);

}  // namespace render
