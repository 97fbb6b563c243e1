#include "render/snow_cover.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace render {

namespace {

constexpr float kNone = -std::numeric_limits<float>::infinity();
constexpr float kCell = 0.5f;  // metres
// A grid larger than this many cells a side (a mesh some 2 km wide) gets
// no cover: the maps would not be worth their memory.
constexpr int kMostCells = 4096;
// Depths this far apart (some 64 steps of a 32-bit float depth near 1)
// stay in order however the device rounds the two surfaces' depths.
constexpr float kDepthGap = 4e-6f;
// Boxes are grown by this much more than the lines of sight need, for the
// device's rounding of where a triangle's edge falls (a 256th of a pixel,
// some centimetres on the ground 200 m off at a grazing angle).
constexpr float kMargin = 0.1f;

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct Square {
  float y[4] = {};              // corners (x0, z0), (x1, z0), (x0, z1), (x1, z1)
  std::uint8_t corners = 0;     // which of them a triangle gave
  std::uint8_t halves = 0;      // bit c: a half without corner c, facing up
  bool down = false;            // a half that faces down (drawn from above it is culled)
  bool mismatch = false;        // two triangles disagree on a corner
  bool covers() const { return !down && !mismatch && ((halves & 6) == 6 || (halves & 9) == 9); }
};

std::uint64_t squareKey(int gx, int gz, int k) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(gx)) | static_cast<std::uint64_t>(gz) << 20 |
         static_cast<std::uint64_t>(k) << 40;
}

// The grid cell range [i0, i1] of a span of metres from `origin`.
void cellSpan(float origin, float a, float b, int& i0, int& i1) {
  i0 = static_cast<int>(std::floor(std::clamp((a - origin) / kCell, -1e6f, 1e6f)));
  i1 = static_cast<int>(std::floor(std::clamp((b - origin) / kCell, -1e6f, 1e6f)));
}

// The lowest snow or the highest open side over the cells [i0, i1] x
// [j0, j1] of the grid, exactly: the blocks of level l wholly inside, then
// the strips about them from the level below. It may stop as soon as the
// answer is known to reach `enough` (at or below it for the lowest snow,
// at or above it for an open side).
float coverRange(const SnowCover& c, bool lowest, float enough, int l, int i0, int i1, int j0, int j1) {
  float v = lowest ? std::numeric_limits<float>::infinity() : kNone;
  if (i0 > i1 || j0 > j1) return v;
  auto take = [&](float x) {
    v = lowest ? std::min(v, x) : std::max(v, x);
    return lowest ? v <= enough : v >= enough;
  };
  const int s = 1 << l;
  const int bi0 = (i0 + s - 1) >> l, bi1 = ((i1 + 1) >> l) - 1, bj0 = (j0 + s - 1) >> l, bj1 = ((j1 + 1) >> l) - 1;
  if (l == 0 || bi0 > bi1 || bj0 > bj1) {
    if (l > 0) return coverRange(c, lowest, enough, l - 1, i0, i1, j0, j1);
    const std::vector<float>& map = lowest ? c.lowest[0] : c.open[0];
    for (int j = j0; j <= j1; ++j)
      for (int i = i0; i <= i1; ++i)
        if (take(map[static_cast<std::size_t>(j) * static_cast<std::size_t>(c.side) + static_cast<std::size_t>(i)])) return v;
    return v;
  }
  const std::vector<float>& map = lowest ? c.lowest[static_cast<std::size_t>(l)] : c.open[static_cast<std::size_t>(l)];
  const auto n = static_cast<std::size_t>(c.sides[static_cast<std::size_t>(l)]);
  for (int j = bj0; j <= bj1; ++j)
    for (int i = bi0; i <= bi1; ++i)
      if (take(map[static_cast<std::size_t>(j) * n + static_cast<std::size_t>(i)])) return v;
  const int x0 = bi0 << l, x1 = ((bi1 + 1) << l) - 1, z0 = bj0 << l, z1 = ((bj1 + 1) << l) - 1;
  if (take(coverRange(c, lowest, enough, l - 1, i0, x0 - 1, j0, j1))) return v;
  if (take(coverRange(c, lowest, enough, l - 1, x1 + 1, i1, j0, j1))) return v;
  if (take(coverRange(c, lowest, enough, l - 1, x0, x1, j0, z0 - 1))) return v;
  take(coverRange(c, lowest, enough, l - 1, x0, x1, z1 + 1, j1));
  return v;
}

