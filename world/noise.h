#pragma once
// Seeded lattice hashes and value noise.
//
// Cave generation and scene building both use these, and they must agree bit
// for bit: the cave's rock bands and the ore lumps drawn on its walls come
// from the same seeds on every peer without a message. Pure functions; all
// arithmetic is single precision in the order written (see fixed_math.h).
#include <cstdint>

namespace game {

// The upper 32 bits of the lattice hash of an integer point.
std::uint32_t cellHash(std::int32_t ix, std::int32_t iy, std::int32_t iz, std::uint64_t seed);

// The lattice point's value in [-1, 1) from the top 24 bits of the same hash.
float latticeValue(std::int32_t ix, std::int32_t iy, std::int32_t iz, std::uint64_t seed);

// Smoothly interpolated lattice values, in [-1, 1); at integer points it is
// the lattice value of that point.
float valueNoise(float x, float y, float z, std::uint64_t seed);

// valueNoise at one point for `count` seeds at once, sharing the lattice
// cell's corner keys and weights: out[i] == valueNoise(x, y, z, seeds[i]),
// bit for bit.
void valueNoiseSeeds(float x, float y, float z, const std::uint64_t* seeds, int count, float* out);

// Octaves of value noise, each at twice the frequency and half the weight of
// the last, seed + 1013 * octave, normalised by the total weight.
float fbmNoise(float x, float y, float z, std::uint64_t seed, std::int32_t octaves);

}  // namespace game
