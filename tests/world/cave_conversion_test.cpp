// The cell conversion: fill thresholds, depth materials, the border and the
// thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "cave_field_fixture.h"
#include "world/cave_conversion.h"
#include "world/cave_random.h"
#include "world/cave_tunnels.h"
#include "world/cell_grid.h"

namespace {

using game::Material;

// Checks how a distance and a roughness from the cave field turn into a 16-bit cell of material
// and fill, and which material each depth gives. The single-cell tests write into the fixture's
// shared field, convert just that index and put the defaults back. The last test carves a cave and
// converts the whole grid with pools of different sizes, which must agree cell for cell.
std::uint16_t cell(Material m, int fill) {
  return game::makeCell(m, static_cast<std::uint8_t>(fill));
}

using CaveConversionTest = CaveFieldFixture;

// The cases sit on both sides of each band's edge, where an off-by-one would move a layer: -72 is
// still Rock, -73 already DeepRock.
TEST(CaveDepth, MaterialsByDepth) {
  const struct {
    int metres;
    Material want;
  } cases[] = {{0, Material::Foundation},  {-8, Material::Foundation}, {-9, Material::Rock},
               {-72, Material::Rock},      {-73, Material::DeepRock},  {-80, Material::DeepRock},
               {-81, Material::FungalRock}, {-152, Material::FungalRock}, {-153, Material::Bedrock}};
  for (const auto& c : cases) EXPECT_EQ(game::materialForDepth(c.metres), c.want) << c.metres;
  // Cells are half a metre high. Truncating -8.5 towards zero would give -8 and keep Foundation
  // one cell too deep.
  EXPECT_EQ(game::materialForCellY(-16), Material::Foundation);  // -8 m
  EXPECT_EQ(game::materialForCellY(-17), Material::Rock);        // -8.5 m floors to -9
}

TEST_F(CaveConversionTest, SingleCells) {
  // Roughness 0 switches the wall noise off, so the fill follows d alone.
  struct Case {
    const char* what;
    glm::ivec3 c;
    // Signed metres: negative is carved space, positive is rock, and 1e9 stands where no shape has
    // reached.
    float distance;
    float roughness;
    std::uint16_t want;
  };
  // Cell y halves into metres: -60 is -30 m, so Rock, and -150 is -75 m, so DeepRock. The border
  // rows hold a carved distance of -5 and still expect full rock, while x = 123 and -124 are the
  // outermost columns that open up.
  const Case cases[] = {
      {"untouched at -8 m", {0, -16, 0}, 1e9f, 1.0f, cell(Material::Foundation, 255)},
      {"untouched at -8.5 m", {0, -17, 0}, 1e9f, 1.0f, cell(Material::Rock, 255)},
      {"d exactly 3.5 skips the noise", {10, -60, 10}, 3.5f, 1.0f, cell(Material::Rock, 255)},
      {"fill 127 is air", {10, -60, 10}, -0.0044f, 0.0f, cell(Material::Air, 127)},
      {"fill 128 is rock", {10, -60, 10}, 0.0044f, 0.0f, cell(Material::Rock, 128)},
      {"deep in carved space", {10, -170, 10}, -5.0f, 0.0f, cell(Material::Air, 0)},
      {"deep rock band", {10, -150, 10}, 0.5f, 0.0f, cell(Material::DeepRock, 185)},
      // Near the lift axis in the first room's band the walls stay smooth
      // whatever the roughness.
      {"smooth by the lift", {0, -24, 0}, 0.0044f, 1.0f, cell(Material::Rock, 128)},
      {"border x = 124", {124, -60, 0}, -5.0f, 0.0f, cell(Material::Bedrock, 255)},
      {"border x = -125", {-125, -60, 0}, -5.0f, 0.0f, cell(Material::Bedrock, 255)},
      {"border near the top", {124, -1, 0}, -5.0f, 0.0f, cell(Material::Foundation, 255)},
      {"border z = 124 at -8 m", {0, -16, 124}, -5.0f, 0.0f, cell(Material::Foundation, 255)},
      {"inside at x = 123", {123, -60, 0}, -5.0f, 0.0f, cell(Material::Air, 0)},
      {"inside at x = -124", {-124, -60, 0}, -5.0f, 0.0f, cell(Material::Air, 0)},
      {"bottom layer -305", {0, -305, 0}, -5.0f, 0.0f, cell(Material::Bedrock, 255)},
      {"bottom layer -320", {0, -320, 0}, -5.0f, 0.0f, cell(Material::Bedrock, 255)},
      {"-304 is converted", {0, -304, 0}, -5.0f, 0.0f, cell(Material::Air, 0)},
      {"-304 untouched is fungal rock", {1, -304, 0}, 1e9f, 1.0f, cell(Material::FungalRock, 255)},
  };
  for (const Case& c : cases) {
    const std::uint32_t i = game::CellGrid::cellIndex(c.c);
    field_->distance[i] = c.distance;
    field_->roughness[i] = c.roughness;
    EXPECT_EQ(game::cellFromField(*field_, 42, i), c.want) << c.what;
    field_->distance[i] = 1e9f;
    field_->roughness[i] = 1.0f;
  }
}

TEST_F(CaveConversionTest, WallNoiseMovesTheSurfaceWithTheSeed) {
  // One carved wall cell far from every smooth zone: the noise changes its
  // fill from seed to seed, and the same seed always gives the same value.
  const std::uint32_t i = game::CellGrid::cellIndex({60, -100, -70});
  // Distance 0 puts the surface right at the cell, and roughness keeps its default of 1, so the
  // noise decides the fill.
  field_->distance[i] = 0.0f;
  int differing = 0;
  for (std::uint64_t seed = 0; seed < 16; ++seed) {
    const std::uint16_t v = game::cellFromField(*field_, seed, i);
    EXPECT_EQ(v, game::cellFromField(*field_, seed, i));
    differing += v != cell(Material::FungalRock, 128) && v != cell(Material::Air, 127);
  }
  EXPECT_GT(differing, 8);
  field_->distance[i] = 1e9f;
}

TEST_F(CaveConversionTest, SameCellsForEveryThreadCount) {
  std::uint64_t state = game::seedStream(9);
  std::vector<glm::vec3> mainPath, allPoints, deepPoints;
  // The three carving steps advance one random state, so their order is part of what seed 9
  // produces.
  game::carveShaftRoomsAndRamps(*field_, state, mainPath);
  allPoints = mainPath;
  game::carveBranches(*field_, state, mainPath, allPoints);
  game::carveDeepLevel(*field_, state, deepPoints);

  std::vector<std::uint16_t> one(game::kCellCount), other(game::kCellCount);
  {
    game::WorkerPool serial(1);
    game::convertField(*field_, 9, one.data(), one.size(), serial);
  }
  for (unsigned threads : {4u, 16u, 7u}) {
    // Without this reset, a cell skipped in this pass would keep the previous pass's correct value
    // and go unnoticed.
    std::fill(other.begin(), other.end(), 0xFFFF);
    game::WorkerPool pool(threads);
    game::convertField(*field_, 9, other.data(), other.size(), pool);
    EXPECT_TRUE(one == other) << threads << " threads";
  }
  // The low byte is the fill. An uncarved grid would also match for every thread count, so this
  // proves there was open space to compare.
  EXPECT_GT(std::count_if(one.begin(), one.end(), [](std::uint16_t c) { return (c & 0xFF) == 0; }),
            100000);
}

}  // namespace
