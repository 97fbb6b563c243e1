#include "scene/chunk_meshes.h"

#include <algorithm>
#include <cmath>

#include <glm/vector_relational.hpp>
#include <glm/geometric.hpp>

#include "core/worker_pool.h"
#include "render/surface_openings.h"

namespace render {

std::array<std::uint8_t, 2> occupancyTexel(const game::CellGrid& grid, const glm::ivec3& cell) {
  if (!game::CellGrid::inside(cell)) return {static_cast<std::uint8_t>(cell.y < 0 ? 255 : 0), 0};
  const std::uint16_t value = grid.cells[game::CellGrid::cellIndex(cell)];
  const std::uint8_t m = game::cellMaterial(value);
  const std::uint8_t first = m == static_cast<std::uint8_t>(game::Material::AncientStone) ? 255 : game::cellFill(value);
  const std::uint8_t second = m == static_cast<std::uint8_t>(game::Material::AncientGlass) ? 255 : 0;
  return {first, second};
}

namespace {

// The texels of one z slice of the volume: 320 rows of 256, from y -320 up.
void occupancySlice(const game::CellGrid& grid, int z, std::uint8_t* out) {
  for (int y = -320; y < 0; ++y) {
    const std::uint16_t* row = &grid.cells[game::CellGrid::cellIndex(glm::ivec3(-128, y, z))];
    for (int i = 0; i < 256; ++i) {
      const std::uint16_t value = row[i];
      const std::uint8_t m = game::cellMaterial(value);
      *out++ = m == static_cast<std::uint8_t>(game::Material::AncientStone) ? 255 : game::cellFill(value);
      *out++ = m == static_cast<std::uint8_t>(game::Material::AncientGlass) ? 255 : 0;
    }
  }
}

constexpr std::size_t kSliceBytes = std::size_t{320} * 256 * 2;

}  // namespace

void buildOccupancy(const game::CellGrid& grid, std::vector<std::uint8_t>& texels) {
  texels.resize(std::size_t{game::kCellCount} * 2);
  for (int z = -128; z < 128; ++z) occupancySlice(grid, z, texels.data() + static_cast<std::size_t>(z + 128) * kSliceBytes);
}

void buildOccupancy(const game::CellGrid& grid, std::uint8_t* texels, game::WorkerPool& pool) {
  // Eight slices a job: each job writes 1.25 MiB of its own.
  constexpr int kSlices = 8;
  pool.parallelFor(256 / kSlices, [&](std::size_t job) {
    for (int s = 0; s < kSlices; ++s) {
      const int z = static_cast<int>(job) * kSlices + s;
      occupancySlice(grid, z - 128, texels + static_cast<std::size_t>(z) * kSliceBytes);
    }
  });
}

void nearbyColliderSpheres(const std::map<int, std::vector<ColliderSphere>>& colliders, const glm::vec3& centre,
                           float reach, std::vector<glm::vec4>& out) {
  const float side = game::kChunkSize * game::kCellSize;
  const glm::vec3 lo = centre - glm::vec3(reach + 1.0f), hi = centre + glm::vec3(reach + 1.0f);
  for (const auto& [key, spheres] : colliders) {
    const glm::vec3 corner(static_cast<float>(key % game::kChunksX) * side + game::kGridMinX * game::kCellSize,
                           static_cast<float>(key / (game::kChunksX * game::kChunksZ)) * side +
                               game::kGridMinY * game::kCellSize,
                           static_cast<float>((key / game::kChunksX) % game::kChunksZ) * side +
                               game::kGridMinZ * game::kCellSize);
    if (glm::any(glm::lessThan(corner + side, lo)) || glm::any(glm::greaterThan(corner, hi))) continue;
    for (const ColliderSphere& s : spheres) {
      if (glm::distance(s.centre, centre) <= reach) out.emplace_back(s.centre, s.radius);
    }
  }
}

std::vector<StaticVertex> farGroundVertices() {
  std::vector<StaticVertex> out;
  const glm::vec3 up(0.0f, 1.0f, 0.0f), colour(0.3f, 0.27f, 0.2f);
  auto strip = [&](float x0, float z0, float x1, float z1) {
    const glm::vec3 a(x0, 0, z0), b(x1, 0, z1), c(x1, 0, z0), d(x0, 0, z1);
    for (const glm::vec3& p : {a, b, c, a, d, b}) out.push_back({p, up, colour});
  };
  strip(-600, -600, 600, -64);
  strip(-600, 64, 600, 600);
  strip(-600, -64, -64, 64);
  strip(64, -64, 600, 64);
  return out;
}

bool vertexBounds(const std::vector<StaticVertex>& vertices, ChunkBox& box) {
  if (vertices.empty()) return false;
  box.min = glm::vec3(1e9f);
  box.max = glm::vec3(-1e9f);
  for (const StaticVertex& v : vertices) {
    box.min = glm::min(box.min, v.position);
    box.max = glm::max(box.max, v.position);
  }
  return true;
}

void meshChunks(const game::CellGrid& grid, const std::vector<glm::ivec3>& chunks, std::uint64_t seed,
                const TakenLumps& taken, std::vector<ChunkResult>& results, game::WorkerPool& pool) {
  if (results.size() < chunks.size()) results.resize(chunks.size());
  pool.parallelFor(chunks.size(), [&](std::size_t i) {
    ChunkResult& r = results[i];
    r.vertices.clear();
    r.colliders.clear();
    buildChunkMesh(grid, chunks[i], seed, taken, r.vertices, r.colliders);
    r.passages = chunkPassages(grid, chunks[i], &r.rock);
  });
}

FrustumPlanes frustumPlanes(const glm::mat4& m) {
  // glm is column-major: row i is (m[0][i], m[1][i], m[2][i], m[3][i]).
  auto row = [&](int i) { return glm::vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
  const glm::vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
  return {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r2, r3 - r2};
}

int buildSurfaceOpenings(const game::CellGrid& grid, std::vector<std::int32_t>& table) {
  table.assign(257 * 257, 0);
  int open = 0;
  for (int r = 0; r < 256; ++r) {
    for (int c = 0; c < 256; ++c) {
      const std::uint16_t value = grid.cellAt(c - 128, -1, r - 128);
      const int here = game::cellMaterial(value) == 0 || game::cellFill(value) < 255 ? 1 : 0;
      open += here;
      table[(r + 1) * 257 + c + 1] = table[r * 257 + c + 1] + table[(r + 1) * 257 + c] - table[r * 257 + c] + here;
    }
  }
  return open;
}

std::string surfaceOpeningsLine(int open) {
  return "surface openings: " + std::to_string(open) + " of 65536 columns\n";
}

bool chunkVisible(const ChunkBox& chunkBox, const FrustumPlanes& planes, const glm::vec3& eye,
                  const std::vector<std::int32_t>& openings) {
  const glm::vec3 lo = chunkBox.min - glm::vec3(0.1f), hi = chunkBox.max + glm::vec3(0.1f);
  for (const glm::vec4& p : planes) {
    const glm::vec3 far(p.x >= 0.0f ? hi.x : lo.x, p.y >= 0.0f ? hi.y : lo.y, p.z >= 0.0f ? hi.z : lo.z);
    if (p.x * far.x + p.y * far.y + p.z * far.z + p.w < 0.0f) return false;
  }
  // The grown top at -0.05 or above, tested on the box itself so a top of
  // exactly -0.15 is not lost to rounding.
  if (eye.y <= 0.05f || chunkBox.max.y >= -0.15f) return true;
  if (openings.size() != kSurfaceOpeningsEntries) return true;
  return openingUnderFootprint(lo, hi, eye, openings);
}

}  // namespace render

// [SECTION] Seeing through the cave

namespace render {
namespace {

constexpr int kSide = game::kChunkSize;  // 32
constexpr int kRing = kSide + 2;         // the chunk and one cell around it
constexpr std::uint16_t kStone = static_cast<std::uint16_t>(game::Material::AncientStone);

// The air side of the smooth surface: under half full, or ancient stone
// (drawn as its own cubes, and no part of the smooth surface).
inline bool openCell(std::uint16_t v) { return v < 0x8000u || (v & 0xFFu) == kStone; }
// Not quite full: the surface under the sky dips into the top layer here.
inline bool notFull(std::uint16_t v) { return (v >> 8) < 255u || (v & 0xFFu) == kStone; }

constexpr glm::ivec3 kFaceStep[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

}  // namespace

int passagePairIndex(int a, int b) {
  if (a > b) std::swap(a, b);
  // Pairs (0,1)..(0,5), (1,2)..(1,5), ... numbered in that order.
  static constexpr int kFirst[6] = {0, 5, 9, 12, 14, 15};
  return kFirst[a] + (b - a - 1);
}

namespace {

// The cells of the chunk that are neither passable nor in the grid's top
// layer (whose smooth surface meets the sky right above them), merged into
// boxes: rows along x, grown along y, then along z.
void solidRockBoxes(const std::vector<std::uint8_t>& passable, const glm::ivec3& lo, bool underSky,
                    std::vector<ChunkBox>& boxes) {
  const std::size_t cellsInChunk = static_cast<std::size_t>(kSide) * kSide * kSide;
  thread_local std::vector<std::uint8_t> taken;
  taken.assign(cellsInChunk, 0);
  auto cellAt = [](int x, int y, int z) { return (static_cast<std::size_t>(z) * kSide + y) * kSide + x; };
  const int topRow = underSky ? kSide - 1 : kSide;  // rows at or above this are never rock boxes
  auto free = [&](int x, int y, int z) {
    const std::size_t i = cellAt(x, y, z);
    return y < topRow && !passable[i] && !taken[i];
  };
  for (int z = 0; z < kSide; ++z)
    for (int y = 0; y < topRow; ++y)
      for (int x = 0; x < kSide; ++x) {
        if (!free(x, y, z)) continue;
        int x1 = x + 1;
        while (x1 < kSide && free(x1, y, z)) ++x1;
        auto rowFree = [&](int yy, int zz) {
          for (int xx = x; xx < x1; ++xx)
            if (!free(xx, yy, zz)) return false;
          return true;
        };
        int y1 = y + 1;
        while (y1 < topRow && rowFree(y1, z)) ++y1;
        int z1 = z + 1;
        auto slabFree = [&](int zz) {
          for (int yy = y; yy < y1; ++yy)
            if (!rowFree(yy, zz)) return false;
          return true;
        };
        while (z1 < kSide && slabFree(z1)) ++z1;
        for (int zz = z; zz < z1; ++zz)
          for (int yy = y; yy < y1; ++yy)
            for (int xx = x; xx < x1; ++xx) taken[cellAt(xx, yy, zz)] = 1;
        boxes.push_back({game::cellToWorld(lo + glm::ivec3(x, y, z)), game::cellToWorld(lo + glm::ivec3(x1, y1, z1))});
      }
}

}  // namespace

std::uint16_t chunkPassages(const game::CellGrid& grid, const glm::ivec3& chunk, std::vector<ChunkBox>* rock) {
  if (rock) rock->clear();
  const glm::ivec3 lo(chunk.x * kSide + game::kGridMinX, chunk.y * kSide + game::kGridMinY,
                      chunk.z * kSide + game::kGridMinZ);
  thread_local std::vector<std::uint8_t> open, alongX, alongY, passable, done;
  thread_local std::vector<std::int32_t> stack;
  open.assign(static_cast<std::size_t>(kRing) * kRing * kRing, 0);
  auto ringAt = [](int x, int y, int z) { return (static_cast<std::size_t>(z) * kRing + y) * kRing + x; };
  bool any = false;
  for (int z = 0; z < kRing; ++z)
    for (int y = 0; y < kRing; ++y)
      for (int x = 0; x < kRing; ++x) {
        const glm::ivec3 c = lo + glm::ivec3(x - 1, y - 1, z - 1);
        if (!game::CellGrid::inside(c)) continue;  // bedrock around, the sky is taken below
        const bool o = openCell(grid.cells[game::CellGrid::cellIndex(c)]);
        open[ringAt(x, y, z)] = o;
        any = any || o;
      }
  const bool underSky = chunk.y == game::kChunksY - 1;
  if (!any && !underSky) {
    if (rock) rock->push_back({game::cellToWorld(lo), game::cellToWorld(lo + glm::ivec3(kSide))});
    return 0;
  }

  // Grow the open cells by one in every direction, an axis at a time.
  alongX.assign(static_cast<std::size_t>(kSide) * kRing * kRing, 0);
  for (int z = 0; z < kRing; ++z)
    for (int y = 0; y < kRing; ++y)
      for (int x = 0; x < kSide; ++x)
        alongX[(static_cast<std::size_t>(z) * kRing + y) * kSide + x] =
            open[ringAt(x, y, z)] | open[ringAt(x + 1, y, z)] | open[ringAt(x + 2, y, z)];
  alongY.assign(static_cast<std::size_t>(kSide) * kSide * kRing, 0);
  for (int z = 0; z < kRing; ++z)
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        auto at = [&](int yy) { return alongX[(static_cast<std::size_t>(z) * kRing + yy) * kSide + x]; };
        alongY[(static_cast<std::size_t>(z) * kSide + y) * kSide + x] = at(y) | at(y + 1) | at(y + 2);
      }
  const std::size_t cellsInChunk = static_cast<std::size_t>(kSide) * kSide * kSide;
  passable.assign(cellsInChunk, 0);
  auto cellAt = [](int x, int y, int z) { return (static_cast<std::size_t>(z) * kSide + y) * kSide + x; };
  for (int z = 0; z < kSide; ++z)
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        auto at = [&](int zz) { return alongY[(static_cast<std::size_t>(zz) * kSide + y) * kSide + x]; };
        passable[cellAt(x, y, z)] = at(z) | at(z + 1) | at(z + 2);
      }
  if (underSky) {
    // The top layer lies open to the sky where it or a cell beside it is
    // not quite full.
    const int y = kSide - 1;
    for (int z = 0; z < kSide; ++z)
      for (int x = 0; x < kSide; ++x) {
        bool sky = false;
        for (int dz = -1; dz <= 1 && !sky; ++dz)
          for (int dx = -1; dx <= 1 && !sky; ++dx) {
            const glm::ivec3 c = lo + glm::ivec3(x + dx, y, z + dz);
            sky = game::CellGrid::inside(c) && notFull(grid.cells[game::CellGrid::cellIndex(c)]);
          }
        if (sky) passable[cellAt(x, y, z)] = 1;
      }
  }

