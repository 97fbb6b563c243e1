#pragma once
// The snow heights as triangles over the flat ground: fine near the town and
// coarser in two steps toward the square's edge, with nothing where the snow
// is too thin to show, so bare ground shows through.
//
// Rings around the centre sample, in grid steps:
//   ring 0: step 1 (0.5 m) out to 96 steps (48 m);
//   ring 1: step 2 (1 m) out to 192 steps, leaving out ring 0's square;
//   ring 2: step 4 (2 m) over the rest of the square.
// A fine ring's corners on its outer border take the mean of their coarse
// neighbours there, so the two meshes meet without a gap.
#include <vector>

#include "render/static_vertex.h"

namespace game {

inline constexpr int kSurfaceRings = 3;
// At most 36 864 + 27 648 + 16 384 cells of six vertices.
inline constexpr std::size_t kSurfaceMeshMaxVertices = 485376;

// The height used for corner (m, n) of a cell of the ring with half-width j
// and step k: on the outer border of rings 0 and 1, a corner between two of
// the coarser ring's corners takes their mean; any other its own sample.
// Grid coordinates outside 0..640 read the nearest sample inside.
float surfaceHeightAt(const std::vector<float>& snowHeight, int ring, int j, int k, int m, int n);

// Three vertices a triangle, six a drawn cell; a height list of any size
// other than 641 x 641 gives no vertices.
std::vector<render::StaticVertex> buildSurfaceMesh(const std::vector<float>& snowHeight);

}  // namespace game
