/*
 * Holds the mine cart as a table of boxes in model space and sends them through addBox, either
 * into a complete model or under a caller's transform. The indices simply count up, since addBox
 * shares no vertices between triangles. The placing matrix is built separately and can serve as
 * that transform.
 */
#include "scene/minecart_model.h"

#include <glm/gtc/matrix_transform.hpp>

namespace render {
namespace {

struct CartBox {
  glm::vec3 centre, half, colour;
};

// Floor, the two long sides, the two ends, four wheels and the load (the
// load's colour is 0.8 x the rock colour).
const CartBox kCartBoxes[10] = {
    {{0.0f, 0.62f, 0.0f}, {0.55f, 0.04f, 0.4f}, {0.16f, 0.136f, 0.128f}},
    {{0.0f, 0.85f, 0.4f}, {0.58f, 0.25f, 0.03f}, {0.2f, 0.17f, 0.16f}},
    {{0.0f, 0.85f, -0.4f}, {0.58f, 0.25f, 0.03f}, {0.2f, 0.17f, 0.16f}},
    {{0.58f, 0.85f, 0.0f}, {0.03f, 0.25f, 0.4f}, {0.18f, 0.153f, 0.144f}},
    {{-0.58f, 0.85f, 0.0f}, {0.03f, 0.25f, 0.4f}, {0.18f, 0.153f, 0.144f}},
    {{-0.35f, 0.25f, -0.33f}, {0.2f, 0.2f, 0.04f}, {0.24f, 0.24f, 0.27f}},
    {{0.35f, 0.25f, -0.33f}, {0.2f, 0.2f, 0.04f}, {0.24f, 0.24f, 0.27f}},
    {{-0.35f, 0.25f, 0.33f}, {0.2f, 0.2f, 0.04f}, {0.24f, 0.24f, 0.27f}},
    {{0.35f, 0.25f, 0.33f}, {0.2f, 0.2f, 0.04f}, {0.24f, 0.24f, 0.27f}},
    {{0.0f, 0.75f, 0.0f}, {0.5f, 0.1f, 0.35f}, {0.288f, 0.264f, 0.24f}},
};
// The load has to stay the last row: its group starts at vertex 9 * 36 = 324, and leaving it out
// must not shift the other boxes.
constexpr int kLoadBox = 9;

}  // namespace

void addMinecartBoxes(VertexList& list, const glm::mat4& transform, bool withLoad) {
  for (int k = 0; k < 10; ++k) {
    if (k == kLoadBox && !withLoad) continue;
    addBox(list, transform * glm::translate(glm::mat4(1.0f), kCartBoxes[k].centre), kCartBoxes[k].half,
           kCartBoxes[k].colour);
  }
}

assets::Model buildMinecartModel() {
  assets::Model model;
  addMinecartBoxes(model.vertices, glm::mat4(1.0f), true);
  model.indices.resize(model.vertices.size());
  for (std::uint32_t i = 0; i < model.indices.size(); ++i) model.indices[i] = i;
  model.groups.push_back({"load", kLoadBox * kBoxVertices, kBoxVertices});
  // The tub spans y 0.58 to 1.10, from the floor's underside to the top of the sides; the frame
  // fills 0 to 0.58 below it, out to the wheels' edges.
  model.boxes.push_back({"tub", 1, glm::vec3(0.0f, 0.84f, 0.0f), glm::vec3(0.61f, 0.26f, 0.43f)});
  model.boxes.push_back({"frame", 1, glm::vec3(0.0f, 0.29f, 0.0f), glm::vec3(0.55f, 0.29f, 0.37f)});
  return model;
}

glm::mat4 minecartTransform(const game::MineCart& cart) {
  const glm::vec3 up(0.0f, 1.0f, 0.0f);
  // The minus sign makes a positive yaw take +X toward +Z.
  glm::mat4 m = glm::rotate(glm::translate(glm::mat4(1.0f), cart.position), -cart.yaw, up);
  if (cart.tipped) {
    // Read from the last step back: the tipping edge at z = 0.45, y = 0 moves to the origin, the
    // cart turns about it by some 83 degrees with its top falling toward +z, and the edge returns
    // to its place.
    m = glm::translate(m, glm::vec3(0.0f, 0.0f, 0.45f));
    m = glm::rotate(m, 1.45f, glm::vec3(1.0f, 0.0f, 0.0f));
    m = glm::translate(m, glm::vec3(0.0f, 0.0f, -0.45f));
  }
  return m;
}

}  // namespace render
