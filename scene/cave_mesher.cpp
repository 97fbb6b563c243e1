#include "scene/cave_mesher.h"

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/vector_relational.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/random.h"
#include "scene/ore_lumps.h"
#include "world/fixed_math.h"
#include "world/noise.h"
#include "world/segment_triangle.h"

namespace render {

namespace {

constexpr float kTwoPi = 6.28318530718f;
constexpr std::uint8_t kCoal = 4, kIron = 5, kGlass = 7;

float noiseAt(const glm::vec3& p, float scale, std::uint64_t seed) {
  const glm::vec3 q = p * scale;
  return game::valueNoise(q.x, q.y, q.z, seed);
}

// std::floor(v) for |v| < 1e7, through the truncation toward zero, which
// the baseline x86-64 build does in one instruction where std::floor is a
// long sequence: both are exact there, and v is never -0 where it is used.
inline float floorSmall(float v) {
  const float t = static_cast<float>(static_cast<std::int32_t>(v));
  return t > v ? t - 1.0f : t;
}

std::uint8_t materialAt(const game::CellGrid& grid, const glm::ivec3& c) {
  return game::cellMaterial(grid.cellAt(c));
}

// The eight cells whose centres enclose a point, in the order dz, dy, dx
// (x fastest), as the ore weight visits them. Where all eight lie inside
// the grid, which is nearly always, they are read from its array directly.
void readEightCells(const game::CellGrid& grid, const glm::ivec3& base, std::uint16_t out[8]) {
  const bool inside = base.x >= game::kGridMinX && base.x + 1 < game::kGridMinX + game::kGridSizeX &&
                      base.y >= game::kGridMinY && base.y + 1 < 0 && base.z >= game::kGridMinZ &&
                      base.z + 1 < game::kGridMinZ + game::kGridSizeZ;
  if (inside) {
    const std::uint16_t* at = &grid.cells[game::CellGrid::cellIndex(base)];
    constexpr std::size_t kZ = game::kGridSizeX, kY = std::size_t{game::kGridSizeX} * game::kGridSizeZ;
    out[0] = at[0];
    out[1] = at[1];
    out[2] = at[kY];
    out[3] = at[kY + 1];
    out[4] = at[kZ];
    out[5] = at[kZ + 1];
    out[6] = at[kZ + kY];
    out[7] = at[kZ + kY + 1];
    return;
  }
  for (int k = 0; k < 8; ++k) out[k] = grid.cellAt(base + glm::ivec3(k & 1, (k >> 1) & 1, k >> 2));
}

OreVertex crossing(const OreVertex& u, const OreVertex& v) {
  const float s = u.mask / (u.mask - v.mask);
  OreVertex r;
  r.position = u.position + (v.position - u.position) * s;
  r.normal = glm::normalize(u.normal + (v.normal - u.normal) * s);
  r.mask = u.mask + (v.mask - u.mask) * s;
  r.thickness = u.thickness + (v.thickness - u.thickness) * s;
  r.richness = u.richness + (v.richness - u.richness) * s;
  return r;
}

void push(std::vector<StaticVertex>& out, const glm::vec3& a, const glm::vec3& b, const glm::vec3& c,
          const glm::vec3& normal, const glm::vec3& colour) {
  out.push_back({a, normal, colour});
  out.push_back({b, normal, colour});
  out.push_back({c, normal, colour});
}

// A triangle whose normal is turned toward `facing`, stored as a vein vertex.
void addFacingTriangle(std::vector<StaticVertex>& out, const glm::vec3& a, glm::vec3 b, glm::vec3 c,
                       const glm::vec3& facing, const glm::vec3& colour) {
  const glm::vec3 cr = glm::cross(b - a, c - a);
  const float length = glm::length(cr);
  if (!(length >= 1e-10f)) return;
  glm::vec3 n = cr / length;
  if (glm::dot(n, facing) < 0.0f) {
    std::swap(b, c);
    n = -n;
  }
  push(out, a, b, c, 5.0f * n, colour);
}

// A unit vector across n: from world Y, or world X when n is nearly vertical.
glm::vec3 acrossNormal(const glm::vec3& n) {
  return glm::normalize(glm::cross(n, std::abs(n.y) >= 0.9f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0)));
}

// The share of each vein ore (coal, iron, ancient glass) among the solid
// cells about p, as oreWeight(grid, p, m).x gives it, from one pass over
// the eight cells.
glm::vec3 oreShares(const game::CellGrid& grid, const glm::vec3& p) {
  const glm::vec3 g = 2.0f * p - glm::vec3(0.5f);
  if (!(std::abs(g.x) < 1e7f && std::abs(g.y) < 1e7f && std::abs(g.z) < 1e7f)) return glm::vec3(0.0f);
  const glm::vec3 lo(floorSmall(g.x), floorSmall(g.y), floorSmall(g.z));
  const glm::vec3 fr = g - lo;
  std::uint16_t cells[8];
  readEightCells(grid, glm::ivec3(lo), cells);
  float total = 0.0f, coal = 0.0f, iron = 0.0f, glass = 0.0f;
  for (int dz = 0; dz < 2; ++dz) {
    for (int dy = 0; dy < 2; ++dy) {
      for (int dx = 0; dx < 2; ++dx) {
        const std::uint8_t m = game::cellMaterial(cells[(dz * 2 + dy) * 2 + dx]);
        if (m == 0) continue;
        const float w = (dx ? fr.x : 1.0f - fr.x) * (dy ? fr.y : 1.0f - fr.y) * (dz ? fr.z : 1.0f - fr.z) + 1e-4f;
        total += w;
        if (m == kCoal) coal += w;
        if (m == kIron) iron += w;
        if (m == kGlass) glass += w;
      }
    }
  }
  if (!(total > 0.0f)) return glm::vec3(0.0f);
  return glm::vec3(coal / total, iron / total, glass / total);
}

// An ore vertex in steps, so that points whose vein is never drawn cost
// little: first the mask, from the point as given and the ore's share
// there...
// Noise at p * scale through a cache of the lattice cells met lately.
float cachedNoiseAt(game::ValueNoiseCache& cache, const glm::vec3& p, float scale, std::uint64_t seed) {
  const glm::vec3 q = p * scale;
  float out;
  cache.at(q.x, q.y, q.z, &seed, 1, &out);
  return out;
}

float veinMask(const glm::vec3& p, float share, std::uint64_t seed) {
  // The broad noise's cells hold several points of a vein each.
  thread_local game::ValueNoiseCache broad;
  const float n1 = cachedNoiseAt(broad, p, 1.6f, seed ^ 0xB0u), n2 = noiseAt(p, 4.1f, seed ^ 0xB1u);
  const float n3 = noiseAt(p, 9.0f, seed ^ 0xB3u);
  return 0.2f * n1 + (share - 0.5f) + 0.12f * n2 + 0.06f * n3;
}

// Below this share the mask is below 0 whatever the noise (which lies in
// [-1, 1)): at most 0.2 + 0.12 + 0.06 - 0.39, with room for any rounding.
constexpr float kNoVeinBelow = 0.11f;

// ... then its thickness and its position nudged along the surface.
void finishOreVertex(OreVertex& v, const glm::vec2& weight, std::uint64_t seed) {
  const glm::vec3 p = v.position;
  const glm::vec3 n = glm::normalize(v.normal);
  const float w = weight.x, q = weight.y;
  thread_local game::ValueNoiseCache thick, nudge;
  const float n4 = cachedNoiseAt(thick, p, 3.3f, seed ^ 0xB2u);
  v.thickness = ((0.5f * n4 + 0.5f) * 0.6f + 0.7f) * (std::clamp(2.0f * (w - 0.5f), 0.0f, 1.0f) * 0.025f + 0.04f + 0.015f * q);
  const std::uint64_t jitterSeeds[3] = {seed ^ 0xC0u, seed ^ 0xC1u, seed ^ 0xC2u};
  const glm::vec3 jp = p * 2.7f;
  float jitter[3];
  nudge.at(jp.x, jp.y, jp.z, jitterSeeds, 3, jitter);
  const glm::vec3 j(jitter[0], jitter[1], jitter[2]);
  v.richness = q;
  v.position = p + 0.07f * (j - n * glm::dot(n, j));
  v.normal = n;
}

// The vein's surface points of one chunk job, each made once: a rock
// vertex is shared by about six triangles and an edge's middle by two, and
// both are given by exactly the same numbers from every triangle. The
// points lie in a list in the order they were made (so the points of
// neighbouring triangles lie together), found through a small open
// addressed table of list positions that stays in the cache. Each worker
// thread keeps both from job to job; a job's stamp marks its own slots, so
// starting a job clears nothing.
class VeinPoints {
public:
  struct Point {
    OreVertex vertex;  // position and normal as given until whole
    glm::vec2 weight{0.0f};
    bool masked = false;  // vertex.mask made; else the share alone shows it is below 0
    bool whole = false;
  };

