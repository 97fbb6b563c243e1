// The mine cart: the exported model's counts, group and collision boxes, the
// load group being exactly the last twelve triangles, and the cart's
// placement and tipped pose.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <filesystem>
#include <fstream>

#include "asset_formats/model.h"
#include "scene/minecart_model.h"

namespace {

glm::vec3 apply(const glm::mat4& m, const glm::vec3& p) { return glm::vec3(m * glm::vec4(p, 1.0f)); }

TEST(MinecartModel, TenBoxesWithTheLoadLastAndTwoCollisionBoxes) {
  const assets::Model m = render::buildMinecartModel();
  ASSERT_EQ(m.vertices.size(), 360u);
  ASSERT_EQ(m.indices.size(), 360u);
  for (std::uint32_t i = 0; i < 360; ++i) ASSERT_EQ(m.indices[i], i);
  ASSERT_EQ(m.groups.size(), 1u);
  EXPECT_EQ(m.groups[0], (assets::ModelGroup{"load", 324, 36}));
  ASSERT_EQ(m.boxes.size(), 2u);
  EXPECT_EQ(m.boxes[0], (assets::ModelBox{"tub", 1, {0, 0.84f, 0}, {0.61f, 0.26f, 0.43f}}));
  EXPECT_EQ(m.boxes[1], (assets::ModelBox{"frame", 1, {0, 0.29f, 0}, {0.55f, 0.29f, 0.37f}}));
  std::string error;
  EXPECT_TRUE(assets::validateModel(m, &error)) << error;
  // The load box: (0, 0.75, 0) +- (0.5, 0.1, 0.35) in 0.8 x the rock colour.
  glm::vec3 lo(1e9f), hi(-1e9f);
  for (std::uint32_t i = 324; i < 360; ++i) {
    lo = glm::min(lo, m.vertices[i].position);
    hi = glm::max(hi, m.vertices[i].position);
    EXPECT_EQ(m.vertices[i].color, glm::vec3(0.288f, 0.264f, 0.24f));
  }
  EXPECT_EQ(lo, glm::vec3(-0.5f, 0.65f, -0.35f));
  EXPECT_EQ(hi, glm::vec3(0.5f, 0.85f, 0.35f));
  // The fourth wheel (k = 3) sits at (+0.35, 0.25, +0.33).
  EXPECT_NEAR(glm::distance(m.vertices[8 * 36].position, glm::vec3(0.15f, 0.05f, 0.37f)), 0.0f, 1e-6f);
}

TEST(MinecartModel, BoxFallbackIsTheModelWithOrWithoutItsLoad) {
  const assets::Model m = render::buildMinecartModel();
  render::VertexList full, tipped;
  render::addMinecartBoxes(full, glm::mat4(1.0f), true);
  render::addMinecartBoxes(tipped, glm::mat4(1.0f), false);
  ASSERT_EQ(full.size(), m.vertices.size());
  for (std::size_t i = 0; i < full.size(); ++i) EXPECT_EQ(full[i].position, m.vertices[i].position);
  EXPECT_EQ(tipped.size(), 324u);
}

TEST(MinecartModel, PlacementAndTippedPose) {
  game::MineCart cart;
  cart.position = glm::vec3(3, -20, 5);
  cart.yaw = 1.5707964f;
  const glm::mat4 m = render::minecartTransform(cart);
  // Rolling along model +x points along world +z.
  EXPECT_NEAR(glm::distance(apply(m, {1, 0, 0}), glm::vec3(3, -20, 6)), 0.0f, 1e-5f);

  cart.tipped = 1;
  const glm::mat4 t = render::minecartTransform(cart);
  // The hinge at model (0, 0, 0.45) stays where the upright cart has it.
  EXPECT_NEAR(glm::distance(apply(t, {0, 0, 0.45f}), apply(m, {0, 0, 0.45f})), 0.0f, 1e-5f);
  // The open top turns 1.45 rad from up towards the yaw-turned +z side.
  const glm::vec3 top = glm::normalize(glm::vec3(t * glm::vec4(0, 1, 0, 0)));
  const glm::vec3 side = glm::normalize(glm::vec3(m * glm::vec4(0, 0, 1, 0)));
  EXPECT_NEAR(std::acos(glm::dot(top, glm::vec3(0, 1, 0))), 1.45f, 1e-4f);
  EXPECT_GT(glm::dot(top, side), 0.99f * std::sin(1.45f));
}

TEST(MinecartModel, ExportedFileReadsBackEqual) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("orvane_cart_" + std::to_string(::getpid()) + ".smc")).string();
  const assets::Model m = render::buildMinecartModel();
  std::string error;
  ASSERT_TRUE(assets::writeModel(path, m, &error)) << error;
  std::ifstream in(path, std::ios::binary);
  char magic[4] = {};
  in.read(magic, 4);
  EXPECT_EQ(std::string(magic, 4), "SMC2");
  assets::Model back;
  ASSERT_TRUE(assets::readModel(path, back, &error)) << error;
  EXPECT_EQ(back.indices, m.indices);
  EXPECT_EQ(back.boxes, m.boxes);
  EXPECT_EQ(back.groups, m.groups);
  ASSERT_EQ(back.vertices.size(), m.vertices.size());
  for (std::size_t i = 0; i < m.vertices.size(); ++i) {
    EXPECT_EQ(back.vertices[i].position, m.vertices[i].position);
    EXPECT_EQ(back.vertices[i].normal, m.vertices[i].normal);
    EXPECT_EQ(back.vertices[i].color, m.vertices[i].color);
  }
  std::filesystem::remove(path);
}

}  // namespace
