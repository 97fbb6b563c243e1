/*
 * Appends the surface town's boxes, beams and props to the caller's lit and glow lists, with fixed
 * pieces placed by literal coordinates and the rest from the town's state. drawTownScenery runs
 * the pieces in order and passes one TownSceneryInput to those that depend on state. Sites are
 * drawn upright and then turned in place, so each notes the list sizes before it draws. Trees and
 * hay go through a two-way walk that either records how each item stands or draws it, and the
 * record decides whether the drawing kept from an earlier frame still serves.
 */
#include "scene/town_scenery.h"

#include <cmath>

#include "core/random.h"
#include "render/list_cache.h"
#include "scene/frame_gatherer.h"
#include "scene/scene_helpers.h"
#include "scene/town_buildings.h"
#include "town/town.h"
#include "town/trees.h"
#include "town/yard_shapes.h"
#include "world/cell_grid.h"

// [SECTION] Outline colours
// [SECTION] Winch props, gate and notice board
// [SECTION] Sites
// [SECTION] Trees and hay
// [SECTION] The guardian's heart
// [SECTION] The whole town

namespace render {
namespace {

using glm::vec3;

constexpr vec3 kTimber{0.42f, 0.3f, 0.18f};
constexpr vec3 kBark{0.3f, 0.25f, 0.21f};
constexpr float kTwoPi = 6.2831853f;
// The gate's strokes are the same pattern in every world.
constexpr std::uint64_t kStrokeSeed = 0x4ce6ccb83dbadc79ull;

}  // namespace

// --- [SECTION] Outline colours --------------------------------------------------

glm::vec3 ownOutlineColour(bool allowed) { return allowed ? vec3(0.2f, 0.9f, 0.3f) : vec3(0.9f, 0.2f, 0.1f); }

glm::vec3 otherOutlineColour(const glm::vec3& playerColour, bool allowed) {
  return allowed ? playerColour : 0.45f * playerColour;
}

// --- [SECTION] Winch props, gate and notice board -------------------------------

void drawWinchProps(const PropSet* props, VertexList& lit) {
  // Without props the winch stays bare, as no plain boxes stand in for them here.
  if (props == nullptr) return;
  drawProp(*props, static_cast<int>(PropKind::RopeBundleA), {-1.4f, 0.0f, -3.05f}, turnY(0.25f), true, nullptr, nullptr,
           lit);
  drawProp(*props, static_cast<int>(PropKind::BucketMetal), {1.5f, 0.0f, -3.1f}, turnY(0.6f), true, nullptr, nullptr,
           lit);
}

void drawGate(const PropSet* props, float time, VertexList& lit, VertexList& glow) {
  const vec3 stone(0.32f, 0.31f, 0.3f);
  // Jambs, leaves and bar are the ones the players walk into.
  const auto piece = [&lit](const town::YardBox& box, const vec3& colour) {
    addBoxAt(lit, box.centre(), box.half(), colour);
  };
  piece(town::kGate[0], stone);
  piece(town::kGate[1], stone);
  addBoxAt(lit, {0.0f, 5.3f, -15.0f}, {3.6f, 0.4f, 0.7f}, stone);
  piece(town::kGate[2], {0.14f, 0.13f, 0.13f});
  piece(town::kGate[3], {0.14f, 0.13f, 0.13f});
  piece(town::kGate[4], {0.3f, 0.25f, 0.15f});
  addBoxAt(lit, {0.0f, 5.75f, -15.0f}, {1.0f, 0.12f, 0.4f}, {0.5f, 0.5f, 0.48f});
  if (props != nullptr) {
    drawProp(*props, static_cast<int>(PropKind::Shovel), {-3.25f, 0.0f, -14.22f}, tiltThenTurn(0.15f, 0.22f), true,
             nullptr, nullptr, lit);
  }
  // The strokes on the leaves, pulsing together.
  std::uint64_t state = kStrokeSeed;
  // Takes the top 24 bits of the mixed state and divides by 2^24, giving a number from 0 up to but
  // not including 1. The state starts afresh in each call of drawGate, so the strokes keep their
  // places from frame to frame.
  auto draw = [&state] {
    const float u = static_cast<float>(game::mix64(state) >> 40) * (1.0f / 16777216.0f);
    state += game::kGolden;
    return u;
  };
  // Swings between 0.12 and 0.24 over about nine seconds.
  const float b = 0.18f + 0.06f * std::sin(0.7f * time);
  // Even strokes go on the leaf at negative x and odd ones on the other, two to a row. The integer
  // i / 2 gives seven rows, from 0.8 up to 0.8 + 0.55 * 6 = 4.1.
  for (int i = 0; i < 14; ++i) {
    // Both draws are taken for each stroke, place first and then direction. An added or dropped
    // draw would shift all the later strokes.
    const float u1 = draw(), u2 = draw();
    const float x = 1.6f * u1 - 0.8f + (i % 2 == 1 ? 1.25f : -1.25f);
    const vec3 half = u2 < 0.5f ? vec3(0.025f, 0.16f, 0.01f) : vec3(0.14f, 0.025f, 0.01f);
    addBoxAt(glow, {x, 0.8f + 0.55f * static_cast<float>(i / 2), -14.76f}, half, b * vec3(0.25f, 0.8f, 0.6f));
  }
  // The emblem on the lintel's face: a pick over a bar, in thin bars.
  const vec3 mark(0.6f, 0.58f, 0.5f);
  // The lintel's face is at z = -15.0 + 0.7 = -14.3, and these bars reach from there to -14.26, so
  // they stand proud of it. The two upper bars span x from -0.32 to 0.45, which is why the stem
  // and the lower bar are centred on 0.065.
  addBoxAt(lit, {0.065f, 5.1f, -14.28f}, {0.4f, 0.05f, 0.02f}, mark);
  addBoxAt(lit, {0.065f, 5.3f, -14.28f}, {0.05f, 0.2f, 0.02f}, mark);
  addBoxAt(lit, {-0.12f, 5.49f, -14.28f}, {0.2f, 0.04f, 0.02f}, mark);
  addBoxAt(lit, {0.25f, 5.49f, -14.28f}, {0.2f, 0.04f, 0.02f}, mark);
}

void drawNoticeBoard(VertexList& lit) {
  addBoxAt(lit, {-3.9f, 1.1f, -9.0f}, {0.08f, 1.1f, 0.08f}, kTimber);
  addBoxAt(lit, {-2.1f, 1.1f, -9.0f}, {0.08f, 1.1f, 0.08f}, kTimber);
  addBoxAt(lit, {-3.0f, 1.6f, -9.0f}, {1.0f, 0.55f, 0.05f}, {0.55f, 0.45f, 0.3f});
  for (int j = 0; j < 4; ++j) {
    // The board's front is at z = -8.95, so each sheet lies on it and stands out 0.02.
    addBoxAt(lit, {-3.6f + 0.4f * static_cast<float>(j), 1.65f, -8.94f}, {0.14f, 0.2f, 0.01f}, {0.85f, 0.82f, 0.72f});
  }
}

// --- [SECTION] Sites ------------------------------------------------------------

void drawSites(const TownSceneryInput& in, VertexList& lit, VertexList& glow, std::vector<Light>& lights) {
  if (in.town == nullptr) return;
  const std::vector<town::Site>& sites = in.town->sites;
  for (std::size_t i = 0; i < sites.size(); ++i) {
    // The mark comes before anything of this site is appended, so that the part begins exactly at
    // its first vertex.
    if (in.parts) in.parts->markParts(lit.size(), glow.size());
    const std::size_t litStart = lit.size(), glowStart = glow.size(), lightStart = lights.size();
    // The drawing gets a copy with no turns, while turnAdded below reads the real turns from the
    // original. Only what lies past the noted starts is this site's, so earlier sites are not
    // turned again.
    town::Site upright = sites[i];
    upright.turns = 0;
    BuildingDrawInput b;
    b.props = in.props;
    b.time = in.time;
    b.cageY = in.cageY;
    b.stockHay = in.town->stock[game::ItemKind::Hay];
    // A kind beyond the table costs 0, and a site beyond the door list has its door closed.
    b.costTotal = upright.building < in.costTotals.size() ? in.costTotals[upright.building] : 0;
    b.doorAngle = in.doorAngles != nullptr && i < in.doorAngles->size() ? (*in.doorAngles)[i] : 0.0f;
    drawBuilding(upright, b, lit, glow);
    turnAdded(sites[i], lit, litStart, glow, glowStart, lights, lightStart);
  }
}

// --- [SECTION] Trees and hay ----------------------------------------------------

namespace {

// Trees and hay are drawn from fixed lists, each item as it stands (felled,
// cut or whole) or not at all (hay far off): with `choices`, one byte per
// item says which, and nothing is drawn; else they are drawn into `lit`.
void treesAsTheyStand(const TownSceneryInput& in, VertexList* lit, std::vector<std::uint8_t>* choices) {
  static const std::vector<std::int32_t> kNoneCut;
  const std::vector<std::int32_t>& cut = in.treesCut != nullptr ? *in.treesCut : kNoneCut;
  const std::vector<town::Tree>& list = town::trees();
  for (std::size_t j = 0; j < list.size(); ++j) {
    const town::Tree& t = list[j];
    const vec3 p = t.position;
    const float h = t.height, r = t.trunkRadius;
    const bool standing = town::standsAgain(cut, static_cast<int>(j), in.expedition, in.treeRegrow);
    // In this mode lit is null, so the loop must move on before it is dereferenced below. Each
    // tree adds one byte, in list order.
    if (choices) {
      choices->push_back(standing ? 1 : 0);
      continue;
    }
    VertexList& out = *lit;
    if (!standing) {
      addBoxAt(out, p + vec3(0.0f, 0.25f, 0.0f), {r, 0.25f, r}, kBark, t.yaw);
      // The pale cut face is centred just above the stump's top at 0.5 and ends at 0.515, so the
      // two surfaces do not coincide and flicker.
      addBoxAt(out, p + vec3(0.0f, 0.505f, 0.0f), {0.85f * r, 0.01f, 0.85f * r}, {0.62f, 0.5f, 0.36f}, t.yaw);
      continue;
    }
    addBeam(out, p, p + vec3(0.0f, 0.55f * h, 0.0f), r, kBark);
    if (t.variant != 0) {
      // The thinner upper trunk starts at half height, inside the lower one that ends at 0.55 h,
      // so no gap shows.
      addBeam(out, p + vec3(0.0f, 0.5f * h, 0.0f), p + vec3(0.0f, h, 0.0f), 0.6f * r, kBark);
      for (int k = 0; k < 4; ++k) {
        // Tiers shrink upwards: at h = 10 the half-widths are 2.2, 1.76, 1.32 and 0.88. Their
        // centres are 0.15 h apart and each is 0.16 h thick, so they overlap slightly.
        const float fk = static_cast<float>(k), s = 0.22f * h * (1.0f - 0.2f * fk);
        addBoxAt(out, p + vec3(0.0f, (0.45f + 0.15f * fk) * h, 0.0f), {s, 0.08f * h, 0.85f * s},
                 (0.9f + 0.08f * fk) * vec3(0.13f, 0.2f, 0.12f), t.yaw + 0.7f * fk);
      }
      continue;
    }
    // The bough count follows the tree's place in the list, so reordering the list changes the
    // shapes. Three boughs stand 120 degrees apart, four 90 degrees.
    const int n = j % 2 == 0 ? 3 : 4;
    for (int k = 0; k < n; ++k) {
      const float a = t.yaw + kTwoPi * static_cast<float>(k) / static_cast<float>(n);
      const vec3 from = p + vec3(0.0f, (0.45f + 0.08f * static_cast<float>(k)) * h, 0.0f);
      const vec3 tip = from + vec3(0.22f * h * std::cos(a), 0.38f * h, 0.22f * h * std::sin(a));
      addBeam(out, from, tip, 0.45f * r, kBark);
      for (float twig : {a - 0.6f, a + 0.6f}) {
        addBeam(out, tip, tip + vec3(0.1f * h * std::cos(twig), 0.12f * h, 0.1f * h * std::sin(twig)), 0.2f * r,
                {0.33f, 0.275f, 0.231f});
      }
    }
  }
}

void hayAsItStands(const TownSceneryInput& in, VertexList* lit, std::vector<std::uint8_t>* choices) {
  static const std::vector<std::int32_t> kNoneCut;
  const std::vector<std::int32_t>& cut = in.hayCut != nullptr ? *in.hayCut : kNoneCut;
  const std::vector<town::HayPatch>& list = town::hayPatches();
  for (std::size_t i = 0; i < list.size(); ++i) {
    const town::HayPatch& t = list[i];
    const vec3 p = t.position;
    // Distance is tested on x and z separately, so the drawn area is a square round the eye,
    // whatever its height.
    const bool far = std::fabs(p.x - in.eye.x) > 220.0f || std::fabs(p.z - in.eye.z) > 220.0f;
    const bool standing = !far && town::standsAgain(cut, static_cast<int>(i), in.expedition, in.hayRegrow);
    if (choices) {
      // Far hay gives 0 whether cut or not, so a cut out there does not force a redraw. Near hay
      // gives 2 standing and 1 cut.
      choices->push_back(far ? 0 : standing ? 2 : 1);
      continue;
    }
    if (far) continue;
    VertexList& out = *lit;
    // Brightness varies from 0.8 to 1.0 by list index, so a tussock keeps its shade between
    // redraws.
    const float l = 0.9f + 0.1f * std::sin(2.3f * static_cast<float>(i));
    const float s = t.size, h = t.height;
    if (!standing) {
      addBoxAt(out, p + vec3(0.0f, 0.05f, 0.0f), {0.8f * s, 0.05f, 0.8f * s}, l * vec3(0.555f, 0.48f, 0.27f), t.yaw);
      continue;
    }
    addBoxAt(out, p + vec3(0.0f, 0.1f, 0.0f), {s, 0.1f, s}, l * vec3(0.592f, 0.512f, 0.288f), t.yaw);
    for (int j = 0; j < 7; ++j) {
      // 0.8976 is a seventh of a full turn, which spaces the seven blades evenly.
      const float a = t.yaw + 0.8976f * static_cast<float>(j), ca = std::cos(a), sa = std::sin(a);
      // Lean, height and shade repeat every three, four and two blades, so neighbours differ.
      // Blade 2 leans out by 0.56 h and rises 0.91 h, while blade 3 leans 0.36 h and rises 0.99 h.
      const float g = 0.18f + 0.05f * static_cast<float>(j % 3);
      // The foot is at 0.12, inside the base that reaches 0.2, so the blades appear to grow out of
      // it.
      const vec3 foot = p + vec3(0.4f * s * ca, 0.12f, 0.4f * s * sa);
      const vec3 tip = foot + vec3(2.0f * g * h * ca, (0.75f + 0.08f * static_cast<float>(j % 4)) * h, 2.0f * g * h * sa);
      const float c = 0.95f + 0.05f * static_cast<float>(j % 2);
      addBeam(out, foot, tip, 0.03f, c * l * vec3(0.74f, 0.64f, 0.36f));
    }
  }
}

}  // namespace

// Draws afresh on each call and does not touch the drawing kept by drawTownScenery.
void drawTrees(const TownSceneryInput& in, VertexList& lit) { treesAsTheyStand(in, &lit, nullptr); }
void drawHay(const TownSceneryInput& in, VertexList& lit) { hayAsItStands(in, &lit, nullptr); }

// --- [SECTION] The guardian's heart ---------------------------------------------

void drawHeart(float time, VertexList& lit, VertexList& glow) {
  addBoxAt(lit, {6.0f, 0.5f, -9.0f}, {0.6f, 0.5f, 0.6f}, {0.35f, 0.34f, 0.32f});
  addBoxAt(lit, {6.0f, 1.5f, -9.0f}, {0.35f, 0.5f, 0.35f}, 1.3f * game::materialColor(game::Material::AncientStone));
  const float g = 0.6f + 0.2f * std::sin(time);
  // The light is centred just outside the stone's front at z = -8.65, so about half of it is sunk
  // in. Its brightness runs from 0.4 to 0.8.
  addBoxAt(glow, {6.0f, 1.6f, -8.64f}, {0.09f, 0.09f, 0.09f}, g * vec3(0.4f, 1.0f, 0.8f));
}

// --- [SECTION] The whole town ---------------------------------------------------

void drawTownScenery(const TownSceneryInput& in, VertexList& lit, VertexList& glow, std::vector<Light>& lights) {
  if (in.eye.y < -20.0f) return;
  drawWinchProps(in.props, lit);
  drawGate(in.props, in.time, lit, glow);
  drawNoticeBoard(lit);
  drawSites(in, lit, glow, lights);
  // The trees and hay change only with an expedition, a felling or a cut,
  // or a long walk, so their last drawing is kept with the choices it was
  // drawn from and used while those hold, under a stamp of its own.
  struct Kept {
    std::vector<std::uint8_t> choices, madeFrom;
    VertexList vertices;
    // Zero means nothing has been drawn yet, which forces the first drawing even if the choices
    // are empty.
    std::uint64_t stamp = 0;
  };
  // One per thread, so calls on different threads do not share it. It outlives the call, which
  // lets the gatherer hold the vertices without a copy.
  thread_local Kept kept;
  kept.choices.clear();
  // The same walk makes the choices and the drawing, so the two cannot disagree. Anything new that
  // alters how a tree or tussock looks must also alter its byte, or the old drawing stays in use.
  treesAsTheyStand(in, nullptr, &kept.choices);
  hayAsItStands(in, nullptr, &kept.choices);
  // One felled tree turns a single byte from 1 to 0, and the whole drawing is then made again.
  // Both lists are fixed, so a byte's position always means the same item.
  if (kept.stamp == 0 || kept.choices != kept.madeFrom) {
    kept.vertices.clear();
    treesAsTheyStand(in, &kept.vertices, nullptr);
    hayAsItStands(in, &kept.vertices, nullptr);
    kept.madeFrom = kept.choices;
    // The stamp changes only with the vertices, so an equal stamp means an unchanged drawing.
    kept.stamp = newPartStamp();
  }
  // A frame takes the drawing where it is kept; a list alone gets a copy.
  if (in.parts) {
    // The lit list does not grow here; its size only tells where the held part belongs in the
    // order.
    in.parts->holdLitPart(lit.size(), kept.vertices, kept.stamp);
    // What follows, the heart and the outlines, starts a part of its own rather than running on
    // from the last site.
    in.parts->markParts(lit.size(), glow.size());
  } else {
    lit.insert(lit.end(), kept.vertices.begin(), kept.vertices.end());
  }
  if (in.town != nullptr && in.town->heartInTown) drawHeart(in.time, lit, glow);
  // The count is also held to the array's size, so a count of 9 draws six outlines and a negative
  // one draws none.
  for (int i = 0; i < in.outlineCount && i < static_cast<int>(in.outlines.size()); ++i) {
    const PlotOutline& o = in.outlines[static_cast<std::size_t>(i)];
    addPlotMarker(glow, o.plotX, o.plotZ, o.turns, o.colour);
  }
}

}  // namespace render
