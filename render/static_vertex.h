#pragma once
// The vertex of chunk meshes, models and props: plain data, no GPU, so the
// cave-surface extraction in world/ can write it for the chunk mesher.
#include <glm/vec3.hpp>

namespace render {

// The normal's length tells what a vertex is: 1 plain geometry, 5 an ore
// vein, 9 an ore lump.
struct StaticVertex {
  glm::vec3 position{0.0f};
  glm::vec3 normal{0.0f, 1.0f, 0.0f};
  glm::vec3 color{1.0f};
};
static_assert(sizeof(StaticVertex) == 36);

}  // namespace render