// The lowest snow over the cells [i0, i1] x [j0, j1] (-infinity when any is
// not covered, the grid's outside included), or the highest open side; as
// coverRange, it may stop once the answer reaches `enough`.
float coverQuery(const SnowCover& c, bool lowest, float enough, int i0, int i1, int j0, int j1) {
  if (lowest && (i0 < 0 || j0 < 0 || i1 >= c.side || j1 >= c.side)) return kNone;
  i0 = std::max(i0, 0);
  j0 = std::max(j0, 0);
  i1 = std::min(i1, c.side - 1);
  j1 = std::min(j1, c.side - 1);
  if (i0 > i1 || j0 > j1) return kNone;
  int l = 0;
  while (l + 1 < static_cast<int>(c.sides.size()) && std::max(i1 - i0, j1 - j0) >> (l + 1) >= 4) ++l;
  const float v = coverRange(c, lowest, enough, l, i0, i1, j0, j1);
  return lowest && v == std::numeric_limits<float>::infinity() ? kNone : v;
}

}  // namespace

SnowCover buildSnowCover(const IndexedMesh& mesh) {
  SnowCover cover;
  if (mesh.vertices.empty() || mesh.indices.size() < 3) return cover;
  float minX = mesh.vertices[0].position.x, maxX = minX, minZ = mesh.vertices[0].position.z, maxZ = minZ;
  for (const StaticVertex& v : mesh.vertices) {
    minX = std::min(minX, v.position.x);
    maxX = std::max(maxX, v.position.x);
    minZ = std::min(minZ, v.position.z);
    maxZ = std::max(maxZ, v.position.z);
  }
  if (!std::isfinite(minX + maxX + minZ + maxZ)) return cover;
  const float ox = std::floor(minX / kCell) * kCell, oz = std::floor(minZ / kCell) * kCell;
  const float spanCells = std::ceil(std::max(maxX - ox, maxZ - oz) / kCell);
  if (spanCells < 1.0f || spanCells > static_cast<float>(kMostCells)) return cover;
  const int side = static_cast<int>(spanCells);

  // The squares the triangles are halves of, by their low corner and size.
  std::unordered_map<std::uint64_t, Square> squares;
  auto onGrid = [&](float v, float origin, int& g) {
    const float f = (v - origin) / kCell;
    if (!(f >= 0.0f && f <= static_cast<float>(side)) || f != std::floor(f)) return false;
    g = static_cast<int>(f);
    // Exactly on a grid line, not rounded onto one.
    return sameBits(origin + static_cast<float>(g) * kCell, v);
  };
  const std::size_t corners = mesh.indices.size() - mesh.indices.size() % 3;
  for (std::size_t t = 0; t < corners; t += 3) {
    const glm::vec3* p[3];
    int gx[3], gz[3];
    bool grid = true;
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t index = mesh.indices[t + static_cast<std::size_t>(k)];
      if (index >= mesh.vertices.size()) return SnowCover{};
      p[k] = &mesh.vertices[index].position;
      grid = grid && onGrid(p[k]->x, ox, gx[k]) && onGrid(p[k]->z, oz, gz[k]);
    }
    if (!grid) continue;
    const int x0 = std::min({gx[0], gx[1], gx[2]}), x1 = std::max({gx[0], gx[1], gx[2]});
    const int z0 = std::min({gz[0], gz[1], gz[2]}), z1 = std::max({gz[0], gz[1], gz[2]});
    const int k = x1 - x0;
    if (k < 1 || z1 - z0 != k) continue;
    int id[3], sum = 0;
    bool atCorners = true;
    for (int c = 0; c < 3; ++c) {
      atCorners = atCorners && (gx[c] == x0 || gx[c] == x1) && (gz[c] == z0 || gz[c] == z1);
      id[c] = (gx[c] == x1 ? 1 : 0) + (gz[c] == z1 ? 2 : 0);
      sum += id[c];
    }
    if (!atCorners || id[0] == id[1] || id[1] == id[2] || id[0] == id[2]) continue;
    Square& s = squares[squareKey(x0, z0, k)];
    for (int c = 0; c < 3; ++c) {
      const std::uint8_t bit = static_cast<std::uint8_t>(1u << id[c]);
      if ((s.corners & bit) && !sameBits(s.y[id[c]], p[c]->y)) s.mismatch = true;
      s.corners |= bit;
      s.y[id[c]] = p[c]->y;
    }
    // Facing up as the device culls it: counter-clockwise seen from above.
    const glm::vec3 e1 = *p[1] - *p[0], e2 = *p[2] - *p[0];
    const float up = e1.z * e2.x - e1.x * e2.z;
    if (up > 0.0f)
      s.halves |= static_cast<std::uint8_t>(1u << (6 - sum));
    else
      s.down = true;
  }

  // Each covered cell's square; two covered squares over one cell are not
  // a height field.
  struct Placed {
    int x0, z0, k;
    const Square* square;
  };
  std::vector<Placed> placed;
  std::vector<std::int32_t> owner(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), -1);
  for (const auto& [key, s] : squares) {
    if (!s.covers()) continue;
    const int x0 = static_cast<int>(key & 0xfffffu), z0 = static_cast<int>(key >> 20 & 0xfffffu);
    const int k = static_cast<int>(key >> 40);
    if (x0 + k > side || z0 + k > side) return SnowCover{};
    const auto at = static_cast<std::int32_t>(placed.size());
    placed.push_back({x0, z0, k, &s});
    for (int j = z0; j < z0 + k; ++j) {
      for (int i = x0; i < x0 + k; ++i) {
        std::int32_t& o = owner[static_cast<std::size_t>(j) * static_cast<std::size_t>(side) + static_cast<std::size_t>(i)];
        if (o >= 0) return SnowCover{};
        o = at;
      }
    }
  }
  if (placed.empty()) return cover;

  cover.originX = ox;
  cover.originZ = oz;
  cover.side = side;
  cover.top = kNone;
  const std::size_t cells = owner.size();
  std::vector<float> lowest(cells, kNone), open(cells, kNone);
  auto cell = [&](int i, int j) { return static_cast<std::size_t>(j) * static_cast<std::size_t>(side) + static_cast<std::size_t>(i); };
  for (const Placed& q : placed) {
    const float* y = q.square->y;
    const float low = std::min({y[0], y[1], y[2], y[3]});
    cover.top = std::max({cover.top, y[0], y[1], y[2], y[3]});
    for (int j = q.z0; j < q.z0 + q.k; ++j)
      for (int i = q.x0; i < q.x0 + q.k; ++i) lowest[cell(i, j)] = low;
  }
  // The sides: (dx, dz) toward the neighbour, and the side's two corners
  // on this square and on that one.
  struct Side {
    int dx, dz, a, b, na, nb;
  };
  constexpr Side kSides[4] = {{1, 0, 1, 3, 0, 2}, {-1, 0, 0, 2, 1, 3}, {0, 1, 2, 3, 0, 1}, {0, -1, 0, 1, 2, 3}};
  for (const Placed& q : placed) {
    const float* y = q.square->y;
    for (const Side& s : kSides) {
      const int nx = q.x0 + s.dx * q.k, nz = q.z0 + s.dz * q.k;
      bool shut = false;
      if (nx >= 0 && nz >= 0 && nx + q.k <= side && nz + q.k <= side) {
        const auto found = squares.find(squareKey(nx, nz, q.k));
        if (found != squares.end() && found->second.covers()) {
          const float* ny = found->second.y;
          shut = sameBits(y[s.a], ny[s.na]) && sameBits(y[s.b], ny[s.nb]);
        }
      }
      if (shut) continue;
      const float height = std::max(y[s.a], y[s.b]);
      // The cells along the side, on both sides of it.
      for (int m = 0; m < q.k; ++m) {
        const int along = (s.dx != 0 ? q.z0 : q.x0) + m;
        const int inside = s.dx > 0 ? q.x0 + q.k - 1 : s.dx < 0 ? q.x0 : s.dz > 0 ? q.z0 + q.k - 1 : q.z0;
        for (const int across : {inside, inside + (s.dx + s.dz)}) {
          const int i = s.dx != 0 ? across : along, j = s.dx != 0 ? along : across;
          if (i < 0 || j < 0 || i >= side || j >= side) continue;
          open[cell(i, j)] = std::max(open[cell(i, j)], height);
        }
      }
    }
  }

  // The coarser levels: a cell's lowest snow is the lowest of its four, its
  // open side the highest; cells past the grid's edge cover nothing.
  cover.sides.push_back(side);
  cover.lowest.push_back(std::move(lowest));
  cover.open.push_back(std::move(open));
  while (cover.sides.back() > 1) {
    const int n = cover.sides.back(), m = (n + 1) / 2;
    const std::vector<float>& fl = cover.lowest.back();
    const std::vector<float>& fo = cover.open.back();
    std::vector<float> cl(static_cast<std::size_t>(m) * static_cast<std::size_t>(m)), co(cl.size());
    for (int j = 0; j < m; ++j) {
      for (int i = 0; i < m; ++i) {
        float l = std::numeric_limits<float>::infinity(), o = kNone;
        for (int dj = 0; dj < 2; ++dj) {
          for (int di = 0; di < 2; ++di) {
            const int fi = 2 * i + di, fj = 2 * j + dj;
            if (fi >= n || fj >= n) {
              l = kNone;
              continue;
            }
            const std::size_t at = static_cast<std::size_t>(fj) * static_cast<std::size_t>(n) + static_cast<std::size_t>(fi);
            l = std::min(l, fl[at]);
            o = std::max(o, fo[at]);
          }
        }
        cl[static_cast<std::size_t>(j) * static_cast<std::size_t>(m) + static_cast<std::size_t>(i)] = l;
        co[static_cast<std::size_t>(j) * static_cast<std::size_t>(m) + static_cast<std::size_t>(i)] = o;
      }
    }
    cover.sides.push_back(m);
    cover.lowest.push_back(std::move(cl));
    cover.open.push_back(std::move(co));
  }
  return cover;
}

