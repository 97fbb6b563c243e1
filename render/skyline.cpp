/*
 * Reads the ridge table from text, looks up the ridge at an azimuth to shade a light, and packs
 * the table for the texture. Layer j of sample i sits at i * layers + j in both arrays, which
 * loadSkyline fills and the other functions index. Azimuths are checked on loading but not kept,
 * so elevationAt relies on even spacing from north.
 */
#include "render/skyline.h"

#include <glm/detail/type_half.hpp>
#include <glm/gtc/packing.hpp>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <locale>
#include <sstream>

#include "render/sky_astronomy.h"

namespace render {
namespace {

constexpr double kLargestHalf = 65504.0;

// Numbers from the start of a line in the C locale, each from where the last
// ended, until one can't be read or ten have been.
int readNumbers(const std::string& line, double out[10]) {
  std::istringstream in(line);
  // A new stream takes the global locale, which might expect a decimal comma.
  in.imbue(std::locale::classic());
  int n = 0;
  while (n < 10 && (in >> out[n])) ++n;
  return n;
}

}  // namespace

bool loadSkyline(const std::string& path, Skyline& s) {
  s = Skyline{};
  std::ifstream in(path);
  if (!in) return false;
  auto invalid = [&] {
    s = Skyline{};
    return false;
  };
  std::vector<double> azimuths;
  std::string line;
  while (std::getline(in, line)) {
    const auto hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    double v[10];
    const int n = readNumbers(line, v);
    if (n == 0) continue;
    // One azimuth and one to four pairs make 3, 5, 7 or 9 numbers. An overlong line stops at ten,
    // which is even, and so fails here too.
    if (n % 2 == 0 || (n - 1) / 2 < 1 || (n - 1) / 2 > 4) return invalid();
    // The texture holds half floats: a number past the largest (65504) would
    // reach the shader and the sun's shading as an infinity.
    for (int k = 1; k < n; ++k) {
      // Written as a negation so that a NaN fails as well.
      if (!(std::fabs(v[k]) <= kLargestHalf)) return invalid();
    }
    const int layers = (n - 1) / 2;
    if (azimuths.empty()) s.layers = layers;
    else if (layers != s.layers) return invalid();
    azimuths.push_back(v[0]);
    for (int j = 0; j < layers; ++j) {
      s.elevations.push_back(static_cast<float>(v[2 * j + 1]));
      s.extras.push_back(static_cast<float>(v[2 * j + 2]));
    }
  }
  if (s.elevations.empty()) return invalid();
  const double step = 360.0 / static_cast<double>(azimuths.size());
  for (std::size_t i = 0; i < azimuths.size(); ++i) {
    // Lines must run in order from about 0 degrees: with 8 samples, the one at index 2 may lie
    // within 11.25 degrees of 90.
    if (std::fabs(azimuths[i] - static_cast<double>(i) * step) > step / 4.0) return invalid();
  }
  return true;
}

float Skyline::elevationAt(float a) const {
  const std::size_t count = samples();
  if (layers <= 0 || count == 0) return -90.0f;
  const float n = static_cast<float>(count);
  float x = a / 360.0f * n;
  // Wraps any turn, negative ones too: with 8 samples, -45 degrees gives x = -1, then 7. Rounding
  // can still yield n itself, hence the modulo below.
  x = x - std::floor(x / n) * n;
  const std::size_t i = static_cast<std::size_t>(std::floor(x)) % count;
  const std::size_t next = (i + 1) % count;
  const std::size_t last = static_cast<std::size_t>(layers - 1);
  const float e0 = elevations[i * layers + last], e1 = elevations[next * layers + last];
  return e0 + (x - std::floor(x)) * (e1 - e0);
}

float skylineOcclusion(const Skyline& s, const glm::vec3& light, const glm::vec3& pole, float h) {
  if (s.elevations.empty()) return 1.0f;
  // Expects a unit vector; the clamp stops a rounding excess over 1 from making asin return NaN.
  const float alt = std::asin(std::clamp(light.y, -1.0f, 1.0f)) / 0.017453292f;
  const float e = s.elevationAt(azimuthOf(pole, light));
  // With e = 10 and h = 0.5, altitudes of 9.5, 10 and 10.5 give 0, 0.5 and 1. h must be above
  // zero, as it divides.
  return smoothstep01((alt - (e - h)) / (2.0f * h));
}

std::vector<std::uint16_t> skylineTexels(const Skyline& s) {
  const std::size_t n = s.samples();
  std::vector<std::uint16_t> texels(n * 2 * 4);
  for (int row = 0; row < 2; ++row) {
    const std::vector<float>& values = row == 0 ? s.elevations : s.extras;
    for (std::size_t i = 0; i < n; ++i) {
      for (int c = 0; c < 4; ++c) {
        // Two layers fill the channels as 0, 1, 1, 1. An empty skyline has no samples, so this
        // never runs with layers at 0.
        const int layer = std::min(c, s.layers - 1);
        texels[((row * n) + i) * 4 + c] = glm::packHalf1x16(values[i * s.layers + layer]);
      }
    }
  }
  return texels;
}

}  // namespace render