  // A new job's empty list, its table sized for about `expected` points,
  // for the rock's `vertices` vertices.
  void start(const game::CellGrid& grid, std::uint64_t seed, std::size_t expected, std::size_t vertices) {
    grid_ = &grid;
    seed_ = seed;
    points_.clear();
    if (corners_.size() < vertices) corners_.resize(vertices);
    if (++cornerStamp_ == 0) {
      for (Corner& c : corners_) c.stamp = 0;
      cornerStamp_ = 1;
    }
    if (++stamp_ == 0) {  // after 2^32 jobs: clear once and go on
      for (Slot& s : slots_) s.stamp = 0;
      stamp_ = 1;
    }
    std::size_t capacity = 256;
    while (capacity < 2 * expected) capacity *= 2;
    if (slots_.size() < capacity) slots_.resize(capacity);
    mask_ = capacity - 1;
  }

  // Room for `more` new points without moving the points already handed out.
  void reserve(std::size_t more) {
    const std::size_t need = points_.size() + more;
    if (need > points_.capacity()) points_.reserve(std::max(need, 2 * points_.capacity()));
    if (2 * need > mask_ + 1) grow();
  }

  // The point of (p, n) for an ore, made with its mask on first use.
  Point& at(const glm::vec3& p, const glm::vec3& n, std::uint8_t material) {
    return points_[find(p, n, material)].point;
  }

  // The same for rock vertex `vertex` at (p, n): the triangles about a
  // vertex mostly ask for it with one ore, which is then found again by
  // the vertex alone.
  Point& corner(std::uint32_t vertex, const glm::vec3& p, const glm::vec3& n, std::uint8_t material) {
    Corner& c = corners_[vertex];
    if (c.stamp != cornerStamp_ || c.material != material) {
      c.stamp = cornerStamp_;
      c.material = material;
      c.index = find(p, n, material);
    }
    return points_[c.index].point;
  }

  // The point's whole ore vertex, as oreSurfaceVertex makes it.
  const OreVertex& whole(Point& point) const {
    if (!point.masked) {
      point.vertex.mask = veinMask(point.vertex.position, point.weight.x, seed_);
      point.masked = true;
    }
    if (!point.whole) {
      finishOreVertex(point.vertex, point.weight, seed_);
      point.whole = true;
    }
    return point.vertex;
  }

private:
  // The place in the list of the point of (p, n) for an ore.
  std::uint32_t find(const glm::vec3& p, const glm::vec3& n, std::uint8_t material) {
    Key key{};
    std::memcpy(key.bits, &p, sizeof p);
    std::memcpy(key.bits + 3, &n, sizeof n);
    key.material = material;
    for (std::size_t i = hash(key) & mask_;; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.stamp != stamp_) {
        s.stamp = stamp_;
        s.index = static_cast<std::uint32_t>(points_.size());
        Made& made = points_.emplace_back();
        made.key = key;
        Point& point = made.point;
        point.vertex.position = p;
        point.vertex.normal = n;
        point.weight = oreWeight(*grid_, p, material);
        point.masked = point.weight.x >= kNoVeinBelow;
        point.vertex.mask = point.masked ? veinMask(p, point.weight.x, seed_) : 0.0f;
        return s.index;
      }
      if (points_[s.index].key == key) return s.index;
    }
  }

  struct Key {
    std::uint32_t bits[6];  // the position's and the normal's floats
    std::uint32_t material;
    bool operator==(const Key& o) const {
      return bits[0] == o.bits[0] && bits[1] == o.bits[1] && bits[2] == o.bits[2] && bits[3] == o.bits[3] &&
             bits[4] == o.bits[4] && bits[5] == o.bits[5] && material == o.material;
    }
  };
  struct Made {
    Key key{};
    Point point;
  };
  struct Slot {
    std::uint32_t stamp = 0;
    std::uint32_t index = 0;  // in points_
  };
  struct Corner {
    std::uint32_t stamp = 0;  // cornerStamp_ of its job
    std::uint32_t material = 0;
    std::uint32_t index = 0;  // in points_
  };
  // By the position alone, two words at a time: points that share a
  // position and differ in normal or ore are few, and the key tells them
  // apart.
  static std::size_t hash(const Key& k) {
    const std::uint64_t xy = std::uint64_t{k.bits[0]} | std::uint64_t{k.bits[1]} << 32;
    std::uint64_t h = (xy ^ k.material) * 0x9E3779B97F4A7C15ull;
    h = (h ^ k.bits[2]) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<std::size_t>(h ^ (h >> 32));
  }
  // Twice the slots, this job's points filed again.
  void grow() {
    slots_.assign(2 * (mask_ + 1), Slot{});
    mask_ = slots_.size() - 1;
    stamp_ = 1;
    for (std::size_t k = 0; k < points_.size(); ++k) {
      std::size_t i = hash(points_[k].key) & mask_;
      while (slots_[i].stamp == stamp_) i = (i + 1) & mask_;
      slots_[i] = {stamp_, static_cast<std::uint32_t>(k)};
    }
  }

  const game::CellGrid* grid_ = nullptr;
  std::uint64_t seed_ = 0;
  std::vector<Made> points_;
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::uint32_t stamp_ = 0;
  std::vector<Corner> corners_;  // by rock vertex
  std::uint32_t cornerStamp_ = 0;
};

// Each rock vertex's ore shares, made once: a vertex lies in about six
// triangles, which find its shares again by its index. Each worker thread
// keeps its table from job to job; a job's stamp marks its own entries.
class ShareCache {
public:
  void start(const game::CellGrid& grid, const std::vector<StaticVertex>& vertices) {
    grid_ = &grid;
    vertices_ = &vertices;
    if (entries_.size() < vertices.size()) entries_.resize(vertices.size());
    if (++stamp_ == 0) {
      for (Entry& e : entries_) e.stamp = 0;
      stamp_ = 1;
    }
  }

  glm::vec3 at(std::uint32_t vertex) {
    Entry& e = entries_[vertex];
    if (e.stamp != stamp_) {
      e.stamp = stamp_;
      e.share = oreShares(*grid_, (*vertices_)[vertex].position);
    }
    return e.share;
  }

private:
  struct Entry {
    std::uint32_t stamp = 0;
    glm::vec3 share{0.0f};
  };
  const game::CellGrid* grid_ = nullptr;
  const std::vector<StaticVertex>* vertices_ = nullptr;
  std::vector<Entry> entries_;
  std::uint32_t stamp_ = 0;
};

