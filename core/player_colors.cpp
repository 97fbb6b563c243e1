/*
 * Resolves a player's colour by table lookup, checking the index first so that one out of range
 * gets a fallback colour.
 */
#include "core/player_colors.h"

namespace app {
namespace {

constexpr Colour kPalette[kPaletteSize] = {
    {0.7f, 0.3f, 0.25f},  {0.25f, 0.45f, 0.75f}, {0.35f, 0.62f, 0.3f}, {0.75f, 0.62f, 0.25f},
    {0.6f, 0.35f, 0.7f},  {0.3f, 0.65f, 0.65f},  {0.85f, 0.45f, 0.15f}, {0.85f, 0.45f, 0.6f},
    {0.82f, 0.82f, 0.78f}, {0.16f, 0.16f, 0.18f},
};

}  // namespace

Colour paletteColour(int index) { return index >= 0 && index < kPaletteSize ? kPalette[index] : kPalette[0]; }

Colour slotDefaultColour(int slot) { return slot >= 0 && slot <= 5 ? kPalette[slot] : Colour{0.7f, 0.7f, 0.7f}; }

// A byte of -1 in slot 2 gives palette colour 2; 12 is past the palette and gives colour 0.
Colour playerColour(std::int8_t colourByte, int slot) {
  return colourByte < 0 ? slotDefaultColour(slot) : paletteColour(colourByte);
}

}  // namespace app
