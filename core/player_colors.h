#pragma once
// The player palette: ten colours a player may choose, and each slot's own
// colour for a player who leaves the choice automatic. The renderer and the
// menus' colour row take their colours from here.
#include <array>
#include <cstdint>

namespace app {

using Colour = std::array<float, 3>;

inline constexpr int kPaletteSize = 10;

// Palette colour i; an index outside 0..9 gives colour 0.
Colour paletteColour(int index);
// Palette colour s for slots 0..5, grey (0.7) for any other slot.
Colour slotDefaultColour(int slot);
// A player's colour from the colour byte read as signed: negative (the
// automatic choice) gives the slot's default, else that palette colour.
Colour playerColour(std::int8_t colourByte, int slot);

}  // namespace app
