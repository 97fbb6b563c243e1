#pragma once
// The vertex of chunk meshes, models and props: plain data, no GPU, so the
// cave-surface extraction in world/ can write it for the chunk mesher.
#include <glm/vec3.hpp>

#include <cstdint>

namespace render {

// The normal's length tells what a vertex is: 1 plain geometry, 5 an ore
// vein, 9 an ore lump.
struct StaticVertex {
  glm::vec3 position{0.0f};
  glm::vec3 normal{0.0f, 1.0f, 0.0f};
  glm::vec3 color{1.0f};
};
static_assert(sizeof(StaticVertex) == 36);

// Vertices that belong in a list at `at`, ahead of the list's own vertex
// there, but are held where their source keeps them instead of copied into
// it (a drawing kept from frame to frame). The list as drawn is the list
// with each held run in its place.
struct HeldVertices {
  std::uint32_t at = 0;
  const StaticVertex* vertices = nullptr;
  std::uint32_t count = 0;
};

}  // namespace render
