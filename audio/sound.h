#pragma once
// The game's sound format: mono, signed 16-bit, 48000 samples a second.
#include <cstdint>
#include <vector>

namespace audio {

// One sound; an empty vector means none (a failed load).
struct Sound {
  std::vector<std::int16_t> samples;
  bool empty() const { return samples.empty(); }
};

// The alternative takes of one noise; the game picks among them.
using TakeList = std::vector<Sound>;

}  // namespace audio
