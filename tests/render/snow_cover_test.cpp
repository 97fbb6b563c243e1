// Where the snow covers the ground: the squares of a height field that
// cover their cells, the sides where a line of sight may slip under the
// snow, and the test of a box of ground against both.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>

#include "render/mesh_index.h"
#include "render/snow_cover.h"

namespace {

using render::StaticVertex;

// A height field of squares `step` cells of 0.5 m a side over
// [x0, x0 + n * step * 0.5) x [z0, ...), two triangles each split as the
// snow's mesh splits them; `height` gives each corner's height (by grid
// index) and `drawn` whether a square is there at all.
struct Field {
  float x0 = -16.0f, z0 = -16.0f;
  int n = 64, step = 1;
  std::function<float(int, int)> height = [](int, int) { return 0.3f; };
  std::function<bool(int, int)> drawn = [](int, int) { return true; };
};

void addField(const Field& f, std::vector<StaticVertex>& list) {
  const float size = 0.5f * static_cast<float>(f.step);
  for (int j = 0; j < f.n; ++j) {
    for (int i = 0; i < f.n; ++i) {
      if (!f.drawn(i, j)) continue;
      auto v = [&](int di, int dj) {
        const int gi = (i + di) * f.step, gj = (j + dj) * f.step;
        return StaticVertex{{f.x0 + size * static_cast<float>(i + di), f.height(gi, gj), f.z0 + size * static_cast<float>(j + dj)},
                            {0, 1, 0},
                            {1, 1, 1}};
      };
      const StaticVertex a = v(0, 0), b = v(1, 0), c = v(0, 1), d = v(1, 1);
      list.insert(list.end(), {a, d, b, a, c, d});
    }
  }
}

render::SnowCover coverOf(const std::vector<StaticVertex>& list) {
  render::PreparedMesh prepared;
  render::prepareMesh(list, prepared);
  return render::buildSnowCover(prepared.mesh);
}

glm::mat4 projection() { return glm::perspectiveRH_ZO(glm::radians(60.0f), 16.0f / 9.0f, 0.04f, 900.0f); }

// An 8 m tile of flat ground at y = 0 with its low corner at (x, z).
struct Tile {
  glm::vec3 low, high;
};
Tile tileAt(float x, float z) { return {{x, 0.0f, z}, {x + 8.0f, 0.0f, z + 8.0f}}; }

TEST(SnowCover, ASquareCoversItsCellsOnlyWhenBothHalvesFaceUp) {
  std::vector<StaticVertex> list;
  addField({}, list);
  const render::SnowCover whole = coverOf(list);
  ASSERT_FALSE(whole.empty());
  EXPECT_EQ(whole.side, 64);
  EXPECT_FLOAT_EQ(whole.originX, -16.0f);
  EXPECT_FLOAT_EQ(whole.top, 0.3f);
  EXPECT_FLOAT_EQ(whole.lowest[0][10 * 64 + 10], 0.3f);
  // Inside, every side meets a square like it; at the field's edge they are open.
  EXPECT_EQ(whole.open[0][10 * 64 + 10], -std::numeric_limits<float>::infinity());
  EXPECT_FLOAT_EQ(whole.open[0][10 * 64 + 0], 0.3f);

  // One half of square (10, 10) left out, and one turned to face down:
  // neither square covers, and the sides beside them are open.
  std::vector<StaticVertex> holed;
  for (std::size_t t = 0; t < list.size(); t += 3) {
    const std::size_t square = t / 6;
    if (square == 10 * 64 + 10 && t % 6 == 0) continue;
    holed.insert(holed.end(), list.begin() + static_cast<std::ptrdiff_t>(t), list.begin() + static_cast<std::ptrdiff_t>(t) + 3);
  }
  render::SnowCover hole = coverOf(holed);
  EXPECT_EQ(hole.lowest[0][10 * 64 + 10], -std::numeric_limits<float>::infinity());
  EXPECT_FLOAT_EQ(hole.open[0][10 * 64 + 11], 0.3f);
  EXPECT_FLOAT_EQ(hole.lowest[0][10 * 64 + 12], 0.3f);
  // A field of anything but grid squares covers nothing.
  std::vector<StaticVertex> slanted = list;
  for (auto& v : slanted) v.position.x += 0.1f * v.position.z;
  EXPECT_TRUE(coverOf(slanted).empty() || coverOf(slanted).lowest[0][10 * 64 + 10] == -std::numeric_limits<float>::infinity());
}

TEST(SnowCover, GroundIsLeftOutOnlyWhereEveryLineOfSightMeetsTheSnowFirst) {
  const glm::mat4 proj = projection();
  const glm::vec3 eye(0.0f, 1.55f, 14.0f);
  struct Case {
    const char* name;
    Field field;
    Tile tile;
    glm::vec3 eye;
    bool hidden;
  };
  Field thick;
  Field thin;  // snow 2 mm over the ground: too near it in depth 20 m off
  thin.height = [](int, int) { return 0.002f; };
  Field gapBefore;  // bare ground between the eye and the tile, under the sight lines
  gapBefore.drawn = [](int, int j) { return j < 44 || j > 45; };
  Field gapBehind;  // the same well beyond the tile, which no sight line crosses
  gapBehind.drawn = [](int, int j) { return j > 1; };
  Field partly;  // part of the tile bare
  partly.drawn = [](int i, int j) { return !(i == 20 && j == 20); };
  Field dipping;  // snow under the ground over one cell of the tile
  dipping.height = [](int i, int j) { return i == 21 && j == 21 ? -0.1f : 0.3f; };
  Field drift;  // a drift higher than the eye
  drift.height = [](int i, int j) { return i == 60 && j == 2 ? 1.8f : 0.3f; };
  const Tile tile = tileAt(-4.0f, -8.0f);  // cells 24..39 x 16..31, 18-26 m from the eye
  for (const Case& c : {Case{"under thick snow", thick, tile, eye, true},
                        Case{"under snow too thin for the depths", thin, tile, eye, false},
                        Case{"bare ground before it", gapBefore, tile, eye, false},
                        Case{"bare ground behind it", gapBehind, tile, eye, true},
                        Case{"partly bare", partly, tileAt(-6.0f, -8.0f), eye, false},
                        Case{"snow dipping under it", dipping, tileAt(-6.0f, -8.0f), eye, false},
                        Case{"the eye under a drift's top", drift, tile, eye, false},
                        Case{"the eye in the snow", thick, tile, glm::vec3(0.0f, 0.2f, 14.0f), false},
                        Case{"off the field's edge", thick, tileAt(12.0f, -8.0f), eye, false}}) {
    SCOPED_TRACE(c.name);
    std::vector<StaticVertex> list;
    addField(c.field, list);
    const render::SnowCover cover = coverOf(list);
    EXPECT_EQ(render::groundUnderSnow(cover, c.tile.low, c.tile.high, c.eye, proj), c.hidden);
  }
  // Any projection but a 0..1-depth perspective is not trusted.
  std::vector<StaticVertex> list;
  addField(thick, list);
  const render::SnowCover cover = coverOf(list);
  EXPECT_FALSE(render::groundUnderSnow(cover, tile.low, tile.high, eye, glm::orthoRH_ZO(-10.f, 10.f, -10.f, 10.f, 0.1f, 100.f)));
  EXPECT_FALSE(render::groundUnderSnow(render::SnowCover{}, tile.low, tile.high, eye, proj));
}

TEST(SnowCover, WhereSquaresOfTwoSizesMeetTheSideIsOpenToTheSnowsHeight) {
  // Fine squares (0.5 m) over z < 0 and coarse ones (1 m) beyond, the fine
  // ones' corners on the seam between the coarse ones' as the snow's rings
  // do: a thin crack can open there on screen, so a line of sight low
  // enough may pass under the snow at the seam.
  std::vector<StaticVertex> list;
  Field fine;
  fine.n = 64;
  fine.z0 = -32.0f;
  Field coarse;
  coarse.step = 2;
  coarse.n = 32;
  coarse.z0 = 0.0f;
  coarse.x0 = -16.0f;
  addField(fine, list);
  addField(coarse, list);
  const render::SnowCover cover = coverOf(list);
  ASSERT_FALSE(cover.empty());
  // Cells at z just below and above the seam (z = 0) are open; far from it not.
  const auto at = [&](float x, float z) {
    const int i = static_cast<int>(std::floor((x - cover.originX) / 0.5f)), j = static_cast<int>(std::floor((z - cover.originZ) / 0.5f));
    return static_cast<std::size_t>(j * cover.side + i);
  };
  EXPECT_FLOAT_EQ(cover.open[0][at(0.25f, -0.25f)], 0.3f);
  EXPECT_FLOAT_EQ(cover.open[0][at(0.25f, 0.25f)], 0.3f);
  EXPECT_EQ(cover.open[0][at(0.25f, -4.25f)], -std::numeric_limits<float>::infinity());
  EXPECT_FLOAT_EQ(cover.lowest[0][at(0.25f, 0.25f)], 0.3f);
  // Ground just past the seam, seen across it, stays; ground whose lines of
  // sight climb above the snow before they reach the seam is left out.
  const glm::mat4 proj = projection();
  EXPECT_FALSE(render::groundUnderSnow(cover, {-2.0f, 0.0f, -10.0f}, {2.0f, 0.0f, -6.0f}, {0.0f, 1.55f, 10.0f}, proj));
  EXPECT_TRUE(render::groundUnderSnow(cover, {-2.0f, 0.0f, -10.0f}, {2.0f, 0.0f, -6.0f}, {0.0f, 1.55f, -20.0f}, proj));
}

}  // namespace
