// The town as the frame draws it: the cut below the shaft, trees and hay by
// their felling and regrowth, a site's construction block, the turning of a
// finished building by its site, the Corral's fence and trough, the gate's strokes, the
// heart and the marking outlines.
#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <cmath>
#include <functional>

#include "render/list_cache.h"
#include "scene/frame_gatherer.h"
#include "scene/town_buildings.h"
#include "scene/town_scenery.h"
#include "town/town.h"
#include "town/trees.h"

namespace {

using render::VertexList;

struct Bounds {
  glm::vec3 lo{1e9f}, hi{-1e9f};
};
Bounds bounds(const VertexList& list, std::size_t from = 0, std::size_t to = ~std::size_t{0}) {
  Bounds b;
  for (std::size_t i = from; i < std::min(to, list.size()); ++i) {
    b.lo = glm::min(b.lo, list[i].position);
    b.hi = glm::max(b.hi, list[i].position);
  }
  return b;
}

town::Site site(town::Building kind, int px, int pz, int turns, bool finished) {
  town::Site s;
  s.building = static_cast<std::uint8_t>(kind);
  s.plotX = px;
  s.plotZ = pz;
  s.turns = static_cast<std::uint8_t>(turns);
  s.finished = finished;
  return s;
}

// One frame of the town with a fixture's state.
struct TownFrame {
  town::Town town;
  std::vector<std::int32_t> treesCut, hayCut;
  std::vector<float> doors;
  render::TownSceneryInput in;
  VertexList lit, glow;
  std::vector<render::Light> lights;
  TownFrame() {
    in.town = &town;
    in.treesCut = &treesCut;
    in.hayCut = &hayCut;
    in.doorAngles = &doors;
    in.costTotals.fill(20);
  }
  void draw() {
    lit.clear();
    glow.clear();
    lights.clear();
    render::drawTownScenery(in, lit, glow, lights);
  }
};

TEST(TownScenery, NothingBelowTwentyMetresDown) {
  TownFrame f;
  f.town.sites.push_back(site(town::Building::Forge, 2, 2, 0, true));
  f.in.eye = {0, -20.5f, 0};
  f.draw();
  EXPECT_TRUE(f.lit.empty());
  EXPECT_TRUE(f.glow.empty());
  f.in.eye = {0, -19.5f, 0};
  f.draw();
  EXPECT_GT(f.lit.size(), 1000u);
  EXPECT_FALSE(f.glow.empty());
}

TEST(TownScenery, TreesStandFellAndRegrow) {
  TownFrame f;
  VertexList all;
  render::drawTrees(f.in, all);
  const std::size_t standing = all.size();
  struct Case {
    std::vector<std::int32_t> cut;
    std::int32_t expedition;
    bool stump;
  };
  const Case cases[] = {
      {{}, 5, false},          // beyond the list: standing
      {{-1}, 5, false},        // never felled
      {{5}, 5, true}, {{5}, 6, true}, {{5}, 7, true},
      {{5}, 8, false},         // three expeditions later it stands again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expedition);
    f.treesCut = c.cut;
    f.in.expedition = c.expedition;
    VertexList lit;
    render::drawTrees(f.in, lit);
    if (!c.stump) {
      EXPECT_EQ(lit.size(), standing);
      continue;
    }
    // Tree 0 (bare, three branches with two twigs each) became a stump of
    // two boxes standing half a metre high.
    EXPECT_EQ(lit.size(), standing - 10 * 36 + 2 * 36);
    const Bounds b = bounds(lit, 0, 72);
    EXPECT_NEAR(b.hi.y, 0.515f, 1e-4f);
    EXPECT_NEAR((b.lo.x + b.hi.x) * 0.5f, town::trees()[0].position.x, 0.01f);
  }
}

TEST(TownScenery, HayIsCutRegrowsAndIsSkippedFarAway) {
  TownFrame f;
  VertexList lit;
  render::drawHay(f.in, lit);
  EXPECT_EQ(lit.size(), static_cast<std::size_t>(town::kHayPatchCount) * 8 * 36);
  f.hayCut = {5};
  f.in.expedition = 6;
  lit.clear();
  render::drawHay(f.in, lit);
  EXPECT_EQ(lit.size(), static_cast<std::size_t>(town::kHayPatchCount) * 8 * 36 - 7 * 36);
  EXPECT_NEAR(bounds(lit, 0, 36).hi.y, 0.1f, 1e-5f) << "stubble";
  f.in.expedition = 7;
  lit.clear();
  render::drawHay(f.in, lit);
  EXPECT_EQ(lit.size(), static_cast<std::size_t>(town::kHayPatchCount) * 8 * 36);
  f.in.eye = {600, 0, 0};
  lit.clear();
  render::drawHay(f.in, lit);
  EXPECT_TRUE(lit.empty());
}

// The whole town's frames keep their trees and hay from one to the next:
// a felling, a cut, an expedition or a walk far off shows in the very next
// frame just as the trees and hay draw it on their own.
TEST(TownScenery, FramesShowTreesAndHayAsTheyStandNow) {
  TownFrame f;
  auto treesAndHay = [&] {
    VertexList lit;
    render::drawTrees(f.in, lit);
    render::drawHay(f.in, lit);
    return lit;
  };
  // Two frames of the same state: the first draws anew, the second copies.
  auto framed = [&] {
    f.draw();
    const VertexList once = f.lit;
    f.draw();
    EXPECT_EQ(f.lit.size(), once.size());
    return f.lit;
  };
  auto contains = [](const VertexList& frame, const VertexList& part) {
    // The trees and hay lie in the frame's lit list as one run.
    const auto at = std::search(frame.begin(), frame.end(), part.begin(), part.end(), [](const auto& a, const auto& b) {
      return a.position == b.position && a.normal == b.normal && a.color == b.color;
    });
    return at != frame.end();
  };
  const VertexList first = framed();
  const std::size_t rest = first.size() - treesAndHay().size();  // all but the trees and hay
  ASSERT_TRUE(contains(first, treesAndHay()));
  struct Step {
    const char* name;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"tree 0 felled", [&] { f.treesCut = {5}; f.in.expedition = 5; }},
      {"and hay 3 cut", [&] { f.hayCut = {-1, -1, -1, 5}; }},
      {"two expeditions later, the hay grown back", [&] { f.in.expedition = 7; }},
      {"far off, beyond the hay", [&] { f.in.eye = {600, 0, 0}; }},
      {"back, all regrown", [&] { f.in.eye = {0, 0, 0}; f.in.expedition = 9; }},
  };
  std::size_t before = first.size();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    const VertexList now = framed();
    const VertexList part = treesAndHay();
    EXPECT_TRUE(contains(now, part));
    EXPECT_EQ(now.size(), rest + part.size());
    EXPECT_NE(now.size(), before);
    before = now.size();
  }
}

