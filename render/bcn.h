#pragma once
// Block-compressed material maps (BC1, BC4, BC5) decoded to RGBA8 on the CPU
// when a material is loaded. Interpolated values are truncated, BC1's
// three-colour mode gives opaque black, and one- and two-channel maps widen
// to grey and to (R, G, 0, 255).
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace render {

enum class BcKind : int { Bc1 = 0, Bc4 = 1, Bc5 = 2 };

std::uint32_t bcBlockBytes(BcKind kind);
std::uint64_t bcLevelBytes(BcKind kind, std::uint32_t width, std::uint32_t height);
// 16 texels of RGBA.
std::array<std::array<std::uint8_t, 4>, 16> decodeBc1Block(const std::uint8_t* block);
std::array<std::uint8_t, 16> decodeBc4Block(const std::uint8_t* block);
// Empty when a side is 0 or the data is short.
std::vector<std::uint8_t> decodeBcLevel(BcKind kind, const std::uint8_t* data, std::size_t size,
                                        std::uint32_t width, std::uint32_t height);
// All levels back to back, level 0 first; empty when any level is short.
std::vector<std::uint8_t> decodeBcChain(BcKind kind, const std::uint8_t* data, std::size_t size,
                                        std::uint32_t width, std::uint32_t height, std::uint32_t levels);

}  // namespace render
