#pragma once
// The snow over the town's ground: a 320 m square of samples 0.5 m apart,
// centred on the lift, turned from the town's layout and one tuning number
// (the share of the ground snow covers) into the ground map the renderer
// colours the ground with and the snow heights the snow mesh is made from.
// The snow is for the eye only: no rule reads it, and the walkable ground
// stays the plane y = 0.
//
// A build is some 17 MB of arrays and several passes over 410 881 samples,
// so the frame rebuilds only when surfaceLayoutKey changes.
#include <glm/vec2.hpp>

#include <cstdint>
#include <vector>

#include "town/town.h"

namespace game {

// [SECTION] The sample grid

inline constexpr int kSurfaceSide = 641;                            // samples along x and along z
inline constexpr int kSurfaceCentre = 320;                          // the lift's sample, on both axes
inline constexpr int kSurfaceSamples = kSurfaceSide * kSurfaceSide;  // 410 881
inline constexpr float kSurfaceSpacing = 0.5f;                      // metres between samples
inline constexpr float kSurfaceHalfSquare = 160.0f;                 // the outermost samples' |x| and |z|
// The half extent the renderer's ground map covers: the outermost samples'
// texel edges, half a sample beyond them.
inline constexpr float kGroundMapHalfExtent = 160.25f;

// Sample (j, i): column j along x, row i along z, both 0..640.
inline int surfaceSampleIndex(int j, int i) { return i * kSurfaceSide + j; }
inline float surfaceSampleCoord(int j) { return static_cast<float>(j) * kSurfaceSpacing - kSurfaceHalfSquare; }
// The sample's world position as (x, z).
inline glm::vec2 surfaceSamplePosition(int j, int i) { return {surfaceSampleCoord(j), surfaceSampleCoord(i)}; }

// [SECTION] The maps

// Snow heights run from -0.15 m (cleared ground: 0 or below is bare) to 1.2 m.
inline constexpr float kSnowFloor = -0.15f;
inline constexpr float kSnowCeiling = 1.2f;

struct SurfaceMaps {
  // Per sample in index order R, G, B, A: the paths, yards and hay layers
  // (0..1 as 0..255) and the snow height mapped from -0.15..1.2 to 0..255.
  std::vector<std::uint8_t> groundMap;
  std::vector<float> snowHeight;  // metres above the ground, -0.15..1.2
};

// Builds both maps from the town's sites and heart flag, the surface trees
// and tussocks (every one, felled or cut or not) and the snow share (0..1;
// outside that range it is clamped, and a NaN counts as 0).
SurfaceMaps buildSurface(const town::Town& town, float snowShare);

// A key of everything buildSurface reads that can change in play: the share,
// the heart, and each site's building, plot, turns and whether it is
// finished. Stock, news, the lift and the clock leave it alone.
std::uint64_t surfaceLayoutKey(const town::Town& town, float snowShare);

// [SECTION] The noise the snow field is made from

float smoothstep(float edge0, float edge1, float x);
// A value in [0, 1) for a lattice corner.
float snowLatticeHash(std::int32_t x, std::int32_t y);
// Value noise over that lattice, smoothly interpolated, along u first.
float snowValueNoise(float u, float v);
// Three octaves, each stretched differently along x and z.
float snowNoise(float x, float z);

}  // namespace game
