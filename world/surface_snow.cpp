#include "world/surface_snow.h"

#include <algorithm>
#include <cmath>

#include "world/surface_layout.h"

namespace game {
namespace {

float clampShare(float share) { return std::isnan(share) ? 0.0f : std::clamp(share, 0.0f, 1.0f); }

// A 0..1 value as a byte, halves away from zero.
std::uint8_t unitByte(float value) { return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); }

float lerp(float a, float b, float t) { return a + (b - a) * t; }

// One pass of closing the snow mask: each sample becomes the OR (dilate)
// or the AND (erode) of the 2r + 1 samples along (a, b) through it, with
// coordinates clamped at the square's edges.
void maskPass(const std::vector<std::uint8_t>& from, std::vector<std::uint8_t>& to, int a, int b, int r, bool dilate) {
  const int top = kSurfaceSide - 1;
  for (int i = 0; i < kSurfaceSide; ++i) {
    for (int j = 0; j < kSurfaceSide; ++j) {
      bool result = !dilate;
      for (int k = -r; k <= r; ++k) {
        const int jj = std::clamp(j + k * a, 0, top), ii = std::clamp(i + k * b, 0, top);
        const bool set = from[static_cast<std::size_t>(surfaceSampleIndex(jj, ii))] != 0;
        if (dilate ? set : !set) {
          result = dilate;
          break;
        }
      }
      to[static_cast<std::size_t>(surfaceSampleIndex(j, i))] = result ? 1 : 0;
    }
  }
}

// The snow over one sample from its raw field value above the level and
// the town's layers there (before the square's edge is faded in).
float snowOver(float aboveLevel, const SurfaceLayers& layers, std::size_t at) {
  const float paths = layers.paths[at], drifts = layers.drifts[at];
  float v = aboveLevel - smoothstep(0.3f, 0.7f, layers.yards[at]) * 0.12f;
  // Below the level the ground is bare; above it a snow edge of at least
  // 5 cm, then a depth that grows with the noise.
  if (v < 0.0f)
    v *= 1.5f;
  else
    v = smoothstep(0.0f, 0.04f, v) * 0.13f + 0.05f + std::max(v - 0.04f, 0.0f) * 0.8f;
  v -= 0.25f * layers.scour[at];
  if (drifts > 0.0f) v = v > 0.0f ? drifts + v : std::max(drifts - 0.02f, v);
  v -= smoothstep(0.4f, 0.8f, layers.hay[at]) * 0.15f;
  if (paths > 0.0f && paths < 0.5f) {
    // Plowed snow banked along the edge of cleared ground, 0.24 m at its crest.
    const float s = (0.5f - paths) * 4.0f;
    const float g = (s - 0.4f) / 0.35f;
    float w = std::min(s * 0.7f - 0.02f, v);
    if (w <= 0.0f) w *= 0.3f;
    v = 0.24f * std::exp(-g * g) + w;
  }
  if (paths >= 0.5f || layers.footprints[at] >= 0.5f) v = kSnowFloor;
  return v;
}

}  // namespace

