#pragma once
// The crew's tool in a player's hands: a knife while the town has no
// pickaxes, else a pickaxe of the town's tier. The two tool models are laid
// out with the grip at the origin and the tool along +Y; the blade (group
// "blade") or head (group "head") takes the tier's material when one is
// loaded, else the tier's tint. Headless: the frame's lists only.
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "asset_formats/model.h"
#include "scene/mesh_primitives.h"

namespace render {

// The material file of a tier (tier 3's for any tier but 0, 1 and 2).
std::string toolMaterialPath(int tier);
// The tint of an untextured blade or head.
glm::vec3 toolTint(int tier);
// The largest vertex y, counting from the grip (never below 0).
float toolHeight(const assets::Model& model);

// The tool material follows the town's tier, clamped to 0..3: true (with the
// material's name) only when it differs from the tier last applied, which
// it then becomes, so a missing or broken material is tried once a tier.
bool toolMaterialChange(int& appliedTier, int townTier, std::string& name);

// Loads one tool model from the asset folder. A missing file is silent; an
// unreadable one or one with nothing above its grip is reported on `err`
// ("... (the tool is drawn in boxes)"); a usable one on `out` with its
// vertex, triangle and group counts.
bool loadToolModel(const std::string& name, assets::Model& model, std::ostream& out, std::ostream& err);

// The unit quaternion (x, y, z, w) of the rotation with columns x, y, z.
glm::vec4 rotationQuaternion(const glm::vec3& x, const glm::vec3& y, const glm::vec3& z);

// What a tool is drawn into: the lit list, and the prop batch with its
// ranges for a textured blade or head.
struct ToolLists {
  VertexList* lit = nullptr;
  VertexList* propVertices = nullptr;
  std::vector<DrawRange>* propRanges = nullptr;
};

// Puts a tool model into the lists with its grip at `hand`, along `axis`,
// its depth axis toward `side`, scaled so grip to tip is `length` metres.
// `materialTileSize` is the tool material's (0: no material). Each call
// that textures something adds one prop range.
void drawToolModel(const assets::Model& model, int tier, const glm::vec3& hand, const glm::vec3& axis,
                   const glm::vec3& side, float length, float materialTileSize, const ToolLists& lists);

// The first-person tool held in front of the camera of `view` at swing pose
// `swing` (0 at rest, negative winding up, positive striking). `drawModel`
// (tier, hand, axis, side, length) draws the model when there is one; when
// it answers false the tool is built from beams into `lit`.
using ToolModelDrawer = std::function<bool(int, const glm::vec3&, const glm::vec3&, const glm::vec3&, float)>;
void addFirstPersonTool(const glm::mat4& view, float swing, int tier, const ToolModelDrawer& drawModel, VertexList& lit);

}  // namespace render
