#include "scene/old_workings.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

#include "player/colliders.h"
#include "render/list_cache.h"
#include "scene/frame_gatherer.h"
#include "scene/minecart_model.h"
#include "world/cell_grid.h"

namespace render {
namespace {

const glm::vec3 kLightTimber(0.2604f, 0.186f, 0.1116f), kDarkTimber(0.189f, 0.135f, 0.081f), kRail(0.24f, 0.15f, 0.1f);
constexpr float kReach = 45.0f;

// Air in the cell holding the point; outside the grid air above ground and
// rock below.
bool exposed(const game::CellGrid& grid, const glm::vec3& p) { return (grid.cellAt(game::cellOfPosition(p)) & 0xFF) == 0; }

// A frame's shade from its position, the same on every peer: 0.85 to 1.15
// in five steps.
float frameShade(const glm::vec3& p) {
  const double n = std::trunc(13.0 * static_cast<double>(p.z) + 7.0 * static_cast<double>(p.x));
  const double bounded = std::clamp(n, -2147483648.0, 2147483647.0);
  const auto u = static_cast<std::uint32_t>(static_cast<std::int64_t>(bounded));
  return 0.85f + 0.075f * static_cast<float>(u % 5u);
}

// One walk over the frames and the track: with `key`, the bytes of each
// item drawn and of each choice made about its parts are noted; with `out`,
// they are drawn. What is drawn depends on those bytes alone.
struct Walk {
  std::vector<std::uint8_t>* key = nullptr;
  VertexList* out = nullptr;
  template <class T>
  void note(const T& value) const {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
    if (key) key->insert(key->end(), bytes, bytes + sizeof value);
  }
};

void drawFrames(const game::CellGrid& grid, const glm::vec3& eye, const Walk& walk) {
  // Kept from frame to frame, so a frame allocates nothing for it.
  thread_local std::vector<game::TimberSegment> segments;
  std::uint32_t drawn = 0;  // noted last, so the track's bytes cannot pass for a frame's
  for (const game::MineSupport& frame : grid.featureLists.supports) {
    if (!(glm::distance(frame.position, eye) <= kReach)) continue;
    const glm::vec3& p = frame.position;
    if (frame.overShaft) {
      // A square of beams lying round the top of a shaft.
      if (!exposed(grid, p - glm::vec3(0, 1, 0))) continue;
      walk.note(frame);
      ++drawn;
      if (!walk.out) continue;
      const float s = frame.width, y = p.y + 0.08f;
      const glm::vec3 ends[4][2] = {{{p.x - s, y, p.z - s}, {p.x + s, y, p.z - s}},
                                    {{p.x - s, y, p.z + s}, {p.x + s, y, p.z + s}},
                                    {{p.x - s, y, p.z - s}, {p.x - s, y, p.z + s}},
                                    {{p.x + s, y, p.z - s}, {p.x + s, y, p.z + s}}};
      for (int k = 0; k < 4; ++k) addBeam(*walk.out, ends[k][0], ends[k][1], 0.1f, (0.9f + 0.05f * static_cast<float>(k)) * kLightTimber);
      continue;
    }
    if (!exposed(grid, p + glm::vec3(0, 1.2f, 0))) continue;
    walk.note(frame);
    ++drawn;
    if (!walk.out) continue;
    const float v = frameShade(p);
    game::slopeBoxes(frame, segments);
    for (const game::TimberSegment& s : segments) {
      addBeam(*walk.out, s.a, s.b, s.radius, (s.dark ? kDarkTimber : kLightTimber) * v * s.shade);
    }
  }
  walk.note(drawn);
}

void drawTrack(const game::CellGrid& grid, const glm::vec3& eye, const Walk& walk) {
  for (const game::RailPiece& piece : grid.featureLists.rails) {
    const glm::vec3 d = piece.b - piece.a;
    const float length = glm::length(d);
    if (!(glm::distance((piece.a + piece.b) * 0.5f, eye) <= kReach) || !(length >= 0.1f)) continue;
    const bool open = exposed(grid, piece.a + glm::vec3(0, 0.5f, 0)) || exposed(grid, piece.b + glm::vec3(0, 0.5f, 0));
    if (!open) continue;
    const glm::vec3 u = d / length;
    // The sleepers lie level across the track; a piece standing straight
    // up has no such direction and is not track.
    const glm::vec3 across(-u.z, 0.0f, u.x);
    if (glm::length(across) < 1e-6f) continue;
    walk.note(piece);
    const glm::vec3 side = glm::normalize(across);
    if (walk.out) {
      for (float offset : {-0.32f, 0.32f}) {
        const glm::vec3 o = offset * side + glm::vec3(0, 0.1f, 0);
        addBeam(*walk.out, piece.a + o, piece.b + o, 0.025f, kRail);
      }
    }
    if (!(length > 0.3f)) continue;
    for (float e = 0.3f; e < length; e += 0.75f) {
      const glm::vec3 p = piece.a + e * u + glm::vec3(0, 0.04f, 0);
      const bool shows = exposed(grid, p + glm::vec3(0, 0.3f, 0));
      walk.note(shows);
      if (shows && walk.out) addBeam(*walk.out, p - 0.45f * side, p + 0.45f * side, 0.04f, kDarkTimber);
    }
  }
}

void drawCarts(const game::CellGrid& grid, const glm::vec3& eye, const CartPropDrawer& drawCart, VertexList& lit) {
  for (const game::MineCart& cart : grid.featureLists.carts) {
    if (!(glm::distance(cart.position, eye) <= kReach)) continue;
    if (!exposed(grid, cart.position + glm::vec3(0, 0.6f, 0))) continue;
    const glm::mat4 m = minecartTransform(cart);
    if (drawCart && drawCart(glm::vec3(m[3]), glm::mat3(m), cart.tipped ? "load" : nullptr)) continue;
    addMinecartBoxes(lit, m, !cart.tipped);
  }
}

}  // namespace

void drawOldWorkings(const game::CellGrid& grid, const glm::vec3& eye, const CartPropDrawer& drawCart, VertexList& lit,
                     FrameGatherer* parts) {
  if (eye.y > -4.0f || grid.featureLists.supports.empty()) return;
  // The frames and track change only when the player walks far enough for
  // one to come into reach or go out of it, or digs one free, so the last
  // drawing is kept with what it was made from and used while that holds,
  // under a stamp of its own.
  struct Kept {
    std::vector<std::uint8_t> key, madeFrom;
    VertexList vertices;
    std::uint64_t stamp = 0;
  };
  thread_local Kept kept;
  kept.key.clear();
  const Walk noting{&kept.key, nullptr};
  drawFrames(grid, eye, noting);
  drawTrack(grid, eye, noting);
  if (kept.stamp == 0 || kept.key != kept.madeFrom) {
    kept.vertices.clear();
    const Walk drawing{nullptr, &kept.vertices};
    drawFrames(grid, eye, drawing);
    drawTrack(grid, eye, drawing);
    kept.madeFrom = kept.key;
    kept.stamp = newPartStamp();
  }
  // A frame takes the drawing where it is kept; a list alone gets a copy.
  if (parts) {
    parts->holdLitPart(lit.size(), kept.vertices, kept.stamp);
  } else {
    lit.insert(lit.end(), kept.vertices.begin(), kept.vertices.end());
  }
  drawCarts(grid, eye, drawCart, lit);
}

}  // namespace render