float smoothstep(float edge0, float edge1, float x) {
  const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

float snowLatticeHash(std::int32_t x, std::int32_t y) {
  std::uint32_t a = (static_cast<std::uint32_t>(x) * 0x5f356495u) ^ (static_cast<std::uint32_t>(y) * 0xe336beb9u);
  a ^= a >> 16;
  a *= 0x7feb352du;
  a ^= a >> 15;
  a *= 0x846ca68bu;
  a ^= a >> 16;
  return static_cast<float>(a >> 8) * (1.0f / 16777216.0f);
}

float snowValueNoise(float u, float v) {
  const float fu0 = std::floor(u), fv0 = std::floor(v);
  const auto cu = static_cast<std::int32_t>(fu0), cv = static_cast<std::int32_t>(fv0);
  const float fu = u - fu0, fv = v - fv0;
  const float wu = (3.0f - 2.0f * fu) * fu * fu, wv = (3.0f - 2.0f * fv) * fv * fv;
  const float near = lerp(snowLatticeHash(cu, cv), snowLatticeHash(cu + 1, cv), wu);
  const float far = lerp(snowLatticeHash(cu, cv + 1), snowLatticeHash(cu + 1, cv + 1), wu);
  return lerp(near, far, wv);
}

float snowNoise(float x, float z) {
  return 0.3f * snowValueNoise(0.125f * x + 31.7f, z / 2.8f + 11.3f) + 0.55f * snowValueNoise(x / 24.0f, 0.125f * z) +
         0.1f * snowValueNoise(x / 2.5f + 71.1f, z / 1.1f + 5.9f);
}

SurfaceMaps buildSurface(const town::Town& town, float snowShare) {
  const float share = clampShare(snowShare);
  SurfaceLayers layers;
  drawTownGround(town, layers);

  // The raw field, and the snow level: the value with the uncovered share
  // of the samples below it (a selection, not a sort).
  std::vector<float> raw(kSurfaceSamples);
  for (int i = 0; i < kSurfaceSide; ++i) {
    for (int j = 0; j < kSurfaceSide; ++j) {
      const glm::vec2 p = surfaceSamplePosition(j, i);
      raw[static_cast<std::size_t>(surfaceSampleIndex(j, i))] = snowNoise(p.x, p.y);
    }
  }
  const auto k = static_cast<std::size_t>(std::floor((1.0f - share) * static_cast<float>(kSurfaceSamples - 1)));
  float level;
  {
    std::vector<float> sorted = raw;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(k), sorted.end());
    level = sorted[k];
  }

  // The snow mask, closed so that small gaps inside the snow fill in.
  std::vector<std::uint8_t> mask(kSurfaceSamples), closed(kSurfaceSamples);
  for (std::size_t s = 0; s < raw.size(); ++s) mask[s] = raw[s] >= level ? 1 : 0;
  maskPass(mask, closed, 0, 1, 2, true);
  maskPass(closed, mask, 0, 1, 2, false);
  maskPass(mask, closed, 1, 0, 1, true);
  maskPass(closed, mask, 1, 0, 1, false);
  for (std::size_t s = 0; s < raw.size(); ++s) {
    if (mask[s] != 0 && raw[s] < level) raw[s] = level + 0.002f;
  }

  SurfaceMaps maps;
  maps.groundMap.resize(static_cast<std::size_t>(kSurfaceSamples) * 4);
  maps.snowHeight.resize(kSurfaceSamples);
  for (int i = 0; i < kSurfaceSide; ++i) {
    for (int j = 0; j < kSurfaceSide; ++j) {
      const auto at = static_cast<std::size_t>(surfaceSampleIndex(j, i));
      const glm::vec2 p = surfaceSamplePosition(j, i);
      float v = snowOver(raw[at] - level, layers, at);
      // Toward the square's edge everything, cleared or not, fades to a 1 cm
      // layer, reached at 158 m (written as a blend, so it is exactly 0.01 there).
      const float e = smoothstep(148.0f, 158.0f, std::max(std::abs(p.x), std::abs(p.y)));
      v = (1.0f - e) * v + e * 0.01f;
      const float height = std::clamp(v, kSnowFloor, kSnowCeiling);
      maps.snowHeight[at] = height;
      std::uint8_t* rgba = &maps.groundMap[at * 4];
      rgba[0] = unitByte(layers.paths[at]);
      rgba[1] = unitByte(layers.yards[at]);
      rgba[2] = unitByte(layers.hay[at]);
      rgba[3] = unitByte((height + 0.15f) / 1.35f);
    }
  }
  return maps;
}

std::uint64_t surfaceLayoutKey(const town::Town& town, float snowShare) {
  std::uint64_t h = 0x14650fb0739d0383ull;
  auto step = [&h](std::uint64_t value) { h = (h ^ value) * 0x100000001b3ull; };
  auto stepInt = [&step](std::int32_t value) { step(static_cast<std::uint32_t>(value)); };
  step(static_cast<std::uint64_t>(std::lround(clampShare(snowShare) * 1000.0f)));
  step(town.heartInTown ? 1 : 0);
  step(town.sites.size());
  for (const town::Site& site : town.sites) {
    step(site.building);
    stepInt(site.plotX);
    stepInt(site.plotZ);
    // The site's flags byte as saves and messages carry it: its quarter
    // turns (being finished travels in a byte of its own).
    step(site.turns & 3u);
    step(site.finished ? 1 : 0);
  }
  return h;
}

}  // namespace game
