#pragma once
// Small block-compression encoders for the materials the model tool makes:
// BC1 (colour, four-colour mode only), BC4 (one channel) and BC5 (two
// channels, the normal map's x and y). They fit endpoints along each
// block's main axis and pick every texel's nearest palette entry as the
// decoder rebuilds it, so what the game decodes is what was measured here.
#include <array>
#include <cstdint>
#include <vector>

#include "asset_formats/material_maps.h"

namespace assets {

using BcBlock8 = std::array<std::uint8_t, 8>;

// 16 texels, row by row, RGBA (alpha ignored).
BcBlock8 encodeBc1Block(const std::array<std::array<std::uint8_t, 4>, 16>& texels);
BcBlock8 encodeBc4Block(const std::array<std::uint8_t, 16>& values);

// One level from RGBA pixels (4 bytes each, rows from the top): BC1 takes
// RGB, BC4 the red channel, BC5 red and green. Edge blocks repeat the last
// row and column.
std::vector<std::uint8_t> encodeBcLevel(std::uint32_t format, const std::vector<std::uint8_t>& rgba,
                                        std::uint32_t width, std::uint32_t height);
// The next mip level of RGBA pixels: each texel the mean of up to 2 x 2.
std::vector<std::uint8_t> halveRgba(const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height);
// A map of `levels` levels (0: the full chain) from its level-0 pixels.
BlockMap encodeBlockMap(std::uint32_t format, const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                        std::uint32_t height, std::uint32_t levels);

}  // namespace assets
