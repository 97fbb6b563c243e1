#include "render/list_cache.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "render/occlusion_map.h"

namespace render {

namespace {

constexpr std::size_t kRunCorners = kListRunTriangles * 3;

bool sameVertices(const std::vector<StaticVertex>& kept, const StaticVertex* from, std::size_t n) {
  return kept.size() == n && (n == 0 || std::memcmp(kept.data(), from, n * sizeof(StaticVertex)) == 0);
}

int vertexHolds(const StaticVertex& v) {
  int holds = 0;
  if (v.position.y > -0.8f) holds |= kMeshGround;
  if (glm::dot(v.normal, v.normal) > 4.0f) holds |= kMeshOre;
  return holds;
}

}  // namespace

void ListCache::prepare(ListPart& part, const StaticVertex* from, std::size_t n) {
  part.source.assign(from, from + n);
  indexTriangleList(from, n, part.mesh, table);
  part.runs.clear();
  const std::vector<std::uint32_t>& indices = part.mesh.indices;
  for (std::size_t first = 0; first < indices.size(); first += kRunCorners) {
    const std::size_t end = std::min(indices.size(), first + kRunCorners);
    ListRun run;
    run.low = run.high = part.mesh.vertices[indices[first]].position;
    for (std::size_t i = first; i < end; ++i) {
      const StaticVertex& v = part.mesh.vertices[indices[i]];
      run.low = glm::min(run.low, v.position);
      run.high = glm::max(run.high, v.position);
      run.holds |= vertexHolds(v);
    }
    run.whole = (end - first) % 3 == 0;
    part.runs.push_back(run);
  }
  part.version = nextVersion++;
}

std::size_t ListCache::update(const StaticVertex* list, std::size_t count, const std::vector<std::uint32_t>& starts) {
  bounds.clear();
  bounds.push_back(0);
  for (std::uint32_t s : starts) {
    if (s < bounds.back() || s > count || s % 3 != 0) {
      bounds.resize(1);
      break;
    }
    if (s > bounds.back()) bounds.push_back(s);
  }
  if (count > bounds.back()) bounds.push_back(static_cast<std::uint32_t>(count));
  const std::size_t partCount = bounds.size() - 1;

  // Each part is matched with the kept part at its place, else with any
  // other kept part of the same vertices (a part before it came or went);
  // the rest are indexed anew, in the memory of a kept part left over.
  std::vector<ListPart>& next = fresh;
  next.clear();
  next.resize(partCount);
  taken.assign(kept.size(), 0);
  found.assign(partCount, 0);
  for (std::size_t i = 0; i < partCount; ++i) {
    const StaticVertex* from = list + bounds[i];
    const std::size_t n = bounds[i + 1] - bounds[i];
    auto matches = [&](std::size_t j) { return !taken[j] && sameVertices(kept[j].source, from, n); };
    std::size_t match = kept.size();
    if (i < kept.size() && matches(i)) {
      match = i;
    } else {
      for (std::size_t j = 0; j < kept.size(); ++j) {
        if (matches(j)) {
          match = j;
          break;
        }
      }
    }
    if (match == kept.size()) continue;
    taken[match] = true;
    found[i] = true;
    next[i] = std::move(kept[match]);
  }
  std::size_t prepared = 0, spare = 0;
  for (std::size_t i = 0; i < partCount; ++i) {
    if (found[i]) continue;
    while (spare < kept.size() && taken[spare]) ++spare;
    if (spare < kept.size()) {
      next[i] = std::move(kept[spare]);
      taken[spare] = true;
    }
    prepare(next[i], list + bounds[i], bounds[i + 1] - bounds[i]);
    ++prepared;
  }
  std::swap(kept, next);
  return prepared;
}

std::size_t ListCache::vertexCount() const {
  std::size_t n = 0;
  for (const ListPart& p : kept) n += p.mesh.vertices.size();
  return n;
}

void ListCache::clear() { kept.clear(); }

void selectListRuns(const ListCache& cache, const std::array<glm::vec4, 4>& sides, const OcclusionMap* rock, bool cull,
                    const glm::vec3& eye, float sizeOverDistance, bool wholeInDepth, ListSelection& out) {
  out.indices.clear();
  out.depth.clear();
  out.holds = 0;
  const float ratio2 = sizeOverDistance * sizeOverDistance;
  std::uint32_t base = 0;
  for (const ListPart& part : cache.parts()) {
    const std::vector<std::uint32_t>& indices = part.mesh.indices;
    const std::vector<StaticVertex>& vertices = part.mesh.vertices;
    for (std::size_t r = 0; r < part.runs.size(); ++r) {
      const ListRun& run = part.runs[r];
      if (cull) {
        bool beyond = false;
        for (const glm::vec4& s : sides) {
          const glm::vec3 far(s.x >= 0.0f ? run.high.x : run.low.x, s.y >= 0.0f ? run.high.y : run.low.y,
                              s.z >= 0.0f ? run.high.z : run.low.z);
          if (s.x * far.x + s.y * far.y + s.z * far.z + s.w < -0.05f) beyond = true;
        }
        if (!beyond && rock) beyond = rock->hidden(run.low, run.high);
        if (beyond && run.whole) continue;
      }
      const std::size_t first = r * kRunCorners, end = std::min(indices.size(), first + kRunCorners);
      for (std::size_t i = first; i < end; ++i) out.indices.push_back(indices[i] + base);
      out.holds |= run.holds;
      if (wholeInDepth) {
        for (std::size_t i = first; i < end; ++i) out.depth.push_back(indices[i] + base);
        continue;
      }
      for (std::size_t t = first; t + 3 <= end; t += 3) {
        const std::uint32_t* c = &indices[t];
        if (worthLayingDown(vertices[c[0]].position, vertices[c[1]].position, vertices[c[2]].position, eye, ratio2)) {
          for (int k = 0; k < 3; ++k) out.depth.push_back(c[k] + base);
        }
      }
    }
    base += static_cast<std::uint32_t>(vertices.size());
  }
}

}  // namespace render
