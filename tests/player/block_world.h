#pragma once
// A made-up rock world for the movement tests: solid blocks whose faces are
// the surface triangles, so every height is exact.
#include <vector>

#include <glm/vec3.hpp>

#include "player/body.h"
#include "world/cave_surface.h"

namespace testworld {

using game::SurfaceTriangle;

struct Block {
  glm::vec3 lo, hi;
  bool inside(const glm::vec3& p) const {
    return p.x >= lo.x && p.x < hi.x && p.y >= lo.y && p.y < hi.y && p.z >= lo.z && p.z < hi.z;
  }
};

// Solid blocks with their faces as triangles (outward), extra triangles
// (slopes), and rock with no surface at all (as rock not yet meshed).
class BlockWorld final : public game::BodyWorld {
public:
  std::vector<Block> blocks;
  std::vector<SurfaceTriangle> extra;
  std::vector<Block> hiddenRock;
  // Below this sloped plane is rock too (for slope fixtures): y < slope(x).
  bool sloped = false;
  float slopeTan = 0.0f;

  void add(const glm::vec3& lo, const glm::vec3& hi) { blocks.push_back({lo, hi}); }
  void triangles(const glm::vec3& min, const glm::vec3& max, std::vector<SurfaceTriangle>& out) const override {
    for (const Block& b : blocks) {
      if (b.hi.x < min.x || b.lo.x > max.x || b.hi.y < min.y || b.lo.y > max.y || b.hi.z < min.z || b.lo.z > max.z)
        continue;
      const glm::vec3 l = b.lo, h = b.hi;
      auto quad = [&](glm::vec3 a, glm::vec3 bb, glm::vec3 c, glm::vec3 d) {
        out.push_back({{a, bb, c}});
        out.push_back({{a, c, d}});
      };
      quad({l.x, h.y, l.z}, {l.x, h.y, h.z}, {h.x, h.y, h.z}, {h.x, h.y, l.z});  // top
      quad({l.x, l.y, l.z}, {h.x, l.y, l.z}, {h.x, l.y, h.z}, {l.x, l.y, h.z});  // bottom
      quad({l.x, l.y, l.z}, {l.x, l.y, h.z}, {l.x, h.y, h.z}, {l.x, h.y, l.z});  // -x
      quad({h.x, l.y, l.z}, {h.x, h.y, l.z}, {h.x, h.y, h.z}, {h.x, l.y, h.z});  // +x
      quad({l.x, l.y, l.z}, {l.x, h.y, l.z}, {h.x, h.y, l.z}, {h.x, l.y, l.z});  // -z
      quad({l.x, l.y, h.z}, {h.x, l.y, h.z}, {h.x, h.y, h.z}, {l.x, h.y, h.z});  // +z
    }
    out.insert(out.end(), extra.begin(), extra.end());
  }
  bool insideRock(const glm::vec3& p) const override {
    for (const Block& b : hiddenRock)
      if (b.inside(p)) return true;
    if (sloped && p.y < p.x * slopeTan - 0.05f) return true;
    return isSolidAt(p);
  }
  bool isSolidAt(const glm::vec3& p) const override {
    for (const Block& b : blocks)
      if (b.inside(p)) return true;
    return false;
  }
};

inline // A floor whose top is y = 0 over x, z in -30..30.
BlockWorld flatFloor() {
  BlockWorld w;
  w.add({-30, -2, -30}, {30, 0, 30});
  return w;
}

}  // namespace testworld