TEST(TownBuildings, ConstructionBlockRisesWithDeliveries) {
  render::BuildingDrawInput in;
  in.costTotal = 20;
  town::Site s = site(town::Building::Forge, 1, 2, 0, false);
  VertexList lit;
  render::drawConstruction(s, in, lit);
  EXPECT_EQ(lit.size(), 4u * 36) << "only the stakes";
  s.delivered[game::ItemKind::Coal] = 6;
  s.delivered[game::ItemKind::Iron] = 4;
  lit.clear();
  render::drawConstruction(s, in, lit);
  ASSERT_EQ(lit.size(), 5u * 36);
  const Bounds block = bounds(lit, 4 * 36);
  EXPECT_NEAR(block.lo.y, 0.1f, 1e-5f);
  EXPECT_NEAR(block.hi.y, 0.9f, 1e-5f);
  EXPECT_NEAR(block.lo.x, 9.0f - 1.6f, 1e-5f);
  EXPECT_NEAR(block.hi.z, 15.0f + 1.6f, 1e-5f);
  in.costTotal = 0;
  lit.clear();
  render::drawConstruction(s, in, lit);
  EXPECT_EQ(lit.size(), 4u * 36) << "a free building shows no block";
}

TEST(TownBuildings, FinishedBuildingsTurnWithTheirSite) {
  // The Forge's chimney is the only part above the roof; it stands at the
  // local back right (1.5, -1.5) and turns with the site.
  struct Case {
    int turns;
    float dx, dz;
  };
  const Case cases[] = {{0, 1.5f, -1.5f}, {1, 1.5f, 1.5f}, {2, -1.5f, 1.5f}, {3, -1.5f, -1.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.turns);
    TownFrame f;
    f.town.sites.push_back(site(town::Building::Forge, 2, -3, c.turns, true));
    VertexList lit, glow;
    std::vector<render::Light> lights;
    render::drawSites(f.in, lit, glow, lights);
    Bounds chimney;
    for (const auto& v : lit) {
      if (v.position.y > 3.85f) {
        chimney.lo = glm::min(chimney.lo, v.position);
        chimney.hi = glm::max(chimney.hi, v.position);
      }
    }
    EXPECT_NEAR((chimney.lo.x + chimney.hi.x) * 0.5f, 15.0f + c.dx, 1e-4f);
    EXPECT_NEAR((chimney.lo.z + chimney.hi.z) * 0.5f, -15.0f + c.dz, 1e-4f);
    // The forge fire glows inside, turned too: local (-1.4, -1.9).
    const Bounds fire = bounds(glow);
    const glm::vec2 local = c.turns == 0   ? glm::vec2(-1.4f, -1.9f)
                            : c.turns == 1 ? glm::vec2(1.9f, -1.4f)
                            : c.turns == 2 ? glm::vec2(1.4f, 1.9f)
                                           : glm::vec2(-1.9f, 1.4f);
    EXPECT_NEAR((fire.lo.x + fire.hi.x) * 0.5f, 15.0f + local.x, 1e-4f);
    EXPECT_NEAR((fire.lo.z + fire.hi.z) * 0.5f, -15.0f + local.y, 1e-4f);
  }
}

