#include "scene/chunk_meshes.h"

#include <algorithm>
#include <cmath>

#include <glm/vector_relational.hpp>
#include <glm/geometric.hpp>

#include "core/worker_pool.h"

namespace render {

std::array<std::uint8_t, 2> occupancyTexel(const game::CellGrid& grid, const glm::ivec3& cell) {
  if (!game::CellGrid::inside(cell)) return {static_cast<std::uint8_t>(cell.y < 0 ? 255 : 0), 0};
  const std::uint16_t value = grid.cells[game::CellGrid::cellIndex(cell)];
  const std::uint8_t m = game::cellMaterial(value);
  const std::uint8_t first = m == static_cast<std::uint8_t>(game::Material::AncientStone) ? 255 : game::cellFill(value);
  const std::uint8_t second = m == static_cast<std::uint8_t>(game::Material::AncientGlass) ? 255 : 0;
  return {first, second};
}

void buildOccupancy(const game::CellGrid& grid, std::vector<std::uint8_t>& texels) {
  texels.resize(std::size_t{game::kCellCount} * 2);
  std::size_t at = 0;
  for (int z = -128; z < 128; ++z) {
    for (int y = -320; y < 0; ++y) {
      const std::uint16_t* row = &grid.cells[game::CellGrid::cellIndex(glm::ivec3(-128, y, z))];
      for (int i = 0; i < 256; ++i) {
        const std::uint16_t value = row[i];
        const std::uint8_t m = game::cellMaterial(value);
        texels[at++] = m == static_cast<std::uint8_t>(game::Material::AncientStone) ? 255 : game::cellFill(value);
        texels[at++] = m == static_cast<std::uint8_t>(game::Material::AncientGlass) ? 255 : 0;
      }
    }
  }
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
  if (openings.size() != 257u * 257u) return true;
  float minX = 1e30f, maxX = -1e30f, minZ = 1e30f, maxZ = -1e30f;
  for (int k = 0; k < 8; ++k) {
    const glm::vec3 corner(k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z);
    const glm::vec3 q = eye + (corner - eye) * (eye.y / (eye.y - corner.y));
    minX = std::min(minX, q.x);
    maxX = std::max(maxX, q.x);
    minZ = std::min(minZ, q.z);
    maxZ = std::max(maxZ, q.z);
  }
  // Clamp before converting so a footprint far outside cannot overflow.
  auto column = [](float v, int add) {
    const float f = std::floor(2.0f * std::clamp(v, -1e6f, 1e6f)) + static_cast<float>(add);
    return static_cast<int>(f);
  };
  const int x0 = std::max(0, column(minX, 127)), x1 = std::min(255, column(maxX, 129));
  const int z0 = std::max(0, column(minZ, 127)), z1 = std::min(255, column(maxZ, 129));
  if (x0 > x1 || z0 > z1) return false;
  const auto at = [&](int r, int c) { return openings[static_cast<std::size_t>(r) * 257 + static_cast<std::size_t>(c)]; };
  const int count = at(z1 + 1, x1 + 1) - at(z0, x1 + 1) - at(z1 + 1, x0) + at(z0, x0);
  return count > 0;
}

}  // namespace render
