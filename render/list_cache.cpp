#include "render/list_cache.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <utility>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "render/occlusion_map.h"

namespace render {

namespace {

constexpr std::size_t kRunCorners = kListRunTriangles * 3;
// How far outside a closed shape's bounds the eye must stand before the
// shape's far side is left out: the near plane (4 cm ahead, some 7 cm to its
// corners) cuts into a shape closer than that and opens its inside to view.
constexpr float kShapeMargin = 0.25f;

std::uint64_t placeHash(const glm::vec3& at) { return bitsHash<3>(at); }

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
  part.shapesFound = false;
  part.faces.clear();
  part.shapeOf.clear();
  part.shapes.clear();
  part.version = nextVersion++;
}

void ListCache::findShapes(ListPart& part, ShapeFinding& s) {
  part.shapesFound = true;
  part.faces.clear();
  part.shapeOf.clear();
  part.shapes.clear();
  const std::vector<std::uint32_t>& indices = part.mesh.indices;
  const std::vector<StaticVertex>& vertices = part.mesh.vertices;
  const std::size_t triangles = indices.size() / 3;
  if (triangles == 0) return;
  // The corners by place alone: a box's faces meet at corners of other
  // normals. Places are numbered in the order of the shared vertices, with
  // an open addressing table at most half full of vertex numbers + 1.
  const std::size_t tableSize = std::bit_ceil(vertices.size() * 2);
  const std::size_t mask = tableSize - 1;
  s.table.assign(tableSize, 0);
  s.placeOf.resize(vertices.size());
  s.unitNormal.resize(vertices.size());
  std::uint32_t places = 0;
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    const glm::vec3& n = vertices[i].normal;
    s.unitNormal[i] = n / std::max(glm::length(n), 1e-20f);
    const glm::vec3& at = vertices[i].position;
    std::size_t slot = static_cast<std::size_t>(placeHash(at)) & mask;
    for (;;) {
      const std::uint32_t held = s.table[slot];
      if (held == 0) {
        s.table[slot] = static_cast<std::uint32_t>(i + 1);
        s.placeOf[i] = places++;
        break;
      }
      if (std::memcmp(&vertices[held - 1].position, &at, sizeof at) == 0) {
        s.placeOf[i] = s.placeOf[held - 1];
        break;
      }
      slot = (slot + 1) & mask;
    }
  }
  // Each triangle's side, from its corners' normals as faceTrianglesAlongNormals
  // takes it (each normal made a unit once, for all the triangles it is a
  // corner of), and its edges from corner to corner that way round.
  s.edges.resize(3 * triangles);
  s.sided.assign(triangles, 1);
  part.faces.resize(triangles);
  for (std::size_t t = 0; t < triangles; ++t) {
    const std::uint32_t ia = indices[3 * t], ib = indices[3 * t + 1], ic = indices[3 * t + 2];
    const StaticVertex& a = vertices[ia];
    const StaticVertex& b = vertices[ib];
    const StaticVertex& c = vertices[ic];
    const glm::vec3 e1 = b.position - a.position, e2 = c.position - a.position;
    glm::vec3 face(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
    const glm::vec3 n = s.unitNormal[ia] + s.unitNormal[ib] + s.unitNormal[ic];
    const float along = face.x * n.x + face.y * n.y + face.z * n.z;
    if (!(along != 0.0f)) s.sided[t] = 0;  // no side to tell, or no area
    const bool turned = along < 0.0f;
    if (turned) face = -face;
    part.faces[t] = glm::vec4(face, glm::dot(face, a.position));
    std::uint32_t p[3] = {s.placeOf[ia], s.placeOf[ib], s.placeOf[ic]};
    if (turned) std::swap(p[1], p[2]);
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t u = p[k], v = p[(k + 1) % 3];
      const auto tri = static_cast<std::uint32_t>(t);
      s.edges[3 * t + k] = u < v ? ShapeFinding::Edge{u, v, 1, tri} : ShapeFinding::Edge{v, u, -1, tri};
    }
  }
  // The edges in order of their places: counted out by the first, then
  // each place's few put in order of the second (keeping the triangles'
  // order among the same), where one sort compared each some seventeen times.
  s.counts.assign(places + 1, 0);
  for (const ShapeFinding::Edge& e : s.edges) ++s.counts[e.from + 1];
  for (std::uint32_t q = 0; q < places; ++q) s.counts[q + 1] += s.counts[q];
  s.sorted.resize(s.edges.size());
  for (const ShapeFinding::Edge& e : s.edges) s.sorted[s.counts[e.from]++] = e;
  const auto byTo = [](const ShapeFinding::Edge& x, const ShapeFinding::Edge& y) { return x.to < y.to; };
  for (std::uint32_t q = 0, first = 0; q < places; first = s.counts[q++]) {
    // counts[q] is now where place q's edges end.
    ShapeFinding::Edge* run = s.sorted.data() + first;
    const std::size_t n = s.counts[q] - first;
    if (n > 32) {
      std::stable_sort(run, run + n, byTo);
      continue;
    }
    for (std::size_t i = 1; i < n; ++i) {
      const ShapeFinding::Edge e = run[i];
      std::size_t j = i;
      for (; j > 0 && e.to < run[j - 1].to; --j) run[j] = run[j - 1];
      run[j] = e;
    }
  }
  // Triangles that share an edge belong to one shape; a shape is closed
  // when each of its edges is run along as often one way as the other.
  s.parent.resize(triangles);
  for (std::size_t t = 0; t < triangles; ++t) s.parent[t] = static_cast<std::uint32_t>(t);
  auto root = [&](std::uint32_t t) {
    while (s.parent[t] != t) t = s.parent[t] = s.parent[s.parent[t]];
    return t;
  };
  const std::vector<ShapeFinding::Edge>& edges = s.sorted;
  s.open.assign(triangles, 0);
  for (std::size_t i = 0; i < edges.size();) {
    std::size_t j = i;
    int balance = 0;
    for (; j < edges.size() && edges[j].from == edges[i].from && edges[j].to == edges[i].to; ++j) {
      balance += edges[j].way;
      s.parent[root(edges[j].triangle)] = root(edges[i].triangle);
    }
    if (balance != 0 || edges[i].from == edges[i].to) s.open[edges[i].triangle] = 1;
    i = j;
  }
  // The shapes numbered in the order of their first triangles: a root's
  // entry holds its shape's number, and then every other triangle's its
  // own (roots stay roots from here on). Per shape: open or not, which way
  // its normals point (the sign of its volume, taken from a corner of its
  // own so that far places lose nothing) and its bounds.
  constexpr std::uint32_t kNone = ~0u;
  s.component.assign(triangles, kNone);
  s.found.clear();
  for (std::size_t t = 0; t < triangles; ++t) {
    const std::uint32_t r = root(static_cast<std::uint32_t>(t));
    const glm::vec3& pa = vertices[indices[3 * t]].position;
    glm::vec3 pb = vertices[indices[3 * t + 1]].position, pc = vertices[indices[3 * t + 2]].position;
    if (s.component[r] == kNone) {
      s.component[r] = static_cast<std::uint32_t>(s.found.size());
      ShapeFinding::Found first;
      first.origin = glm::dvec3(pa);
      first.low = first.high = pa;
      s.found.push_back(first);
    }
    s.component[t] = s.component[r];
    ShapeFinding::Found& f = s.found[s.component[t]];
    f.open = f.open || s.open[t] || !s.sided[t];
    const glm::vec4& face = part.faces[t];
    const glm::vec3 e1 = pb - pa, e2 = pc - pa;
    const glm::vec3 raw(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
    if (glm::dot(raw, glm::vec3(face)) < 0.0f) std::swap(pb, pc);
    const glm::dvec3 a = glm::dvec3(pa) - f.origin, b = glm::dvec3(pb) - f.origin, c = glm::dvec3(pc) - f.origin;
    f.volume += glm::dot(a, glm::cross(b, c));
    for (const glm::vec3& q : {pa, pb, pc}) {
      f.low = glm::min(f.low, q);
      f.high = glm::max(f.high, q);
    }
  }
  s.shapeIndex.assign(s.found.size(), -1);
  for (std::size_t k = 0; k < s.found.size(); ++k) {
    const ShapeFinding::Found& f = s.found[k];
    if (f.open || !(f.volume > 0.0)) continue;
    s.shapeIndex[k] = static_cast<std::int32_t>(part.shapes.size());
    part.shapes.push_back({f.low, f.high});
  }
  part.shapeOf.resize(triangles);
  for (std::size_t t = 0; t < triangles; ++t) part.shapeOf[t] = s.shapeIndex[s.component[t]];
}

std::uint64_t newPartStamp() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

void joinHeld(const StaticVertex* list, std::size_t count, const std::vector<HeldVertices>& held,
              std::vector<StaticVertex>& out) {
  out.clear();
  std::size_t at = 0;
  for (const HeldVertices& run : held) {
    // A run out of order goes where the last went, one beyond the list at its end.
    const std::size_t to = std::clamp<std::size_t>(run.at, at, count);
    out.insert(out.end(), list + at, list + to);
    if (run.vertices) out.insert(out.end(), run.vertices, run.vertices + run.count);
    at = to;
  }
  if (count > at) out.insert(out.end(), list + at, list + count);
}

std::size_t ListCache::update(const StaticVertex* list, std::size_t count, const std::vector<std::uint32_t>& starts,
                              const std::vector<std::uint64_t>& stamps, const std::vector<HeldVertices>& held) {
  // The list as drawn: the list with the held runs in their places.
  std::size_t total = count;
  bool heldInOrder = true;
  for (std::size_t h = 0; h < held.size(); ++h) {
    const HeldVertices& run = held[h];
    if (run.at > count || (h > 0 && run.at < held[h - 1].at) || (run.count > 0 && run.vertices == nullptr)) {
      heldInOrder = false;
    }
    total += run.vertices ? run.count : 0;
  }
  bounds.clear();
  bounds.push_back(0);
  partStamps.assign(1, 0);
  const bool stamped = stamps.size() == starts.size();
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const std::uint32_t s = starts[k];
    if (s < bounds.back() || s > total || s % 3 != 0) {
      bounds.resize(1);
      partStamps.assign(1, 0);
      break;
    }
    // A start where the last began leaves that part empty: the part there
    // is the later source's.
    if (s > bounds.back()) {
      bounds.push_back(s);
      partStamps.push_back(0);
    }
    if (stamped) partStamps.back() = stamps[k];
  }
  if (total > bounds.back()) {
    bounds.push_back(static_cast<std::uint32_t>(total));
  } else {
    partStamps.pop_back();  // the last start begins nothing
  }
  const std::size_t partCount = bounds.size() - 1;

