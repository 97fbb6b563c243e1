// The old workings near the player: nothing near the surface, things buried
// in rock hidden until dug out, track with and without sleepers, tipped
// carts without their load, and the timbering of each kind of frame.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <cstring>
#include <set>

#include "player/colliders.h"
#include "render/list_cache.h"
#include "scene/frame_gatherer.h"
#include "scene/old_workings.h"
#include "world/cell_grid.h"

namespace {

// One grid of solid rock shared by the cases, with air carved where a case
// needs it and filled back afterwards.
struct RockGrid : ::testing::Test {
  static game::CellGrid& grid() {
    static game::CellGrid* g = [] {
      auto* made = new game::CellGrid();
      std::fill(made->cells.begin(), made->cells.end(), std::uint16_t{0xFF02});
      return made;
    }();
    return *g;
  }
  void SetUp() override {
    auto& g = grid();
    std::fill(g.cells.begin(), g.cells.end(), std::uint16_t{0xFF02});
    g.featureLists = {};
  }
  // Air in every cell whose centre lies in the box (metres).
  void dig(const glm::vec3& lo, const glm::vec3& hi) {
    for (int y = int(std::floor(lo.y * 2)); y < int(std::ceil(hi.y * 2)); ++y)
      for (int z = int(std::floor(lo.z * 2)); z < int(std::ceil(hi.z * 2)); ++z)
        for (int x = int(std::floor(lo.x * 2)); x < int(std::ceil(hi.x * 2)); ++x)
          if (game::CellGrid::inside({x, y, z})) grid().cells[game::CellGrid::cellIndex({x, y, z})] = 0;
  }
  render::VertexList draw(const glm::vec3& eye, const render::CartPropDrawer& cart = {}) {
    render::VertexList lit;
    render::drawOldWorkings(grid(), eye, cart, lit);
    return lit;
  }
  static game::MineSupport passageFrame(const glm::vec3& at, std::uint8_t style) {
    game::MineSupport f;
    f.position = at;
    f.across = {1, 0, 0};
    f.width = 0.6f;
    f.height = 2.2f;
    f.style = style;
    return f;
  }
};

TEST_F(RockGrid, NothingNearTheSurfaceOrWithoutTimbering) {
  dig({-5, -8, -5}, {5, -3, 5});
  grid().featureLists.carts.push_back({{0, -6, 0}, 0.0f, 0});
  EXPECT_TRUE(draw({0, -5, 0}).empty()) << "no timber structures: nothing at all";
  grid().featureLists.supports.push_back(passageFrame({2, -6, 0}, 0));
  EXPECT_TRUE(draw({0, -3.9f, 0}).empty());
  EXPECT_FALSE(draw({0, -4.0f, 0}).empty());
  EXPECT_TRUE(draw({60, -5, 0}).empty()) << "everything beyond 45 m";
}

TEST_F(RockGrid, CartsShowOnceTheirSpaceIsDugAndTippedCartsHaveNoLoad) {
  grid().featureLists.supports.push_back(passageFrame({20, -30, 20}, 0));  // keeps the lists non-empty, far off
  const glm::vec3 cart(0.25f, -20.0f, 0.25f);
  grid().featureLists.carts.push_back({cart, 0.3f, 0});
  grid().featureLists.carts.push_back({cart + glm::vec3(4, 0, 0), 0.3f, 1});
  dig({-1, -21, -1}, {6, -20, 1});  // the carts' own cells, not the space above them
  EXPECT_TRUE(draw({0, -18, 0}).empty());
  dig({-1, -20, -1}, {6, -19, 1});
  EXPECT_EQ(draw({0, -18, 0}).size(), 360u + 324u) << "box carts: the tipped one without its load";

  std::vector<std::string> skipped;
  const auto lit = draw({0, -18, 0}, [&](const glm::vec3&, const glm::mat3&, const char* skip) {
    skipped.push_back(skip ? skip : "");
    return true;
  });
  EXPECT_TRUE(lit.empty());
  EXPECT_EQ(skipped, (std::vector<std::string>{"", "load"}));
}

TEST_F(RockGrid, TrackHasRailsAndSleepersWhereOpen) {
  grid().featureLists.supports.push_back(passageFrame({20, -30, 20}, 0));
  dig({-1, -10, -1}, {3, -8, 1});
  struct Case {
    const char* name;
    glm::vec3 a, b;
    std::size_t vertices;
  };
  const Case cases[] = {
      {"0.2 m: rails only", {0, -10, 0.25f}, {0.2f, -10, 0.25f}, 72},
      {"1.2 m: sleepers at 0.3 and 1.05", {0, -10, 0.25f}, {1.2f, -10, 0.25f}, 144},
      {"shorter than 0.1 m", {0, -10, 0.25f}, {0.05f, -10, 0.25f}, 0},
      {"one end open, one sleeper in the open", {2.5f, -10, 0.25f}, {5.0f, -10, 0.25f}, 72 + 36},
      {"both ends buried", {5.0f, -10, 0.25f}, {7.0f, -10, 0.25f}, 0},
      {"standing straight up: no across, not track", {0.5f, -10, 0.25f}, {0.5f, -9, 0.25f}, 0},
  };
  for (const Case& c : cases) {
    grid().featureLists.rails = {{c.a, c.b}};
    const auto lit = draw({0, -9, 0});
    EXPECT_EQ(lit.size(), c.vertices) << c.name;
  }
  grid().featureLists.rails = {{{0, -10, 0.25f}, {1.2f, -10, 0.25f}}};
  const auto lit = draw({0, -9, 0});
  // The first sleeper's centre is 0.3 m along, 0.04 m up, 0.45 m either side.
  glm::vec3 lo(1e9f), hi(-1e9f);
  for (std::size_t i = 72; i < 108; ++i) lo = glm::min(lo, lit[i].position), hi = glm::max(hi, lit[i].position);
  EXPECT_NEAR((lo.x + hi.x) * 0.5f, 0.3f, 1e-5f);
  EXPECT_NEAR((lo.z + hi.z) * 0.5f, 0.25f, 1e-5f);
  EXPECT_NEAR(hi.z - lo.z, 0.9f, 1e-5f);
  for (std::size_t i = 108; i < 144; ++i) lo = glm::min(lo, lit[i].position), hi = glm::max(hi, lit[i].position);
}

TEST_F(RockGrid, FramesOverShaftsAndAcrossPassages) {
  dig({-4, -15, -4}, {4, -10, 4});
  game::MineSupport shaft;
  shaft.position = {0, -12, 0};
  shaft.width = 1.25f;
  shaft.overShaft = 1;
  grid().featureLists.supports = {shaft};
  auto lit = draw({0, -11, 0});
  ASSERT_EQ(lit.size(), 4u * 36);
  EXPECT_NEAR(lit[0].position.y, -12.0f + 0.08f - 0.1f, 1e-4f) << "lies at the frame's height";
  struct Case {
    std::uint8_t style;
    std::size_t beams;
  };
  for (const Case& c : {Case{0, 3}, Case{1, 4}, Case{2, 2}, Case{3, 2}}) {
    grid().featureLists.supports = {passageFrame({0, -14.5f, 0}, c.style)};
    EXPECT_EQ(draw({0, -11, 0}).size(), c.beams * 36) << "style " << int(c.style);
  }
  // Buried: the point 1.2 m above the frame's foot is rock.
  grid().featureLists.supports = {passageFrame({0, -17, 0}, 0)};
  EXPECT_TRUE(draw({0, -11, 0}).empty());
}

// The frames and track are kept from one drawing to the next: a walk that
// brings one into reach, a dig that frees one, a change of the lists or a
// frame filled back in each draw what that state draws on its own, and
// what was there before is appended to, not replaced.
TEST_F(RockGrid, KeptDrawingsFollowTheWalkTheDigsAndTheLists) {
  dig({-4, -15, -4}, {30, -10, 4});
  grid().featureLists.supports = {passageFrame({0, -14.5f, 0}, 1), passageFrame({25, -14.5f, 0}, 0)};
  grid().featureLists.rails = {{{0, -14.5f, 1.25f}, {1.2f, -14.5f, 1.25f}}};
  const auto near = draw({-21, -12, 0});  // the far frame is 46 m off
  const auto both = draw({-10, -12, 0});
  ASSERT_EQ(near.size(), 4u * 36 + 144);
  EXPECT_EQ(both.size(), near.size() + 3u * 36);
  EXPECT_EQ(draw({-21, -12, 0}).size(), near.size()) << "the far frame out of reach again";

  // Already listed vertices stay ahead of the workings.
  render::VertexList lit(5);
  render::drawOldWorkings(grid(), {-21, -12, 0}, {}, lit);
  ASSERT_EQ(lit.size(), 5 + near.size());
  for (std::size_t i = 0; i < near.size(); ++i) ASSERT_EQ(lit[5 + i].position, near[i].position);

  // The frame buried, then dug out again.
  auto fill = [&](std::uint16_t cell) {
    for (int z = -6; z < 2; ++z)
      for (int x = -6; x < 6; ++x) grid().cells[game::CellGrid::cellIndex({x, -27, z})] = cell;
  };
  fill(0xFF02);
  EXPECT_EQ(draw({-21, -12, 0}).size(), 144u) << "the track alone";
  fill(0);
  EXPECT_EQ(draw({-21, -12, 0}).size(), near.size());

  // The same number of frames in reach, moved: drawn where they are now.
  grid().featureLists.supports[0].position.x += 0.5f;
  const auto moved = draw({-21, -12, 0});
  ASSERT_EQ(moved.size(), near.size());
  EXPECT_NEAR(moved[0].position.x, near[0].position.x + 0.5f, 1e-5f);
  // Sleepers buried under the track: fewer drawn.
  grid().featureLists.supports[0].position.x -= 0.5f;
  for (int z = 2; z < 3; ++z)
    for (int x = 0; x < 3; ++x) grid().cells[game::CellGrid::cellIndex({x, -29, z})] = 0xFF02;
  EXPECT_EQ(draw({-21, -12, 0}).size(), near.size() - 2u * 36) << "both sleepers' tops in rock";
}

// The frames and track are a lit part of their own, held where their kept
// drawing is rather than copied into the list, under its stamp, which the
// renderer trusts in place of comparing the vertices: it holds while the
// drawing stays the same and is new each time the drawing is made anew. The
// carts after them are a part without. Whatever the renderer keeps, each
// frame draws the list as it stands, the walk's and the digs' changes
// included.
TEST_F(RockGrid, KeptDrawingIsAStampedPartNewWhenDrawnAnew) {
  dig({-4, -15, -4}, {30, -10, 4});
  grid().featureLists.supports = {passageFrame({0, -14.5f, 0}, 1), passageFrame({25, -14.5f, 0}, 0)};
  grid().featureLists.rails = {{{0, -14.5f, 1.25f}, {1.2f, -14.5f, 1.25f}}};
  grid().featureLists.carts.push_back({{2, -14.5f, -2}, 0.3f, 0});
  auto fill = [&](std::uint16_t cell) {
    for (int z = -6; z < 2; ++z)
      for (int x = -6; x < 6; ++x) grid().cells[game::CellGrid::cellIndex({x, -27, z})] = cell;
  };
  struct Step {
    const char* name;
    glm::vec3 eye;
    std::function<void()> change;
    bool drawnAnew;
  };
  const Step steps[] = {
      {"the first drawing", {-21, -12, 0}, [] {}, true},
      {"nothing changed", {-21, -12, 0}, [] {}, false},
      {"a step that brings nothing into reach", {-20, -12, 0}, [] {}, false},
      {"the far frame comes into reach", {-10, -12, 0}, [] {}, true},
      {"the far frame out of reach again", {-21, -12, 0}, [] {}, true},
      {"a frame buried", {-21, -12, 0}, [&] { fill(0xFF02); }, true},
      {"still buried", {-21, -12, 0}, [] {}, false},
      {"the frame dug free", {-21, -12, 0}, [&] { fill(0); }, true},
  };
  render::FrameGatherer parts;
  render::ListCache cache;  // the renderer's, kept over the steps
  std::set<std::uint64_t> seen;
  std::uint64_t last = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    const render::VertexList alone = draw(step.eye, [](const glm::vec3&, const glm::mat3&, const char*) {
      return true;  // the carts as props: the frames and track alone
    });
    const render::VertexList whole = draw(step.eye);  // as a list alone gets it, copied
    parts.beginDynamic();
    render::VertexList lit(3);  // what an earlier source drew
    parts.markParts(0, 0);
    parts.markParts(lit.size(), 0);
    render::drawOldWorkings(grid(), step.eye, {}, lit, &parts);
    const std::uint32_t end = 3 + static_cast<std::uint32_t>(alone.size());
    ASSERT_EQ(parts.litParts(), (std::vector<std::uint32_t>{0, 3, end}));
    ASSERT_EQ(lit.size(), 3u + 360u) << "the box cart after the frames and track, which are held";
    ASSERT_EQ(parts.litHeld().size(), 1u);
    EXPECT_EQ(parts.litHeld()[0].at, 3u);
    EXPECT_EQ(parts.litHeldCount(), alone.size());
    render::VertexList drawn;
    render::joinHeld(lit.data(), lit.size(), parts.litHeld(), drawn);
    ASSERT_EQ(drawn.size(), 3u + whole.size());
    ASSERT_EQ(std::memcmp(drawn.data() + 3, whole.data(), whole.size() * sizeof(render::StaticVertex)), 0);
    // What the renderer draws of it: every triangle of the list as it stands.
    cache.update(lit.data(), lit.size(), parts.litParts(), parts.litPartStamps(), parts.litHeld());
    render::ListSelection chosen;
    render::selectListRuns(cache, {}, nullptr, false, glm::vec3(0.0f), 0.1f, false, chosen);
    render::VertexList shared, shown;
    for (const render::ListPart& p : cache.parts()) shared.insert(shared.end(), p.mesh.vertices.begin(), p.mesh.vertices.end());
    for (std::uint32_t i : chosen.indices) shown.push_back(shared.at(i));
    ASSERT_EQ(shown.size(), drawn.size());
    EXPECT_EQ(std::memcmp(shown.data(), drawn.data(), drawn.size() * sizeof(render::StaticVertex)), 0);
    const std::vector<std::uint64_t>& stamps = parts.litPartStamps();
    ASSERT_EQ(stamps.size(), 3u);
    EXPECT_EQ(stamps[0], 0u);
    EXPECT_EQ(stamps[2], 0u) << "the carts are drawn anew each frame";
    ASSERT_NE(stamps[1], 0u);
    if (step.drawnAnew) {
      EXPECT_TRUE(seen.insert(stamps[1]).second) << "a stamp no earlier drawing had";
    } else {
      EXPECT_EQ(stamps[1], last);
    }
    last = stamps[1];
  }
}

}  // namespace
