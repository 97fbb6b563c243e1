// The placed objects as the frame draws them: support heights under the
// rock, what lies too far to draw, the ropes' sway, the items of a pile, a
// hay torch burning low.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <memory>

#include "player/items.h"
#include "player/pebbles.h"
#include "scene/placed_objects.h"

namespace {

using render::VertexList;

// Everything one drawing call produced. A box is 36 vertices (six faces of two triangles), so the
// tests count boxes by dividing list sizes by 36.
struct Drawn {
  VertexList lit, glow;
  std::vector<render::Light> lights;
};

// Starts from empty lists on each call, so sizes and extremes describe that one drawing and
// nothing left over from an earlier one.
Drawn draw(const render::PlacedObjects& in) {
  Drawn d;
  render::drawPlacedObjects(in, d.lit, d.glow, d.lights);
  return d;
}

// An empty list gives -1e9, so a height check on nothing drawn fails instead of passing by chance.
float topOf(const VertexList& v) {
  float y = -1e9f;
  for (const auto& p : v) y = std::max(y, p.position.y);
  return y;
}

TEST(PlacedObjects, ASupportStandsUpToTheRockOrThreeMetres) {
  auto grid = std::make_unique<game::CellGrid>();
  std::vector<game::Support> supports = {{1, {0.25f, -10.0f, 0.25f}}};
  render::PlacedObjects in;
  in.grid = grid.get();
  in.supports = &supports;
  EXPECT_NEAR(topOf(draw(in).lit), -10.0f + 3.0f + 0.01f, 1e-4f);  // the cap's top
  // A roof 0.4 m above the foot: the post is 1 m.
  grid->setCell({0, -20, 0}, game::makeCell(game::Material::Rock, 255));
  grid->setCell({0, -19, 0}, game::makeCell(game::Material::Rock, 255));
  // Cells are half a metre, so row -20 starts at y = -10 and a foot at -10.4 has 0.4 m of
  // headroom. The input points at this vector, so the next draw sees the moved foot.
  supports[0].position.y = -10.4f;
  EXPECT_NEAR(topOf(draw(in).lit), -10.4f + 1.0f + 0.01f, 1e-4f);
}

TEST(PlacedObjects, PlanksAndPilesBeyondSixtyMetresAreNotDrawn) {
  // The eye is left at its default and the planks lie 59 and 61 m out along z, one on each side of
  // the limit. Drawing the farther plank or the pile as well would raise the vertex count below.
  std::vector<game::Plank> planks = {{1, {0.0f, 0.0f, 59.0f}, 0}, {2, {0.0f, 0.0f, 61.0f}, 1}};
  game::Pile far;
  far.position = {61.0f, 0.0f, 0.0f};
  far.contents[static_cast<int>(game::ItemKind::Support)] = 1;
  std::vector<game::Pile> piles = {far};
  std::vector<game::Support> supports = {{3, {0.0f, 0.0f, 200.0f}}};
  render::PlacedObjects in;
  in.planks = &planks;
  in.piles = &piles;
  in.supports = &supports;  // drawn at any distance
  EXPECT_EQ(draw(in).lit.size(), 4u * 36u + 2u * 36u);
}

TEST(PlacedObjects, ALongRopeSwaysNoMoreThanATwentyMetreOne) {
  // Returns how far the rope's lowest point has swung sideways from its anchor at (3, 3). Id,
  // anchor and time are the same in each call, so length is the only thing that can change the
  // result.
  auto bottom = [](float length) {
    std::vector<game::Rope> ropes = {{5, {3.0f, -2.0f, 3.0f}, length}};
    render::PlacedObjects in;
    in.ropes = &ropes;
    in.time = 1.7f;
    const Drawn d = draw(in);
    float lowest = 1e9f;
    glm::vec3 at(0.0f);
    for (const auto& v : d.lit) {
      // The strict comparison keeps the first of several equally low vertices, so both lengths are
      // likely to be compared at the same corner of the rope's end.
      if (v.position.y < lowest) {
        lowest = v.position.y;
        at = v.position;
      }
    }
    return glm::vec2(at.x - 3.0f, at.z - 3.0f);
  };
  EXPECT_NEAR(glm::length(bottom(40.0f) - bottom(20.0f)), 0.0f, 1e-3f);
}

TEST(PlacedObjects, APileShowsAtMostSixItemsBesideItsPebbles) {
  render::PlacedObjects in;
  game::Pile ropes;
  ropes.id = 4;
  ropes.contents[static_cast<int>(game::ItemKind::Rope)] = 10;
  std::vector<game::Pile> piles = {ropes};
  in.piles = &piles;
  EXPECT_EQ(draw(in).lit.size(), 6u * 36u);  // no prop models: six boxes
  game::Pile mixed;
  mixed.id = 5;
  mixed.contents[static_cast<int>(game::ItemKind::Coal)] = 3;
  mixed.contents[static_cast<int>(game::ItemKind::Rope)] = 2;
  // Pebbles must be spawned before the pile is copied into the vector, or the copy that gets drawn
  // would lack them.
  game::spawnPebbles(mixed);
  piles = {mixed};
  VertexList pebbles;
  render::addPilePebbles(pebbles, mixed, 1.0f);
  EXPECT_EQ(pebbles.size(), 3u * 3u * 24u);  // three coal slabs
  // Coal shows as its pebbles and takes no boxes: 216 pebble vertices and two rope boxes of 36
  // make 288.
  EXPECT_EQ(draw(in).lit.size(), pebbles.size() + 2u * 36u);
  // A left pack: its box, a beacon and a light.
  game::Pile pack;
  pack.leftPack = 1;
  piles = {pack};
  const Drawn d = draw(in);
  EXPECT_EQ(d.lit.size(), 36u);
  EXPECT_EQ(d.glow.size(), 36u);
  ASSERT_EQ(d.lights.size(), 1u);
  EXPECT_FLOAT_EQ(d.lights[0].reach, 5.0f);
}

TEST(PlacedObjects, AHayTorchBurningLowPulsesDimmer) {
  // Gives the light intensity of one hay torch with the given burn time left. The flame stays a
  // single box even at 0 left; only the light dims.
  auto light = [](float left, float time) {
    game::Torch t;
    t.id = 9;
    t.point = {0.0f, -5.0f, 0.0f};
    t.normal = {0.0f, 0.0f, 1.0f};
    t.burnLeft = left;
    t.hay = true;
    std::vector<game::Torch> torches = {t};
    render::PlacedObjects in;
    in.torches = &torches;
    in.time = time;
    const Drawn d = draw(in);
    EXPECT_EQ(d.glow.size(), 36u);
    // ASSERT macros cannot be used in a lambda that returns a value, so at() guards against a
    // missing light by throwing, which fails the test.
    return d.lights.at(0).intensity;
  };
  for (const float t : {0.1f, 0.8f, 2.3f, 4.0f}) {
    const float full = light(100.0f, t);
    // A full intensity near zero would make the ratio below meaningless, so such a moment is
    // skipped.
    if (std::fabs(full) < 1e-3f) continue;
    // Both torches are taken at the same moment, so whatever flicker they share cancels out. With
    // 15 left the ratio may reach 0.675, halfway between the burnt-out 0.35 and the full 1.
    const float ratio = light(15.0f, t) / full;
    EXPECT_GE(ratio, 0.48f - 1e-4f) << t;
    EXPECT_LE(ratio, 0.675f + 1e-4f) << t;
    EXPECT_NEAR(light(0.0f, t) / full, 0.35f, 1e-4f) << t;
  }
}

TEST(PlacedObjects, TakenPebblesFlyToWhoeverTookThem) {
  std::vector<game::FlyingPebble> taken(3);
  for (std::size_t i = 0; i < taken.size(); ++i) {
    taken[i].pebble.kind = 1;
    taken[i].pebble.position = {0.0f, 0.0f, static_cast<float>(i)};
    taken[i].slot = i == 1 ? 4 : 0;  // slot 4 has no anchor
  }
  // A slot without an anchor yields no piece, but its record still counts in the delays: the third
  // record waits 2 * 0.025 = 0.05 although it is only the second piece.
  const render::AnchorFn anchor = [](int slot, std::int32_t) -> std::optional<glm::vec3> {
    if (slot != 0) return std::nullopt;
    return glm::vec3(0.0f, 1.0f, 10.0f);
  };
  std::vector<render::FlyingPiece> flying;
  render::addPebbleFlights(taken, anchor, flying);
  ASSERT_EQ(flying.size(), 2u);
  EXPECT_FLOAT_EQ(flying[0].delay, 0.0f);
  EXPECT_FLOAT_EQ(flying[1].delay, 2.0f * 0.025f);  // the third record, one step each
  // From (0, 0, 0) to (0, 1, 10) is about 10.05 m, so the cap applies and the flight takes 0.22 +
  // 0.42 = 0.64.
  EXPECT_NEAR(flying[0].flightTime, 0.22f + 0.07f * 6.0f, 1e-5f);  // distance capped at 6 m
  EXPECT_EQ(flying[1].targetSlot, 0);
  EXPECT_NEAR(glm::length(flying[0].spinAxis), 1.0f, 1e-5f);
  EXPECT_FLOAT_EQ(flying[0].endScale, 0.25f);
}

}  // namespace

