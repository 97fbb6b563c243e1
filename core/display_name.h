#pragma once
// The display-name rule: which characters a player's name may hold (upper
// case, Latin-1 capitals, digits, ' - . _ and single blanks) and at most 16
// characters. The host applies the same rule to names that arrive in hellos.
#include <cstdint>
#include <string>

namespace app {

inline constexpr int kMaxNameChars = 16;

// Appends the character when the rule allows it; says whether it did.
bool typeNameChar(std::string& name, std::uint32_t codePoint);
// The rule applied to a whole UTF-8 text; trailing blanks cut.
std::string cleanDisplayName(const std::string& text);

// A name that arrived from another machine (lobby list, world, events), made
// safe to show and log without changing its letters: control characters and
// broken UTF-8 dropped (so a leading key-cap byte goes too), at most 16
// characters, blanks trimmed at both ends.
std::string cleanReceivedName(const std::string& text);

}  // namespace app
