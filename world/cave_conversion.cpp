#include "world/cave_conversion.h"

#include <algorithm>
#include <array>
#include <optional>

#include "world/cave_random.h"
#include "world/fixed_math.h"
#include "world/noise.h"

namespace game {
namespace {

constexpr std::uint8_t kFoundation = static_cast<std::uint8_t>(Material::Foundation);
constexpr std::uint8_t kBedrock = static_cast<std::uint8_t>(Material::Bedrock);

// The seeds of the five wall-noise fields.
constexpr std::uint64_t kBandKey = 0x57a7, kSheetKey = 0xc4ac, kFormKey = 0xc0ffee,
                        kLumpKey = 0xbeef, kGrainKey = 0xb0b;

inline float clamp01(float t) { return std::min(1.0f, std::max(0.0f, t)); }
// Smooth step of an unclamped t.
inline float smooth(float t) {
  const float c = clamp01(t);
  return (3.0f - (c + c)) * (c * c);
}

struct DepthTable {
  std::array<std::uint8_t, 320> material{};
  DepthTable() {
    for (std::int32_t y = -320; y < 0; ++y)
      material[static_cast<std::size_t>(y + 320)] = static_cast<std::uint8_t>(materialForCellY(y));
  }
};
const DepthTable& depthTable() {
  static const DepthTable table;
  return table;
}

}  // namespace

Material materialForDepth(std::int32_t metres) {
  if (metres >= -8) return Material::Foundation;
  if (metres >= -72) return Material::Rock;
  if (metres >= -80) return Material::DeepRock;
  if (metres >= -152) return Material::FungalRock;
  return Material::Bedrock;
}

Material materialForCellY(std::int32_t cellY) {
  return materialForDepth(floorToInt(static_cast<float>(cellY) * 0.5f));
}

namespace {

constexpr int kFormOctaves = 3;

// Every row asks the wall noise at the same x coordinates, so each field's
// lattice step at each cell's x is worked out once.
struct NoiseSteps {
  LatticeStep band, sheet, form[kFormOctaves], lump, grain;
};
struct NoiseStepTable {
  std::array<NoiseSteps, kGridSizeX> atX{};
  NoiseStepTable() {
    for (std::int32_t cx = kGridMinX; cx < kGridMinX + kGridSizeX; ++cx) {
      const float x = (static_cast<float>(cx) + 0.5f) * 0.5f;
      NoiseSteps& s = atX[static_cast<std::size_t>(cx - kGridMinX)];
      s.band = latticeStep(x * 0.18f);
      s.sheet = latticeStep(x * 0.42f);
      float fx = x * 0.11f;
      for (LatticeStep& octave : s.form) {
        octave = latticeStep(fx);
        fx = fx + fx;
      }
      s.lump = latticeStep(x * 0.45f);
      s.grain = latticeStep(x * 1.15f);
    }
  }
};
const NoiseStepTable& noiseStepTable() {
  static const NoiseStepTable table;
  return table;
}

// The five wall-noise fields along one row of cells (one y and z, x rising),
// each keeping its lattice cell from one cell to the next. The form field is
// fbmNoise's three octaves, each at twice the last one's coordinates.
struct RowWallNoise {
  RowWallNoise(float y, float z, std::uint64_t seed)
      : band(0.0f, z * 0.18f, seed ^ kBandKey),
        sheet(y * 0.3f, z * 0.42f, seed ^ kSheetKey),
        form{formRow(y * 0.13f, z * 0.11f, seed ^ kFormKey, 0),
             formRow(y * 0.13f, z * 0.11f, seed ^ kFormKey, 1),
             formRow(y * 0.13f, z * 0.11f, seed ^ kFormKey, 2)},
        lump(y * 0.45f, z * 0.45f, seed ^ kLumpKey),
        grain(y * 1.15f, z * 1.15f, seed ^ kGrainKey) {}