  if (rock) solidRockBoxes(passable, lo, underSky, *rock);

  // Each piece of open space joins every pair of faces it touches.
  std::uint16_t mask = 0;
  done.assign(cellsInChunk, 0);
  for (std::size_t seed = 0; seed < cellsInChunk; ++seed) {
    if (!passable[seed] || done[seed]) continue;
    unsigned faces = 0;
    stack.clear();
    stack.push_back(static_cast<std::int32_t>(seed));
    done[seed] = 1;
    while (!stack.empty()) {
      const auto i = static_cast<std::size_t>(stack.back());
      stack.pop_back();
      const int x = static_cast<int>(i % kSide), y = static_cast<int>((i / kSide) % kSide),
                z = static_cast<int>(i / (kSide * kSide));
      faces |= (x == kSide - 1 ? 1u : 0u) | (x == 0 ? 2u : 0u) | (y == kSide - 1 ? 4u : 0u) | (y == 0 ? 8u : 0u) |
               (z == kSide - 1 ? 16u : 0u) | (z == 0 ? 32u : 0u);
      for (const glm::ivec3& d : kFaceStep) {
        const int nx = x + d.x, ny = y + d.y, nz = z + d.z;
        if (nx < 0 || ny < 0 || nz < 0 || nx >= kSide || ny >= kSide || nz >= kSide) continue;
        const std::size_t j = cellAt(nx, ny, nz);
        if (!passable[j] || done[j]) continue;
        done[j] = 1;
        stack.push_back(static_cast<std::int32_t>(j));
      }
    }
    for (int a = 0; a < 6; ++a)
      for (int b = a + 1; b < 6; ++b)
        if ((faces >> a & 1u) && (faces >> b & 1u)) mask = static_cast<std::uint16_t>(mask | 1u << passagePairIndex(a, b));
  }
  return mask;
}

bool chunksSeenThroughCave(const std::array<std::uint16_t, game::kChunkCount>& passages,
                           const FrustumPlanes& planes, const glm::vec3& eye,
                           std::array<bool, game::kChunkCount>& seen) {
  const float half = game::kChunkSize * game::kCellSize;  // 16 m
  const glm::vec3 boxMin(game::kGridMinX * game::kCellSize, game::kGridMinY * game::kCellSize,
                         game::kGridMinZ * game::kCellSize);
  const glm::vec3 boxMax = boxMin + glm::vec3(game::kChunksX, game::kChunksY, game::kChunksZ) * half;
  const bool aboveGround = eye.y >= 0.0f;
  if (!aboveGround && !(eye.x >= boxMin.x && eye.x < boxMax.x && eye.y >= boxMin.y && eye.z >= boxMin.z &&
                        eye.z < boxMax.z))
    return false;
  seen.fill(false);
  auto chunkOf = [&](const glm::vec3& p) {
    return glm::ivec3(glm::floor((p - boxMin) / half));
  };
  // A chunk's cube, grown by a cell, against the frustum.
  auto inFrustum = [&](const glm::ivec3& c) {
    const glm::vec3 lo = boxMin + glm::vec3(c) * half - glm::vec3(game::kCellSize);
    const glm::vec3 hi = lo + glm::vec3(half + 2.0f * game::kCellSize);
    for (const glm::vec4& p : planes) {
      const glm::vec3 far(p.x >= 0.0f ? hi.x : lo.x, p.y >= 0.0f ? hi.y : lo.y, p.z >= 0.0f ? hi.z : lo.z);
      if (p.x * far.x + p.y * far.y + p.z * far.z + p.w < 0.0f) return false;
    }
    return true;
  };
  auto keyOf = [](const glm::ivec3& c) { return chunkKey(c); };
  auto inGrid = [](const glm::ivec3& c) {
    return c.x >= 0 && c.y >= 0 && c.z >= 0 && c.x < game::kChunksX && c.y < game::kChunksY && c.z < game::kChunksZ;
  };

  // A state is a chunk, the face it was entered by (6: the eye's own) and
  // the directions the line has moved in so far.
  struct State {
    glm::ivec3 chunk;
    int entry;
    unsigned moved;
  };
  constexpr int kNoEntry = 6;
  std::array<std::array<std::uint64_t, 7>, game::kChunkCount> visited{};
  // Kept from call to call, so a warmed-up frame's search allocates nothing.
  thread_local std::vector<State> queue;
  queue.clear();
  if (aboveGround) {
    // From above, a line comes down into the top chunks through the
    // ground; those hold the ground itself and are seen wherever in view.
    constexpr int kTopFace = 2;
    constexpr unsigned kMovedDown = 1u << 3;
    for (int cz = 0; cz < game::kChunksZ; ++cz)
      for (int cx = 0; cx < game::kChunksX; ++cx) {
        const glm::ivec3 top(cx, game::kChunksY - 1, cz);
        if (!inFrustum(top)) continue;
        queue.push_back({top, kTopFace, kMovedDown});
        visited[keyOf(top)][kTopFace] = std::uint64_t{1} << kMovedDown;
      }
  } else {
    const glm::ivec3 start = glm::clamp(chunkOf(eye), glm::ivec3(0),
                                        glm::ivec3(game::kChunksX - 1, game::kChunksY - 1, game::kChunksZ - 1));
    queue.push_back({start, kNoEntry, 0});
    visited[keyOf(start)][kNoEntry] = 1;
  }
  for (std::size_t next = 0; next < queue.size(); ++next) {
    const State s = queue[next];
    const int key = keyOf(s.chunk);
    seen[key] = true;
    for (int d = 0; d < 6; ++d) {
      const glm::ivec3 n = s.chunk + kFaceStep[d];
      if (!inGrid(n)) continue;
      // Back out through the face it came in by: that chunk is seen already,
      // and a face makes no pair with itself.
      if (d == s.entry) continue;
      if (s.entry != kNoEntry && !(passages[key] >> passagePairIndex(s.entry, d) & 1u)) continue;
      // The open space reaches this face: what stands out of the chunk
      // beyond it may show here, whichever way the line goes on.
      seen[keyOf(n)] = true;
      if (s.moved & (1u << (d ^ 1))) continue;  // a straight line never turns back
      if (!inFrustum(n)) continue;
      const unsigned moved = s.moved | 1u << d;
      const int entry = d ^ 1;
      std::uint64_t& states = visited[keyOf(n)][entry];
      if (states & (std::uint64_t{1} << moved)) continue;
      states |= std::uint64_t{1} << moved;
      queue.push_back({n, entry, moved});
    }
  }
  return true;
}

}  // namespace render
