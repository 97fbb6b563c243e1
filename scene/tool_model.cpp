/*
 * Picks the tool's material and tint by tier, loads its model and turns either the model or a set
 * of beams into world-space triangles. toolMaterialChange and loadToolModel prepare the data;
 * addFirstPersonTool then works out the hand and the tool's direction from the camera and offers
 * them to the drawer callback, building beams when that declines. drawToolModel does the placing
 * of a model, sending the blade or head to the prop batch when it can be textured and the rest to
 * the lit list.
 */
#include "scene/tool_model.h"

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "asset_formats/asset_path.h"

namespace render {
namespace {

const glm::vec3 kWood(0.42f, 0.3f, 0.18f), kDarkIron(0.16f, 0.16f, 0.18f), kBlade(0.5f, 0.5f, 0.52f);

// A missing file is an ordinary false, but another failure, such as a folder without access,
// throws, so that it can't pass for a model that was never there.
bool fileExists(const std::string& path) {
  std::error_code ec;
  const bool there = std::filesystem::exists(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) throw std::filesystem::filesystem_error("exists", path, ec);
  return there;
}

}  // namespace

std::string toolMaterialPath(int tier) {
  switch (tier) {
    case 0: return "materials/tool_knife.mat";
    case 1: return "materials/tool_pickaxe_1.mat";
    case 2: return "materials/tool_pickaxe_2.mat";
    default: return "materials/tool_pickaxe_3.mat";
  }
}

glm::vec3 toolTint(int tier) {
  if (tier == 0) return kBlade;
  if (tier == 2) return glm::vec3(0.55f, 0.57f, 0.6f);
  if (tier >= 3) return glm::vec3(0.3f, 0.34f, 0.48f);
  return glm::vec3(0.35f, 0.33f, 0.31f);
}

bool toolMaterialChange(int& appliedTier, int townTier, std::string& name) {
  // Clamping before the comparison means a town tier of 5 counts as 3 and triggers no reload once
  // 3 is applied. Starting appliedTier outside 0..3 makes the first call report a change.
  const int tier = std::clamp(townTier, 0, 3);
  if (tier == appliedTier) return false;
  appliedTier = tier;
  name = toolMaterialPath(tier);
  return true;
}

float toolHeight(const assets::Model& model) {
  float h = 0.0f;
  for (const StaticVertex& v : model.vertices) h = std::max(h, v.position.y);
  return h;
}

bool loadToolModel(const std::string& name, assets::Model& model, std::ostream& out, std::ostream& err) {
  const std::string path = assets::assetPath(name);
  if (!fileExists(path)) return false;
  std::string error;
  if (!assets::readModel(path, model, &error)) {
    err << name << ": " << error << " (the tool is drawn in boxes)\n";
    return false;
  }
  // drawToolModel divides by this height to scale the model, so a flat one is refused. The model
  // has been filled by then; callers must go by the result.
  if (!model.vertices.empty() && model.indices.size() >= 3 && toolHeight(model) > 0.001f) {
    out << name << ": " << model.vertices.size() << " vertices, " << model.indices.size() / 3 << " triangles, "
        << model.groups.size() << " groups\n";
    return true;
  }
  err << name << ": nothing above its grip along +Y (the tool is drawn in boxes)\n";
  return false;
}

// The axes must be orthonormal and right-handed. The four candidates equal 4q² - 1 for w, x, y and
// z; the largest component is taken from its root and the others from off-diagonal sums or
// differences divided by four times it. As the largest is at least 0.5, that division stays
// stable. The identity gives candidates 3, -1, -1, -1, so v = 1 and the result is (0, 0, 0, 1).
glm::vec4 rotationQuaternion(const glm::vec3& x, const glm::vec3& y, const glm::vec3& z) {
  // m(row, column): the columns are x, y, z.
  const float m00 = x.x, m11 = y.y, m22 = z.z;
  const float candidates[4] = {m00 + m11 + m22, m00 - m11 - m22, m11 - m00 - m22, m22 - m00 - m11};
  int largest = 0;
  for (int i = 1; i < 4; ++i) {
    if (candidates[i] > candidates[largest]) largest = i;
  }
  const float v = 0.5f * std::sqrt(candidates[largest] + 1.0f);
  const float f = 0.25f / v;
  // Off-diagonal elements: m(r, c) is column c's component r.
  const float m01 = y.x, m02 = z.x, m10 = x.y, m12 = z.y, m20 = x.z, m21 = y.z;
  switch (largest) {
    case 0: return glm::vec4((m21 - m12) * f, (m02 - m20) * f, (m10 - m01) * f, v);
    case 1: return glm::vec4(v, (m01 + m10) * f, (m02 + m20) * f, (m21 - m12) * f);
    case 2: return glm::vec4((m01 + m10) * f, v, (m12 + m21) * f, (m02 - m20) * f);
    default: return glm::vec4((m02 + m20) * f, (m12 + m21) * f, v, (m10 - m01) * f);
  }
}

void drawToolModel(const assets::Model& model, int tier, const glm::vec3& hand, const glm::vec3& axis,
                   const glm::vec3& side, float length, float materialTileSize, const ToolLists& lists) {
  const glm::vec3 y = glm::normalize(axis);
  // Keeps the part of `side` square to the axis. When they are parallel nothing is left, so a
  // world axis well away from y supplies the direction instead.
  glm::vec3 zRaw = side - glm::dot(y, side) * y;
  if (glm::length(zRaw) < 0.0001f) {
    const glm::vec3 r = std::fabs(y.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
    zRaw = glm::cross(y, r);
  }
  const glm::vec3 z = glm::normalize(zRaw);
  // In this order the three axes are right-handed, as rotationQuaternion needs.
  const glm::vec3 x = glm::cross(y, z);
  const float height = toolHeight(model);
  const float k = height > 0.0f ? length / height : 0.0f;
  const assets::ModelGroup* group = assets::findGroup(model, tier != 0 ? "head" : "blade");
  const bool textured = group && materialTileSize > 0.0f && lists.propVertices && lists.propRanges;
  const glm::vec3 tint = toolTint(tier);
  const std::size_t before = lists.propVertices ? lists.propVertices->size() : 0;
  for (std::size_t i = 0; i + 2 < model.indices.size(); i += 3) {
    const std::uint32_t* tri = &model.indices[i];
    // A triangle with an index past the vertices is dropped whole, which keeps the output lists in
    // threes.
    if (tri[0] >= model.vertices.size() || tri[1] >= model.vertices.size() || tri[2] >= model.vertices.size()) continue;
    const bool inGroup = group && i >= group->first && i < std::size_t{group->first} + group->count;
    for (int c = 0; c < 3; ++c) {
      const StaticVertex& v = model.vertices[tri[c]];
      const glm::vec3 p = hand + k * (v.position.x * x + v.position.y * y + v.position.z * z);
      const glm::vec3 n = glm::normalize(v.normal.x * x + v.normal.y * y + v.normal.z * z);
      if (inGroup && textured) {
        // The third field carries the unscaled model position here, where the lit list has a
        // colour.
        lists.propVertices->push_back({p, n, v.position});
      } else {
        lists.lit->push_back({p, n, inGroup ? tint : v.color});
      }
    }
  }
  // Growth means `textured` held, so propRanges is not null here.
  if (lists.propVertices && lists.propVertices->size() > before) {
    DrawRange range;
    range.first = static_cast<std::uint32_t>(before);
    range.count = static_cast<std::uint32_t>(lists.propVertices->size() - before);
    range.push = rotationQuaternion(x, y, z);
    lists.propRanges->push_back(range);
  }
}

void addFirstPersonTool(const glm::mat4& view, float swing, int tier, const ToolModelDrawer& drawModel, VertexList& lit) {
  const glm::mat4 camera = glm::inverse(view);
  // The inverse view's columns are the camera's right, up, backward and eye in world space.
  const glm::vec3 right(camera[0]), up(camera[1]), forward = -glm::vec3(camera[2]), eye(camera[3]);
  const float w = swing;
  const glm::vec3 hand = eye + 0.5f * forward + 0.3f * right - 0.34f * up;
  // The swing tips the handle from up to forward: at 0 it is 0.5 forward and 1 up, at 1 it is 1.5
  // forward and level, at -0.5 upright.
  const glm::vec3 handle = glm::normalize((w + 0.5f) * forward + (1.0f - w) * up - 0.2f * right);
  if (tier == 0) {
    const glm::vec3 blade = glm::normalize((0.5f - w) * up + (w + 0.8f) * forward);
    if (drawModel && drawModel(0, hand, blade, -up, 0.27f)) return;
    addBeam(lit, hand, hand + 0.11f * blade, 0.016f, 0.45f * kWood);
    addBeam(lit, hand + 0.11f * blade, hand + 0.125f * blade, 0.022f, 1.6f * kDarkIron);
    addBeam(lit, hand + 0.125f * blade, hand + 0.27f * blade, 0.01f, kBlade);
    return;
  }
  if (drawModel && drawModel(tier, hand, handle, forward, 0.4f)) return;
  addBeam(lit, hand, hand + 0.36f * handle, 0.012f, 0.6f * kWood);
  const glm::vec3 head = tier == 2 ? glm::vec3(0.55f, 0.57f, 0.6f) : tier >= 3 ? glm::vec3(0.3f, 0.34f, 0.48f) : kDarkIron;
  const glm::vec3 g = hand + 0.36f * handle;
  addBeam(lit, g - 0.035f * handle, g + 0.03f * handle, 0.022f, 0.8f * head);
  // Two prongs, the back one shorter, bending toward the grip and thinning.
  const struct { float j, reach; } prongs[2] = {{-1.0f, 0.17f}, {1.0f, 0.22f}};
  for (const auto& prong : prongs) {
    glm::vec3 previous = g;
    for (int k = 1; k <= 5; ++k) {
      const float f = static_cast<float>(k) / 5.0f;
      // The bend grows with the square of f, 0.0028 at the first joint and 0.07 at the tip, so the
      // prong leaves the head almost straight.
      const glm::vec3 p = g + (prong.j * prong.reach * f) * forward - (0.07f * f * f) * handle;
      addBeam(lit, previous, p, (1.0f - 0.75f * f) * 0.017f, head);
      previous = p;
    }
  }
}

}  // namespace render