bool groundUnderSnow(const SnowCover& cover, const glm::vec3& low, const glm::vec3& high, const glm::vec3& eye,
                     const glm::mat4& proj) {
  if (cover.empty() || !(eye.y > cover.top) || !(high.y >= low.y)) return false;
  // Depth d = -m22 + m32 / z at view depth z: a 0..1 perspective, whose
  // depths of two points on one line of sight differ by -m32 (1/z1 - 1/z2).
  if (proj[2][3] != -1.0f || proj[3][3] != 0.0f || !(proj[3][2] < 0.0f)) return false;
  const float depthScale = -proj[3][2];
  // The farthest the eye lies from the box, across the ground and in all.
  float across = 0.0f, farthest = 0.0f;
  for (int k = 0; k < 8; ++k) {
    const glm::vec3 corner(k & 1 ? high.x : low.x, k & 2 ? high.y : low.y, k & 4 ? high.z : low.z);
    const glm::vec3 d = corner - eye;
    across = std::max(across, std::sqrt(d.x * d.x + d.z * d.z));
    farthest = std::max(farthest, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
  }
  if (!(across > 1e-3f) || !std::isfinite(farthest)) return false;
  // A line of sight from the eye to a point p of the box climbs, away from
  // p, at least this many metres a metre across the ground.
  const float climb = (eye.y - low.y) / across;
  // The box grown by `grow`, but no farther than the eye's side of it: a
  // line of sight runs from p toward the eye, within the bounds of the box
  // and the eye's place on the ground.
  auto query = [&](bool lowest, float grow, float enough) {
    int i0, i1, j0, j1;
    cellSpan(cover.originX, std::max(low.x - grow, std::min(low.x, eye.x) - kMargin),
             std::min(high.x + grow, std::max(high.x, eye.x) + kMargin), i0, i1);
    cellSpan(cover.originZ, std::max(low.z - grow, std::min(low.z, eye.z) - kMargin),
             std::min(high.z + grow, std::max(high.z, eye.z) + kMargin), j0, j1);
    return coverQuery(cover, lowest, enough, i0, i1, j0, j1);
  };
  // The box's cells and those beside it are all covered, by snow that lies
  // above the box: a line of sight ends at p under the snow.
  const float over = query(true, kMargin, high.y);
  if (!(over > high.y)) return false;
  // Going back from p toward the eye it leaves the snow where it has
  // climbed at least to `meets`: within `grow` of the box the snow lies
  // above `lowest`, and past it the line has climbed low.y + grow * climb.
  // The first snow it meets from the eye lies at least that high, which
  // puts it nearer the eye in depth by at least the gap.
  float meets = std::min(over, low.y + kMargin * climb);
  for (const float grow : {1.0f, 2.0f, 4.0f, 8.0f}) {
    if (depthScale * (meets - high.y) >= kDepthGap * (eye.y - low.y) * farthest) break;
    meets = std::max(meets, std::min(query(true, grow, meets), low.y + grow * climb));
  }
  if (depthScale * (meets - high.y) < kDepthGap * (eye.y - low.y) * farthest) return false;
  // It may only slip under the snow where an open side stands higher than
  // it: beside the box it is at least as high as low.y, beyond `reach` of
  // the box at least low.y + reach * climb, and above the snow's top past
  // all of them.
  if (query(false, kMargin, low.y) >= low.y) return false;
  for (float reach = kMargin; low.y + reach * climb <= cover.top; reach *= 2.0f)
    if (query(false, 2.0f * reach + kMargin, low.y + reach * climb) >= low.y + reach * climb) return false;
  return true;
}

}  // namespace render
