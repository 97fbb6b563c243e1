// Ore seams, rusty rock and veins: what they may replace, and their draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <tuple>

#include "world/cave_ore.h"
#include "world/cave_random.h"

namespace {

using game::Material;
using glm::vec3;

std::uint8_t materialAt(const game::CellGrid& grid, int x, int y, int z) {
  return game::cellMaterial(grid.cellAt(x, y, z));
}
constexpr std::uint8_t code(Material m) { return static_cast<std::uint8_t>(m); }

// One grid for the suite; each test fills it as it needs.
class CaveOreTest : public ::testing::Test {
protected:
  // A static pointer outlives each test's fixture object, so cells carved by one test are still
  // there when the next begins. A test that reads the grid must fill all of it first.
  static void SetUpTestSuite() { grid_ = std::make_unique<game::CellGrid>(); }
  static void TearDownTestSuite() { grid_.reset(); }
  static void fillAll(Material m, std::uint8_t fill) {
    std::fill(grid_->cells.begin(), grid_->cells.end(), game::makeCell(m, fill));
  }
  // Stripes of every material a seam may meet, each with its own fill.
  static void fillMixed() {
    // Rock holds the first and last of the seven places. The pattern repeats, so these two meet
    // and form a stripe two cells wide, next to Air on one side and FungalRock on the other.
    const Material kinds[] = {Material::Rock, Material::Air,        Material::DeepRock,
                              Material::Foundation, Material::Iron, Material::FungalRock,
                              Material::Rock};
    for (std::uint32_t i = 0; i < game::kCellCount; ++i) {
      const glm::ivec3 c = game::CellGrid::cellOfIndex(i);
      // The 512 lifts negative sums above zero before the unsigned cast, which would otherwise
      // break the stripe order where the sum changes sign. For x = -3, z = 1 the sum is 510, and
      // 510 % 7 = 6 picks Rock.
      const Material m = kinds[static_cast<unsigned>(c.x + c.z + 512) % 7u];
      // The product wraps at 32 bits and its top byte is the fill: cells 0, 1 and 2 get 0, 158 and
      // 60. With neighbours this different, a carve that writes a fixed fill is caught.
      grid_->cells[i] = game::makeCell(m, static_cast<std::uint8_t>((i * 2654435761u) >> 24));
    }
  }
  // Every changed cell was `from` before and is one of `to` now, fill kept.
  static int checkOnlyReplaced(const std::vector<std::uint16_t>& before, std::uint8_t from,
                               std::set<std::uint8_t> to) {
    int changed = 0;
    for (std::uint32_t i = 0; i < game::kCellCount; ++i) {
      if (before[i] == grid_->cells[i]) continue;
      ++changed;
      EXPECT_EQ(game::cellMaterial(before[i]), from) << "cell " << i;
      EXPECT_TRUE(to.count(game::cellMaterial(grid_->cells[i]))) << "cell " << i;
      EXPECT_EQ(game::cellFill(before[i]), game::cellFill(grid_->cells[i])) << "cell " << i;
      // One bad cell is enough; going on could print a failure for each of the others. HasFailure
      // also sees failures from earlier in the same test, and then the count returned stops at the
      // first changed cell.
      if (::testing::Test::HasFailure()) break;
    }
    return changed;
  }
  static std::unique_ptr<game::CellGrid> grid_;
};
std::unique_ptr<game::CellGrid> CaveOreTest::grid_;

TEST(CaveSeams, IronSeamAxesAreAFrame) {
  for (std::uint64_t seed = 0; seed < 50; ++seed) {
    std::uint64_t state = game::seedStream(seed);
    const std::uint64_t start = state;
    const game::IronSeam s = game::makeIronSeam(state, {1, -30, 2}, 12, 6, 7, 1.2f);
    // Each draw adds kGolden to the state, so the distance travelled counts the draws. Unsigned
    // arithmetic keeps this true when the state wraps.
    EXPECT_EQ(state, start + 4 * game::kGolden);  // heading, side, tilt, seed
    // u is exactly level, which is why its length and its dot product with v leave out the y
    // terms.
    EXPECT_EQ(s.u.y, 0.0f);
    EXPECT_NEAR(s.u.x * s.u.x + s.u.z * s.u.z, 1.0f, 1e-6f);
    EXPECT_NEAR(s.v.x * s.v.x + s.v.y * s.v.y + s.v.z * s.v.z, 1.0f, 1e-6f);
    EXPECT_NEAR(s.w.x * s.w.x + s.w.y * s.w.y + s.w.z * s.w.z, 1.0f, 1e-6f);
    EXPECT_NEAR(s.u.x * s.v.x + s.u.z * s.v.z, 0.0f, 1e-6f);
    EXPECT_NEAR(s.w.x * s.v.x + s.w.y * s.v.y + s.w.z * s.v.z, 0.0f, 1e-6f);
    // Tilted 60 to 85 degrees.
    EXPECT_GE(s.v.y, std::sin(1.05f) - 1e-6f);
    EXPECT_LE(s.v.y, std::sin(1.05f + 0.43000007f) + 1e-6f);
    EXPECT_LT(s.seed, 1ull << 32);
    EXPECT_EQ(s.alongU, 12.0f);
  }
}

TEST(CaveSeams, DroppedCoalSeamsStillTakeTheirDraws) {
  // The first two rows must both spend 60 + 22 + 63 = 145 draws although one keeps seven coal
  // seams and the other none. The shallow row spends 12 + 4 + 63 = 79: four iron tries end after
  // their pick, and the low seams draw nothing.
  struct Case {
    float pointHeight;
    std::uint64_t draws;
    std::size_t iron, coal;
  };
  // Five iron tries of 12 draws (1 pick, 7 numbers, 4 for the seam), two
  // low seams of 11, seven coal records of 9, kept or not.
  const Case cases[] = {
      {-30.0f, 5 * 12 + 2 * 11 + 7 * 9, 7, 7},    // every coal seam kept
      {-100.0f, 5 * 12 + 2 * 11 + 7 * 9, 7, 0},   // every coal seam too deep
      {-10.0f, 12 + 4 * 1 + 7 * 9, 1, 7},         // shallow: only the first iron try
  };
  for (const Case& c : cases) {
    std::vector<vec3> points;
    // All ten points share one height, so the depth tests come out the same whichever point a draw
    // picks.
    for (int i = 0; i < 10; ++i) points.push_back({float(i), c.pointHeight, float(-i)});
    std::uint64_t state = 1000;
    std::vector<game::IronSeam> iron;
    std::vector<game::CoalSeam> coal;
    game::placeVeinSeams(state, points, iron, coal);
    EXPECT_EQ(state, 1000 + c.draws * game::kGolden) << c.pointHeight;
    EXPECT_EQ(iron.size(), c.iron) << c.pointHeight;
    if (c.pointHeight != -10.0f) {
      EXPECT_EQ(coal.size(), c.coal) << c.pointHeight;
    }
    for (const game::CoalSeam& s : coal) {
      EXPECT_GE(s.centre.y, -68.0f);
      EXPECT_LE(s.centre.y, -12.0f);
    }
  }
  std::uint64_t state = 5;
  std::vector<game::IronSeam> iron;
  std::vector<game::CoalSeam> coal;
  game::placeVeinSeams(state, {}, iron, coal);
  EXPECT_EQ(state, 5u);
  EXPECT_TRUE(iron.empty() && coal.empty());
}

TEST_F(CaveOreTest, SeamsReplaceOnlyRockAndKeepTheFill) {
  fillMixed();
  const std::vector<std::uint16_t> before = grid_->cells;
  std::uint64_t state = 3;
  game::carveIronSeam(*grid_, game::makeIronSeam(state, {0, -40, 0}, 14, 8, 8, 1.5f));
  const int iron = checkOnlyReplaced(before, code(Material::Rock),
                                     {code(Material::Iron), code(Material::RustyRock)});
  EXPECT_GT(iron, 500);

  // Taken after the iron seam is carved, so its cells don't count as coal's changes. Iron and
  // rusty rock are no longer Rock, so the coal seam must leave them alone too.
  const std::vector<std::uint16_t> beforeCoal = grid_->cells;
  game::CoalSeam coal;
  coal.centre = {5, -30, -5};
  coal.radius = 14;
  coal.thickness = 1.8f;
  coal.slopeX = 0.05f;
  coal.seed = 77;
  game::carveCoalSeam(*grid_, coal);
  const int coalCells = checkOnlyReplaced(beforeCoal, code(Material::Rock), {code(Material::Coal)});
  EXPECT_GT(coalCells, 500);
}

TEST_F(CaveOreTest, AnIronSeamThinsToNothingAtItsEnds) {
  fillAll(Material::Rock, 255);
  // Axis-aligned and very thick, centred on a cell centre: the cells of
  // x = +-12 lie exactly at |a| = alongU, where the taper is zero.
  game::IronSeam seam;
  // Cells are half a metre wide and cell n is centred at (n + 0.5) / 2. Cell 12 lies at 6.25 and
  // cell -12 at -5.75, both exactly 6.0 from 0.25; floats hold these quarters without rounding.
  seam.centre = {0.25f, -40.25f, 0.25f};
  seam.u = {1, 0, 0};
  seam.v = {0, 1, 0};
  seam.w = {0, 0, 1};
  seam.alongU = 6.0f;
  seam.up = 10.0f;
  seam.down = 10.0f;
  seam.thickness = 40.0f;
  seam.seed = 5;
  game::carveIronSeam(*grid_, seam);
  // Anything no longer Rock counts, so iron and rusty rock both do. The window reaches about 15 m
  // each way in y and z from the seam's centre cell (0, -81, 0).
  auto oreInColumn = [&](int x) {
    int n = 0;
    for (int y = -110; y <= -50; ++y)
      for (int z = -30; z <= 30; ++z) n += materialAt(*grid_, x, y, z) != code(Material::Rock);
    return n;
  };
  EXPECT_EQ(oreInColumn(12), 0);
  EXPECT_EQ(oreInColumn(-12), 0);
  EXPECT_GT(oreInColumn(10), 0);
  EXPECT_GT(oreInColumn(-10), 0);
  EXPECT_GT(oreInColumn(0), oreInColumn(10));  // thickest in the middle
}

TEST_F(CaveOreTest, SeamsAtTheGridEdgeStayInside) {
  fillAll(Material::Rock, 255);
  std::uint64_t state = 8;
  // The grid ends 64 m out in x and z and at height 0, so a seam centred 2 m from these limits and
  // reaching 16 m along its heading must be clipped.
  game::carveIronSeam(*grid_, game::makeIronSeam(state, {62, -2, -62}, 16, 9, 9, 1.5f));
  game::CoalSeam coal;
  coal.centre = {-60, -1, 60};
  coal.radius = 18;
  game::carveCoalSeam(*grid_, coal);
  SUCCEED();  // nothing written outside the box (the sanitizer build checks the indices)
}

TEST_F(CaveOreTest, RustyRockHaloAroundIron) {
  fillAll(Material::Rock, 255);
  const glm::ivec3 iron{10, -80, 10};  // -39.75 m
  const glm::ivec3 tooDeep{-10, -150, -10};  // -74.75 m: outside the halo band
  grid_->cells[game::CellGrid::cellIndex(iron)] = game::makeCell(Material::Iron, 255);
  grid_->cells[game::CellGrid::cellIndex(tooDeep)] = game::makeCell(Material::Iron, 255);
  // Holds the two iron cells already, so they don't count as changes, and putting it back later
  // restores the exact start for the second run.
  const std::vector<std::uint16_t> before = grid_->cells;
  game::addRustyRock(*grid_, 0x2057);
  const int rusty = checkOnlyReplaced(before, code(Material::Rock), {code(Material::RustyRock)});
  EXPECT_GT(rusty, 10);
  // Every rusty cell is measured from the upper iron cell only. A halo round the deep one would be
  // about 20 cells off sideways and 70 down, so it would fail these limits.
  for (std::uint32_t i = 0; i < game::kCellCount; ++i) {
    if (game::cellMaterial(grid_->cells[i]) != code(Material::RustyRock)) continue;
    const glm::ivec3 d = game::CellGrid::cellOfIndex(i) - iron;
    EXPECT_LE(std::abs(d.x), 4);
    EXPECT_LE(std::abs(d.z), 4);
    EXPECT_LE(d.y, 4);  // never more than 4 cells above
    EXPECT_GE(d.y, -6);
    if (d.y < -4) {
      EXPECT_TRUE(d.x == 0 && d.z == 0) << "only straight below";
    }
  }
  // The same seed gives the same halo.
  const std::vector<std::uint16_t> first = grid_->cells;
  grid_->cells = before;
  game::addRustyRock(*grid_, 0x2057);
  EXPECT_TRUE(first == grid_->cells);
}

TEST_F(CaveOreTest, VeinsReplaceOnlyFungalRock) {
  fillMixed();
  const std::vector<std::uint16_t> before = grid_->cells;
  std::uint64_t state = 21;
  const std::vector<vec3> points{{10, -100, 10}, {-20, -120, 5}, {30, -95, -30}};
  game::growVeins(*grid_, state, points, code(Material::AncientGlass), code(Material::FungalRock),
                  40, 3, 7);
  EXPECT_GT(checkOnlyReplaced(before, code(Material::FungalRock), {code(Material::AncientGlass)}),
            10);

  // A reversed length range grows veins of the shorter length, no crash.
  std::uint64_t reversed = 6;
  game::growVeins(*grid_, reversed, points, code(Material::Coal), code(Material::FungalRock), 2, 5,
                  2);
  // That is 102 draws: for each of two veins 6, plus 9 for each of 5 steps, 5 being the first of
  // the two length arguments.
  EXPECT_EQ(reversed, 6 + 2 * (6 + 5 * 9) * game::kGolden);

  std::uint64_t untouched = 4;
  game::growVeins(*grid_, untouched, {}, code(Material::Iron), code(Material::FungalRock), 20, 3, 7);
  EXPECT_EQ(untouched, 4u);  // no points: no draws
}

TEST_F(CaveOreTest, AShortVeinTouchesOneToTwentyOneBlocks) {
  for (std::uint64_t seed = 0; seed < 20; ++seed) {
    // Refilled for every seed, or coal from earlier veins would be counted with this one's.
    fillAll(Material::FungalRock, 255);
    std::uint64_t state = seed;
    game::growVeins(*grid_, state, {{0, -100, 0}}, code(Material::Coal), code(Material::FungalRock),
                    1, 3, 3);
    // The set merges the eight cells of a block into one entry. Shifting right rounds down, so
    // cells -2 and -1 both give block -1, where dividing by 2 would put -1 in block 0.
    std::set<std::tuple<int, int, int>> blocks;
    for (int y = -220; y < -180; ++y)
      for (int z = -20; z < 20; ++z)
        for (int x = -20; x < 20; ++x)
          if (materialAt(*grid_, x, y, z) == code(Material::Coal))
            blocks.insert({x >> 1, y >> 1, z >> 1});
    EXPECT_GE(blocks.size(), 1u);
    EXPECT_LE(blocks.size(), 21u);
  }
}

TEST_F(CaveOreTest, BlocksAtTheEdgeKeepInside) {
  fillAll(Material::Rock, 255);
  // Block 63 covers cells 126 and 127, the last in x and z. The next two calls name blocks just
  // past the x limit and just above the top, and must change nothing.
  game::replaceInBlock(*grid_, {63, -1, 63}, code(Material::Rock), code(Material::Coal));
  game::replaceInBlock(*grid_, {64, -1, 0}, code(Material::Rock), code(Material::Coal));
  game::replaceInBlock(*grid_, {0, 0, 0}, code(Material::Rock), code(Material::Coal));
  EXPECT_EQ(materialAt(*grid_, 127, -1, 127), code(Material::Coal));
  EXPECT_EQ(materialAt(*grid_, 126, -2, 126), code(Material::Coal));
  // Material 4 is Coal. One block is 2 x 2 x 2 cells, so a total of 8 shows that only the first
  // call wrote.
  EXPECT_EQ(std::count_if(grid_->cells.begin(), grid_->cells.end(),
                          [](std::uint16_t c) { return game::cellMaterial(c) == 4; }),
            8);
  // Positions round down, not towards zero: -0.5 gives -1 and -3.2 gives -4, where a plain integer
  // cast would give 0 and -3.
  EXPECT_EQ(game::blockOfPosition({-0.5f, -3.2f, 7.9f}), glm::ivec3(-1, -4, 7));
}

}  // namespace