// The vein pass over the rock triangles present on entry (by `indices`
// into `vertices`); the veins' triangles are appended to `vertices`, three
// vertices each.
void oreVeins(const game::CellGrid& grid, std::uint64_t seed, std::vector<StaticVertex>& vertices,
              const std::vector<std::uint32_t>& indices, VeinPoints& points) {
  static constexpr std::uint8_t kOres[3] = {kCoal, kIron, kGlass};
  const std::size_t rockTriangles = indices.size() / 3;
  // Which rock vertices are ore-coloured, each asked once however many
  // triangles share it, and then the triangles with any such corner, so
  // the table is sized for them.
  thread_local std::vector<std::uint8_t> vertexOre;
  vertexOre.resize(vertices.size());
  std::uint8_t anyOre = 0;
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    vertexOre[i] = isOreColoured(vertices[i].color) ? 1 : 0;
    anyOre |= vertexOre[i];
  }
  if (!anyOre) return;  // no triangle has an ore-coloured corner
  thread_local std::vector<std::uint32_t> oreColoured;
  oreColoured.clear();
  for (std::size_t t = 0; t < rockTriangles; ++t) {
    if (vertexOre[indices[3 * t]] | vertexOre[indices[3 * t + 1]] | vertexOre[indices[3 * t + 2]])
      oreColoured.push_back(static_cast<std::uint32_t>(t));
  }
  if (oreColoured.empty()) return;
  points.start(grid, seed, 3 * oreColoured.size(), vertices.size());  // about 2.3 points a triangle
  thread_local ShareCache shares;
  shares.start(grid, vertices);
  for (const std::uint32_t t : oreColoured) {
    // Copies: the veins are appended to `vertices` as they are made.
    const std::uint32_t i0 = indices[3 * t], i1 = indices[3 * t + 1], i2 = indices[3 * t + 2];
    const StaticVertex v0 = vertices[i0], v1 = vertices[i1], v2 = vertices[i2];
    // The ore with the largest share at a corner or the middle.
    glm::vec3 share = glm::max(glm::vec3(0.0f), shares.at(i0));
    share = glm::max(share, shares.at(i1));
    share = glm::max(share, shares.at(i2));
    share = glm::max(share, oreShares(grid, (v0.position + v1.position + v2.position) / 3.0f));
    std::uint8_t best = 0;
    float bestShare = -1.0f;
    for (int k = 0; k < 3; ++k) {
      if (share[k] > bestShare) {
        bestShare = share[k];
        best = kOres[k];
      }
    }
    if (bestShare < 0.12f) continue;
    // The corners and the middles of the edges, halved the same way from
    // either triangle of an edge.
    auto middle = [](const glm::vec3& a, const glm::vec3& b) { return 0.5f * (a + b); };
    // The rock triangle is wound out of the rock; its corners' normals are
    // not always: on a knife edge a corner's normal may lean far into this
    // face's rock, and a top turned by their mean would face the rock and be
    // culled.
    const glm::vec3 face = glm::cross(v1.position - v0.position, v2.position - v0.position);
    points.reserve(6);
    VeinPoints::Point& a = points.corner(i0, v0.position, v0.normal, best);
    VeinPoints::Point& b = points.corner(i1, v1.position, v1.normal, best);
    VeinPoints::Point& c = points.corner(i2, v2.position, v2.normal, best);
    VeinPoints::Point& ab = points.at(middle(v0.position, v1.position), middle(v0.normal, v1.normal), best);
    VeinPoints::Point& ac = points.at(middle(v0.position, v2.position), middle(v0.normal, v2.normal), best);
    VeinPoints::Point& bc = points.at(middle(v1.position, v2.position), middle(v1.normal, v2.normal), best);
    // A sub-triangle with no mask above 0 draws nothing, so its points
    // need not be made whole (nor their masks made where the share alone
    // puts them below 0).
    auto vein = [&](VeinPoints::Point& x, VeinPoints::Point& y, VeinPoints::Point& z) {
      if (!(x.vertex.mask > 0.0f) && !(y.vertex.mask > 0.0f) && !(z.vertex.mask > 0.0f)) return;
      emitOreVein(points.whole(x), points.whole(y), points.whole(z), best, vertices, face);
    };
    vein(a, ab, ac);
    vein(ab, bc, ac);
    vein(ac, bc, c);
    vein(ab, b, bc);
  }
}

// Rock triangles filed by the cells their bounds touch, so that a lump's
// ray is cast against the few triangles about it. A list made by one
// extraction holds the triangles of any box inside it in the order that
// box's own extraction gives them (the extraction walks its cells in one
// fixed order, and each cell's triangles depend only on the cells about
// it). The triangles a lump's ray can meet all come from the cells within
// two of the lump's cell, so where the list's box holds those, the ray
// finds the same first hit among the filed triangles as among a fresh
// extraction about the cell.
class RockIndex {
public:
  // A tile's triangles, in the order of the extraction that made them.
  std::vector<game::SurfaceTriangle> triangles;

  // Files `triangles` over the cells [lo, lo + side) on each axis.
  void build(const glm::ivec3& lo, int side) {
    vertices_ = nullptr;
    indices_ = nullptr;
    file(lo, side, triangles.size());
  }
  // Files the first `count` triangles of `indices` into `vertices` instead,
  // read where they lie (the list may grow, and move, between rays).
  void build(const std::vector<StaticVertex>& vertices, const std::vector<std::uint32_t>& indices,
             std::size_t count, const glm::ivec3& lo, int side) {
    vertices_ = &vertices;
    indices_ = &indices;
    file(lo, side, count);
  }

  // The first hit of the segment from a to b among the filed triangles,
  // as game::raycastTriangles gives it over the list (the nearest; on equal
  // distance the earlier triangle), with its normal facing a. Only the
  // triangles whose bounds come within a margin of the segment's box are
  // tried; the margin is far above any rounding of the ray test, which only
  // hits triangles the segment meets.
  bool firstHit(const glm::vec3& a, const glm::vec3& b, glm::vec3& hit, glm::vec3& normal) const {
    const Nearest n = nearest(a, b);
    if (n.triangle == kNone) return false;
    hitOf(n, a, b, hit, normal);
    return true;
  }

  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  // The nearest hit's distance along the segment, as a share of it, and
  // its triangle (kNone for none).
  struct Nearest {
    float along = 2.0f;
    std::uint32_t triangle = kNone;
  };
  Nearest nearest(const glm::vec3& a, const glm::vec3& b) const {
    constexpr float kMargin = 0.05f;
    const glm::vec3 mn = glm::min(a, b) - glm::vec3(kMargin), mx = glm::max(a, b) + glm::vec3(kMargin);
    // A triangle meeting the box has its low corner at most its extent
    // below the box.
    const glm::ivec3 b0 = bin(mn - extent_), b1 = bin(mx);
    const glm::vec3 d = game::segment::sub(b, a);
    float best = 2.0f;
    std::uint32_t winner = kNone;
    glm::vec3 p[3];
    for (int y = b0.y; y <= b1.y; ++y)
      for (int z = b0.z; z <= b1.z; ++z)
        for (int x = b0.x; x <= b1.x; ++x) {
          // A bin's list runs from its last filed triangle back.
          for (std::uint32_t t = head_[index(glm::ivec3(x, y, z))]; t != kNone; t = next_[t]) {
            if (!meets(bounds_[t], mn, mx)) continue;
            points(t, p);
            // The ray test of game::raycastTriangles.
            const float along = game::segment::meets(a, d, p[0], p[1], p[2]);
            if (along < 0.0f) continue;
            // Visited out of the list's order: the earlier of equals wins.
            if (along < best || (along == best && t < winner)) {
              best = along;
              winner = t;
            }
          }
        }
    return {best, winner};
  }

