#pragma once
// The cave generator's random draws and its constants with exact bits.
//
// Every stage draws from one of four streams (main, mine, vein, ruin) in a
// fixed order, so one extra or missing draw changes every cave after it and
// every save made from it. Draw only through these.
#include <bit>
#include <cstdint>

#include "core/random.h"

namespace game {

// A stream's state is mix64 of its seed value: never the raw value, so seed
// 0 is as good as any.
inline std::uint64_t seedStream(std::uint64_t value) { return mix64(value); }

// u: 24 random bits in [0, 1).
inline float drawUnit(std::uint64_t& state) { return randomRange(state, 0.0f, 1.0f); }

// n: the upper 32 bits of one step.
inline std::uint32_t drawInt(std::uint64_t& state) { return nextU32(state); }

// u < p.
inline bool drawChance(std::uint64_t& state, float p) { return drawUnit(state) < p; }

// Constants whose bits are not those of the nearest float to their decimal
// text; written as bits so that no compiler's parsing can move them.
inline constexpr float kQuarterTurn = std::bit_cast<float>(0x3FC90FDAu);    // 1.5707963
inline constexpr float kHalfTurn = std::bit_cast<float>(0x40490FDBu);       // 3.1415927
inline constexpr float kWestHeading = std::bit_cast<float>(0x40490FD0u);    // 3.14159
inline constexpr float kFullTurn = std::bit_cast<float>(0x40C90FDBu);       // 6.2831855
inline constexpr float kTunnelTurn = std::bit_cast<float>(0x40C8F5C3u);     // 6.28
inline constexpr float kBandDivisor = std::bit_cast<float>(0x3F333334u);    // 0.70000005
inline constexpr float kSheetDivisor = std::bit_cast<float>(0x3E051EBCu);   // 0.13000005
inline constexpr float kIronTiltRange = std::bit_cast<float>(0x3EDC28F8u);  // 0.43000007
inline constexpr float kCoalThickRange = std::bit_cast<float>(0x3F4CCCCCu); // 0.79999995
inline constexpr float kSupportRange = std::bit_cast<float>(0x3F199998u);   // 0.5999999
inline constexpr float kMoundHeightRange = std::bit_cast<float>(0x3ECCCCCCu);  // 0.39999998
inline constexpr float kRampLengthRange = std::bit_cast<float>(0x3ECCCCD0u);   // 0.4000001
inline constexpr float kChamberMoundRange = std::bit_cast<float>(0x3F8CCCCCu); // 1.0999999
inline constexpr float kVeinStartRange = std::bit_cast<float>(0x3FB33332u);    // 1.3999998
inline constexpr float kPassageMoundHeight = std::bit_cast<float>(0x40466667u);  // 3.1000001

// Seeds of the streams and fixed noise fields, XORed into the world seed.
inline constexpr std::uint64_t kMineStreamKey = 0x4d494e45;  // "MINE"
inline constexpr std::uint64_t kVeinStreamKey = 0x5645494e;  // "VEIN"
inline constexpr std::uint64_t kRuinStreamKey = 0x61a55;
inline constexpr std::uint64_t kMoundNoiseKey = 0x5eb;
inline constexpr std::uint64_t kRustyRockKey = 0x2057;

}  // namespace game
