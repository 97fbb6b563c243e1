#pragma once
// The mine cart of the old workings in its three forms that must agree: the
// box cart built here, the same boxes drawn when the prop model is missing,
// and the model that --export-minecart writes as a start for the prop file.
// Model space: +y up, the rails' floor at y = 0, rolling along x, the long
// sides facing +-z.
#include <glm/mat4x4.hpp>

#include "asset_formats/model.h"
#include "scene/mesh_primitives.h"
#include "world/mine_features.h"

namespace render {

// 360 vertices of ten boxes, indices 0..359, the group "load" (the last box)
// and the collision boxes "tub" and "frame".
assets::Model buildMinecartModel();
// The cart's model matrix: placed and turned by its yaw, and when tipped
// laid over the edge of its +z side by 1.45 rad.
glm::mat4 minecartTransform(const game::MineCart& cart);
// The cart's boxes in the frame of `transform`; the load only when asked.
void addMinecartBoxes(VertexList& list, const glm::mat4& transform, bool withLoad);

}  // namespace render
