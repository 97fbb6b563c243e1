// Arbitrary bytes as skyline.txt: refused and left empty, or read into a
// ring whose numbers the mountains texture holds and whose shading of the
// sun is a number wherever the sun stands. The bytes reach the reader as a
// file, through a file in memory.
#include <sys/mman.h>
#include <unistd.h>

#include <glm/geometric.hpp>
#include <glm/gtc/packing.hpp>

#include <cmath>
#include <cstdint>
#include <string>

#include "render/skyline.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const int fd = memfd_create("fuzz_skyline", 0);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  render::Skyline s;
  if (!render::loadSkyline(path, s)) {
    if (s.layers != 0 || !s.elevations.empty() || !s.extras.empty()) __builtin_trap();
    return 0;
  }
  if (s.layers < 1 || s.layers > 4 || s.samples() == 0 || s.extras.size() != s.elevations.size()) __builtin_trap();
  for (const std::uint16_t texel : render::skylineTexels(s)) {
    if (!std::isfinite(glm::unpackHalf1x16(texel))) __builtin_trap();
  }
  const glm::vec3 pole = glm::normalize(glm::vec3(0.0f, 0.6f, -0.8f));
  for (int step = 0; step < 16; ++step) {
    const float a = static_cast<float>(step) * 0.4f;
    const glm::vec3 light = glm::normalize(glm::vec3(std::cos(a), 0.05f * static_cast<float>(step - 4), std::sin(a)));
    const float shade = render::skylineOcclusion(s, light, pole, 0.6f);
    if (!(shade >= 0.0f && shade <= 1.0f)) __builtin_trap();
  }
  return 0;
}
