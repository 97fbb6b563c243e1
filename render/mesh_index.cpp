#include "render/mesh_index.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include <glm/geometric.hpp>

namespace render {
namespace {

// FNV-style mixing over the vertex's nine words, then a final avalanche so
// the low bits (the table's slot) depend on every word.
std::uint64_t vertexHash(const StaticVertex& v) {
  std::uint32_t words[9];
  std::memcpy(words, &v, sizeof words);
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (std::uint32_t w : words) h = (h ^ w) * 0x100000001b3ull;
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  return h;
}

bool sameBits(const StaticVertex& a, const StaticVertex& b) { return std::memcmp(&a, &b, sizeof(StaticVertex)) == 0; }

}  // namespace

void indexTriangleList(const std::vector<StaticVertex>& list, IndexedMesh& out) {
  out.vertices.clear();
  out.indices.clear();
  if (list.empty()) return;
  out.indices.reserve(list.size());
  out.vertices.reserve(list.size() / 4 + 16);
  // Open addressing, at most half full: a table of vertex numbers + 1.
  const std::size_t size = std::bit_ceil(list.size() * 2);
  const std::size_t mask = size - 1;
  std::vector<std::uint32_t> table(size, 0);
  for (const StaticVertex& v : list) {
    std::size_t slot = static_cast<std::size_t>(vertexHash(v)) & mask;
    for (;;) {
      const std::uint32_t held = table[slot];
      if (held == 0) {
        out.vertices.push_back(v);
        const auto number = static_cast<std::uint32_t>(out.vertices.size());
        table[slot] = number;
        out.indices.push_back(number - 1);
        break;
      }
      if (sameBits(out.vertices[held - 1], v)) {
        out.indices.push_back(held - 1);
        break;
      }
      slot = (slot + 1) & mask;
    }
  }
}

void faceTrianglesAlongNormals(IndexedMesh& mesh) {
  const std::size_t corners = mesh.indices.size() - mesh.indices.size() % 3;
  for (std::size_t t = 0; t < corners; t += 3) {
    const StaticVertex& a = mesh.vertices[mesh.indices[t]];
    const StaticVertex& b = mesh.vertices[mesh.indices[t + 1]];
    const StaticVertex& c = mesh.vertices[mesh.indices[t + 2]];
    const glm::vec3 e1 = b.position - a.position, e2 = c.position - a.position;
    const glm::vec3 face(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
    const glm::vec3 n = a.normal / std::max(glm::length(a.normal), 1e-20f) +
                        b.normal / std::max(glm::length(b.normal), 1e-20f) +
                        c.normal / std::max(glm::length(c.normal), 1e-20f);
    if (face.x * n.x + face.y * n.y + face.z * n.z < 0.0f) std::swap(mesh.indices[t + 1], mesh.indices[t + 2]);
  }
}

}  // namespace render
