#pragma once
// The frame's scene record and the lists it points at, kept from frame to
// frame so their memory is reused and a warmed-up frame allocates nothing,
// with the camera the frame was drawn with and what its gathering counted.
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <vector>

#include "render/scene.h"
#include "render/static_vertex.h"

namespace render {

struct FrameLists {
  Scene frameScene;
  std::vector<StaticVertex> litVertices;
  std::vector<StaticVertex> glowVertices;
  // The prop batch (textured tool blades and heads) and its ranges.
  std::vector<StaticVertex> propVertices;
  std::vector<DrawRange> propRanges;
  std::vector<StaticVertex> guardianVertices;
  std::vector<StaticVertex> hazeVertices;
  // The dynamic scene's headlamps and the local player's lit lamp.
  std::vector<SpotLight> spotLights;
  glm::vec3 ownLampPosition{0.0f};
  bool ownLamp = false;
  std::vector<UiVertex> uiVertices;
  glm::mat4 viewMatrix{1.0f};
  glm::mat4 projMatrix{1.0f};
  glm::mat4 frameViewProjection{1.0f};  // the drawn frame's, for name tags
  int visibleChunks = 0;
  double gatherMs = 0.0;
};

}  // namespace render