TEST(TownBuildings, EveryKindDrawsAndTheStorehouseIsLeftToTheLift) {
  for (int kind = 0; kind < town::kBuildingCount; ++kind) {
    SCOPED_TRACE(kind);
    render::BuildingDrawInput in;
    VertexList lit, glow;
    render::drawBuilding(site(static_cast<town::Building>(kind), 0, 1, 0, true), in, lit, glow);
    if (kind == static_cast<int>(town::Building::Storehouse)) {
      EXPECT_TRUE(lit.empty());
    } else {
      EXPECT_GT(lit.size(), 15u * 36);
    }
  }
}

TEST(TownBuildings, TroughHayFollowsTheStock) {
  const town::Site corral = site(town::Building::Corral, 0, 0, 0, true);
  auto hayTop = [&](int hay) {
    render::BuildingDrawInput in;
    in.stockHay = hay;
    VertexList with, without;
    render::drawCorral(corral, in, with);
    in.stockHay = 0;
    render::drawCorral(corral, in, without);
    // The hay box is the only difference; find it where the lists part.
    std::size_t at = 0;
    while (at < without.size() && with[at].position == without[at].position) ++at;
    EXPECT_EQ(with.size(), without.size() + 36);
    return bounds(with, at, at + 36).hi.y;
  };
  EXPECT_NEAR(hayTop(15), 0.34f + 0.065f + 0.065f + 0.005f, 1e-5f);
  EXPECT_NEAR(hayTop(300), 0.34f + 0.13f + 0.13f + 0.005f, 1e-5f);
}