  // The hit point and the normal facing a of the nearest hit n of the
  // segment from a to b.
  void hitOf(const Nearest& n, const glm::vec3& a, const glm::vec3& b, glm::vec3& hit, glm::vec3& normal) const {
    const glm::vec3 d = game::segment::sub(b, a);
    hit = game::segment::pointAlong(a, d, n.along);
    glm::vec3 p[3];
    points(n.triangle, p);
    normal = game::segment::facingNormal(p[0], p[1], p[2], d);
  }

private:
  void points(std::uint32_t t, glm::vec3 p[3]) const {
    if (vertices_) {
      const std::uint32_t* i = indices_->data() + 3 * std::size_t{t};
      const StaticVertex* v = vertices_->data();
      p[0] = v[i[0]].position;
      p[1] = v[i[1]].position;
      p[2] = v[i[2]].position;
      return;
    }
    p[0] = triangles[t].p[0];
    p[1] = triangles[t].p[1];
    p[2] = triangles[t].p[2];
  }

  // Files `count` triangles in bins of two cells, each triangle once, by
  // the low corner of its bounds (corners beyond the box go to its
  // outermost bins); each bin a list through the triangles.
  void file(const glm::ivec3& lo, int side, std::size_t count) {
    corner_ = glm::vec3(lo) * 0.5f;
    bins_ = (side + 1) / 2;
    bounds_.resize(count);
    next_.resize(count);
    head_.assign(static_cast<std::size_t>(bins_) * bins_ * bins_, kNone);
    extent_ = glm::vec3(0.0f);
#if defined(__SSE2__)
    // The three axes side by side (a fourth lane is carried and never
    // read). glm::min(x, y) is (y < x) ? y : x and glm::max(x, y) is
    // (x < y) ? y : x, which _mm_min_ps(y, x) and _mm_max_ps(y, x) give to
    // the bit, so the bounds, the extent and the bins come out as the
    // scalar passes make them.
    const __m128 corner = _mm_setr_ps(corner_.x, corner_.y, corner_.z, 0.0f);
    const __m128 zero = _mm_setzero_ps(), last = _mm_set1_ps(static_cast<float>(bins_ - 1));
    __m128 extent = _mm_setzero_ps();
    const StaticVertex* v = vertices_ ? vertices_->data() : nullptr;
    const std::uint32_t* i = indices_ ? indices_->data() : nullptr;
    // The lists through locals, which the stores cannot be taken to move.
    Bounds* bounds = bounds_.data();
    std::uint32_t* next = next_.data();
    std::uint32_t* heads = head_.data();
    const int bins = bins_;
    for (std::size_t t = 0; t < count; ++t) {
      __m128 p0, p1, p2;
      if (v) {
        // A vertex's position is followed by its normal, so four floats
        // from it stay inside the vertex.
        p0 = _mm_loadu_ps(&v[i[3 * t]].position.x);
        p1 = _mm_loadu_ps(&v[i[3 * t + 1]].position.x);
        p2 = _mm_loadu_ps(&v[i[3 * t + 2]].position.x);
      } else {
        const float* p = &triangles[t].p[0].x;
        p0 = _mm_loadu_ps(p);
        p1 = _mm_loadu_ps(p + 3);
        // The last corner without reading past the triangle.
        p2 = _mm_movelh_ps(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p + 6)), _mm_load_ss(p + 8));
      }
      const __m128 mn = _mm_min_ps(_mm_min_ps(p2, p1), p0), mx = _mm_max_ps(_mm_max_ps(p2, p1), p0);
      extent = _mm_max_ps(_mm_sub_ps(mx, mn), extent);
      _mm_store_ps(bounds[t].lo, mn);
      _mm_store_ps(bounds[t].hi, mx);
      // bin(): clamped into [0, bins - 1] before the conversion, which
      // truncates as bin()'s clamp to [-1, bins], conversion and clamp to
      // [0, bins) do (a NaN, which _mm_max_ps(x, 0) turns to 0, as well).
      alignas(16) std::int32_t at[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(at),
                      _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_sub_ps(mn, corner), zero), last)));
      std::uint32_t& head = heads[(at[1] * bins + at[2]) * bins + at[0]];
      next[t] = head;
      head = static_cast<std::uint32_t>(t);
    }
    alignas(16) float widest[4];
    _mm_store_ps(widest, extent);
    extent_ = glm::vec3(widest[0], widest[1], widest[2]);
#else
    glm::vec3 p[3];
    for (std::size_t t = 0; t < count; ++t) {
      points(static_cast<std::uint32_t>(t), p);
      const glm::vec3 mn = glm::min(p[0], glm::min(p[1], p[2])), mx = glm::max(p[0], glm::max(p[1], p[2]));
      bounds_[t] = {{mn.x, mn.y, mn.z, 0.0f}, {mx.x, mx.y, mx.z, 0.0f}};
      extent_ = glm::max(extent_, mx - mn);
      std::uint32_t& head = head_[index(bin(mn))];
      next_[t] = head;
      head = static_cast<std::uint32_t>(t);
    }
#endif
  }

  // The bin holding a point, clamped into the box. Any binning that never
  // decreases along an axis would do: it only narrows the triangles looked
  // at, never what a ray hits. A bin is two cells, one metre, so a point's
  // bin is its whole metres past the box's corner; the clamp to [-1, bins]
  // first keeps the conversion in range (and below the corner, truncation
  // toward zero still lands in bin 0).
  glm::ivec3 bin(const glm::vec3& p) const {
    const float top = static_cast<float>(bins_);
    auto along = [&](float v, float corner) {
      const float m = std::min(std::max(v - corner, -1.0f), top);
      return std::clamp(static_cast<int>(m), 0, bins_ - 1);
    };
    return {along(p.x, corner_.x), along(p.y, corner_.y), along(p.z, corner_.z)};
  }
  std::uint32_t index(const glm::ivec3& b) const {
    return static_cast<std::uint32_t>((b.y * bins_ + b.z) * bins_ + b.x);
  }

  const std::vector<StaticVertex>* vertices_ = nullptr;  // with indices_, else `triangles`
  const std::vector<std::uint32_t>* indices_ = nullptr;
  glm::vec3 corner_{0.0f};  // the box's low corner in metres
  int bins_ = 0;
  glm::vec3 extent_{0.0f};  // the largest size of a triangle's bounds on each axis
  // A triangle's bounds (a fourth lane carried and never read).
  struct Bounds {
    alignas(16) float lo[4];
    float hi[4];
  };
  // Whether bounds b meet the box [mn, mx].
  static bool meets(const Bounds& b, const glm::vec3& mn, const glm::vec3& mx) {
    return b.lo[0] <= mx.x && b.lo[1] <= mx.y && b.lo[2] <= mx.z && b.hi[0] >= mn.x && b.hi[1] >= mn.y &&
           b.hi[2] >= mn.z;
  }
  std::vector<Bounds> bounds_;  // by triangle
  std::vector<std::uint32_t> head_;  // by bin: its last triangle, or kNone
  std::vector<std::uint32_t> next_;  // by triangle: the one filed before it in its bin, or kNone
};

// The rock about one chunk's ore cells, for their lumps' rays. Cells at
// least two inside the chunk use the chunk's own surface. Nearer its edge
// the rays reach past the chunk's triangles. Where the chunk's surface is
// filed for its inner cells anyway, a ray near the edge is cast on it and
// on the rock just beyond the chunk, extracted once for each 4-cell tile:
// the cells beyond the chunk within the rays' reach of the tile, in boxes
// of their own. Without that, a lone cell there extracts the rock about
// itself, as anchors do, and where several such cells share a tile, one
// extraction of the tile grown by the rays' reach serves them all.
class ChunkRock {
public:
  // A new chunk whose rock surface is the triangles of `indices` (at the
  // time of the call) into `vertices`.
  void start(const std::vector<StaticVertex>& vertices, const std::vector<std::uint32_t>& indices,
             const glm::ivec3& lo) {
    vertices_ = &vertices;
    indices_ = &indices;
    triangles_ = indices.size() / 3;
    lo_ = lo;
    chunkReady_ = false;
    innerRays_ = false;
    tileReady_.fill(false);
    tileWhole_.fill(false);
    tileCells_.fill(0);
    parts_ = 0;
  }

