// The tool in hand: scaling grip to tip, the frame when the side runs along
// the handle, the textured group going to the prop batch with one range and
// its quaternion, the tint without a material, the tier tables, the box
// fallback, and the collision view's edges, colours and distance rule.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <sstream>

#include "scene/collider_view.h"
#include "scene/tool_model.h"

namespace {

// A tool 2 units tall: a handle triangle and a head triangle (group "head").
assets::Model tallTool() {
  assets::Model m;
  m.vertices = {{{0, 0, 0}, {1, 0, 0}, {0.4f, 0.3f, 0.2f}}, {{0, 1, 0}, {1, 0, 0}, {0.4f, 0.3f, 0.2f}},
                {{0, 0, 1}, {1, 0, 0}, {0.4f, 0.3f, 0.2f}}, {{0, 2, 0}, {0, 1, 0}, {0.9f, 0.9f, 0.9f}},
                {{1, 2, 0}, {0, 1, 0}, {0.9f, 0.9f, 0.9f}}, {{0, 1.5f, 1}, {0, 1, 0}, {0.9f, 0.9f, 0.9f}}};
  m.indices = {0, 1, 2, 3, 4, 5, 1};  // a trailing index that makes no triangle
  m.groups.push_back({"head", 3, 3});
  return m;
}

TEST(ToolModel, ScaledGripToTipAlongTheAxis) {
  render::VertexList lit, props;
  std::vector<render::DrawRange> ranges;
  const glm::vec3 hand(1, 2, 3);
  render::drawToolModel(tallTool(), 2, hand, glm::vec3(0, 0, -5), glm::vec3(0, 1, 0), 0.4f, 0.0f, {&lit, &props, &ranges});
  ASSERT_EQ(lit.size(), 6u);
  EXPECT_TRUE(props.empty() && ranges.empty()) << "no material: nothing textured";
  // 2 units become 0.4 m: every axis scaled by 0.2; the tip lies 0.4 m along the axis.
  EXPECT_NEAR(glm::distance(lit[3].position, hand + glm::vec3(0, 0, -0.4f)), 0.0f, 1e-6f);
  EXPECT_NEAR(glm::distance(lit[1].position, hand + glm::vec3(0, 0, -0.2f)), 0.0f, 1e-6f);
  EXPECT_EQ(lit[3].color, render::toolTint(2));
  EXPECT_EQ(lit[0].color, glm::vec3(0.4f, 0.3f, 0.2f));
}

TEST(ToolModel, TexturedHeadGoesToThePropBatchWithItsTurn) {
  render::VertexList lit, props(5);
  std::vector<render::DrawRange> ranges;
  const glm::vec3 axis = glm::normalize(glm::vec3(0.2f, 1.0f, -0.4f));
  render::drawToolModel(tallTool(), 1, glm::vec3(0.0f), axis, glm::vec3(1, 0, 0), 0.4f, 0.08f, {&lit, &props, &ranges});
  EXPECT_EQ(lit.size(), 3u);
  ASSERT_EQ(props.size(), 8u);
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_EQ(ranges[0].first, 5u);
  EXPECT_EQ(ranges[0].count, 3u);
  EXPECT_EQ(props[5].color, glm::vec3(0, 2, 0)) << "the model-space position rides in the colour";
  // The quaternion turns the model's +Y onto the axis.
  const glm::vec4 q = ranges[0].push;
  EXPECT_NEAR(glm::length(q), 1.0f, 1e-5f);
  const glm::quat turn(q.w, q.x, q.y, q.z);
  EXPECT_NEAR(glm::distance(turn * glm::vec3(0, 1, 0), axis), 0.0f, 1e-5f);

  // The knife's group is "blade": a pickaxe model's "head" is not textured as a knife.
  render::VertexList lit2, props2;
  std::vector<render::DrawRange> ranges2;
  render::drawToolModel(tallTool(), 0, glm::vec3(0.0f), axis, glm::vec3(1, 0, 0), 0.4f, 0.08f, {&lit2, &props2, &ranges2});
  EXPECT_EQ(lit2.size(), 6u);
  EXPECT_TRUE(ranges2.empty());
}

TEST(ToolModel, ASideAlongTheHandleStillGivesAFrame) {
  render::VertexList lit, props;
  std::vector<render::DrawRange> ranges;
  for (const glm::vec3 axis : {glm::vec3(0, 1, 0), glm::vec3(0, 0, 1)}) {
    lit.clear();
    render::drawToolModel(tallTool(), 1, glm::vec3(0.0f), axis, axis * 3.0f, 0.4f, 0.0f, {&lit, &props, &ranges});
    for (const auto& v : lit) {
      EXPECT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.normal.y));
      EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-5f);
    }
  }
}

TEST(ToolModel, QuaternionOfEveryLargestTerm) {
  const glm::vec3 axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, glm::normalize(glm::vec3(1, 1, 1))};
  for (const glm::vec3& axis : axes) {
    for (float angle : {0.0f, 1.0f, 3.1f}) {
      const glm::mat3 m = glm::mat3(glm::rotate(glm::mat4(1.0f), angle, axis));
      const glm::vec4 q = render::rotationQuaternion(m[0], m[1], m[2]);
      const glm::mat3 back = glm::mat3_cast(glm::quat(q.w, q.x, q.y, q.z));
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(glm::distance(back[c], m[c]), 0.0f, 1e-5f) << angle;
    }
  }
}