TEST(TownBuildings, CorralFencePostsStandAlongTheWalls) {
  // Plot (0, 0): centre (3, 3). The fence posts are the boxes 1.3 m tall in
  // the post colour; each run along a wall gets ceil(length / 1.4) spans.
  render::BuildingDrawInput in;
  VertexList lit;
  render::drawCorral(site(town::Building::Corral, 0, 0, 0, true), in, lit);
  std::vector<glm::vec2> posts;
  for (std::size_t at = 0; at + 36 <= lit.size(); at += 36) {
    const Bounds b = bounds(lit, at, at + 36);
    if (lit[at].color == glm::vec3(0.315f, 0.225f, 0.135f) && std::fabs(b.hi.y - 1.3f) < 1e-4f && b.lo.y > -1e-4f) {
      posts.push_back({0.5f * (b.lo.x + b.hi.x) - 3.0f, 0.5f * (b.lo.z + b.hi.z) - 3.0f});
    }
  }
  ASSERT_EQ(posts.size(), 5u + 5u + 5u + 3u + 3u) << "back and sides in four spans, the front pieces in two";
  const auto near = [](glm::vec2 a, glm::vec2 b) { return glm::length(a - b) < 1e-4f; };
  const glm::vec2 expected[] = {
      {-2.7f, -2.66f}, {-1.35f, -2.66f}, {0.0f, -2.66f}, {1.35f, -2.66f}, {2.7f, -2.66f},  // back, 1.35 m apart
      {-2.66f, -2.7f}, {-2.66f, 2.7f}, {2.66f, 0.0f},                                     // sides
      {-2.7f, 2.66f}, {-1.8f, 2.66f}, {-0.9f, 2.66f}, {0.9f, 2.66f}, {2.7f, 2.66f},        // front pieces, 0.9 m apart
  };
  for (const glm::vec2& e : expected) {
    EXPECT_TRUE(std::any_of(posts.begin(), posts.end(), [&](glm::vec2 p) { return near(p, e); })) << e.x << ' ' << e.y;
  }
}

TEST(TownScenery, GateStrokesPulseOnBothLeaves) {
  VertexList lit, glow;
  render::drawGate(nullptr, 0.0f, lit, glow);
  ASSERT_EQ(glow.size(), 14u * 36);
  for (int i = 0; i < 14; ++i) {
    const Bounds b = bounds(glow, static_cast<std::size_t>(i) * 36, static_cast<std::size_t>(i + 1) * 36);
    const float x = (b.lo.x + b.hi.x) * 0.5f;
    if (i % 2 == 1) {
      EXPECT_TRUE(x >= 0.45f && x <= 2.05f) << i << " " << x;
    } else {
      EXPECT_TRUE(x >= -2.05f && x <= -0.45f) << i << " " << x;
    }
    EXPECT_NEAR((b.lo.y + b.hi.y) * 0.5f, 0.8f + 0.55f * (i / 2), 1e-5f);
  }
  EXPECT_NEAR(glow[0].color.y, 0.18f * 0.8f, 1e-6f);
  // Later frames keep the strokes where they were and only change their brightness with the pulse.
  for (const float time : {1.0f, 2.244f, 10.0f}) {
    VertexList again, glowAgain;
    render::drawGate(nullptr, time, again, glowAgain);
    ASSERT_EQ(glowAgain.size(), glow.size());
    for (std::size_t v = 0; v < glow.size(); v += 36) {
      EXPECT_EQ(glowAgain[v].position, glow[v].position) << "the same pattern every frame, vertex " << v;
    }
    EXPECT_NEAR(glowAgain[0].color.y, (0.18f + 0.06f * std::sin(0.7f * time)) * 0.8f, 1e-6f) << time;
  }
}

TEST(TownScenery, HeartAndOutlines) {
  TownFrame f;
  f.draw();
  const std::size_t plain = f.glow.size();
  f.town.heartInTown = true;
  f.in.outlines[0] = {1, -2, 1, render::ownOutlineColour(false)};
  f.in.outlines[1] = {3, 0, 0, render::otherOutlineColour({1, 0.5f, 0}, false)};
  f.in.outlineCount = 2;
  f.draw();
  EXPECT_EQ(f.glow.size(), plain + 36 + 2 * 10 * 36);
  // The first side of each outline is drawn at 0.6 of its colour.
  EXPECT_NEAR(f.glow[plain + 36].color.x, 0.6f * 0.9f, 1e-6f);
  EXPECT_NEAR(f.glow[plain + 36 + 10 * 36].color.y, 0.6f * 0.45f * 0.5f, 1e-6f);
}