  bool inside(const glm::ivec3& cell) const {
    const glm::ivec3 d = cell - lo_;
    return glm::all(glm::greaterThanEqual(d, glm::ivec3(2))) && glm::all(glm::lessThanEqual(d, glm::ivec3(kSide - 3)));
  }
  // Counts a cell near the edge that will cast rays, before any is cast.
  void expect(const glm::ivec3& cell) { ++tileCells_[tile(cell)]; }
  // Says, before any ray is cast, that an inner cell will cast rays, so
  // the chunk's own surface will be filed.
  void expectInner() { innerRays_ = true; }
  bool innerExpected() const { return innerRays_; }
  // Whether the cell's rays are answered here rather than by its own extraction.
  bool serves(const glm::ivec3& cell) const { return inside(cell) || innerRays_ || tileCells_[tile(cell)] >= 2; }

  // The first hit of the ray from a to b of a lump of a cell this serves,
  // as among a fresh extraction about the cell.
  bool firstHit(const game::CellGrid& grid, const glm::ivec3& cell, const glm::vec3& a, const glm::vec3& b,
                glm::vec3& hit, glm::vec3& normal) {
    if (inside(cell)) return chunk().firstHit(a, b, hit, normal);
    const std::size_t k = tile(cell);
    // The tile's cells and the cells within the rays' reach of them, which
    // the fresh extractions about its cells cover between them.
    const glm::ivec3 tileLo = lo_ + ((cell - lo_) / kTile) * kTile - glm::ivec3(2);
    const glm::ivec3 tileHi = tileLo + glm::ivec3(kTile + 4);
    if (innerRays_) {
      if (!tileReady_[k]) {
        tileFirst_[k] = static_cast<std::uint16_t>(parts_);
        beyond(grid, tileLo, tileHi);
        tileParts_[k] = static_cast<std::uint8_t>(parts_ - tileFirst_[k]);
        tileReady_[k] = true;
      }
      // The nearest of the chunk's and the parts' nearest hits. Each list
      // keeps its cells' triangles in the order of the tile's extraction,
      // so within one the earlier of equals is the tile's; between lists
      // that order is not known, and equal nearest hits are settled by the
      // tile's extraction itself.
      RockIndex::Nearest best = chunk().nearest(a, b);
      const RockIndex* from = &chunk_;
      bool tie = false;
      for (std::size_t i = tileFirst_[k]; i < tileFirst_[k] + tileParts_[k]; ++i) {
        const RockIndex::Nearest n = partIndex_[i].nearest(a, b);
        if (n.triangle == RockIndex::kNone) continue;
        if (best.triangle == RockIndex::kNone || n.along < best.along) {
          best = n;
          from = &partIndex_[i];
          tie = false;
        } else if (n.along == best.along) {
          tie = true;
        }
      }
      if (!tie) {
        if (best.triangle == RockIndex::kNone) return false;
        from->hitOf(best, a, b, hit, normal);
        return true;
      }
    }
    if (!tileWhole_[k]) {
      // The union of the fresh extractions about the tile's cells, which
      // run from two below a cell to two above it.
      tiles_[k].triangles.clear();
      grid.buildTriangles(tileLo, tileHi, nullptr, &tiles_[k].triangles);
      tiles_[k].build(tileLo, kTile + 4);
      tileWhole_[k] = true;
    }
    return tiles_[k].firstHit(a, b, hit, normal);
  }

private:
  static constexpr int kSide = 32, kTile = 4, kTiles = kSide / kTile;
  std::size_t tile(const glm::ivec3& cell) const {
    const glm::ivec3 t = (cell - lo_) / kTile;
    return static_cast<std::size_t>((t.y * kTiles + t.z) * kTiles + t.x);
  }

  RockIndex& chunk() {
    if (!chunkReady_) {
      chunk_.build(*vertices_, *indices_, triangles_, lo_, kSide);
      chunkReady_ = true;
    }
    return chunk_;
  }

  // Extracts and files the cells of [lo, hi) beyond the chunk, as boxes
  // that share no cell: on each axis in turn, the slabs of what is left
  // beyond either face.
  void beyond(const game::CellGrid& grid, glm::ivec3 lo, glm::ivec3 hi) {
    const glm::ivec3 cLo = lo_, cHi = lo_ + glm::ivec3(kSide);
    for (int axis = 0; axis < 3; ++axis) {
      if (lo[axis] < cLo[axis]) {
        glm::ivec3 h = hi;
        h[axis] = cLo[axis];
        part(grid, lo, h);
        lo[axis] = cLo[axis];
      }
      if (hi[axis] > cHi[axis]) {
        glm::ivec3 l = lo;
        l[axis] = cHi[axis];
        part(grid, l, hi);
        hi[axis] = cHi[axis];
      }
    }
  }
  void part(const game::CellGrid& grid, const glm::ivec3& lo, const glm::ivec3& hi) {
    if (partIndex_.size() <= parts_) partIndex_.resize(parts_ + 1);
    RockIndex& index = partIndex_[parts_];
    index.triangles.clear();
    grid.buildTriangles(lo, hi, nullptr, &index.triangles);
    if (index.triangles.empty()) return;  // nothing there: no list to try
    const glm::ivec3 size = hi - lo;
    index.build(lo, std::max(size.x, std::max(size.y, size.z)));
    ++parts_;
  }

  const std::vector<StaticVertex>* vertices_ = nullptr;
  const std::vector<std::uint32_t>* indices_ = nullptr;
  std::size_t triangles_ = 0;
  glm::ivec3 lo_{0};
  RockIndex chunk_;
  bool chunkReady_ = false;
  bool innerRays_ = false;
  static constexpr std::size_t kTileCount = kTiles * kTiles * kTiles;
  std::array<RockIndex, kTileCount> tiles_;  // a tile's whole extraction
  std::array<bool, kTileCount> tileReady_{};  // its parts beyond the chunk made
  std::array<bool, kTileCount> tileWhole_{};  // its whole extraction made
  std::array<std::uint16_t, kTileCount> tileCells_{};
  std::array<std::uint16_t, kTileCount> tileFirst_{};  // its first part in partIndex_
  std::array<std::uint8_t, kTileCount> tileParts_{};
  std::vector<RockIndex> partIndex_;  // the parts of this chunk's tiles, tile by tile
  std::size_t parts_ = 0;
};

struct CellLumps {
  const game::CellGrid& grid;
  std::uint64_t seed;
  const TakenLumps* taken;  // making mode when set
  std::vector<StaticVertex>* out;
  std::vector<ColliderSphere>* colliders;
  std::vector<LumpAnchor>* anchors;  // anchor mode when set
  std::vector<game::SurfaceTriangle>& nearby;
  ChunkRock* rock;  // the rock about the chunk's cells, when meshing a chunk
};

void ironLumps(const CellLumps& job, const glm::vec3& h, const glm::vec3& n, float size, float lr,
               const float u[10], int k7) {
  emitOreLump(kIron, k7, oreLumpFrame(h + n * (0.018f * size + 0.06f), n, kTwoPi * u[5], size), lr, *job.out,
              job.colliders);
  const int extra = u[9] < 0.25f * lr + 0.15f ? 2 : (u[9] < 0.5f * lr + 0.25f ? 1 : 0);
  const glm::vec3 t3 = acrossNormal(n), b3 = glm::cross(n, t3);
  for (int k = 1; k <= extra; ++k) {
    const float fk = static_cast<float>(k);
    const float phi = (fk - 1.0f) * 2.4f + kTwoPi * u[8];
    const float s = (0.18f * fk * u[4] + 0.5f) * size;
    const glm::vec3 origin =
        h + (t3 * game::fixedCos(phi) + b3 * game::fixedSin(phi)) * (0.1575f * size) + n * (0.06f - 0.015f * s);
    emitOreLump(kIron, (k7 + k) & 3, oreLumpFrame(origin, n, 1.3f * fk + kTwoPi * u[5], s), lr, *job.out,
                job.colliders);
  }
}

