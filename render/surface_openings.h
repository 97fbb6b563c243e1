#pragma once
// The ground seen from above: the cave under the closed top layer of cells
// shows only through its openings (the lift's hole and any other). The
// openings are counted in a summed-area table over the top layer's 256 x 256
// columns (257 x 257 entries, row z, column x, each the number of open cells
// before it), which the scene keeps; this is the test of a box against it,
// shared by the chunks' culling and the renderer's clusters. Plain data.
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

namespace render {

inline constexpr std::size_t kSurfaceOpeningsEntries = 257u * 257u;
// The columns span x and z from -64 m to 64 m (128 cells of 0.5 m each way).
inline constexpr float kOpeningsHalfWidth = 64.0f;

// Whether any opening lies under the box's footprint on the ground (y = 0)
// as seen from `eye` above it, with one column to spare on each side. The
// box lies wholly below the ground and the eye above it (callers check).
bool openingUnderFootprint(const glm::vec3& low, const glm::vec3& high, const glm::vec3& eye,
                           const std::vector<std::int32_t>& openings);

}  // namespace render