TEST(TownScenery, EachSiteAndTheTreesAndHayArePartsOfTheirOwn) {
  // The frame keeps the indexing of each part of the lit list while its
  // vertices stay as they were: what moves in one building, or a tree
  // felled, changes that part alone.
  struct Case {
    const char* name;
    std::function<void(TownFrame&)> change;
    std::size_t changedParts;
    bool smallShare;  // of the town's corners indexed again
  };
  const Case cases[] = {
      {"nothing changed", [](TownFrame&) {}, 0, true},
      {"the Forge's door opens", [](TownFrame& f) { f.doors[0] = 1.2f; }, 1, true},
      {"time passes: the Corral's spinning wheel turns", [](TownFrame& f) { f.in.time += 0.5f; }, 1, true},
      // The trees and hay are most of the town, and one part.
      {"a tree is felled", [](TownFrame& f) { f.treesCut[3] = 0; }, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TownFrame f;
    f.town.sites.push_back(site(town::Building::Forge, 3, 2, 0, true));
    f.town.sites.push_back(site(town::Building::Corral, -4, 3, 1, true));
    f.town.sites.push_back(site(town::Building::CarpentersShed, 2, -4, 2, true));
    f.doors.assign(3, 0.0f);
    f.treesCut.assign(town::trees().size(), -1);
    f.hayCut.assign(town::hayPatches().size(), -1);
    render::FrameGatherer parts;
    f.in.parts = &parts;
    auto drawFrame = [&](render::ListCache& cache) {
      parts.beginDynamic();
      parts.markParts(0, 0);
      f.draw();
      return cache.update(f.lit.data(), f.lit.size(), parts.litParts(), parts.litPartStamps(), parts.litHeld());
    };
    // The trees and hay held where their drawing is kept: the list as drawn
    // is, byte for byte, the list drawn without a frame, which copies them.
    auto drawnAsCopied = [&] {
      VertexList asDrawn;
      render::joinHeld(f.lit.data(), f.lit.size(), parts.litHeld(), asDrawn);
      f.in.parts = nullptr;
      f.draw();
      f.in.parts = &parts;
      return asDrawn.size() == f.lit.size() &&
             std::memcmp(asDrawn.data(), f.lit.data(), f.lit.size() * sizeof(render::StaticVertex)) == 0;
    };
    render::ListCache cache;
    drawFrame(cache);
    ASSERT_EQ(parts.litHeld().size(), 1u);
    EXPECT_TRUE(drawnAsCopied());
    // Winch, gate and board; three sites; trees and hay; the rest.
    EXPECT_GE(cache.parts().size(), 5u);
    // The trees and hay, held where their drawing is kept, come with its stamp.
    std::size_t stamped = 0;
    for (const auto& p : cache.parts()) stamped += p.stamp != 0 ? p.source.size() : 0;
    EXPECT_EQ(stamped, [&] {
      VertexList treesAndHay;
      render::drawTrees(f.in, treesAndHay);
      render::drawHay(f.in, treesAndHay);
      return treesAndHay.size();
    }());
    std::vector<std::uint64_t> before;
    for (const auto& p : cache.parts()) before.push_back(p.version);
    c.change(f);
    EXPECT_EQ(drawFrame(cache), c.changedParts);
    // What is indexed again is a small share of the town.
    std::size_t again = 0;
    for (const auto& p : cache.parts()) {
      if (std::find(before.begin(), before.end(), p.version) == before.end()) again += p.source.size();
    }
    if (c.smallShare) EXPECT_LT(again, (f.lit.size() + parts.litHeldCount()) / 4);
    EXPECT_TRUE(drawnAsCopied()) << "after the change";
  }
}

}  // namespace
