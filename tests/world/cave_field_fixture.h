#pragma once
// One distance field per test suite: 160 MiB is too much to build per test.
// Each test leaves it as it was made.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "world/cave_field.h"
#include "world/cell_grid.h"

class CaveFieldFixture : public ::testing::Test {
protected:
  static void SetUpTestSuite() { field_ = std::make_unique<game::CaveField>(); }
  static void TearDownTestSuite() { field_.reset(); }
  void TearDown() override {
    std::fill(field_->distance.begin(), field_->distance.end(), 1e9f);
    std::fill(field_->roughness.begin(), field_->roughness.end(), 1.0f);
  }
  static float distanceAt(const glm::ivec3& c) {
    return field_->distance[game::CellGrid::cellIndex(c)];
  }
  static float roughnessAt(const glm::ivec3& c) {
    return field_->roughness[game::CellGrid::cellIndex(c)];
  }
  static inline std::unique_ptr<game::CaveField> field_;
};
