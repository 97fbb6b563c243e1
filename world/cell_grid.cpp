#include "world/cell_grid.h"

#include "core/worker_pool.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace game {

// [SECTION] Materials and units

namespace {

struct MaterialInfo {
  std::string_view name;
  glm::vec3 color;
};

constexpr glm::vec3 kMagenta(1.0f, 0.0f, 1.0f);

const MaterialInfo kMaterials[kMaterialCount] = {
    {"air", kMagenta},
    {"foundation", {0.30f, 0.25f, 0.19f}},
    {"rock", {0.36f, 0.33f, 0.30f}},
    {"deep rock", {0.22f, 0.21f, 0.23f}},
    {"coal", {0.035f, 0.035f, 0.042f}},
    {"iron", {0.85f, 0.38f, 0.12f}},
    {"fungal rock", {0.26f, 0.30f, 0.27f}},
    {"ancient glass", {0.30f, 0.62f, 0.66f}},
    {"bedrock", {0.12f, 0.11f, 0.12f}},
    {"ancient stone", {0.20f, 0.26f, 0.24f}},
    {"rusty rock", {0.44f, 0.30f, 0.22f}},
};

// floor(2 v) as an int that never overflows: a NaN lands in cell 0 and
// anything past a billion cells is pinned there (both are far outside the box).
int cellCoordinate(float v) {
  const float f = std::floor(v * 2.0f);
  if (!(f == f)) return 0;
  return static_cast<int>(std::clamp(f, -1.0e9f, 1.0e9f));
}

}  // namespace

std::string_view materialName(Material material) {
  const auto code = static_cast<std::uint8_t>(material);
  return isKnownMaterial(code) ? kMaterials[code].name : std::string_view("?");
}

glm::vec3 materialColor(Material material) {
  const auto code = static_cast<std::uint8_t>(material);
  return isKnownMaterial(code) ? kMaterials[code].color : kMagenta;
}

glm::ivec3 cellOfPosition(const glm::vec3& p) {
  return glm::ivec3(cellCoordinate(p.x), cellCoordinate(p.y), cellCoordinate(p.z));
}

Plot plotOfPosition(const glm::vec3& p) {
  auto plotCoordinate = [](float v) {
    const float f = std::floor(v / kPlotSize);
    if (!(f == f)) return 0;
    return static_cast<int>(std::clamp(f, -1.0e9f, 1.0e9f));
  };
  return Plot{plotCoordinate(p.x), plotCoordinate(p.z)};
}

// [SECTION] Grid

namespace {
constexpr std::size_t kChangeRuns = (kCellCount + CellGrid::kChangeRunCells - 1) / CellGrid::kChangeRunCells;
constexpr std::size_t kChangeRunWords = (kChangeRuns + 63) / 64;
constexpr std::size_t kChangeSummaryWords = (kChangeRunWords + 63) / 64;
}  // namespace

CellGrid::CellGrid()
    : cells(kCellCount, 0), changedRuns_(kChangeRunWords, 0), changedRunWords_(kChangeSummaryWords, 0) {}

void CellGrid::markChanged(std::uint32_t index) {
  const std::size_t run = index / kChangeRunCells;
  const std::size_t word = run / 64;
  if (word >= changedRuns_.size()) return;
  changedRuns_[word] |= std::uint64_t{1} << (run % 64);
  changedRunWords_[word / 64] |= std::uint64_t{1} << (word % 64);
}

bool CellGrid::anyMarked(std::uint32_t begin, std::uint32_t end) const {
  if (begin >= end) return false;
  const std::size_t first = begin / kChangeRunCells, last = (end - 1) / kChangeRunCells;  // runs
  for (std::size_t word = first / 64; word <= last / 64 && word < changedRuns_.size(); ++word) {
    std::uint64_t runs = changedRuns_[word];
    if (runs == 0) continue;
    if (word == first / 64) runs &= ~std::uint64_t{0} << (first % 64);
    if (word == last / 64) runs &= ~std::uint64_t{0} >> (63 - last % 64);
    if (runs != 0) return true;
  }
  return false;
}

void CellGrid::clearChangeMarks() {
  std::fill(changedRuns_.begin(), changedRuns_.end(), 0);
  std::fill(changedRunWords_.begin(), changedRunWords_.end(), 0);
}

void CellGrid::restoreGenerated() {
  std::copy(generated.begin(), generated.end(), cells.begin());
  clearChangeMarks();
  markAllChunksDirty();
}

