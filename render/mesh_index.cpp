#include "render/mesh_index.h"
#include "render/occlusion_map.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <span>
#include <utility>

#include <glm/common.hpp>
#include <glm/vec3.hpp>
#include <glm/geometric.hpp>

namespace render {
namespace {

std::uint64_t vertexHash(const StaticVertex& v) { return bitsHash<9>(v); }

bool sameBits(const StaticVertex& a, const StaticVertex& b) { return std::memcmp(&a, &b, sizeof(StaticVertex)) == 0; }

// faceTrianglesAlongNormals (when `turn`) and clusterTriangles in one pass.
// `keepRock`: smooth rock triangles keep their winding (MeshWinding::RockOut).
void turnAndCluster(IndexedMesh& mesh, std::vector<TriangleCluster>& clusters, bool turn, bool keepRock);

}  // namespace

void indexTriangleList(const std::vector<StaticVertex>& list, IndexedMesh& out) {
  std::vector<std::uint32_t> table;
  indexTriangleList(list.data(), list.size(), out, table);
}

void indexTriangleList(const StaticVertex* list, std::size_t count, IndexedMesh& out, std::vector<std::uint32_t>& table) {
  out.vertices.clear();
  out.indices.clear();
  if (count == 0) return;
  out.indices.reserve(count);
  out.vertices.reserve(count / 4 + 16);
  // Open addressing, at most half full: a table of vertex numbers + 1.
  const std::size_t size = std::bit_ceil(count * 2);
  const std::size_t mask = size - 1;
  table.assign(size, 0);
  for (const StaticVertex& v : std::span(list, count)) {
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

void prepareMesh(const std::vector<StaticVertex>& list, PreparedMesh& out, MeshWinding winding) {
  out.corners = list.size();
  indexTriangleList(list, out.mesh);
  turnAndCluster(out.mesh, out.clusters, true, winding == MeshWinding::RockOut);
  out.holds = meshHolds(out.mesh.vertices);
}

void prepareMesh(const std::vector<StaticVertex>& vertices, const std::vector<std::uint32_t>& indices,
                 PreparedMesh& out, MeshWinding winding) {
  out.corners = indices.size();
  out.mesh.vertices.assign(vertices.begin(), vertices.end());
  out.mesh.indices.assign(indices.begin(), indices.end());
  turnAndCluster(out.mesh, out.clusters, true, winding == MeshWinding::RockOut);
  out.holds = meshHolds(out.mesh.vertices);
}

void clearPreparedMesh(std::size_t corners, PreparedMesh& out) {
  out.corners = corners;
  out.mesh.vertices.clear();
  out.mesh.indices.clear();
  out.clusters.clear();
  out.holds = kMeshAnything;
}

void copyPreparedMesh(const MeshCopy& copy) {
  if (!copy.from) return;
  const IndexedMesh& mesh = copy.from->mesh;
  std::memcpy(copy.vertices, mesh.vertices.data(), mesh.vertices.size() * sizeof(StaticVertex));
  const std::size_t count = mesh.indices.size();
  if (copy.shortIndices) {
    auto* shorts = reinterpret_cast<std::uint16_t*>(copy.indices);
    for (std::size_t i = 0; i < count; ++i) shorts[i] = static_cast<std::uint16_t>(mesh.indices[i]);
  } else {
    std::memcpy(copy.indices, mesh.indices.data(), count * 4u);
  }
}

int meshHolds(const std::vector<StaticVertex>& vertices) {
  int holds = 0;
  for (const StaticVertex& v : vertices) {
    if (v.position.y > -0.8f) holds |= kMeshGround;
    if (glm::dot(v.normal, v.normal) > 4.0f) holds |= kMeshOre;
    if (holds == kMeshAnything) break;
  }
  return holds;
}

void faceTrianglesAlongNormals(IndexedMesh& mesh) {
  // Each vertex's normal made unit once, however many triangles share it
  // (the cave's smooth vertices lie in about six).
  std::vector<glm::vec3> unit(mesh.vertices.size());
  for (std::size_t i = 0; i < unit.size(); ++i) {
    const glm::vec3& n = mesh.vertices[i].normal;
    unit[i] = n / std::max(glm::length(n), 1e-20f);
  }
  const std::size_t corners = mesh.indices.size() - mesh.indices.size() % 3;
  for (std::size_t t = 0; t < corners; t += 3) {
    const std::uint32_t ia = mesh.indices[t], ib = mesh.indices[t + 1], ic = mesh.indices[t + 2];
    const glm::vec3& a = mesh.vertices[ia].position;
    const glm::vec3& b = mesh.vertices[ib].position;
    const glm::vec3& c = mesh.vertices[ic].position;
    const glm::vec3 e1 = b - a, e2 = c - a;
    const glm::vec3 face(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
    const glm::vec3 n = unit[ia] + unit[ib] + unit[ic];
    if (face.x * n.x + face.y * n.y + face.z * n.z < 0.0f) std::swap(mesh.indices[t + 1], mesh.indices[t + 2]);
  }
}

namespace {

// Directions: the six faces of a cube, each cut in 3 x 3, and one more for
// the triangles too thin to trust their direction.
constexpr int kFaceCuts = 3;
constexpr int kDirections = 6 * kFaceCuts * kFaceCuts;
constexpr int kThin = kDirections;
// The triangles at the ground's height (above -0.8 m, as meshHolds counts
// ground) that face straight up are cut finer, into the four quarters of
// their cell, so that the snow, which hides the ground in patches, can hide
// a cluster of it whole. The cave's floors below keep their cells.
constexpr int kUpright = (2 * kFaceCuts + kFaceCuts / 2) * kFaceCuts + kFaceCuts / 2;
constexpr int kBucketsPerCell = kDirections + 4;  // + the thin, + three more quarters upright
// The mesh's bounds are cut into cells of at most this size, so that a
// frame can leave out the parts of a large mesh (the snow) beside the view.
constexpr float kCellSize = 8.0f;
constexpr int kMostCells = 32;  // along an axis

int directionBucket(const glm::vec3& n) {
  const glm::vec3 a(std::fabs(n.x), std::fabs(n.y), std::fabs(n.z));
  int axis = 0;
  if (a.y > a.x && a.y >= a.z) axis = 1;
  else if (a.z > a.x && a.z > a.y) axis = 2;
  const float major = a[axis];
  const float u = n[(axis + 1) % 3] / major, v = n[(axis + 2) % 3] / major;
  auto cut = [](float t) { return std::clamp(static_cast<int>((t + 1.0f) * 0.5f * kFaceCuts), 0, kFaceCuts - 1); };
  const int face = axis * 2 + (n[axis] < 0.0f ? 1 : 0);
  return (face * kFaceCuts + cut(u)) * kFaceCuts + cut(v);
}

// One bucket's cluster as its triangles are met in mesh order: the bounds
// of their corners and the sum of their directions. A counting sort keeps
// that order within each bucket, so these are the cluster's own figures,
// summed in the order its triangles are drawn.
struct BucketSums {
  glm::vec3 low, high, sum;
};

// A thread's scratch for clustering, kept from mesh to mesh so that
// clustering the chunks of a frame allocates nothing once it has seen the
// largest.
struct ClusterScratch {
  std::vector<glm::vec3> unit;             // each vertex's unit normal, when turning
  std::vector<std::uint32_t> bucket;       // each triangle's
  std::vector<glm::vec3> direction;        // each triangle's, in mesh order
  std::vector<glm::vec3> sortedDirection;  // the same in cluster order
  std::vector<std::uint32_t> start;        // each bucket's count, then its first triangle
  std::vector<std::uint32_t> next;         // each bucket's next place while they are filled
  std::vector<BucketSums> sums;            // valid where the bucket's count is not 0
  std::vector<std::uint32_t> sorted;       // the indices in cluster order
};

// A triangle of the rock's smooth surface, which the extraction winds out of
// the rock: every corner's normal of rock's length (ore's are 5 and 9), and
// not all three alike (a flat-shaded face's are, bit for bit).
bool smoothRock(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) {
  if (glm::dot(a, a) > 9.0f || glm::dot(b, b) > 9.0f || glm::dot(c, c) > 9.0f) return false;
  return !(a == b && b == c);
}

// The one pass behind faceTrianglesAlongNormals + clusterTriangles: each
// triangle first turned (when `turn`) as faceTrianglesAlongNormals turns it,
// then filed. The turned triangle's edges, cross product and centroid are
// worked out from the same products and in the same order as a separate
// pass over the turned mesh would, so the clusters are those bit for bit.
void turnAndCluster(IndexedMesh& mesh, std::vector<TriangleCluster>& clusters, bool turn, bool keepRock) {
  thread_local ClusterScratch s;
  clusters.clear();
  const std::size_t triangles = mesh.indices.size() / 3;
  if (triangles == 0) return;
  if (turn) {
    // Each vertex's normal made unit once, however many triangles share it.
    s.unit.resize(mesh.vertices.size());
    for (std::size_t i = 0; i < s.unit.size(); ++i) {
      const glm::vec3& n = mesh.vertices[i].normal;
      s.unit[i] = n / std::max(glm::length(n), 1e-20f);
    }
  }
  std::uint32_t* indices = mesh.indices.data();
  const StaticVertex* vertices = mesh.vertices.data();
  glm::vec3 low = vertices[indices[0]].position, high = low;
  for (const StaticVertex& v : mesh.vertices) {
    low = glm::min(low, v.position);
    high = glm::max(high, v.position);
  }
  glm::ivec3 cells;
  for (int a = 0; a < 3; ++a) {
    cells[a] = std::clamp(static_cast<int>(std::ceil((high[a] - low[a]) / kCellSize)), 1, kMostCells);
  }
  const glm::vec3 cellScale = glm::vec3(cells) / glm::max(high - low, glm::vec3(1e-6f));
  const std::size_t buckets = static_cast<std::size_t>(cells.x * cells.y * cells.z) * kBucketsPerCell;

  s.bucket.resize(triangles);
  s.direction.resize(triangles);
  s.start.assign(buckets + 1, 0);
  if (s.sums.size() < buckets) s.sums.resize(buckets);
  std::uint32_t* const bucketOf = s.bucket.data();
  glm::vec3* const direction = s.direction.data();
  std::uint32_t* const count = s.start.data() + 1;
  BucketSums* const sums = s.sums.data();
  const glm::ivec3 lastCell = cells - 1;
  for (std::size_t t = 0; t < triangles; ++t) {
    std::uint32_t* corner = indices + 3 * t;
    const std::uint32_t ia = corner[0], ib = corner[1], ic = corner[2];
    const glm::vec3 &a = vertices[ia].position, &b = vertices[ib].position, &c = vertices[ic].position;
    const glm::vec3 ab = b - a, ac = c - a, bc = c - b;
    // The cross product's six products, shared by both windings.
    const float xp = ab.y * ac.z, xq = ab.z * ac.y, yp = ab.z * ac.x, yq = ab.x * ac.z, zp = ab.x * ac.y,
                zq = ab.y * ac.x;
    bool swapped = false;
    if (turn && !(keepRock && smoothRock(vertices[ia].normal, vertices[ib].normal, vertices[ic].normal))) {
      const glm::vec3 n = s.unit[ia] + s.unit[ib] + s.unit[ic];
      swapped = (xp - xq) * n.x + (yp - yq) * n.y + (zp - zq) * n.z < 0.0f;
      if (swapped) std::swap(corner[1], corner[2]);
    }
    // As filed: the triangle a, b', c' with edges e1 = b' - a, e2 = c' - a,
    // e3 = c' - b'. Turned, e1 and e2 trade places and e3 is bc negated,
    // whose square is the same to the bit.
    const glm::vec3 face = swapped ? glm::vec3(xq - xp, yq - yp, zq - zp) : glm::vec3(xp - xq, yp - yq, zp - zq);
    const float ab2 = glm::dot(ab, ab), ac2 = glm::dot(ac, ac), bc2 = glm::dot(bc, bc);
    const float area2 = glm::length(face);
    const float longest = swapped ? std::max({ac2, ab2, bc2}) : std::max({ab2, ac2, bc2});
    // A sliver's computed direction may be far from the one the device
    // finds for it after projection.
    const bool thin = !(area2 > 1e-3f * longest);
    const glm::vec3 d = thin ? glm::vec3(0.0f) : face / area2;
    direction[t] = d;
    const glm::vec3 middle = (swapped ? (a + c) + b : (a + b) + c) / 3.0f;
    const glm::ivec3 cell = glm::clamp(glm::ivec3((middle - low) * cellScale), glm::ivec3(0), lastCell);
    const int cellNumber = (cell.z * cells.y + cell.y) * cells.x + cell.x;
    int within = thin ? kThin : directionBucket(d);
    if (within == kUpright && middle.y > -0.8f) {
      const glm::vec3 f = (middle - low) * cellScale - glm::vec3(cell);
      const int quarter = (f.x >= 0.5f ? 1 : 0) + (f.z >= 0.5f ? 2 : 0);
      if (quarter > 0) within = kThin + quarter;
    }
    const auto k = static_cast<std::uint32_t>(cellNumber * kBucketsPerCell + within);
    bucketOf[t] = k;
    // The corners in the order drawn: a, b', c'.
    const glm::vec3& second = swapped ? c : b;
    const glm::vec3& third = swapped ? b : c;
    BucketSums& sum = sums[k];
    if (count[k]++ == 0) {
      sum.low = sum.high = a;
      sum.sum = glm::vec3(0.0f);
    }
    sum.low = glm::min(glm::min(glm::min(sum.low, a), second), third);
    sum.high = glm::max(glm::max(glm::max(sum.high, a), second), third);
    sum.sum += d;
  }
  // Counts to first positions (start[k] is bucket k's first triangle), then
  // each triangle's corners and direction to its place.
  std::uint32_t* const start = s.start.data();
  for (std::size_t k = 0; k < buckets; ++k) start[k + 1] += start[k];
  s.sorted.resize(triangles * 3);
  s.sortedDirection.resize(triangles);
  std::uint32_t* const sorted = s.sorted.data();
  glm::vec3* const sortedDirection = s.sortedDirection.data();
  s.next.assign(start, start + buckets);
  std::uint32_t* const next = s.next.data();
  for (std::size_t t = 0; t < triangles; ++t) {
    const std::uint32_t place = next[bucketOf[t]]++;
    sorted[3 * place] = indices[3 * t];
    sorted[3 * place + 1] = indices[3 * t + 1];
    sorted[3 * place + 2] = indices[3 * t + 2];
    sortedDirection[place] = direction[t];
  }
  for (std::size_t k = 0; k < buckets; ++k) {
    if (start[k] == start[k + 1]) continue;
    TriangleCluster c;
    c.firstIndex = 3 * start[k];
    c.indexCount = 3 * (start[k + 1] - start[k]);
    c.low = sums[k].low;
    c.high = sums[k].high;
    const glm::vec3 sum = sums[k].sum;
    const float length = glm::length(sum);
    if (k % kBucketsPerCell != kThin && length > 1e-6f) {
      c.axis = sum / length;
      float nearest = 1.0f;
      for (std::uint32_t i = start[k]; i < start[k + 1]; ++i) nearest = std::min(nearest, glm::dot(sortedDirection[i], c.axis));
      // A little slack for the rounding of the directions themselves.
      nearest -= 1e-4f;
      if (nearest > 0.0f) c.spread = std::sqrt(std::max(0.0f, 1.0f - nearest * nearest));
    }
    clusters.push_back(c);
  }
  // The mesh takes the sorted indices; its old buffer is the next mesh's scratch.
  mesh.indices.swap(s.sorted);
}

}  // namespace

void clusterTriangles(IndexedMesh& mesh, std::vector<TriangleCluster>& clusters) {
  turnAndCluster(mesh, clusters, false, false);
}

std::array<glm::vec4, 4> viewSides(const glm::mat4& m) {
  const glm::vec4 x(m[0][0], m[1][0], m[2][0], m[3][0]);
  const glm::vec4 y(m[0][1], m[1][1], m[2][1], m[3][1]);
  const glm::vec4 w(m[0][3], m[1][3], m[2][3], m[3][3]);
  std::array<glm::vec4, 4> sides = {w + x, w - x, w + y, w - y};
  for (glm::vec4& s : sides) {
    const float length = glm::length(glm::vec3(s));
    s = length > 0.0f ? s / length : glm::vec4(0, 0, 0, 1);
  }
  return sides;
}

bool clusterMayShow(const TriangleCluster& c, const glm::vec3& eye, const std::array<glm::vec4, 4>& sides) {
  // Beyond a side of the view, with 5 cm to spare.
  for (const glm::vec4& s : sides) {
    const glm::vec3 far(s.x >= 0.0f ? c.high.x : c.low.x, s.y >= 0.0f ? c.high.y : c.low.y,
                        s.z >= 0.0f ? c.high.z : c.low.z);
    if (s.x * far.x + s.y * far.y + s.z * far.z + s.w < -0.05f) return false;
  }
  // Facing away: for every point p of the bounds' sphere and every face
  // direction n within the spread of the axis, dot(n, p - eye) > 0. The
  // angle from the axis to p - eye is at most acos((dot(u, axis) - r) /
  // (|u| + r)) with u = centre - eye; it must stay below 90 degrees less
  // the spread's angle, and 0.01 more keeps every left-out face clearly
  // turned away, not edge-on.
  if (c.spread + 0.01f >= 1.0f) return true;
  const glm::vec3 centre = 0.5f * (c.low + c.high);
  const float r = 0.5f * glm::length(c.high - c.low);
  const glm::vec3 u = centre - eye;
  return !(glm::dot(u, c.axis) - r > (c.spread + 0.01f) * (glm::length(u) + r));
}

std::size_t copyTrianglesInView(const StaticVertex* list, std::size_t count, const std::array<glm::vec4, 4>& sides,
                                StaticVertex* out, const OcclusionMap* rock) {
  constexpr std::size_t kRun = 32 * 3;
  std::size_t written = 0;
  for (std::size_t first = 0; first < count; first += kRun) {
    const std::size_t n = std::min(kRun, count - first);
    const StaticVertex* run = list + first;
    glm::vec3 low = run[0].position, high = low;
    for (std::size_t i = 1; i < n; ++i) {
      low = glm::min(low, run[i].position);
      high = glm::max(high, run[i].position);
    }
    bool beyond = false;
    for (const glm::vec4& s : sides) {
      const glm::vec3 far(s.x >= 0.0f ? high.x : low.x, s.y >= 0.0f ? high.y : low.y, s.z >= 0.0f ? high.z : low.z);
      if (s.x * far.x + s.y * far.y + s.z * far.z + s.w < -0.05f) beyond = true;
    }
    if (!beyond && rock) beyond = rock->hidden(low, high);
    if (beyond && n % 3 == 0) continue;
    std::memcpy(out + written, run, n * sizeof(StaticVertex));
    written += n;
  }
  return written;
}

bool worthLayingDown(const glm::vec3& a, const glm::vec3& b, const glm::vec3& d, const glm::vec3& eye,
                     float sizeOverDistance2) {
  const float edge2 = std::max({glm::dot(b - a, b - a), glm::dot(d - b, d - b), glm::dot(a - d, a - d)});
  const glm::vec3 away = (a + b + d) / 3.0f - eye;
  return edge2 >= sizeOverDistance2 * glm::dot(away, away);
}

void trianglesWorthLayingDown(const IndexedMesh& mesh, const glm::vec3& eye, float sizeOverDistance,
                              std::vector<std::uint32_t>& out) {
  out.clear();
  const float ratio2 = sizeOverDistance * sizeOverDistance;
  for (std::size_t t = 0; t + 3 <= mesh.indices.size(); t += 3) {
    const std::uint32_t* c = &mesh.indices[t];
    if (c[0] >= mesh.vertices.size() || c[1] >= mesh.vertices.size() || c[2] >= mesh.vertices.size()) continue;
    if (worthLayingDown(mesh.vertices[c[0]].position, mesh.vertices[c[1]].position, mesh.vertices[c[2]].position, eye,
                        ratio2))
      out.insert(out.end(), c, c + 3);
  }
}

}  // namespace render
