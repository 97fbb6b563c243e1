#include "scene/cave_mesher.h"

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/vector_relational.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "core/random.h"
#include "scene/ore_lumps.h"
#include "world/fixed_math.h"
#include "world/noise.h"

namespace render {

namespace {

constexpr float kTwoPi = 6.28318530718f;
constexpr std::uint8_t kCoal = 4, kIron = 5, kGlass = 7;

float noiseAt(const glm::vec3& p, float scale, std::uint64_t seed) {
  const glm::vec3 q = p * scale;
  return game::valueNoise(q.x, q.y, q.z, seed);
}

std::uint8_t materialAt(const game::CellGrid& grid, const glm::ivec3& c) {
  return game::cellMaterial(grid.cellAt(c));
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
  const std::array<StaticVertex, 3> three = {StaticVertex{a, normal, colour}, StaticVertex{b, normal, colour},
                                             StaticVertex{c, normal, colour}};
  out.insert(out.end(), three.begin(), three.end());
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
  const glm::vec3 lo(std::floor(g.x), std::floor(g.y), std::floor(g.z));
  const glm::vec3 fr = g - lo;
  const glm::ivec3 base(lo);
  float total = 0.0f, coal = 0.0f, iron = 0.0f, glass = 0.0f;
  for (int dz = 0; dz < 2; ++dz) {
    for (int dy = 0; dy < 2; ++dy) {
      for (int dx = 0; dx < 2; ++dx) {
        const std::uint8_t m = materialAt(grid, base + glm::ivec3(dx, dy, dz));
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

// The vein's surface points of one chunk job, each made once: a rock
// vertex is shared by about six triangles and an edge's middle by two, and
// both are given by exactly the same numbers from every triangle.
class VeinPoints {
public:
  VeinPoints(const game::CellGrid& grid, std::uint64_t seed) : grid_(grid), seed_(seed) {}

  const OreVertex& at(const glm::vec3& p, const glm::vec3& n, std::uint8_t material) {
    Key key{};
    std::memcpy(key.bits, &p, sizeof p);
    std::memcpy(key.bits + 3, &n, sizeof n);
    key.material = material;
    const auto [it, added] = made_.try_emplace(key);
    if (added) it->second = oreSurfaceVertex(grid_, p, n, material, seed_);
    return it->second;
  }

private:
  struct Key {
    std::uint32_t bits[6];
    std::uint8_t material;
    bool operator==(const Key& o) const {
      return material == o.material && std::memcmp(bits, o.bits, sizeof bits) == 0;
    }
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      std::uint64_t h = k.material;
      for (std::uint32_t b : k.bits) h = game::mix64(h ^ b);
      return static_cast<std::size_t>(h);
    }
  };
  const game::CellGrid& grid_;
  std::uint64_t seed_;
  std::unordered_map<Key, OreVertex, KeyHash> made_;
};

// The vein pass over the rock triangles present on entry.
void oreVeins(const game::CellGrid& grid, std::uint64_t seed, std::vector<StaticVertex>& vertices) {
  static constexpr std::uint8_t kOres[3] = {kCoal, kIron, kGlass};
  const std::size_t rockTriangles = vertices.size() / 3;
  VeinPoints points(grid, seed);
  for (std::size_t t = 0; t < rockTriangles; ++t) {
    const StaticVertex v0 = vertices[3 * t], v1 = vertices[3 * t + 1], v2 = vertices[3 * t + 2];
    if (!isOreColoured(v0.color) && !isOreColoured(v1.color) && !isOreColoured(v2.color)) continue;
    // The ore with the largest share at a corner or the middle.
    glm::vec3 share(0.0f);
    for (const glm::vec3& p : {v0.position, v1.position, v2.position, (v0.position + v1.position + v2.position) / 3.0f}) {
      share = glm::max(share, oreShares(grid, p));
    }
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
    const OreVertex& a = points.at(v0.position, v0.normal, best);
    const OreVertex& b = points.at(v1.position, v1.normal, best);
    const OreVertex& c = points.at(v2.position, v2.normal, best);
    const OreVertex& ab = points.at(middle(v0.position, v1.position), middle(v0.normal, v1.normal), best);
    const OreVertex& ac = points.at(middle(v0.position, v2.position), middle(v0.normal, v2.normal), best);
    const OreVertex& bc = points.at(middle(v1.position, v2.position), middle(v1.normal, v2.normal), best);
    emitOreVein(a, ab, ac, best, vertices);
    emitOreVein(ab, bc, ac, best, vertices);
    emitOreVein(ac, bc, c, best, vertices);
    emitOreVein(ab, b, bc, best, vertices);
  }
}

// The chunk's own rock triangles filed by the cells their bounds touch. An
// ore cell at least two cells inside the chunk finds every triangle its
// lumps' rays can meet among them, in the order a fresh extraction about
// the cell would give (the extraction walks cells in one fixed order), so
// only cells at the chunk's edge extract the rock about them again.
class ChunkRock {
public:
  ChunkRock(const std::vector<StaticVertex>& vertices, std::size_t triangles, const glm::ivec3& lo)
      : vertices_(vertices), triangles_(triangles), lo_(lo) {}

  // Whether the cell's rays stay among the chunk's own triangles.
  bool covers(const glm::ivec3& cell) const {
    const glm::ivec3 d = cell - lo_;
    return glm::all(glm::greaterThanEqual(d, glm::ivec3(2))) && glm::all(glm::lessThanEqual(d, glm::ivec3(kSide - 3)));
  }

  // The triangles whose bounds meet the box of the segment from a to b.
  const std::vector<game::SurfaceTriangle>& near(const glm::vec3& a, const glm::vec3& b) {
    if (start_.empty()) build();
    found_.clear();
    picked_.clear();
    glm::ivec3 c0, c1;
    cells(glm::min(a, b), glm::max(a, b), c0, c1);
    for (int y = c0.y; y <= c1.y; ++y)
      for (int z = c0.z; z <= c1.z; ++z)
        for (int x = c0.x; x <= c1.x; ++x) {
          const std::size_t c = index(x, y, z);
          picked_.insert(picked_.end(), items_.begin() + start_[c], items_.begin() + start_[c + 1]);
        }
    std::sort(picked_.begin(), picked_.end());
    picked_.erase(std::unique(picked_.begin(), picked_.end()), picked_.end());
    for (std::uint32_t t : picked_) {
      found_.push_back({{vertices_[3 * t].position, vertices_[3 * t + 1].position, vertices_[3 * t + 2].position}});
    }
    return found_;
  }

private:
  static constexpr int kSide = 32;
  static std::size_t index(int x, int y, int z) {
    return (static_cast<std::size_t>(y) * kSide + static_cast<std::size_t>(z)) * kSide + static_cast<std::size_t>(x);
  }
  // The chunk's cells that the box from mn to mx touches.
  void cells(const glm::vec3& mn, const glm::vec3& mx, glm::ivec3& c0, glm::ivec3& c1) const {
    const glm::vec3 f0 = glm::floor(2.0f * mn), f1 = glm::floor(2.0f * mx);
    c0 = glm::clamp(glm::ivec3(f0) - lo_, glm::ivec3(0), glm::ivec3(kSide - 1));
    c1 = glm::clamp(glm::ivec3(f1) - lo_, glm::ivec3(0), glm::ivec3(kSide - 1));
  }
  void build() {
    spans_.resize(triangles_);
    start_.assign(static_cast<std::size_t>(kSide) * kSide * kSide + 1, 0);
    for (std::size_t t = 0; t < triangles_; ++t) {
      const glm::vec3 &p0 = vertices_[3 * t].position, &p1 = vertices_[3 * t + 1].position,
                      &p2 = vertices_[3 * t + 2].position;
      cells(glm::min(p0, glm::min(p1, p2)), glm::max(p0, glm::max(p1, p2)), spans_[t].first, spans_[t].second);
      each(t, [&](std::size_t c) { ++start_[c + 1]; });
    }
    for (std::size_t c = 1; c < start_.size(); ++c) start_[c] += start_[c - 1];
    items_.resize(start_.back());
    std::vector<std::uint32_t> fill(start_.begin(), start_.end() - 1);
    for (std::size_t t = 0; t < triangles_; ++t) {
      each(t, [&](std::size_t c) { items_[fill[c]++] = static_cast<std::uint32_t>(t); });
    }
  }
  template <typename Visit>
  void each(std::size_t t, Visit visit) const {
    const auto& [c0, c1] = spans_[t];
    for (int y = c0.y; y <= c1.y; ++y)
      for (int z = c0.z; z <= c1.z; ++z)
        for (int x = c0.x; x <= c1.x; ++x) visit(index(x, y, z));
  }

  const std::vector<StaticVertex>& vertices_;
  std::size_t triangles_;
  glm::ivec3 lo_;
  std::vector<std::pair<glm::ivec3, glm::ivec3>> spans_;
  std::vector<std::uint32_t> start_, items_, picked_;
  std::vector<game::SurfaceTriangle> found_;
};

struct CellLumps {
  const game::CellGrid& grid;
  std::uint64_t seed;
  const TakenLumps* taken;  // making mode when set
  std::vector<StaticVertex>* out;
  std::vector<ColliderSphere>* colliders;
  std::vector<LumpAnchor>* anchors;  // anchor mode when set
  std::vector<game::SurfaceTriangle>& nearby;
  ChunkRock* rock;  // the chunk's own triangles, when meshing a chunk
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

void oreLumpsOfCell(const CellLumps& job, const glm::ivec3& cell, std::uint8_t m) {
  static constexpr int kFaces[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  const game::CellGrid& grid = job.grid;
  const float bonus = static_cast<float>(std::max<int>(grid.oreYield(cell), 1) - 1) * 0.5f;
  const std::uint64_t cellIndex = game::CellGrid::cellIndex(cell);
  const glm::vec3 corner = game::cellToWorld(cell);
  const glm::vec3 centre = corner + glm::vec3(0.25f);
  const float base = m == kCoal ? 0.32f : (m == kGlass ? 0.22f : 0.16f);
  const bool inside = job.rock && job.rock->covers(cell);
  bool fetched = inside;
  for (int f = 0; f < 6; ++f) {
    const glm::ivec3 face(kFaces[f][0], kFaces[f][1], kFaces[f][2]);
    if (materialAt(grid, cell + face) != 0) continue;
    if (!fetched) {
      job.nearby.clear();
      grid.trianglesInBox(corner - glm::vec3(0.4f), corner + glm::vec3(0.5f + 0.4f), job.nearby);
      fetched = true;
    }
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
      const glm::vec3 p = centre + 0.25f * d + (1.68f * u[1] - 0.84f) * 0.25f * ref + (1.68f * u[2] - 0.84f) * 0.25f * across;
      glm::vec3 hit, n;
      const glm::vec3 from = p + 0.5f * d, to = p - 0.75f * d;
      if (!game::raycastTriangles(inside ? job.rock->near(from, to) : job.nearby, from, to, hit, &n)) continue;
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
  const glm::vec3 lo(std::floor(g.x), std::floor(g.y), std::floor(g.z));
  const glm::vec3 fr = g - lo;
  const glm::ivec3 base(lo);
  float total = 0.0f, own = 0.0f, rich = 0.0f;
  for (int dz = 0; dz < 2; ++dz) {
    for (int dy = 0; dy < 2; ++dy) {
      for (int dx = 0; dx < 2; ++dx) {
        const glm::ivec3 c = base + glm::ivec3(dx, dy, dz);
        const std::uint8_t m = materialAt(grid, c);
        if (m == 0) continue;
        const float w = (dx ? fr.x : 1.0f - fr.x) * (dy ? fr.y : 1.0f - fr.y) * (dz ? fr.z : 1.0f - fr.z) + 1e-4f;
        total += w;
        if (m != material) continue;
        own += w;
        rich += static_cast<float>(std::max<int>(grid.oreYield(c), 1) - 1) * w * 0.5f;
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
  const glm::vec3 n = glm::normalize(normal);
  const glm::vec2 weight = oreWeight(grid, p, material);
  const float w = weight.x, q = weight.y;
  const float n1 = noiseAt(p, 1.6f, seed ^ 0xB0u), n2 = noiseAt(p, 4.1f, seed ^ 0xB1u);
  const float n3 = noiseAt(p, 9.0f, seed ^ 0xB3u), n4 = noiseAt(p, 3.3f, seed ^ 0xB2u);
  OreVertex v;
  v.mask = 0.2f * n1 + (w - 0.5f) + 0.12f * n2 + 0.06f * n3;
  v.thickness = ((0.5f * n4 + 0.5f) * 0.6f + 0.7f) * (std::clamp(2.0f * (w - 0.5f), 0.0f, 1.0f) * 0.025f + 0.04f + 0.015f * q);
  v.richness = q;
  const std::uint64_t jitterSeeds[3] = {seed ^ 0xC0u, seed ^ 0xC1u, seed ^ 0xC2u};
  const glm::vec3 jp = p * 2.7f;
  float jitter[3];
  game::valueNoiseSeeds(jp.x, jp.y, jp.z, jitterSeeds, 3, jitter);
  const glm::vec3 j(jitter[0], jitter[1], jitter[2]);
  v.position = p + 0.07f * (j - n * glm::dot(n, j));
  v.normal = n;
  return v;
}

void emitOreVein(const OreVertex& a, const OreVertex& b, const OreVertex& c, std::uint8_t material,
                 std::vector<StaticVertex>& out) {
  const bool ia = a.mask > 0.0f, ib = b.mask > 0.0f, ic = c.mask > 0.0f;
  if (!ia && !ib && !ic) return;
  std::array<OreVertex, 5> poly{};
  std::array<OreVertex, 2> cuts{};
  int count = 0, crossings = 0;
  auto cut = [&](const OreVertex& u, const OreVertex& v) {
    const OreVertex x = crossing(u, v);
    poly[count++] = x;
    cuts[crossings++] = x;
  };
  if (ia) poly[count++] = a;
  if (ia != ib) cut(a, b);
  if (ib) poly[count++] = b;
  if (ib != ic) cut(b, c);
  if (ic) poly[count++] = c;
  if (ic != ia && crossings < 2) cut(c, a);

  const glm::vec3 mean = glm::normalize(a.normal + b.normal + c.normal);
  const float q = (a.richness + b.richness + c.richness) / 3.0f;
  const float tint = oreTint(material);
  const glm::vec3 topColour(tint, 0.0f, q);
  std::array<glm::vec3, 5> raised{};
  for (int i = 0; i < count; ++i) raised[i] = poly[i].position + poly[i].normal * poly[i].thickness;
  for (int k = 2; k < count; ++k) {
    glm::vec3 p1 = raised[k - 1], p2 = raised[k];
    const glm::vec3 cr = glm::cross(p1 - raised[0], p2 - raised[0]);
    const float length = glm::length(cr);
    if (!(length >= 1e-10f)) continue;
    glm::vec3 n = cr / length;
    if (glm::dot(n, mean) < 0.0f) {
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
  const std::size_t first = out.size();
  addLump(out, lumpKind(material), variant, frame, glm::vec3(1.0f));
  const glm::vec3 up = glm::normalize(glm::vec3(frame[1]));
  const float tint = oreTint(material);
  for (std::size_t t = first; t + 2 < out.size(); t += 3) {
    const float shade = material == kCoal && std::abs(glm::dot(up, out[t].normal)) < 0.55f ? 0.75f : 1.0f;
    for (std::size_t i = t; i < t + 3; ++i) {
      out[i].normal *= 9.0f;
      out[i].color = glm::vec3(tint, shade, richness);
    }
  }
}

void meshChunk(const game::CellGrid& grid, const glm::ivec3& chunk, std::uint64_t seed,
               std::vector<StaticVertex>& vertices, const TakenLumps& taken,
               std::vector<ColliderSphere>& colliders) {
  const std::size_t rockTriangles = vertices.size() / 3;
  oreVeins(grid, seed, vertices);
  const glm::ivec3 lo(32 * chunk.x - 128, 32 * chunk.y - 320, 32 * chunk.z - 128);
  std::vector<game::SurfaceTriangle> nearby;
  ChunkRock rock(vertices, rockTriangles, lo);
  const CellLumps job{grid, seed, &taken, &vertices, &colliders, nullptr, nearby, &rock};
  for (int y = lo.y; y < lo.y + 32; ++y) {
    for (int z = lo.z; z < lo.z + 32; ++z) {
      const std::uint16_t* row = &grid.cells[game::CellGrid::cellIndex(glm::ivec3(lo.x, y, z))];
      for (int i = 0; i < 32; ++i) {
        const std::uint8_t m = game::cellMaterial(row[i]);
        if (game::isOreMaterial(m)) oreLumpsOfCell(job, glm::ivec3(lo.x + i, y, z), m);
      }
    }
  }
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
                    const TakenLumps& taken, std::vector<StaticVertex>& vertices,
                    std::vector<ColliderSphere>& colliders) {
  const glm::ivec3 lo(32 * chunk.x - 128, 32 * chunk.y - 320, 32 * chunk.z - 128);
  grid.buildTriangles(lo, lo + glm::ivec3(32), &vertices, nullptr);
  meshChunk(grid, chunk, seed, vertices, taken, colliders);
}

}  // namespace render