void CellGrid::setCell(const glm::ivec3& c, std::uint16_t value) {
  if (!inside(c)) return;
  if (!isKnownMaterial(cellMaterial(value))) return;
  const std::uint32_t index = cellIndex(c);
  std::uint16_t& stored = cells[index];
  if (stored == value) return;
  stored = value;
  markChanged(index);
  changedCells.push_back(c);
  // The smooth surface of a cell depends on its neighbours, so a change on a
  // chunk's face or corner also dirties the chunks beside it.
  for (int dz = -1; dz <= 1; ++dz) {
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const int nx = c.x + 128 + dx, ny = c.y + 320 + dy, nz = c.z + 128 + dz;
        if (nx < 0 || ny < 0 || nz < 0) continue;
        const int cx = nx / kChunkSize, cy = ny / kChunkSize, cz = nz / kChunkSize;
        if (cx >= kChunksX || cy >= kChunksY || cz >= kChunksZ) continue;
        dirtyChunks.insert(chunkIndex(cx, cy, cz));
      }
    }
  }
}

void CellGrid::markAllChunksDirty() {
  for (int key = 0; key < kChunkCount; ++key) dirtyChunks.insert(dirtyChunks.end(), key);
}

void CellGrid::commitGeneration() {
  WorkerPool serial(1);
  commitGeneration(serial);
}

void CellGrid::commitGeneration(WorkerPool& pool) {
  generated.resize(cells.size());
  constexpr std::size_t kJob = 65536;
  pool.parallelFor((cells.size() + kJob - 1) / kJob, [this](std::size_t job) {
    const std::size_t begin = job * kJob, end = std::min(cells.size(), begin + kJob);
    std::copy(cells.begin() + static_cast<std::ptrdiff_t>(begin), cells.begin() + static_cast<std::ptrdiff_t>(end),
              generated.begin() + static_cast<std::ptrdiff_t>(begin));
  });
  changedCells.clear();
  clearChangeMarks();
  markAllChunksDirty();
}

std::uint8_t CellGrid::oreYield(const glm::ivec3& c) const {
  if (!inside(c)) return 0;
  const std::uint32_t i = cellIndex(c);
  const std::uint8_t m = cellMaterial(cells[i]);
  if (!isOreMaterial(m)) return 0;
  return oreYieldOfOre(i, m);
}

std::vector<glm::ivec3> CellGrid::takeDirtyChunks() {
  std::vector<glm::ivec3> out;
  out.reserve(dirtyChunks.size());
  for (int key : dirtyChunks) out.emplace_back(key % 8, key / 64, (key / 8) % 8);
  dirtyChunks.clear();
  return out;
}

std::vector<glm::ivec3> CellGrid::takeChangedCells() {
  std::vector<glm::ivec3> out;
  out.swap(changedCells);
  return out;
}

bool CellGrid::anySolidNear(const glm::vec3& position) const {
  const glm::ivec3 c = cellOfPosition(position);
  for (int dz = -1; dz <= 1; ++dz)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (isSolid(c + glm::ivec3(dx, dy, dz))) return true;
  return false;
}

int CellGrid::blockKey(const glm::ivec3& c) {
  // Integer division toward zero, as the explored flags were always keyed;
  // cells a little outside the box can land in an edge block.
  const int bx = (c.x + 128) / kBlockSize;
  const int by = (c.y + 320) / kBlockSize;
  const int bz = (c.z + 128) / kBlockSize;
  if (bx < 0 || bx >= kBlocksX || bz < 0 || bz >= kBlocksZ || by < 0 || by >= kBlocksY) return -1;
  return bx + bz * kBlocksX + by * (kBlocksX * kBlocksZ);
}

glm::vec3 cellFloorBelow(const CellGrid& grid, const glm::vec3& point) {
  const glm::ivec3 c = cellOfPosition(point);
  int top = c.y + 8;
  for (int k = 0; k < 8; ++k) {
    if (!grid.isSolid({c.x, c.y + k, c.z})) {
      top = c.y + k;
      break;
    }
  }
  for (int j = 0; j < 80; ++j) {
    const int y = top - 1 - j;
    if (grid.isSolid({c.x, y, c.z})) return glm::vec3(point.x, 0.5f * static_cast<float>(y + 1), point.z);
  }
  return glm::vec3(point.x, 0.5f * static_cast<float>(top - 80), point.z);
}

// [SECTION] Ore grading

void CellGrid::gradeOre() {
  WorkerPool serial(1);
  gradeOre(serial);
}