  static ValueNoiseRow formRow(float y, float z, std::uint64_t seed, int octave) {
    for (int i = 0; i < octave; ++i) {
      y = y + y;
      z = z + z;
    }
    return ValueNoiseRow(y, z, seed + 1013ull * static_cast<std::uint64_t>(octave));
  }
  // fbmNoise(x * 0.11, y * 0.13, z * 0.11, seed ^ kFormKey, 3) of the
  // row's y and z, summed in its order.
  float formAt(const NoiseSteps& at) {
    float sum = 0.0f, weight = 1.0f, total = 0.0f;
    for (int i = 0; i < kFormOctaves; ++i) {
      sum = sum + form[i].at(at.form[i]) * weight;
      total = total + weight;
      weight = weight * 0.5f;
    }
    return sum / total;
  }

  ValueNoiseRow band, sheet;
  ValueNoiseRow form[kFormOctaves];
  ValueNoiseRow lump, grain;
};

// The wall noise of a cell within 3.5 m of carved space (x, y, z its centre;
// `noise` the fields of its row, `at` the steps of its x).
float noisyDistance(float x, float y, float z, float d, float roughness, RowWallNoise& noise,
                    const NoiseSteps& at) {
  const float r = fixedSqrt(x * x + z * z);
  // Walls stay smooth near the lift axis in the first room's band, the deep
  // room's band, the entry shaft and the deep hall.
  float m = 1.0f;
  if (y > -17.0f && y < -8.0f) m = std::min(smooth((r - 4.0f) / 6.0f), 1.0f);
  if (y > -91.0f && y < -80.0f) m = std::min(smooth((r - 4.0f) * 0.125f), m);
  if (y > -14.0f) m = std::min(smooth((r - 3.0f) / 3.0f), m);
  if (y > -69.0f && y < -62.0f) {
    const float hx = x - 30.0f, hz = z + 28.0f;
    m = std::min(smooth((fixedSqrt(hx * hx + hz * hz) - 10.0f) / 5.0f), m);
  }
  const float k = std::min(roughness, m);

  const float nb = noise.band.at(at.band);
  const float band = nb * 1.2f + y * 0.85f;
  const float b = clamp01((band - fixedFloor(band) - 0.15f) / kBandDivisor);
  const float ns = noise.sheet.at(at.sheet);
  const float c = clamp01(((1.0f - std::abs(ns)) - 0.84f) / kSheetDivisor);
  const float nf = noise.formAt(at);
  const float nl = noise.lump.at(at.lump);
  const float ng = noise.grain.at(at.grain);
  return ((nf * 1.5f + nl * 0.35f) * k + d) +
         ((ng * 0.17f + (smooth(b) - 0.5f) * 0.14f) - smooth(c) * 0.3f) * k;
}

// `noise` is made for the cell's row by the first cell of it that needs it.
inline std::uint16_t convertCell(const float* distance, const float* roughness, std::uint64_t seed,
                                 const DepthTable& depth, const NoiseStepTable& steps, std::size_t i,
                                 std::optional<RowWallNoise>& noise) {
  const std::int32_t cx = static_cast<std::int32_t>(i & 255u) - 128;
  const std::int32_t cz = static_cast<std::int32_t>((i >> 8) & 255u) - 128;
  const std::int32_t cy = static_cast<std::int32_t>(i >> 16) - 320;
  // The outer four cells on each side and the bottom sixteen layers are
  // solid whatever was carved: centres beyond +-62 m or below -152 m, in
  // whole cells. Foundation to -8 m, bedrock below.
  if (cx <= -125 || cx >= 124 || cz <= -125 || cz >= 124 || cy <= -305)
    return static_cast<std::uint16_t>(255u * 256u + (cy >= -16 ? kFoundation : kBedrock));

  const std::uint8_t depthMaterial = depth.material[static_cast<std::size_t>(cy + 320)];
  float d = distance[i];
  // Far from carved space the fill is 255 without noise (d * 0.45 + 0.5 >= 2.075).
  if (d >= 3.5f) return static_cast<std::uint16_t>(255u * 256u + depthMaterial);
  if (d < 3.5f) {
    const float x = (static_cast<float>(cx) + 0.5f) * 0.5f;
    const float y = (static_cast<float>(cy) + 0.5f) * 0.5f;
    const float z = (static_cast<float>(cz) + 0.5f) * 0.5f;
    if (!noise) noise.emplace(y, z, seed);
    d = noisyDistance(x, y, z, d, roughness[i], *noise, steps.atX[i & 255u]);
  }
  const float fill = fixedRound(clamp01(d * 0.45f + 0.5f) * 255.0f);
  const std::uint32_t fillByte = static_cast<std::uint32_t>(fill);
  const std::uint32_t material = fillByte >= 128u ? depthMaterial : 0u;
  return static_cast<std::uint16_t>(fillByte * 256u + material);
}

// A cell no shape reached (distance 1e9): full rock of its depth, after the
// border rules, exactly as convertCell gives it.
inline std::uint16_t untouchedCell(const DepthTable& depth, std::size_t i) {
  const std::int32_t cx = static_cast<std::int32_t>(i & 255u) - 128;
  const std::int32_t cz = static_cast<std::int32_t>((i >> 8) & 255u) - 128;
  const std::int32_t cy = static_cast<std::int32_t>(i >> 16) - 320;
  if (cx <= -125 || cx >= 124 || cz <= -125 || cz >= 124 || cy <= -305)
    return static_cast<std::uint16_t>(255u * 256u + (cy >= -16 ? kFoundation : kBedrock));
  return static_cast<std::uint16_t>(255u * 256u + depth.material[static_cast<std::size_t>(cy + 320)]);
}

}  // namespace

std::uint16_t cellFromField(const CaveField& field, std::uint64_t seed, std::size_t i) {
  if (field.untouched(i)) return untouchedCell(depthTable(), i);
  std::optional<RowWallNoise> noise;
  return convertCell(field.distance.data(), field.roughness.data(), seed, depthTable(), noiseStepTable(), i,
                     noise);
}

void convertRange(const CaveField& field, std::uint64_t seed, std::uint16_t* cells,
                  std::size_t begin, std::size_t end) {
  const DepthTable& depth = depthTable();
  const NoiseStepTable& steps = noiseStepTable();
  const float* distance = field.distance.data();
  const float* roughness = field.roughness.data();
  std::size_t i = begin;
  while (i < end) {
    // A stretch at a time: untouched stretches read no field memory.
    const std::size_t stop = std::min(end, (i / CaveField::kStretchCells + 1) * CaveField::kStretchCells);
    if (field.untouched(i)) {
      for (; i < stop; ++i) cells[i] = untouchedCell(depth, i);
      continue;
    }
    while (i < stop) {
      const std::size_t rowEnd = std::min(stop, (i / kGridSizeX + 1) * kGridSizeX);
      std::optional<RowWallNoise> noise;
      for (; i < rowEnd; ++i) cells[i] = convertCell(distance, roughness, seed, depth, steps, i, noise);
    }
  }
}

void convertField(const CaveField& field, std::uint64_t seed, std::uint16_t* cells,
                  std::size_t n, WorkerPool& pool, const std::function<void()>& alongside) {
  depthTable();  // built before the workers share them
  noiseStepTable();
  // Many small jobs rather than one range per thread: the deep level's noisy
  // walls sit in a third of the layers, and contiguous shares put them all
  // on two threads. Every cell is its own, so any split gives the same grid.
  const std::size_t jobs = (n + kConversionJobCells - 1) / kConversionJobCells;
  const std::size_t first = alongside ? 1 : 0;
  pool.parallelFor(first + jobs, [&](std::size_t slot) {
    if (slot < first) {
      alongside();
      return;
    }
    const std::size_t begin = (slot - first) * kConversionJobCells;
    convertRange(field, seed, cells, begin, std::min(n, begin + kConversionJobCells));
  });
}

}  // namespace game

namespace game {

void convertField(const CaveField& field, std::uint64_t seed, CellGrid& grid, WorkerPool& pool,
                  const std::function<void()>& alongside) {
  grid.cells.resize(kCellCount);
  convertField(field, seed, grid.cells.data(), grid.cells.size(), pool, alongside);
}

}  // namespace game