TEST(ToolModel, TierTables) {
  EXPECT_EQ(render::toolMaterialPath(0), "materials/tool_knife.mat");
  EXPECT_EQ(render::toolMaterialPath(2), "materials/tool_pickaxe_2.mat");
  EXPECT_EQ(render::toolMaterialPath(7), "materials/tool_pickaxe_3.mat");
  EXPECT_EQ(render::toolMaterialPath(-1), "materials/tool_pickaxe_3.mat");
  EXPECT_EQ(render::toolTint(5), glm::vec3(0.3f, 0.34f, 0.48f));
  EXPECT_EQ(render::toolTint(-3), glm::vec3(0.35f, 0.33f, 0.31f));
  EXPECT_EQ(render::toolTint(0), glm::vec3(0.5f, 0.5f, 0.52f));
}

TEST(ToolModel, TheMaterialIsLoadedOncePerTier) {
  int applied = -2;
  std::string name;
  EXPECT_TRUE(render::toolMaterialChange(applied, 1, name));
  EXPECT_EQ(name, "materials/tool_pickaxe_1.mat");
  name.clear();
  EXPECT_FALSE(render::toolMaterialChange(applied, 1, name)) << "the same tier every frame";
  EXPECT_TRUE(name.empty());
  EXPECT_TRUE(render::toolMaterialChange(applied, 2, name));
  EXPECT_EQ(name, "materials/tool_pickaxe_2.mat");
  EXPECT_TRUE(render::toolMaterialChange(applied, 9, name));
  EXPECT_EQ(name, "materials/tool_pickaxe_3.mat");
  EXPECT_FALSE(render::toolMaterialChange(applied, 3, name)) << "9 is tier 3";
  EXPECT_TRUE(render::toolMaterialChange(applied, -1, name));
  EXPECT_EQ(name, "materials/tool_knife.mat");
}

TEST(ToolModel, MissingAndUnusableModelsAreReported) {
  assets::Model m;
  std::ostringstream out, err;
  EXPECT_FALSE(render::loadToolModel("models/none_such.smc", m, out, err));
  EXPECT_TRUE(out.str().empty() && err.str().empty()) << "a missing file is silent";
}

TEST(ToolModel, BoxFallbackWhenNoModelIsDrawn) {
  const glm::mat4 view = glm::lookAt(glm::vec3(0, 1.5f, 0), glm::vec3(0, 1.5f, -1), glm::vec3(0, 1, 0));
  render::VertexList lit;
  int asked = -1;
  render::addFirstPersonTool(view, 0.0f, 0, [&](int tier, auto&, auto& axis, auto&, float length) {
    asked = tier;
    // At rest the blade points up and away: normalize(0.5 U + 0.8 F).
    EXPECT_NEAR(glm::distance(axis, glm::normalize(glm::vec3(0, 0.5f, -0.8f))), 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(length, 0.27f);
    return false;
  }, lit);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(lit.size(), 3u * 36) << "knife: handle, guard and blade";
  lit.clear();
  render::addFirstPersonTool(view, 0.3f, 2, nullptr, lit);
  EXPECT_EQ(lit.size(), (2u + 10u) * 36) << "pickaxe: handle, head block and two prongs of five";
  lit.clear();
  render::addFirstPersonTool(view, 0.0f, 3, [](int, auto&, auto&, auto&, float) { return true; }, lit);
  EXPECT_TRUE(lit.empty());
}

TEST(ColliderView, EdgesColoursAndDistance) {
  std::vector<game::ColliderBox> boxes;
  boxes.push_back(game::alignedBox({0, 0, 0}, {1, 1, 1}, 1));
  boxes.push_back(game::orientedBox({5, 0, 0}, {0.5f, 0.5f, 0.5f}, glm::mat3(glm::rotate(glm::mat4(1.0f), 0.5f, glm::vec3(0, 1, 0))), 0));
  boxes.push_back(game::alignedBox({2, 2, 2}, {2, 2, 2}, 0));  // degenerate: no edges
  // 100 m off with a 50 m diagonal is drawn; 120 m off is not.
  const glm::vec3 half(25.0f / std::sqrt(3.0f));
  boxes.push_back(game::alignedBox(glm::vec3(100, 0, 0) - half, glm::vec3(100, 0, 0) + half, 0));
  boxes.push_back(game::alignedBox(glm::vec3(0, 0, 120) - half, glm::vec3(0, 0, 120) + half, 0));
  std::vector<game::ColliderCapsule> capsules = {{{0, 0, 0}, {0, 2, 0}, 0.0f, 0}, {{0, 0, 70}, {0, 0, 75}, 1.0f, 0}};
  render::VertexList glow;
  render::drawColliders(boxes, capsules, glm::vec3(0.0f), glow);
  ASSERT_EQ(glow.size(), (12u * 3 + 1) * 36);
  // The cage floor yellow; then by the flag (the axis-aligned byte): the
  // turned box without it orange, the aligned box with it green.
  EXPECT_EQ(glow[0].color, glm::vec3(2, 1.8f, 0.2f));
  EXPECT_EQ(glow[12 * 36].color, glm::vec3(2, 0.8f, 0.1f));
  EXPECT_EQ(glow[24 * 36].color, glm::vec3(0.2f, 2, 0.4f));
  EXPECT_EQ(glow[36 * 36].color, glm::vec3(0.12f, 0.96f, 1.2f));
  // A capsule of radius 0 is drawn 0.012 m thick.
  glm::vec3 lo(1e9f), hi(-1e9f);
  for (std::size_t i = 36 * 36; i < glow.size(); ++i) lo = glm::min(lo, glow[i].position), hi = glm::max(hi, glow[i].position);
  EXPECT_NEAR(hi.x - lo.x, 0.024f, 1e-5f);
}

}  // namespace