void CellGrid::gradeOre(WorkerPool& pool) {
  if (cells.size() != kCellCount) {
    oreGrade.assign(cells.size(), 0);
    return;
  }
  // Each layer's job clears its own grades.
  oreGrade.resize(cells.size());

  struct Offset {
    int dx, dy, dz;
    float weight;
  };
  std::vector<Offset> offsets;
  for (int dx = -4; dx <= 4; ++dx)
    for (int dy = -4; dy <= 4; ++dy)
      for (int dz = -4; dz <= 4; ++dz) {
        const int r2 = dx * dx + dy * dy + dz * dz;
        if (r2 == 0 || r2 > 24) continue;
        offsets.push_back({dx, dy, dz, r2 <= 8 ? 1.0f : 0.5f});
      }
  // Every score is a sum of ones and halves under 500, which a float holds
  // exactly in any order: a cell whose whole neighbourhood lies in the box
  // counts its near and far neighbours through index steps instead.
  std::vector<std::int32_t> nearSteps, farSteps;
  for (const Offset& o : offsets)
    (o.weight == 1.0f ? nearSteps : farSteps).push_back(o.dx + o.dz * 256 + o.dy * 65536);
  auto interior = [](const glm::ivec3& c) {
    return c.x >= kGridMinX + 4 && c.x < kGridMinX + kGridSizeX - 4 && c.z >= kGridMinZ + 4 &&
           c.z < kGridMinZ + kGridSizeZ - 4 && c.y >= kGridMinY + 4 && c.y < kGridMinY + kGridSizeY - 4;
  };

  struct Scored {
    float score;
    std::uint32_t index;
  };
  // Scored a band of 32 rows of a layer per job: the ore lies in a few
  // layers, and a layer a job would leave all of one seam to one thread.
  constexpr std::uint32_t kBandCells = 32u * 256u;
  constexpr std::size_t kBands = std::size_t{kGridSizeY} * (65536u / kBandCells);
  using Lists = std::vector<Scored>[kMaterialCount];
  std::vector<Lists> layers(kBands);
  pool.parallelFor(kBands, [&](std::size_t band) {
    Lists& out = layers[band];
    const std::uint32_t begin = static_cast<std::uint32_t>(band) * kBandCells;
    std::fill_n(oreGrade.begin() + begin, kBandCells, std::uint8_t{0});
    for (std::uint32_t i = begin; i < begin + kBandCells; ++i) {
      const std::uint8_t m = cellMaterial(cells[i]);
      if (!isOreMaterial(m)) continue;
      const glm::ivec3 c = cellOfIndex(i);
      float score = 0.0f;
      if (interior(c)) {
        const std::uint16_t* at = cells.data() + i;
        int nearCount = 0, farCount = 0;
        for (const std::int32_t s : nearSteps) nearCount += cellMaterial(at[s]) == m;
        for (const std::int32_t s : farSteps) farCount += cellMaterial(at[s]) == m;
        score = static_cast<float>(nearCount) + static_cast<float>(farCount) * 0.5f;
      } else {
        for (const Offset& o : offsets) {
          const glm::ivec3 n(c.x + o.dx, c.y + o.dy, c.z + o.dz);
          if (inside(n) && cellMaterial(cells[cellIndex(n)]) == m) score += o.weight;
        }
      }
      // A tiny per-cell jitter breaks ties between equally surrounded cells.
      const auto hx = static_cast<std::uint32_t>(c.x) * 93u;
      const auto hy = static_cast<std::uint32_t>(c.y) * 159u;
      const auto hz = static_cast<std::uint32_t>(c.z) * static_cast<std::uint32_t>(-73);
      const std::uint32_t jitter = (hy ^ hz ^ hx) & 1023u;
      score += static_cast<float>(jitter) / 1024.0f * 0.01f;
      out[m].push_back({score, i});
    }
  });
  // Each ore material is ranked on its own: its cells in the order of
  // (score, index), which no two share, the lowest 35 % grade 1, the top
  // 20 % grade 3, the rest 2. Only the two cells at those ranks are needed
  // to tell each cell's grade, so they are found without sorting the list,
  // and the bands are then graded side by side.
  constexpr int kOres[] = {4, 5, 7};
  static_assert(isOreMaterial(kOres[0]) && isOreMaterial(kOres[1]) && isOreMaterial(kOres[2]));
  auto before = [](const Scored& a, const Scored& b) {
    return a.score < b.score || (a.score == b.score && a.index < b.index);
  };
  struct Bounds {
    bool anyEdge = false, anyCore = false;
    Scored edge{}, core{};  // the first cell of grade 2, the first of grade 3
  };
  Bounds bounds[std::size(kOres)];
  pool.parallelFor(std::size(kOres), [&](std::size_t ore) {
    const int m = kOres[ore];
    std::vector<Scored> list;
    std::size_t total = 0;
    for (const Lists& layer : layers) total += layer[m].size();
    list.reserve(total);
    for (const Lists& layer : layers) list.insert(list.end(), layer[m].begin(), layer[m].end());
    const std::uint64_t n = list.size();
    const std::uint64_t edgeEnd = n * 35 / 100;
    const std::uint64_t coreStart = n - n * 20 / 100;
    Bounds& b = bounds[ore];
    auto end = list.end();
    if (coreStart < n) {
      const auto at = list.begin() + static_cast<std::ptrdiff_t>(coreStart);
      std::nth_element(list.begin(), at, list.end(), before);
      b.anyCore = true;
      b.core = *at;
      end = at;  // every cell of a lower rank lies before it now
    }
    if (edgeEnd > 0) {
      const auto at = list.begin() + static_cast<std::ptrdiff_t>(edgeEnd);
      std::nth_element(list.begin(), at, end, before);
      b.anyEdge = true;
      b.edge = *at;
    }
  });
  pool.parallelFor(kBands, [&](std::size_t layer) {
    for (std::size_t ore = 0; ore < std::size(kOres); ++ore) {
      const Bounds& b = bounds[ore];
      for (const Scored& cell : layers[layer][kOres[ore]]) {
        std::uint8_t grade = 2;
        if (b.anyEdge && before(cell, b.edge)) {
          grade = 1;
        } else if (b.anyCore && !before(cell, b.core)) {
          grade = 3;
        }
        oreGrade[cell.index] = grade;
      }
    }
  });
}