namespace {

// The dig target's outline: when it shows, how bright, and its twelve edges
// round the half-metre cell, along x, then y, then z.
TEST(DigTargetOutline, TwelveEdgesRoundTheCellBrighterAsItWears) {
  // Either wear or an active dig is enough to show the outline; a tree index of 0 or more, as in
  // the last case, hides it even when both hold.
  struct Case {
    float wear;
    bool active;
    int tree;
    bool drawn;
  };
  const Case cases[] = {
      {0.0f, true, -1, true}, {0.5f, false, -1, true}, {0.0f, false, -1, false}, {0.7f, true, 3, false},
  };
  for (const Case& c : cases) {
    render::VertexList glow;
    render::addDigTargetOutline({4, -21, -7}, c.wear, c.active, c.tree, glow);
    EXPECT_EQ(glow.size(), c.drawn ? 12u * 36u : 0u) << c.wear << " " << c.active << " " << c.tree;
    if (!c.drawn) continue;
    EXPECT_EQ(glow[0].color, (0.6f * c.wear + 0.15f) * glm::vec3(0.9f, 0.8f, 0.6f));
    glm::vec3 lo(1e9f), hi(-1e9f);
    for (const auto& v : glow) lo = glm::min(lo, v.position), hi = glm::max(hi, v.position);
    // The cell's indices times half a metre: (4, -21, -7) gives (2, -10.5, -3.5).
    const glm::vec3 corner(2.0f, -10.5f, -3.5f);
    for (int a = 0; a < 3; ++a) {
      // Edges are 0.024 m thick and centred on the cell's borders, so the outline reaches 0.012 m
      // beyond the cell on each side.
      EXPECT_NEAR(lo[a], corner[a] - 0.012f, 1e-5f);
      EXPECT_NEAR(hi[a], corner[a] + 0.5f + 0.012f, 1e-5f);
    }
    // Each group of four edges runs along its axis: long in it, thin across.
    for (int axis = 0; axis < 3; ++axis) {
      for (int e = 0; e < 4; ++e) {
        glm::vec3 elo(1e9f), ehi(-1e9f);
        // Edges are stored one after another, 36 vertices each: axis 2, edge 3 is the twelfth and
        // starts at 11 * 36 = 396 of 432.
        const std::size_t first = static_cast<std::size_t>(axis * 4 + e) * 36;
        for (std::size_t i = first; i < first + 36; ++i) elo = glm::min(elo, glow[i].position), ehi = glm::max(ehi, glow[i].position);
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(ehi[a] - elo[a], a == axis ? 0.5f : 0.024f, 1e-4f) << axis << " " << e;
      }
    }
  }
}

}  // namespace