void coalLumps(const CellLumps& job, const glm::vec3& h, const glm::vec3& n, float size, float lr,
               const float u[10], int k7, float s6) {
  const float p = 0.175f * size;
  if (std::abs(n.y) < 0.6f) {
    const glm::vec3 out = glm::normalize(glm::vec3(n.x + 1e-5f, 1e-5f, n.z + 1e-5f));
    const glm::vec3 axis = glm::normalize(glm::vec3(0, 1, 0) + 0.12f * s6 * out);
    const float yaw = game::fixedAtan2(-out.x, out.z);
    emitOreLump(kCoal, k7, oreLumpFrame(h + out * (0.25f * p + 0.06f), axis, 0.4f * s6 + yaw, size), lr, *job.out,
                job.colliders);
    if (u[9] < 0.45f * lr + 0.15f) {
      const float second = (0.3f * u[4] + 0.6f) * size;
      const glm::vec3 origin = h + out * (0.05f * p + 0.06f) + glm::vec3(-out.z, 0.0f, out.x) * (0.4f * p * s6) +
                               glm::vec3(0.0f, (u[9] < 0.3f ? 0.55f : -0.55f) * p, 0.0f);
      emitOreLump(kCoal, (k7 + 2) & 3, oreLumpFrame(origin, axis, yaw - 0.5f * s6 + 0.3f, second), lr, *job.out,
                  job.colliders);
    }
  } else {
    const glm::vec3 axis = glm::normalize(glm::vec3(n.x + 0.2f * s6, n.y, n.z + 0.3f * (u[4] - 0.5f)));
    emitOreLump(kCoal, k7, oreLumpFrame(h + n * (0.05f * p + 0.03f), axis, kTwoPi * u[5], size), lr, *job.out,
                job.colliders);
  }
}

void glassLumps(const CellLumps& job, const glm::vec3& h, const glm::vec3& n, float size, float lr,
                const float u[10], int k7, float s6) {
  const int count = u[9] < 0.5f * lr + 0.3f ? (u[9] < 0.3f * lr + 0.12f ? 3 : 2) : 1;
  const glm::vec3 t = acrossNormal(n), b = glm::cross(n, t);
  float r = 0.4f * std::abs(s6) + 0.6f;
  for (int i = 0; i < count; ++i) {
    const float phi = 2.1f * static_cast<float>(i) + kTwoPi * u[8];
    const glm::vec3 e = t * game::fixedCos(phi) + b * game::fixedSin(phi);
    r *= (i == 0 ? 0.25f : 0.55f);
    const glm::vec3 axis = glm::normalize(n + r * e);
    const float w = (i == 0 ? 0.62f : 0.12f * u[4] + 0.42f) * size;
    const glm::vec3 origin = h + 0.06f * n + 0.075f * w * axis + (i == 0 ? 0.0f : 0.03f * w) * e;
    emitOreLump(kGlass, (k7 + i) & 3, oreLumpFrame(origin, axis, kTwoPi * u[5], w), lr, *job.out, job.colliders);
  }
}

// The face directions in lump-number order: +X, -X, +Y, -Y, +Z, -Z.
constexpr int kFaces[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

// Which of a chunk row's 32 cells are coal, iron or ancient glass: bit i
// for cell i. Most rows hold none, so the row is tested sixteen cells at a
// time.
std::uint32_t oreInRow(const std::uint16_t* row) {
#if defined(__SSE2__)
  // The materials (the cells' low bytes) sixteen to a register, packed to bytes.
  // Coal (4) and iron (5) are the materials m with m | 1 == 5.
  static_assert(kCoal == 4 && kIron == 5);
  const __m128i low = _mm_set1_epi16(0xFF), one = _mm_set1_epi8(1), coalOrIron = _mm_set1_epi8(kIron),
                glass = _mm_set1_epi8(kGlass);
  auto materials = [&](int at) {
    const __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at)), low);
    const __m128i b = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at + 8)), low);
    return _mm_packus_epi16(a, b);
  };
  auto ore = [&](__m128i m) {
    return static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(m, one), coalOrIron), _mm_cmpeq_epi8(m, glass))));
  };
  return ore(materials(0)) | ore(materials(16)) << 16;
#else
  std::uint32_t bits = 0;
  for (int i = 0; i < 32; ++i) bits |= std::uint32_t{game::isOreMaterial(game::cellMaterial(row[i]))} << i;
  return bits;
#endif
}

// The materials of the cell's six neighbours in kFaces' order. Away from
// the grid's faces, which is nearly always, they are read from its array
// directly.
void faceMaterials(const game::CellGrid& grid, const glm::ivec3& cell, std::uint8_t out[6]) {
  const bool inside = cell.x > game::kGridMinX && cell.x + 1 < game::kGridMinX + game::kGridSizeX &&
                      cell.y > game::kGridMinY && cell.y + 1 < 0 && cell.z > game::kGridMinZ &&
                      cell.z + 1 < game::kGridMinZ + game::kGridSizeZ;
  if (inside) {
    const std::uint16_t* at = &grid.cells[game::CellGrid::cellIndex(cell)];
    constexpr std::ptrdiff_t kZ = game::kGridSizeX, kY = std::ptrdiff_t{game::kGridSizeX} * game::kGridSizeZ;
    out[0] = game::cellMaterial(at[1]);
    out[1] = game::cellMaterial(at[-1]);
    out[2] = game::cellMaterial(at[kY]);
    out[3] = game::cellMaterial(at[-kY]);
    out[4] = game::cellMaterial(at[kZ]);
    out[5] = game::cellMaterial(at[-kZ]);
    return;
  }
  for (int f = 0; f < 6; ++f) out[f] = materialAt(grid, cell + glm::ivec3(kFaces[f][0], kFaces[f][1], kFaces[f][2]));
}

// Whether any of the cell's six neighbours is air.
bool hasOpenFace(const game::CellGrid& grid, const glm::ivec3& cell) {
  std::uint8_t m[6];
  faceMaterials(grid, cell, m);
  return m[0] == 0 || m[1] == 0 || m[2] == 0 || m[3] == 0 || m[4] == 0 || m[5] == 0;
}