  // Where each part's vertices are: a part is a held run exactly, or lies
  // in the list between them. Held runs the parts do not fit (only a list
  // made wrongly) are copied into the list's place to make it whole.
  partFrom.resize(partCount);
  bool fits = heldInOrder;
  for (std::size_t i = 0, h = 0, before = 0; fits && i < partCount; ++i) {
    const std::size_t b = bounds[i], e = bounds[i + 1];
    // The held runs that end where this part begins or before it (or hold
    // nothing).
    while (h < held.size() && (held[h].count == 0 || held[h].at + before + held[h].count <= b)) before += held[h++].count;
    if (h < held.size() && held[h].at + before < e) {
      fits = held[h].at + before == b && b + held[h].count == e;
      partFrom[i] = held[h].vertices;
    } else {
      partFrom[i] = list + (b - before);
    }
  }
  if (!fits) {
    joinHeld(list, count, held, joined);
    for (std::size_t i = 0; i < partCount; ++i) partFrom[i] = joined.data() + bounds[i];
  }

  // Each part is matched with the kept part at its place, else with any
  // other kept part of the same vertices (a part before it came or went);
  // the rest are indexed anew, in the memory of a kept part left over.
  std::vector<ListPart>& next = fresh;
  next.clear();
  next.resize(partCount);
  taken.assign(kept.size(), 0);
  found.assign(partCount, 0);
  for (std::size_t i = 0; i < partCount; ++i) {
    const StaticVertex* from = partFrom[i];
    const std::size_t n = bounds[i + 1] - bounds[i];
    const std::uint64_t stamp = partStamps[i];
    auto matches = [&](std::size_t j) {
      if (taken[j]) return false;
      if (stamp != 0 && kept[j].stamp == stamp) return kept[j].source.size() == n;
      return sameVertices(kept[j].source, from, n);
    };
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
    next[i].stamp = stamp;
    // Seen unchanged: worth finding its closed shapes.
    if (!next[i].shapesFound) findShapes(next[i], finding);
  }
  std::size_t prepared = 0, spare = 0;
  for (std::size_t i = 0; i < partCount; ++i) {
    if (found[i]) continue;
    while (spare < kept.size() && taken[spare]) ++spare;
    if (spare < kept.size()) {
      next[i] = std::move(kept[spare]);
      taken[spare] = true;
    }
    prepare(next[i], partFrom[i], bounds[i + 1] - bounds[i]);
    next[i].stamp = partStamps[i];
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
                    const glm::vec3& eye, float sizeOverDistance, bool wholeInDepth, ListSelection& out,
                    bool dropHiddenFaces) {
  out.indices.clear();
  out.depth.clear();
  out.holds = 0;
  const float ratio2 = sizeOverDistance * sizeOverDistance;
  std::uint32_t base = 0;
  for (const ListPart& part : cache.parts()) {
    const std::vector<std::uint32_t>& indices = part.mesh.indices;
    const std::vector<StaticVertex>& vertices = part.mesh.vertices;
    // The shapes the eye stands well outside of: beyond the near plane's
    // reach, and more, from their bounds.
    const bool faces = cull && dropHiddenFaces && part.shapesFound && !part.shapes.empty();
    if (faces) {
      out.shapeShut.resize(part.shapes.size());
      for (std::size_t k = 0; k < part.shapes.size(); ++k) {
        const glm::vec3 low = part.shapes[k].low - glm::vec3(kShapeMargin), high = part.shapes[k].high + glm::vec3(kShapeMargin);
        const bool inside = eye.x >= low.x && eye.x <= high.x && eye.y >= low.y && eye.y <= high.y && eye.z >= low.z &&
                            eye.z <= high.z;
        out.shapeShut[k] = inside ? 0 : 1;
      }
    }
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
      out.holds |= run.holds;
      std::size_t t = first;
      for (; t + 3 <= end; t += 3) {
        const std::uint32_t* c = &indices[t];
        if (faces) {
          const std::int32_t shape = part.shapeOf[t / 3];
          if (shape >= 0 && out.shapeShut[static_cast<std::size_t>(shape)]) {
            // Facing away, and not so nearly edge on that rounding could
            // have turned it.
            const glm::vec4& face = part.faces[t / 3];
            const glm::vec3 n(face);
            const float towards = glm::dot(n, eye) - face.w;
            const glm::vec3 away = eye - vertices[c[0]].position;
            if (towards < 0.0f && towards * towards > 1e-6f * glm::dot(n, n) * glm::dot(away, away)) continue;
          }
        }
        for (int k = 0; k < 3; ++k) out.indices.push_back(c[k] + base);
        if (wholeInDepth ||
            worthLayingDown(vertices[c[0]].position, vertices[c[1]].position, vertices[c[2]].position, eye, ratio2)) {
          for (int k = 0; k < 3; ++k) out.depth.push_back(c[k] + base);
        }
      }
      // A ragged tail of a corner or two, as it is.
      for (; t < end; ++t) {
        out.indices.push_back(indices[t] + base);
        if (wholeInDepth) out.depth.push_back(indices[t] + base);
      }
    }
    base += static_cast<std::uint32_t>(vertices.size());
  }
}

}  // namespace render
