// Drawing a prop: unknown and unloaded kinds, setting it on the ground, its
// glow group with and without a glow list, a skipped group, and the props
// round a building site by its kind.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "scene/minecart_model.h"
#include "scene/props.h"
#include "scene/scene_helpers.h"
#include "town/town.h"

namespace {

// 30 triangles in a column from y = -0.2 up; triangles 10..19 are "glow".
assets::Model column() {
  assets::Model m;
  for (int t = 0; t < 30; ++t) {
    const float y = -0.2f + 0.01f * t;
    m.vertices.push_back({{0, y, 0}, {0, 0, 1}, {0.5f, 0.5f, 0.5f}});
    m.vertices.push_back({{1, y, 0}, {0, 0, 1}, {0.5f, 0.5f, 0.5f}});
    m.vertices.push_back({{0, y + 0.01f, 0}, {0, 0, 1}, {0.5f, 0.5f, 0.5f}});
  }
  for (std::uint32_t i = 0; i < m.vertices.size(); ++i) m.indices.push_back(i);
  m.groups.push_back({"glow", 30, 30});
  return m;
}

TEST(Props, UnknownAndUnloadedKindsDrawNothing) {
  render::PropSet props;
  props.models[3] = column();
  render::VertexList lit;
  EXPECT_FALSE(render::drawProp(props, 22, {}, glm::mat3(1.0f), false, nullptr, nullptr, lit));
  EXPECT_FALSE(render::drawProp(props, -1, {}, glm::mat3(1.0f), false, nullptr, nullptr, lit));
  EXPECT_FALSE(render::drawProp(props, 3, {}, glm::mat3(1.0f), false, nullptr, nullptr, lit)) << "not loaded";
  EXPECT_TRUE(lit.empty());
  props.models[4] = assets::Model{};
  props.loaded[4] = true;
  EXPECT_TRUE(render::drawProp(props, 4, {}, glm::mat3(1.0f), false, nullptr, nullptr, lit)) << "no triangle";
  EXPECT_TRUE(lit.empty());
}

TEST(Props, GroundGlowAndSkippedGroups) {
  render::PropSet props;
  props.models[7] = column();
  props.loaded[7] = true;
  render::VertexList lit, glow;
  ASSERT_TRUE(render::drawProp(props, 7, {2, 0.1f, 3}, glm::mat3(1.0f), true, &glow, nullptr, lit));
  EXPECT_EQ(lit.size(), 60u);
  ASSERT_EQ(glow.size(), 30u);
  EXPECT_FLOAT_EQ(glow[0].color.x, 0.8f);
  EXPECT_NEAR(lit[0].position.y, 0.1f, 1e-6f) << "the lowest point at the given height";
  EXPECT_EQ(lit[0].position.x, 2.0f);

  lit.clear();
  ASSERT_TRUE(render::drawProp(props, 7, {0, 0, 0}, glm::mat3(1.0f), false, nullptr, nullptr, lit));
  EXPECT_EQ(lit.size(), 90u) << "without a glow list everything is lit";
  EXPECT_FLOAT_EQ(lit[30].color.x, 0.5f);

  lit.clear();
  render::drawProp(props, 7, {0, 0, 0}, glm::mat3(1.0f), false, nullptr, "glow", lit);
  EXPECT_EQ(lit.size(), 60u);
  lit.clear();
  render::drawProp(props, 7, {0, 0, 0}, glm::mat3(1.0f), false, nullptr, "no such group", lit);
  EXPECT_EQ(lit.size(), 90u);

  // Turned, the normals turn with it.
  lit.clear();
  render::drawProp(props, 7, {0, 0, 0}, render::turnY(1.5707964f), false, nullptr, nullptr, lit);
  EXPECT_NEAR(glm::distance(lit[0].normal, glm::vec3(1, 0, 0)), 0.0f, 1e-5f);
}

TEST(Props, ATriangleWithAnIndexPastTheVerticesIsLeftOutWhole) {
  // The reader refuses such a model; one made in code is drawn without it.
  render::PropSet props;
  props.models[0] = column();
  props.models[0].groups.clear();
  props.models[0].indices[4] = 9999;
  props.loaded[0] = true;
  render::VertexList lit;
  ASSERT_TRUE(render::drawProp(props, 0, {}, glm::mat3(1.0f), false, nullptr, nullptr, lit));
  EXPECT_EQ(lit.size(), 87u);
}

TEST(Props, SkippingTheCartsLoadLeavesOutItsTwelveTriangles) {
  render::PropSet props;
  props.models[21] = render::buildMinecartModel();
  props.loaded[21] = true;
  render::VertexList full, tipped;
  render::drawProp(props, 21, {}, glm::mat3(1.0f), false, nullptr, nullptr, full);
  render::drawProp(props, 21, {}, glm::mat3(1.0f), false, nullptr, "load", tipped);
  EXPECT_EQ(full.size() - tipped.size(), 36u);
  for (std::size_t i = 0; i < tipped.size(); ++i) EXPECT_EQ(tipped[i].position, full[i].position);
}

TEST(Props, SitePropsByBuilding) {
  render::PropSet props;
  for (int k = 0; k < render::kPropCount; ++k) {
    props.models[k] = column();
    props.models[k].groups.clear();
    props.loaded[k] = true;
  }
  town::Site site;
  site.plotX = 1;
  site.plotZ = -1;
  struct Case {
    town::Building building;
    std::size_t props;
  };
  // Shovel and rope everywhere; saw, hammer and three nails at the shed and
  // the Corral; bucket, trowel, chisel and mallet elsewhere.
  for (const Case& c : {Case{town::Building::CarpentersShed, 7}, Case{town::Building::Corral, 7},
                        Case{town::Building::Forge, 6}, Case{town::Building::Storehouse, 6}}) {
    site.building = static_cast<std::uint8_t>(c.building);
    render::VertexList lit;
    render::drawSiteProps(props, site, lit);
    EXPECT_EQ(lit.size(), c.props * 90) << int(site.building);
    // The shovel stands at (1.92, 2) from the plot centre (9, -3), its lowest point at 0.1.
    float lowest = 1e9f;
    for (std::size_t i = 0; i < 90; ++i) lowest = std::min(lowest, lit[i].position.y);
    EXPECT_NEAR(lowest, 0.1f, 1e-5f);
    EXPECT_NEAR(lit[0].position.z, -1.0f, 0.3f);
  }
}

TEST(SceneHelpers, LampFuelAndLayingOrientations) {
  EXPECT_FLOAT_EQ(render::lampFuelFactor(10, 100), 0.625f);
  EXPECT_FLOAT_EQ(render::lampFuelFactor(20, 100), 1.0f);
  EXPECT_FLOAT_EQ(render::lampFuelFactor(0, 100), 0.0f);
  EXPECT_FLOAT_EQ(render::lampFuelFactor(10, 0), 0.0f);
  // Along: a model built up +Y lies along -Z; across: along +X.
  EXPECT_NEAR(glm::distance(render::layAlongHeading(0) * glm::vec3(0, 1, 0), glm::vec3(0, 0, -1)), 0.0f, 1e-6f);
  EXPECT_NEAR(glm::distance(render::layAcrossHeading(0) * glm::vec3(0, 1, 0), glm::vec3(1, 0, 0)), 0.0f, 1e-6f);
  EXPECT_NEAR(glm::distance(render::tiltThenTurn(0, 1.5707964f) * glm::vec3(0, 1, 0), glm::vec3(0, 0, -1)), 0.0f, 1e-6f);
}

}  // namespace
