#pragma once
// The texts over the menus' view of the sky while a world is on its way:
// the lobby a joining player waits in, "JOINING..." and "LOADING THE
// WORLD...". The App draws them; these pick what they say.
#include <string>
#include <vector>

#include "game/game_records.h"

namespace render {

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