// [SECTION] Ray march

RayHit CellGrid::raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance) const {
  RayHit none;
  // Every caller's ray is a reach or a view distance; a non-finite or huge
  // one would march (or spin on float round-off) without end.
  if (!std::isfinite(maxDistance) || maxDistance > kMaxRayDistance) return none;
  if (!std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(origin.z)) return none;
  if (std::fabs(origin.x) > 1.0e6f || std::fabs(origin.y) > 1.0e6f || std::fabs(origin.z) > 1.0e6f) return none;
  const float len = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
  if (!std::isfinite(len) || len < 1e-20f) return none;
  const glm::vec3 d = direction / len;
  const glm::vec3 p = origin * 2.0f;

  glm::ivec3 cell(static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y)),
                  static_cast<int>(std::floor(p.z)));
  float tMax[3], tDelta[3];
  int step[3];
  for (int a = 0; a < 3; ++a) {
    const float da = d[a];
    step[a] = da > 0.0f ? 1 : -1;
    if (std::fabs(da) < 1e-8f) {
      tMax[a] = tDelta[a] = 1e30f;
    } else {
      const float boundary = da > 0.0f ? std::floor(p[a]) + 1.0f : std::floor(p[a]);
      tMax[a] = (boundary - p[a]) / da;
      tDelta[a] = std::fabs(1.0f / da);
    }
  }

  if (isSolid(cell)) {
    RayHit h;
    h.hit = true;
    h.cell = cell;
    return h;
  }
  const float maxT = 2.0f * maxDistance;
  if (!(maxT >= 0.0f)) return none;

  // Each axis crosses at most maxT * |d| + 1 faces before its tMax passes
  // maxT, so this bound never cuts a true march short; it only guarantees
  // an end whatever the float arithmetic does.
  const long maxSteps = static_cast<long>(maxT * 2.0f) + 8;
  for (long s = 0; s < maxSteps; ++s) {
    int axis;
    if (tMax[1] > tMax[0])
      axis = tMax[2] <= tMax[0] ? 2 : 0;
    else
      axis = tMax[2] <= tMax[1] ? 2 : 1;
    if (tMax[axis] > maxT) return none;
    const float t = tMax[axis];
    cell[axis] += step[axis];
    tMax[axis] += tDelta[axis];
    if (isSolid(cell)) {
      RayHit h;
      h.hit = true;
      h.cell = cell;
      h.normal[axis] = -step[axis];
      h.distance = t * 0.5f;
      return h;
    }
  }
  return none;
}

}  // namespace game
