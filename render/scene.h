#pragma once
// What scene building hands the renderer once a frame: camera, sky and cave
// lighting, lights, the visible chunk meshes, the vertex lists of everything
// that moves, the terrain slot and the HUD's 2-D triangles. The renderer
// reads it during drawFrame and keeps nothing of it.
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <vector>

#include "render/static_vertex.h"

namespace render {

class OcclusionMap;

// 2-D vertex of the HUD and menus: window pixels from the top left.
struct UiVertex {
  glm::vec2 position{0.0f};
  glm::vec2 uv{0.0f};
  glm::vec4 color{1.0f};
};
static_assert(sizeof(UiVertex) == 32);

struct Light {
  glm::vec3 position{0.0f};
  glm::vec3 color{1.0f};
  float intensity = 1.0f;
  float reach = 10.0f;  // metres at which the light has faded out
};

struct SpotLight {
  glm::vec3 position{0.0f};
  glm::vec3 direction{0.0f, 0.0f, -1.0f};
  glm::vec3 color{1.0f};
  float intensity = 1.0f;
  float coneCos = 0.8f;
  float start = 0.12f;  // metres from the lamp before which the cone gives no light
};

struct DrawRange {
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  glm::vec4 push{0.0f};
};

struct Scene {
  glm::mat4 view{1.0f};
  glm::mat4 proj{1.0f};
  glm::vec3 eye{0.0f};
  float time = 0.0f;
  float hours = 17.0f;
  float latitude = -49.33f;
  float dayOfYear = 171.0f;
  float milkyWayStars = 0.1f;
  float sunRadius = 1.0f;
  float moonRadius = 1.0f;
  float faintest = 6.5f;
  std::int32_t year = 2026;
  bool neutralNight = true;
  bool skylineShade = true;
  float snowLine = 400.0f;
  float aboveGround = 1.0f;
  glm::vec3 caveAmbient{0.004f, 0.005f, 0.007f};
  glm::vec3 fogColor{0.0f};
  float fogDensity = 0.05f;
  glm::vec3 ownLampPosition{0.0f};
  bool ownLamp = false;
  std::vector<Light> lights;
  std::vector<SpotLight> spotLights;
  float headlampReach = 26.0f;
  float shaderTime = 0.0f;
  float glassCaustics = 1.0f;
  std::vector<std::int32_t> visibleSlots;
  // The top layer's openings (see surface_openings.h), when the world has
  // them: seen from above, the renderer leaves out the parts of those slots
  // that lie under closed ground, as the culling does whole chunks.
  const std::vector<std::int32_t>* surfaceOpenings = nullptr;
  // Solid rock laid out on the screen (see occlusion_map.h), when the world
  // has it: the renderer leaves out the parts of slots that lie behind it.
  const OcclusionMap* occlusion = nullptr;
  const std::vector<StaticVertex>* litVertices = nullptr;
  const std::vector<StaticVertex>* glowVertices = nullptr;
  const std::vector<StaticVertex>* guardianVertices = nullptr;
  const std::vector<StaticVertex>* propVertices = nullptr;
  const std::vector<StaticVertex>* hazeVertices = nullptr;
  // Where each source's drawing begins in the lit and glow lists (ascending
  // vertex offsets, each a whole number of triangles; empty: one part). The
  // renderer keeps its indexing of a part while the part's vertices stay as
  // they were.
  std::vector<std::uint32_t> litParts, glowParts;
  // Beside litParts, one for each (or none at all): the stamp of a source
  // that copies a drawing it keeps (newPartStamp), so that the part's
  // vertices are known to be those of the last frame with that stamp
  // without comparing them; 0 where the source says nothing.
  std::vector<std::uint64_t> litStamps;
  // The kept drawings that belong in the lit list but were not copied into
  // it (ascending places; see HeldVertices). Each is a lit part of its own
  // under a stamp, and litParts count their vertices in: the lit list as
  // drawn is litVertices with each held run in its place.
  std::vector<HeldVertices> litHeld;
  std::int32_t snowSlot = -1;
  std::vector<DrawRange> propRanges;
  const std::vector<UiVertex>* uiVertices = nullptr;
};

}  // namespace render
