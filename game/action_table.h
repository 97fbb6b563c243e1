#pragma once
// The table of action requests: what each code asks for and which part of
// the rules answers it on the host.
#include <cstdint>

#include "game/codes.h"

namespace game {

enum class ActionFamily : std::uint8_t {
  None,       // codes 0, 10, 15 and anything unknown: ignored
  Gate,       // chat, cheat flags, auto pick-up: answered by the gate itself
  Digging,    // blows, ropes, supports, planks, torches, trees, swings
  Piles,      // packs, piles, the stock and the crate
  Carrying,   // falls, carrying, lifting, getting up, going back to town
  Lift,       // bells and lift jobs
  Town,       // projects, sites, doors and the workshops
  Creatures,  // animals, the trader and the whim
};

struct ActionInfo {
  const char* request;  // as the refusal line names it
  ActionFamily family;
};

// The entry for a code; codes outside 1..57 read as an ignored request.
const ActionInfo& actionInfo(int code);

}  // namespace game
