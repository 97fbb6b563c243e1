#pragma once
// The remains of the older mine that cave generation leaves in the rock:
// timber frames across the passages and over the shafts between levels,
// lengths of track on sleepers, and mine carts, some tipped over. They are
// drawn near the player once digging has opened the space around them.
#include <glm/mat3x3.hpp>
#include <glm/vec3.hpp>

#include <functional>

#include "scene/mesh_primitives.h"

namespace game { class CellGrid; }

namespace render {

class FrameGatherer;

// Draws the cart prop at a position with an orientation, leaving out the
// named group (or none); false when there is no prop to draw.
using CartPropDrawer = std::function<bool(const glm::vec3&, const glm::mat3&, const char*)>;

// Everything within 45 m of the eye, into `lit`; nothing while the eye is
// above 4 m below the surface. With `parts`, the frames and track are a lit
// part of their own under the stamp of their kept drawing, which changes only
// when they are drawn anew, held where the drawing is kept rather than copied
// into `lit` (FrameGatherer::holdLitPart); it stays as it is until the next
// call.
void drawOldWorkings(const game::CellGrid& grid, const glm::vec3& eye, const CartPropDrawer& drawCart, VertexList& lit,
                     FrameGatherer* parts = nullptr);

}  // namespace render
