#pragma once
// The cave's surface: what the player walks on and what the chunk meshes
// draw, from one extraction (surface nets over the cell densities, ancient
// stone as cubes), so the rock a player collides with is the rock drawn.
// The extraction emits in a fixed order from flat arrays, never from an
// unordered container, so collision is the same on every peer.
//
// Every routine here only reads the grid; see CellGrid's cave-surface
// section for the grid's own queries.
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "render/static_vertex.h"
#include "world/cell_grid.h"

namespace game {

// Three corners in metres, in the order the extraction emits them. For
// surface-net triangles cross(p[1] - p[0], p[2] - p[0]) points out of the
// rock into the air.
struct SurfaceTriangle {
  glm::vec3 p[3];
};
static_assert(sizeof(SurfaceTriangle) == 36);

// Where a vertical line crosses one triangle.
struct ColumnHit {
  float height = 0.0f;
  bool facesUp = false;
};

// A cell's density for the surface: the fill byte / 255, 0 for ancient stone.
float cellDensity(std::uint16_t cell);

// Clears out, then appends a hit for every triangle whose horizontal
// projection holds (x, z).
void columnHeights(const std::vector<SurfaceTriangle>& triangles, float x, float z,
                   std::vector<ColumnHit>& out);

// The nearest hit of the segment from-to (either side of a triangle counts;
// on equal distance the earlier triangle wins). normalOut may be null; it
// faces the segment's start.
bool raycastTriangles(const std::vector<SurfaceTriangle>& triangles, const glm::vec3& from,
                      const glm::vec3& to, glm::vec3& hitOut, glm::vec3* normalOut);

// The colour of the surface vertex of vertex cell v: the strongest material
// of its eight cells (ore over rusty rock over plain rock), ore tinted by its
// grade, brightened by a slow noise.
glm::vec3 caveVertexColour(const CellGrid& grid, const glm::ivec3& v);

// The extraction's whole range is refused (treated as holding no surface)
// beyond these, so a wild query cannot allocate the machine away.
inline constexpr std::int64_t kMaxSurfaceRangeCells = 1ll << 24;
inline constexpr std::int32_t kMaxSurfaceCoordinate = 1 << 20;

}  // namespace game
