#pragma once
// The ring of mountains round the town: for evenly spaced compass directions
// the elevation of up to four ridge layers, each with a second number that
// the mountains shader reads (skyline.txt), and the shading of the sun and
// moon when they stand behind a ridge.
#include <glm/vec3.hpp>

#include <string>
#include <vector>

namespace render {

struct Skyline {
  int layers = 0;                 // 1..4; 0 when empty
  std::vector<float> elevations;  // layers values a sample, degrees above the horizon
  std::vector<float> extras;      // the second number of each layer, same layout

  std::size_t samples() const { return layers > 0 ? elevations.size() / static_cast<std::size_t>(layers) : 0; }
  // The last layer's elevation at an azimuth (degrees from north through
  // east), interpolated between samples; -90 without data.
  float elevationAt(float azimuth) const;
};

// True when the file was read and valid; otherwise the skyline is empty.
bool loadSkyline(const std::string& path, Skyline& skyline);

// 0 when the light is more than halfWidth degrees below the ridge, 1 when
// more than halfWidth above; the pole direction gives north.
float skylineOcclusion(const Skyline& skyline, const glm::vec3& light, const glm::vec3& pole, float halfWidth);

// The skyline texture's two rows of half-float RGBA texels: elevations of
// layers 0..3, then their extras; fewer layers repeat the last.
std::vector<std::uint16_t> skylineTexels(const Skyline& skyline);

}  // namespace render