void oreLumpsOfCell(const CellLumps& job, const glm::ivec3& cell, std::uint8_t m) {
  const game::CellGrid& grid = job.grid;
  // Lumps stand only on faces open to the air.
  std::uint8_t beside[6];
  faceMaterials(grid, cell, beside);
  if (beside[0] != 0 && beside[1] != 0 && beside[2] != 0 && beside[3] != 0 && beside[4] != 0 && beside[5] != 0) return;
  // m is the cell's own ore, so the cell lies in the grid.
  const std::uint64_t cellIndex = game::CellGrid::cellIndex(cell);
  const float bonus =
      static_cast<float>(std::max<int>(grid.oreYieldOfOre(static_cast<std::uint32_t>(cellIndex), m), 1) - 1) * 0.5f;
  const glm::vec3 corner = game::cellToWorld(cell);
  const glm::vec3 centre = corner + glm::vec3(0.25f);
  const float base = m == kCoal ? 0.32f : (m == kGlass ? 0.22f : 0.16f);
  // The rock a ray of this cell's lumps may meet: from the chunk's, or
  // else fetched once about the cell when its first ray is cast.
  const bool served = job.rock && job.rock->serves(cell);
  bool fetched = false;
  auto firstHit = [&](const glm::vec3& from, const glm::vec3& to, glm::vec3& hit, glm::vec3& n) {
    if (served) return job.rock->firstHit(grid, cell, from, to, hit, n);
    if (!fetched) {
      job.nearby.clear();
      grid.trianglesInBox(corner - glm::vec3(0.4f), corner + glm::vec3(0.5f + 0.4f), job.nearby);
      fetched = true;
    }
    return game::raycastTriangles(job.nearby, from, to, hit, &n);
  };
  // Above the largest share of richness (oreWeight's y, or the cell's own
  // bonus) a lump's hit can have: a hit lies within 0.15 m of the cell, so
  // oreWeight reads none but the cells about it, and of those only the
  // cells of the ore count; with room for rounding. Worked out at the
  // first draw that needs it.
  float richest = -1.0f;
  auto richestNear = [&] {
    if (richest < 0.0f) {
      int yield = 1;
      for (int dz = -1; dz <= 1; ++dz)
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const glm::ivec3 near = cell + glm::ivec3(dx, dy, dz);
            if (!game::CellGrid::inside(near)) continue;  // outside reads bedrock or air, never ore
            const std::uint32_t i = game::CellGrid::cellIndex(near);
            if (game::cellMaterial(grid.cells[i]) == m) yield = std::max<int>(yield, grid.oreYieldOfOre(i, m));
          }
      richest = static_cast<float>(yield - 1) * 0.5f + 0.01f;
    }
    return richest;
  };
  for (int f = 0; f < 6; ++f) {
    if (beside[f] != 0) continue;
    const glm::ivec3 face(kFaces[f][0], kFaces[f][1], kFaces[f][2]);
    const glm::vec3 d(face);
    const glm::vec3 ref = f < 2 ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
    const glm::vec3 across = glm::cross(d, ref);
    std::uint64_t state = game::mix64(game::cellHash(
        cell.x, cell.y, cell.z, job.seed ^ (static_cast<std::uint64_t>(f) * 0x9E3779B9ull + 4259ull)));
    for (int c = 0; c < 2; ++c) {
      float u[10] = {};
      int k7 = 0;
      for (int k = 1; k <= 9; ++k) {
        state += game::kGolden;
        const std::uint64_t draw = game::mix64(state);
        u[k] = static_cast<float>(draw >> 40) * (1.0f / 16777216.0f);
        if (k == 7) k7 = static_cast<int>((draw >> 32) & 3u);
      }
      const std::int32_t number = 2 * f + c;
      if (job.taken && job.taken->count({cellIndex, number})) continue;
      // A draw above what even the richest hit about the cell would allow
      // makes no lump wherever its ray lands, so the ray is not cast.
      if (u[3] > (0.3f + base + 0.35f * richestNear()) * 0.875f) continue;
      const glm::vec3 p = centre + 0.25f * d + (1.68f * u[1] - 0.84f) * 0.25f * ref + (1.68f * u[2] - 0.84f) * 0.25f * across;
      glm::vec3 hit, n;
      const glm::vec3 from = p + 0.5f * d, to = p - 0.75f * d;
      if (!firstHit(from, to, hit, n)) continue;
      if (game::cellOfPosition(hit - 0.15f * n) != cell) continue;
      const glm::vec2 weight = oreWeight(grid, hit, m);
      if (weight.x < 0.55f) continue;
      const float rich = std::clamp((weight.x - 0.55f) / 0.45f, 0.0f, 1.0f);
      const float lr = std::max(weight.y, bonus);
      const bool onFloor = n.y > 0.65f;
      if (u[3] > (0.3f * rich + base + 0.35f * lr) * (onFloor ? 0.35f : 1.0f) * 0.875f) continue;
      if (job.anchors) {
        job.anchors->push_back({number, hit + 0.06f * n});
        continue;
      }
      const float size = (0.25f * rich + (m == kCoal ? 0.7f : 0.55f) + 0.45f * lr) * (0.4f * u[4] + 0.8f) *
                         (onFloor ? 0.7f : 1.0f);
      const float s6 = 2.0f * u[6] - 1.0f;
      if (m == kIron) {
        ironLumps(job, hit, n, size, lr, u, k7);
      } else if (m == kCoal) {
        coalLumps(job, hit, n, size, lr, u, k7, s6);
      } else {
        glassLumps(job, hit, n, size, lr, u, k7, s6);
      }
    }
  }
}

}  // namespace

float oreTint(std::uint8_t material) {
  switch (material) {
    case kCoal: return 0.2f;
    case kIron: return 0.6f;
    case kGlass: return 1.0f;
    default: return 0.0f;
  }
}

int lumpKind(std::uint8_t material) {
  if (material == kCoal) return kLumpCoalSlab;
  if (material == kGlass) return kLumpGlassCrystal;
  return kLumpNugget;
}

glm::vec2 oreWeight(const game::CellGrid& grid, const glm::vec3& p, std::uint8_t material) {
  const glm::vec3 g = 2.0f * p - glm::vec3(0.5f);
  if (!(std::abs(g.x) < 1e7f && std::abs(g.y) < 1e7f && std::abs(g.z) < 1e7f)) return glm::vec2(0.0f);
  const glm::vec3 lo(floorSmall(g.x), floorSmall(g.y), floorSmall(g.z));
  const glm::vec3 fr = g - lo;
  const glm::ivec3 base(lo);
  std::uint16_t cells[8];
  readEightCells(grid, base, cells);
  const bool ore = game::isOreMaterial(material);
  float total = 0.0f, own = 0.0f, rich = 0.0f;
  for (int dz = 0; dz < 2; ++dz) {
    for (int dy = 0; dy < 2; ++dy) {
      for (int dx = 0; dx < 2; ++dx) {
        const std::uint8_t m = game::cellMaterial(cells[(dz * 2 + dy) * 2 + dx]);
        if (m == 0) continue;
        const float w = (dx ? fr.x : 1.0f - fr.x) * (dy ? fr.y : 1.0f - fr.y) * (dz ? fr.z : 1.0f - fr.z) + 1e-4f;
        total += w;
        if (m != material) continue;
        own += w;
        // A cell of an ore lies in the grid (outside it reads bedrock or air).
        const glm::ivec3 c = base + glm::ivec3(dx, dy, dz);
        const int yield = ore ? grid.oreYieldOfOre(game::CellGrid::cellIndex(c), material) : grid.oreYield(c);
        rich += static_cast<float>(std::max<int>(yield, 1) - 1) * w * 0.5f;
      }
    }
  }
  return glm::vec2(total > 0.0f ? own / total : 0.0f, own > 0.0f ? rich / own : 0.0f);
}

bool isOreColoured(const glm::vec3& c) {
  if (c.r > 1.6f * c.g && c.r <= 1.0f) return true;
  if (std::max(c.r, std::max(c.g, c.b)) < 0.1f) return true;
  return c.g > 1.5f * c.r && c.b > 1.5f * c.r;
}

OreVertex oreSurfaceVertex(const game::CellGrid& grid, const glm::vec3& p, const glm::vec3& normal,
                           std::uint8_t material, std::uint64_t seed) {
  OreVertex v;
  v.position = p;
  v.normal = normal;
  const glm::vec2 weight = oreWeight(grid, p, material);
  v.mask = veinMask(p, weight.x, seed);
  finishOreVertex(v, weight, seed);
  return v;
}

