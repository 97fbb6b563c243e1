#pragma once
// Where the snow's mesh covers the ground from every eye above it, for
// leaving out the ground it hides. Seen from above the snow is drawn before
// the ground, so ground that lies under it fails the depth test pixel by
// pixel; but a CPU device still sets up each of its triangles first, and in
// the town most of the ground lies under the snow. Plain data, no GPU.
//
// The snow is a height field of square cells on a 0.5 m grid (0.5, 1 and
// 2 m a side), each split into two triangles along a diagonal. A square
// whose two halves both face up, seen from above, covers its cells. Two
// squares of one size side by side that share their two corners meet
// without a crack; any other side of a covered square (the snow's edge, a
// square of another size beside it, whose corner in the middle of the
// longer side leaves a thin crack on screen) is open, up to the higher of
// its two corners: a line of sight lower than that may slip under the snow
// there. A line of sight from above the snow to a point under it goes
// through the snow's upper face, at a drawn triangle that faces the eye,
// unless it enters through such an open side; the test keeps every line of
// sight to a box of ground clear of those.
#include <cstdint>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "render/mesh_index.h"

namespace render {

struct SnowCover {
  // The grid: `side` x `side` cells of 0.5 m from (originX, originZ); none
  // when side is 0.
  float originX = 0.0f, originZ = 0.0f;
  int side = 0;
  float top = 0.0f;  // the highest corner of any square
  // Level l of each map has cells 2^l grid cells a side, (side >> l) + 1 of
  // them each way (the last ones reach past the grid).
  //  lowest: the lowest snow over the cell, or -infinity where not all of
  //          it is covered;
  //  open:   the highest open side touching the cell, or -infinity.
  std::vector<int> sides;  // per level
  std::vector<std::vector<float>> lowest, open;
  bool empty() const { return side == 0; }
};

// The cover of a mesh's triangles as prepared for its slot (turned to face
// their normals). Triangles that are not half of a grid square are left
// out of it: they can only hide more.
SnowCover buildSnowCover(const IndexedMesh& mesh);

// Whether the snow hides every point of the box [low, high] from `eye`,
// with depths far enough apart that the ground loses the depth test to
// the snow at every pixel, for a perspective projection with 0..1 depth
// (glm::perspectiveRH_ZO); false for any other.
bool groundUnderSnow(const SnowCover& cover, const glm::vec3& low, const glm::vec3& high, const glm::vec3& eye,
                     const glm::mat4& proj);

}  // namespace render