void emitOreVein(const OreVertex& a, const OreVertex& b, const OreVertex& c, std::uint8_t material,
                 std::vector<StaticVertex>& out, const glm::vec3& outOfRock) {
  const bool ia = a.mask > 0.0f, ib = b.mask > 0.0f, ic = c.mask > 0.0f;
  if (!ia && !ib && !ic) return;
  // The polygon's corners point at the sub-triangle's own vertices and at
  // the crossings, which are kept in order of making.
  std::array<const OreVertex*, 5> poly{};
  std::array<OreVertex, 2> cuts;
  int count = 0, crossings = 0;
  auto cut = [&](const OreVertex& u, const OreVertex& v) {
    cuts[crossings] = crossing(u, v);
    poly[count++] = &cuts[crossings++];
  };
  if (ia) poly[count++] = &a;
  if (ia != ib) cut(a, b);
  if (ib) poly[count++] = &b;
  if (ib != ic) cut(b, c);
  if (ic) poly[count++] = &c;
  if (ic != ia && crossings < 2) cut(c, a);

  const float q = (a.richness + b.richness + c.richness) / 3.0f;
  const float tint = oreTint(material);
  const glm::vec3 topColour(tint, 0.0f, q);
  std::array<glm::vec3, 5> raised;
  for (int i = 0; i < count; ++i) raised[i] = poly[i]->position + poly[i]->normal * poly[i]->thickness;
  for (int k = 2; k < count; ++k) {
    glm::vec3 p1 = raised[k - 1], p2 = raised[k];
    const glm::vec3 cr = glm::cross(p1 - raised[0], p2 - raised[0]);
    const float length = glm::length(cr);
    if (!(length >= 1e-10f)) continue;
    glm::vec3 n = cr / length;
    if (glm::dot(n, outOfRock) < 0.0f) {
      std::swap(p1, p2);
      n = -n;
    }
    push(out, raised[0], p1, p2, 5.0f * n, topColour);
  }
  if (crossings != 2) return;
  glm::vec3 inside(0.0f);
  int insideCount = 0;
  for (const OreVertex* v : {&a, &b, &c}) {
    if (v->mask > 0.0f) {
      inside += v->position;
      ++insideCount;
    }
  }
  const glm::vec3 outward = (cuts[0].position + cuts[1].position) / 2.0f - inside / static_cast<float>(insideCount);
  const glm::vec3 a0 = cuts[0].position - 0.02f * cuts[0].normal, b0 = cuts[1].position - 0.02f * cuts[1].normal;
  const glm::vec3 a1 = cuts[0].position + cuts[0].thickness * cuts[0].normal;
  const glm::vec3 b1 = cuts[1].position + cuts[1].thickness * cuts[1].normal;
  const glm::vec3 wallColour(tint, 0.5f, q);
  addFacingTriangle(out, a0, b0, b1, outward, wallColour);
  addFacingTriangle(out, a0, b1, a1, outward, wallColour);
}

LumpFrame oreLumpFrame(const glm::vec3& origin, const glm::vec3& axis, float spin, float size) {
  const glm::vec3 a = glm::normalize(axis);
  const glm::vec3 r = std::abs(a.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
  const glm::vec3 t = glm::normalize(glm::cross(r, a));
  const glm::vec3 b = glm::cross(t, a);
  const float cs = game::fixedCos(spin), sn = game::fixedSin(spin);
  LumpFrame frame(1.0f);
  frame[0] = glm::vec4((t * cs + b * sn) * size, 0.0f);
  frame[1] = glm::vec4(a * size, 0.0f);
  frame[2] = glm::vec4((b * cs - t * sn) * size, 0.0f);
  frame[3] = glm::vec4(origin, 1.0f);
  return frame;
}

void emitOreLump(std::uint8_t material, int variant, const LumpFrame& frame, float richness,
                 std::vector<StaticVertex>& out, std::vector<ColliderSphere>* colliders) {
  if (colliders) {
    const float factor = material == kCoal ? 0.175f * 0.55f : (material == kGlass ? 0.25f * 0.32f : 0.15f * 0.75f);
    colliders->push_back({glm::vec3(frame[3]), glm::length(glm::vec3(frame[0])) * factor});
  }
  // A coal slab's sides, across its axis, are a shade darker than its faces.
  const glm::vec3 up = glm::normalize(glm::vec3(frame[1]));
  addOreLump(out, lumpKind(material), variant, frame, oreTint(material), richness, material == kCoal ? &up : nullptr);
}

void meshChunk(const game::CellGrid& grid, const glm::ivec3& chunk, std::uint64_t seed,
               std::vector<StaticVertex>& vertices, std::vector<std::uint32_t>& indices, const TakenLumps& taken,
               std::vector<ColliderSphere>& colliders) {
  // Each worker thread keeps its working tables from one chunk to the next.
  thread_local VeinPoints points;
  thread_local ChunkRock rock;
  const std::size_t firstOre = vertices.size();
  oreVeins(grid, seed, vertices, indices, points);
  const glm::ivec3 lo(32 * chunk.x - 128, 32 * chunk.y - 320, 32 * chunk.z - 128);
  std::vector<game::SurfaceTriangle> nearby;
  rock.start(vertices, indices, lo);
  const CellLumps job{grid, seed, &taken, &vertices, &colliders, nullptr, nearby, &rock};
  // The ore cells in order y, then z, then x; those near the chunk's edge
  // with an open face are counted first, so the rock knows which tiles to
  // extract whole.
  thread_local std::vector<glm::ivec4> ore;
  ore.clear();
  for (int y = lo.y; y < lo.y + 32; ++y) {
    for (int z = lo.z; z < lo.z + 32; ++z) {
      const std::uint16_t* row = &grid.cells[game::CellGrid::cellIndex(glm::ivec3(lo.x, y, z))];
      for (std::uint32_t bits = oreInRow(row); bits != 0; bits &= bits - 1) {
        const int i = std::countr_zero(bits);
        ore.emplace_back(lo.x + i, y, z, game::cellMaterial(row[i]));
      }
    }
  }
  for (const glm::ivec4& c : ore) {
    const glm::ivec3 cell(c);
    if (!rock.inside(cell)) {
      if (hasOpenFace(grid, cell)) rock.expect(cell);
    } else if (!rock.innerExpected() && hasOpenFace(grid, cell)) {
      rock.expectInner();
    }
  }
  for (const glm::ivec4& c : ore) oreLumpsOfCell(job, glm::ivec3(c), static_cast<std::uint8_t>(c.w));
  // The ore's triangles have vertices of their own, indexed in turn.
  const std::size_t firstIndex = indices.size();
  indices.resize(firstIndex + (vertices.size() - firstOre));
  std::uint32_t* next = indices.data() + firstIndex;
  for (std::size_t i = firstOre; i < vertices.size(); ++i) *next++ = static_cast<std::uint32_t>(i);
}

void oreLumpAnchors(const game::CellGrid& grid, const glm::ivec3& cell, std::uint64_t seed,
                    std::vector<LumpAnchor>& anchors) {
  const std::uint8_t m = materialAt(grid, cell);
  if (!game::isOreMaterial(m)) return;
  std::vector<game::SurfaceTriangle> nearby;
  const CellLumps job{grid, seed, nullptr, nullptr, nullptr, &anchors, nearby, nullptr};
  oreLumpsOfCell(job, cell, m);
}

void buildChunkMesh(const game::CellGrid& grid, const glm::ivec3& chunk, std::uint64_t seed,
                    const TakenLumps& taken, std::vector<StaticVertex>& vertices, std::vector<std::uint32_t>& indices,
                    std::vector<ColliderSphere>& colliders, std::vector<std::uint64_t>* open) {
  const glm::ivec3 lo(32 * chunk.x - 128, 32 * chunk.y - 320, 32 * chunk.z - 128);
  grid.buildTriangles(lo, lo + glm::ivec3(32), &vertices, nullptr, open, &indices);
  meshChunk(grid, chunk, seed, vertices, indices, taken, colliders);
}

void buildChunkMesh(const game::CellGrid& grid, const glm::ivec3& chunk, std::uint64_t seed,
                    const TakenLumps& taken, std::vector<StaticVertex>& vertices,
                    std::vector<ColliderSphere>& colliders, std::vector<std::uint64_t>* open) {
  std::vector<StaticVertex> shared;
  std::vector<std::uint32_t> indices;
  buildChunkMesh(grid, chunk, seed, taken, shared, indices, colliders, open);
  appendTriangleList(shared, indices, vertices);
}

void appendTriangleList(const std::vector<StaticVertex>& vertices, const std::vector<std::uint32_t>& indices,
                        std::vector<StaticVertex>& out) {
  out.reserve(out.size() + indices.size());
  for (const std::uint32_t i : indices) out.push_back(vertices[i]);
}

}  // namespace render
