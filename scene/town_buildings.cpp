/*
 * Builds the town's buildings from boxes, beams and props, appending triangles to the caller's lit
 * and glow lists anew from the site and the draw input. drawBuilding is the way in: an unfinished
 * site gets stakes and a growing heap, a finished one goes to the drawer of its kind. The drawers
 * work in offsets from the plot's centre through Local, with the front toward +z, except the Whim
 * House, which uses world coordinates. They don't apply the site's quarter turns; turnAdded can do
 * so afterwards on what was appended. Where a prop can't be drawn, plain boxes often take its
 * place.
 */
#include "scene/town_buildings.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "player/items.h"
#include "scene/scene_helpers.h"
#include "town/town.h"

// [SECTION] Colours and the plot
// [SECTION] Construction view
// [SECTION] Walled houses: Forge, Lamp-maker, Infirmary
// [SECTION] Carpenter's shed
// [SECTION] Corral
// [SECTION] Whim House
// [SECTION] Dispatch

namespace render {
namespace {

constexpr float kPi = 3.14159265f;

using glm::vec3;

// Boxes and beams in a building's frame: offsets from the plot centre.
struct Local {
  VertexList& list;
  vec3 c;
  void box(float dx, float y, float dz, const vec3& half, const vec3& colour, float yaw = 0.0f) {
    addBoxAt(list, c + vec3(dx, y, dz), half, colour, yaw);
  }
  void beam(const vec3& a, const vec3& b, float halfWidth, const vec3& colour) {
    addBeam(list, c + a, c + b, halfWidth, colour);
  }
  // A box turned about +x by `angle` (a positive angle lowers its +z edge).
  void tiltedBox(float dx, float y, float dz, const vec3& half, float angle, const vec3& colour) {
    const glm::mat4 m = glm::rotate(glm::translate(glm::mat4(1.0f), c + vec3(dx, y, dz)), angle, vec3(1, 0, 0));
    addBox(list, m, half, colour);
  }
  bool prop(const BuildingDrawInput& in, PropKind kind, const vec3& at, const glm::mat3& turn, bool onGround = true) {
    if (in.props == nullptr) return false;
    return drawProp(*in.props, static_cast<int>(kind), c + at, turn, onGround, nullptr, nullptr, list);
  }
};

}  // namespace

// --- [SECTION] Colours and the plot -------------------------------------------

glm::vec3 buildingColour(int kind) {
  switch (kind) {
    case 0: return {0.45f, 0.3f, 0.25f};
    case 1: return {0.6f, 0.52f, 0.3f};
    case 2: return {0.4f, 0.38f, 0.3f};
    case 3: return {0.7f, 0.7f, 0.66f};
    case 4: return {0.5f, 0.4f, 0.26f};
    case 5: return {0.52f, 0.4f, 0.27f};
    case 6: return {0.48f, 0.37f, 0.24f};
    default: return {0.5f, 0.5f, 0.5f};
  }
}

// Plots are 6 m squares, so plotX 2 has its centre at 15 m. turnAdded turns about the same point;
// the two formulas must stay equal, or turned buildings would shift off their plots.
glm::vec3 plotCentre(const town::Site& site) {
  return {(static_cast<float>(site.plotX) + 0.5f) * 6.0f, 0.0f, (static_cast<float>(site.plotZ) + 0.5f) * 6.0f};
}

// --- [SECTION] Construction view ----------------------------------------------

void drawConstruction(const town::Site& site, const BuildingDrawInput& in, VertexList& lit) {
  Local l{lit, plotCentre(site)};
  const vec3 stake(0.42f, 0.3f, 0.18f);
  for (float dz : {-2.2f, 2.2f}) {
    for (float dx : {-2.2f, 2.2f}) l.box(dx, 0.4f, dz, {0.06f, 0.4f, 0.06f}, stake);
  }
  // Guards the division: a building without a cost shows its stakes and no heap.
  if (in.costTotal > 0) {
    const float f = static_cast<float>(site.delivered.total()) / static_cast<float>(in.costTotal);
    // Centre and half height grow together, which keeps the heap's bottom at 0.1 m: half the goods
    // delivered reach from 0.1 to 0.9 m, the full cost to 1.7 m.
    if (f > 0.0f) l.box(0.0f, 0.1f + 0.8f * f, 0.0f, {1.6f, 0.8f * f, 1.6f}, 0.7f * buildingColour(site.building));
  }
  if (in.props != nullptr) drawSiteProps(*in.props, site, lit);
}

// --- [SECTION] Walled houses: Forge, Lamp-maker, Infirmary ----------------------

namespace {

void forgeInterior(Local& l, const BuildingDrawInput& in, VertexList& glow) {
  l.box(1.5f, 4.3f, -1.5f, {0.3f, 0.9f, 0.3f}, {0.4f, 0.4f, 0.45f});
  l.box(0.0f, 0.3f, -1.6f, {0.25f, 0.3f, 0.2f}, {0.252f, 0.18f, 0.108f});
  // The anvil decides for the group, since the hammer lies on top of it at 0.95 m. Without the
  // anvil, one box on the same block, whose top is at 0.6 m, stands for it and the hammer and
  // tongs are left out.
  if (l.prop(in, PropKind::Anvil, {0.0f, 0.6f, -1.6f}, turnY(0.0f))) {
    l.prop(in, PropKind::Hammer, {0.12f, 0.95f, -1.6f}, layAlongHeading(0.35f));
    l.prop(in, PropKind::Tongs, {-0.55f, 0.0f, -1.35f}, layAlongHeading(2.2f));
  } else {
    l.box(0.0f, 0.7f, -1.6f, {0.4f, 0.1f, 0.16f}, {0.256f, 0.256f, 0.288f});
  }
  l.box(1.65f, 0.62f, -0.9f, {0.3f, 0.04f, 0.55f}, {0.315f, 0.225f, 0.135f});
  l.box(1.65f, 0.29f, -1.35f, {0.25f, 0.29f, 0.04f}, {0.231f, 0.165f, 0.099f});
  l.box(1.65f, 0.29f, -0.45f, {0.25f, 0.29f, 0.04f}, {0.231f, 0.165f, 0.099f});
  // The bench top is at 0.62 + 0.04 = 0.66 m, the height given to both tools. They have no box to
  // replace them, so the results are ignored.
  l.prop(in, PropKind::File, {1.6f, 0.66f, -1.1f}, layAcrossHeading(1.4f));
  l.prop(in, PropKind::Chisel, {1.73f, 0.66f, -0.7f}, layAcrossHeading(1.9f));
  // The fire's brightness swings between 0.6 and 1.0, one cycle in about 2 units of in.time.
  const float g = 0.8f + 0.2f * std::sin(3.1f * in.time);
  addBoxAt(glow, l.c + vec3(-1.4f, 0.5f, -1.9f), {0.5f, 0.3f, 0.2f}, g * vec3(1.0f, 0.35f, 0.08f));
}

void infirmaryInterior(Local& l, VertexList& glow) {
  l.box(-2.05f, 0.9f, 0.6f, {0.15f, 0.9f, 0.5f}, {0.336f, 0.24f, 0.144f});
  for (int i = 0; i < 3; ++i) {
    // The remainder sets the middle box 0.25 m to the side of the other two, so that the shelves
    // don't look like a single column.
    l.box(-1.97f, 0.62f + 0.45f * static_cast<float>(i), 0.35f + 0.25f * static_cast<float>(i % 2),
          {0.1f, 0.08f, 0.12f}, {0.8f, 0.2f, 0.16f});
  }
  l.box(0.0f, 0.35f, -1.65f, {1.0f, 0.08f, 0.45f}, {0.336f, 0.24f, 0.144f});
  l.box(0.0f, 0.47f, -1.65f, {0.95f, 0.05f, 0.42f}, {0.85f, 0.85f, 0.8f});
  l.box(-0.75f, 0.56f, -1.65f, {0.18f, 0.05f, 0.3f}, {0.95f, 0.95f, 0.92f});
  const vec3 red(0.8f, 0.15f, 0.12f);
  // Two crossed bars hang outside, over the doorway. The wall's face is at z 2.2 and the bars
  // begin at 2.22, a gap that keeps the surfaces from flickering against each other. They share
  // one colour, so their overlap doesn't show.
  addBoxAt(glow, l.c + vec3(0.0f, 2.6f, 2.23f), {0.35f, 0.08f, 0.01f}, red);
  addBoxAt(glow, l.c + vec3(0.0f, 2.6f, 2.23f), {0.08f, 0.35f, 0.01f}, red);
}

void lampMakerInterior(Local& l, const BuildingDrawInput& in) {
  // This arm reaches out through the front wall to z 2.53, and the lantern hangs from it outside
  // the house.
  l.box(0.9f, 2.62f, 2.35f, {0.025f, 0.025f, 0.18f}, {0.32f, 0.32f, 0.36f});
  if (!l.prop(in, PropKind::Lantern, {0.9f, 2.28f, 2.5f}, turnY(0.3f), false)) {
    l.box(0.9f, 2.4f, 2.5f, {0.1f, 0.1f, 0.1f}, {0.18f, 0.16f, 0.12f});
  }
  // The table top ends at 0.5 m, where the props lie; the two legs stop at its underside, 0.4 m.
  l.box(0.0f, 0.45f, -1.65f, {0.8f, 0.05f, 0.3f}, {0.336f, 0.24f, 0.144f});
  l.box(-0.7f, 0.2f, -1.65f, {0.05f, 0.2f, 0.25f}, {0.252f, 0.18f, 0.108f});
  l.box(0.7f, 0.2f, -1.65f, {0.05f, 0.2f, 0.25f}, {0.252f, 0.18f, 0.108f});
  if (!l.prop(in, PropKind::Torch, {0.4f, 0.5f, -1.62f}, layAcrossHeading(0.25f))) {
    l.beam({0.2f, 0.5f, -1.65f}, {0.5f, 0.52f, -1.6f}, 0.025f, {0.294f, 0.21f, 0.126f});
  }
  l.prop(in, PropKind::MagnifyingGlass, {-0.3f, 0.5f, -1.68f}, layAlongHeading(0.5f));
  l.prop(in, PropKind::Grindstone, {1.4f, 0.0f, -1.2f}, turnY(kPi / 2.0f));
}

}  // namespace

void drawWalledHouse(const town::Site& site, const BuildingDrawInput& in, VertexList& lit, VertexList& glow) {
  Local l{lit, plotCentre(site)};
  const vec3 w = buildingColour(site.building);
  l.box(0.0f, 1.6f, -2.125f, {2.2f, 1.6f, 0.075f}, w);
  l.box(-2.125f, 1.6f, 0.0f, {0.075f, 1.6f, 2.2f}, w);
  l.box(2.125f, 1.6f, 0.0f, {0.075f, 1.6f, 2.2f}, w);
  // The front wall is two side pieces and a lintel, leaving a doorway 1 m wide, from x -0.5 to
  // 0.5, and 2 m high. The leaf below is sized to fit it, so change them together.
  l.box(-1.35f, 1.6f, 2.125f, {0.85f, 1.6f, 0.075f}, w);
  l.box(1.35f, 1.6f, 2.125f, {0.85f, 1.6f, 0.075f}, w);
  l.box(0.0f, 2.6f, 2.125f, {0.5f, 0.6f, 0.075f}, w);
  l.box(0.0f, 0.02f, 0.0f, {2.1f, 0.02f, 2.1f}, {0.231f, 0.165f, 0.099f});
  l.box(0.0f, 3.18f, 0.0f, {2.2f, 0.02f, 2.2f}, 0.5f * w);
  // The leaf hangs on a hinge at the doorway's left edge and swings inward.
  const float a = in.doorAngle, ca = std::cos(a), sa = std::sin(a);
  // The centre lies half a leaf from the hinge at (-0.5, 2.125), in the direction (cos a, -sin a).
  // Angle 0 closes the doorway with the centre at x 0; a quarter turn puts it at z 1.625, inside.
  // The half width of 0.48 leaves 0.02 m clear at either edge.
  l.box(-0.5f + 0.5f * ca, 1.0f, 2.125f - 0.5f * sa, {0.48f, 1.0f, 0.04f}, {0.294f, 0.21f, 0.126f}, a);
  // The handle sits 0.85 m from the hinge and 0.06 m off the leaf along its outward normal (sin a,
  // cos a), so it follows the swing.
  l.box(-0.5f + 0.85f * ca + 0.06f * sa, 1.0f, 2.125f - 0.85f * sa + 0.06f * ca, {0.04f, 0.04f, 0.04f},
        {0.32f, 0.32f, 0.36f});
  l.box(0.0f, 3.5f, 0.0f, {2.5f, 0.3f, 2.5f}, 0.55f * w);
  switch (static_cast<town::Building>(site.building)) {
    case town::Building::Forge: forgeInterior(l, in, glow); break;
    case town::Building::Infirmary: infirmaryInterior(l, glow); break;
    case town::Building::LampMaker: lampMakerInterior(l, in); break;
    // A kind without an interior here still gets the shell, the door and the roof.
    default: break;
  }
}

// --- [SECTION] Carpenter's shed -------------------------------------------------

void drawCarpentersShed(const town::Site& site, const BuildingDrawInput& in, VertexList& lit) {
  Local l{lit, plotCentre(site)};
  const vec3 w = buildingColour(site.building);
  for (int i = 0; i < 7; ++i) {
    // Boards 0.38 m high at steps of 0.385 m leave thin gaps, and the alternating shade keeps them
    // apart to the eye. The seventh ends at 2.7 m, just under the back of the roof.
    const float t = 0.85f + 0.07f * static_cast<float>(i % 2), y = 0.2f + 0.385f * static_cast<float>(i);
    l.box(0.0f, y, -2.125f, {2.2f, 0.19f, 0.075f}, t * w);
    l.box(-2.125f, y, 0.0f, {0.075f, 0.19f, 2.2f}, 0.95f * t * w);
    l.box(2.125f, y, 0.0f, {0.075f, 0.19f, 2.2f}, 0.95f * t * w);
  }
  const vec3 post(0.315f, 0.225f, 0.135f);
  l.box(-2.15f, 1.15f, 2.15f, {0.08f, 1.15f, 0.08f}, post);
  l.box(2.15f, 1.15f, 2.15f, {0.08f, 1.15f, 0.08f}, post);
  // The roof falls 0.4 m over a run of 4.8 m, so its half depth is half the hypotenuse and its
  // angle about 4.8 degrees. Its underside is then at 2.7 m behind, on the wall's top, and 2.3 m
  // in front, on the posts. Changing the slope means changing those heights too.
  l.tiltedBox(0.0f, 2.55f, 0.1f, {2.45f, 0.05f, 0.5f * std::sqrt(0.16f + 4.8f * 4.8f)}, std::atan2(0.4f, 4.8f),
              {0.36f, 0.33f, 0.3f});
  l.box(0.0f, 0.015f, 0.0f, {2.1f, 0.015f, 2.1f}, {0.55f, 0.45f, 0.3f});
  l.box(0.0f, 0.8f, -1.75f, {1.0f, 0.05f, 0.35f}, {0.378f, 0.27f, 0.162f});
  l.box(-0.9f, 0.4f, -1.75f, {0.06f, 0.4f, 0.3f}, {0.252f, 0.18f, 0.108f});
  l.box(0.9f, 0.4f, -1.75f, {0.06f, 0.4f, 0.3f}, {0.252f, 0.18f, 0.108f});
  // The saw decides for the whole bench: either the props are tried or the boxes are drawn, so the
  // two sets never mix. The bench top is at 0.85 m.
  if (l.prop(in, PropKind::Saw, {-0.4f, 0.85f, -1.7f}, layAlongHeading(0.1f))) {
    l.prop(in, PropKind::Mallet, {0.6f, 0.85f, -1.8f}, layAlongHeading(0.5f));
    l.prop(in, PropKind::HandPlane, {0.15f, 0.85f, -1.9f}, turnY(1.3f));
    l.prop(in, PropKind::HandDrill, {0.35f, 0.85f, -1.57f}, layAlongHeading(-0.3f));
    const vec3 nails[3] = {{-0.05f, 0.85f, -1.55f}, {0.03f, 0.85f, -1.63f}, {-0.12f, 0.85f, -1.65f}};
    for (int i = 0; i < 3; ++i) l.prop(in, PropKind::Nail, nails[i], layAcrossHeading(0.7f + 2.1f * static_cast<float>(i)));
  } else {
    l.box(-0.3f, 0.86f, -1.7f, {0.35f, 0.01f, 0.08f}, {0.55f, 0.55f, 0.58f});
    l.box(0.1f, 0.87f, -1.7f, {0.08f, 0.03f, 0.03f}, {0.21f, 0.15f, 0.09f});
    l.box(0.55f, 0.89f, -1.8f, {0.07f, 0.05f, 0.05f}, {0.231f, 0.165f, 0.099f});
    l.beam({0.55f, 0.86f, -1.75f}, {0.75f, 0.86f, -1.5f}, 0.015f, {0.42f, 0.3f, 0.18f});
  }
  // After the turn of minus a quarter the tilt points toward +x, so the axe leans on the right
  // wall by 0.25 radians.
  l.prop(in, PropKind::Axe, {1.88f, 0.0f, 1.45f}, tiltThenTurn(-kPi / 2.0f, 0.25f));
  const vec3 horse(0.294f, 0.21f, 0.126f);
  for (float dx : {-0.2f, 0.8f}) {
    // Two legs spread from a ridge at 0.7 m to feet 0.6 m apart, forming one trestle at each x.
    l.beam({dx, 0.7f, 0.6f}, {dx, 0.0f, 0.3f}, 0.035f, horse);
    l.beam({dx, 0.7f, 0.6f}, {dx, 0.0f, 0.9f}, 0.035f, horse);
  }
  l.box(0.3f, 0.72f, 0.6f, {0.6f, 0.04f, 0.05f}, {0.336f, 0.24f, 0.144f});
  const vec3 wood = game::itemColor(6);
  l.beam({1.4f, 0.82f, 0.6f}, {-0.7f, 0.82f, 0.6f}, 0.07f, wood);
  for (int i = 0; i < 9; ++i) {
    const int row = i / 3;
    // Nine logs in three rows, the middle row shifted by 0.08 m, half a log, to look stacked. Rows
    // are 0.16 m apart, twice the half width, so they touch. The shade varies by column to
    // separate neighbours.
    const float x = -1.85f + 0.17f * static_cast<float>(i % 3) + (row % 2 == 1 ? 0.08f : 0.0f);
    const float y = 0.09f + 0.16f * static_cast<float>(row);
    l.beam({x, y, 1.6f}, {x, y, -1.7f}, 0.08f, (0.88f + 0.05f * static_cast<float>(i % 3)) * wood);
  }
  for (int j = 0; j < 3; ++j) {
    const float z = 0.5f * static_cast<float>(j);
    // The tops rest at x 2.05, the inner face of the right wall, and the feet stand 0.45 m out
    // from it.
    l.beam({2.05f, 1.9f, z - 0.85f}, {1.6f, 0.0f, z - 0.9f}, 0.06f, {0.399f, 0.285f, 0.171f});
  }
}

// --- [SECTION] Corral -----------------------------------------------------------


void drawCorral(const town::Site& site, const BuildingDrawInput& in, VertexList& lit) {
  Local l{lit, plotCentre(site)};
  const vec3 post(0.315f, 0.225f, 0.135f), rail(0.399f, 0.285f, 0.171f);
  // The fence runs along the five walls, through the middle of each; the
  // site comes unturned, so the walls are the plot centre's.
  for (const town::WallRect& r : town::Site::wallRects(site)) {
    // The rectangles are in world coordinates, so l.c is taken off to get offsets. The longer side
    // gives the fence's direction and the shorter one is halved to find its middle line.
    const float sx = r.maxX - r.minX, sz = r.maxZ - r.minZ;
    vec3 a, b;
    if (sx >= sz) {
      const float z = 0.5f * (r.minZ + r.maxZ);
      a = vec3(r.minX, 0.0f, z) - l.c;
      b = vec3(r.maxX, 0.0f, z) - l.c;
    } else {
      const float x = 0.5f * (r.minX + r.maxX);
      a = vec3(x, 0.0f, r.minZ) - l.c;
      b = vec3(x, 0.0f, r.maxZ) - l.c;
    }
    const float length = std::max(sx, sz);
    // Spans are at most 1.4 m: a 5 m wall gets 4 spans of 1.25 m and 5 posts, both ends included.
    // The minimum of 1 keeps the division below valid for a wall without length.
    const int n = std::max(1, static_cast<int>(std::ceil(length / 1.4f)));
    for (int k = 0; k <= n; ++k) {
      const vec3 p = a + (b - a) * (static_cast<float>(k) / static_cast<float>(n));
      l.box(p.x, 0.65f, p.z, {0.06f, 0.65f, 0.06f}, post);
    }
    for (float y : {0.55f, 1.1f}) l.beam(a + vec3(0, y, 0), b + vec3(0, y, 0), 0.035f, rail);
  }
  for (float y : {0.35f, 0.75f, 1.05f}) l.beam({-0.9f, y, 2.78f}, {-2.6f, y, 2.96f}, 0.03f, {0.3591f, 0.2565f, 0.1539f});
  l.box(-2.6f, 0.6f, 2.96f, {0.04f, 0.55f, 0.04f}, post);
  l.box(-1.8f, 1.225f, -2.58f, {0.07f, 1.225f, 0.07f}, post);
  l.box(1.8f, 1.225f, -2.58f, {0.07f, 1.225f, 0.07f}, post);
  l.box(-1.8f, 1.025f, -0.55f, {0.07f, 1.025f, 0.07f}, post);
  l.box(1.8f, 1.025f, -0.55f, {0.07f, 1.025f, 0.07f}, post);
  // The slope matches the posts: 2.45 m behind and 2.05 m in front, 2.03 m apart. The centre is
  // midway between them, and the extra 0.25 m makes the roof overhang at both ends.
  l.tiltedBox(0.0f, 2.3f, -1.565f, {2.0f, 0.04f, 0.5f * std::sqrt(0.16f + 2.03f * 2.03f) + 0.25f},
              std::atan2(0.4f, 2.03f), {0.36f, 0.33f, 0.3f});
  for (int i = 0; i < 6; ++i) {
    const float o = 0.8f + 0.06f * static_cast<float>(i % 2);
    l.box(0.0f, 0.2f + 0.4f * static_cast<float>(i), -2.62f, {1.8f, 0.19f, 0.03f}, o * vec3(0.42f, 0.3f, 0.18f));
  }
  l.box(0.0f, 0.015f, -1.6f, {1.7f, 0.015f, 0.95f}, {0.629f, 0.544f, 0.306f});
  l.box(0.0f, 0.55f, -1.9f, {0.7f, 0.05f, 0.3f}, {0.357f, 0.255f, 0.153f});
  l.box(-0.6f, 0.25f, -1.9f, {0.05f, 0.25f, 0.25f}, {0.252f, 0.18f, 0.108f});
  l.box(0.6f, 0.25f, -1.9f, {0.05f, 0.25f, 0.25f}, {0.252f, 0.18f, 0.108f});
  l.box(0.25f, 0.63f, -1.9f, {0.22f, 0.03f, 0.04f}, {0.5f, 0.5f, 0.52f});
  l.prop(in, PropKind::RopeBundleB, {-0.35f, 0.6f, -1.9f}, turnY(0.3f));
  const vec3 wheel(0.294f, 0.21f, 0.126f);
  l.box(-1.25f, 0.2f, -2.05f, {0.25f, 0.04f, 0.12f}, wheel);
  l.beam({-1.25f, 0.2f, -2.05f}, {-1.25f, 0.75f, -2.05f}, 0.03f, wheel);
  for (int i = 0; i < 10; ++i) {
    // Ten chords of a tenth of a circle (0.6283 radians) close a ring of radius 0.32 m. Neighbours
    // share their end points, and the time term turns them together, one round in about 21 units
    // of in.time.
    const float b = 0.6283f * static_cast<float>(i) + 0.3f * in.time;
    l.beam({-1.25f, 0.75f + 0.32f * std::sin(b + 0.6283f), -2.05f + 0.32f * std::cos(b + 0.6283f)},
           {-1.25f, 0.75f + 0.32f * std::sin(b), -2.05f + 0.32f * std::cos(b)}, 0.02f, {0.42f, 0.3f, 0.18f});
  }
  l.box(-1.25f, 0.95f, -2.05f, {0.04f, 0.06f, 0.04f}, {0.9f, 0.88f, 0.82f});
  l.box(0.8f, 0.7f, -2.25f, {0.04f, 0.7f, 0.04f}, wheel);
  l.box(1.7f, 0.7f, -2.25f, {0.04f, 0.7f, 0.04f}, wheel);
  for (float y : {0.35f, 1.35f}) l.beam({1.7f, y, -2.25f}, {0.8f, y, -2.25f}, 0.03f, wheel);
  for (int i = 0; i < 7; ++i) {
    const float x = 0.89f + 0.12f * static_cast<float>(i);
    l.beam({x, 1.35f, -2.25f}, {x, 0.35f, -2.25f}, 0.006f, {0.9f, 0.87f, 0.8f});
  }
  l.box(1.25f, 0.55f, -2.24f, {0.4f, 0.18f, 0.012f}, {0.62f, 0.22f, 0.2f});
  const vec3 trough(0.294f, 0.21f, 0.126f), side(0.336f, 0.24f, 0.144f), leg(0.252f, 0.18f, 0.108f);
  l.box(-1.9f, 0.3f, 0.9f, {0.32f, 0.04f, 0.75f}, trough);
  l.box(-2.2f, 0.45f, 0.9f, {0.03f, 0.16f, 0.75f}, side);
  l.box(-1.6f, 0.45f, 0.9f, {0.03f, 0.16f, 0.75f}, side);
  l.box(-1.9f, 0.45f, 0.17f, {0.32f, 0.16f, 0.03f}, side);
  l.box(-1.9f, 0.45f, 1.63f, {0.32f, 0.16f, 0.03f}, side);
  l.box(-1.9f, 0.15f, 0.3f, {0.26f, 0.15f, 0.04f}, leg);
  l.box(-1.9f, 0.15f, 1.5f, {0.26f, 0.15f, 0.04f}, leg);
  if (in.stockHay > 0) {
    // A stock of 30 or more fills the trough. The heap starts at 0.335 m, slightly sunk into the
    // floor so that the faces don't coincide, and rises to 0.345 + 2q: 0.475 m for a stock of 15,
    // 0.605 m when full, just below the rim at 0.61 m.
    const float q = 0.13f * std::min(static_cast<float>(in.stockHay) / 30.0f, 1.0f);
    l.box(-1.9f, 0.34f + q, 0.9f, {0.27f, q + 0.005f, 0.7f}, {0.8f, 0.7f, 0.38f});
  }
  l.prop(in, PropKind::BucketMetal, {-1.4f, 0.0f, 1.95f}, turnY(0.5f));
}

// --- [SECTION] Whim House -------------------------------------------------------

void drawWhimHouse(const BuildingDrawInput& in, VertexList& lit) {
  // The zero centre makes the offsets world coordinates. The shaft stands at (9, 3), the middle of
  // plot (1, 0), whatever site was passed to drawBuilding.
  Local l{lit, vec3(0.0f)};
  // The turn is derived from the cage's height, not from time, so it stops and reverses with the
  // cage: at -10 m it is 3.2 radians. The battens, arms and struts use it; the frame stays still.
  const float w = -0.32f * in.cageY;
  for (float x : {6.05f, 11.95f}) {
    l.beam({x, 0.0f, 2.3f}, {x, 4.05f, 3.0f}, 0.09f, {0.357f, 0.255f, 0.153f});
    l.beam({x, 0.0f, 3.7f}, {x, 4.05f, 3.0f}, 0.09f, {0.336f, 0.24f, 0.144f});
    l.box(x, 1.6f, 3.0f, {0.05f, 0.05f, 0.45f}, {0.294f, 0.21f, 0.126f});
  }
  l.box(9.0f, 4.1f, 3.0f, {3.1f, 0.12f, 0.12f}, {0.378f, 0.27f, 0.162f});
  addRope(lit, {9.0f, 0.0f, 3.0f}, {9.0f, 4.0f, 3.0f}, 0.17f, {0.315f, 0.225f, 0.135f}, {0.378f, 0.27f, 0.162f}, 10);
  addRope(lit, {9.0f, 2.55f, 3.0f}, {9.0f, 3.35f, 3.0f}, 0.72f, {0.3f, 0.27f, 0.24f}, {0.294f, 0.21f, 0.126f}, 16);
  for (int j = 0; j < 8; ++j) {
    // Eight battens, 45 degrees apart, sit just outside the drum. A plain round drum would look
    // the same at any angle, so they are what shows it turning.
    const float c = w + static_cast<float>(j) * kPi / 4.0f;
    const float x = 9.0f + 0.73f * std::cos(c), z = 3.0f + 0.73f * std::sin(c);
    l.beam({x, 2.55f, z}, {x, 3.35f, z}, 0.02f, {0.32f, 0.32f, 0.36f});
  }
  const vec3 hoop(0.256f, 0.256f, 0.288f);
  for (float y : {2.6f, 3.3f}) addRope(lit, {9.0f, y - 0.03f, 3.0f}, {9.0f, y + 0.03f, 3.0f}, 0.76f, hoop, hoop, 16);
  for (int k = 0; k < 4; ++k) {
    const float c = w + static_cast<float>(k) * kPi / 2.0f, cc = std::cos(c), sc = std::sin(c);
    // Four arms a quarter turn apart slope down to 1.05 m at their ends. Their slightly different
    // shades let the eye follow one of them around.
    l.beam({9.0f, 1.45f, 3.0f}, {9.0f + 2.75f * cc, 1.05f, 3.0f + 2.75f * sc}, 0.06f,
           (0.8f + 0.04f * static_cast<float>(k)) * vec3(0.42f, 0.3f, 0.18f));
    l.beam({9.0f, 2.5f, 3.0f}, {9.0f + 1.4f * cc, 1.45f, 3.0f + 1.4f * sc}, 0.03f, {0.294f, 0.21f, 0.126f});
    l.box(9.0f + 2.55f * cc, 1.0f, 3.0f + 2.55f * sc, {0.04f, 0.04f, 0.04f}, {0.32f, 0.32f, 0.36f});
  }
  if (!l.prop(in, PropKind::Lantern, {11.95f, 2.3f, 3.35f}, turnY(0.4f), false)) {
    l.box(11.95f, 2.3f, 3.35f, {0.08f, 0.08f, 0.08f}, {0.18f, 0.16f, 0.12f});
  }
  for (int i = 0; i < 4; ++i) {
    const float f = static_cast<float>(i);
    // Four stacked slabs form a stepped cap: half widths 1.1, 0.83, 0.56 and 0.29 m, each slab
    // 0.12 m thick and resting on the one below, darker toward the top.
    l.box(9.0f, 4.32f + 0.12f * f, 3.0f, {1.1f - 0.27f * f, 0.06f, 1.1f - 0.27f * f},
          (1.0f - 0.06f * f) * vec3(0.46f, 0.15f, 0.11f), kPi / 4.0f);
  }
}

// --- [SECTION] Dispatch ---------------------------------------------------------

void drawBuilding(const town::Site& site, const BuildingDrawInput& in, VertexList& lit, VertexList& glow) {
  // Tested before the kind, so an unfinished Whim House or Storehouse also shows the construction
  // view on its own plot.
  if (!site.finished) {
    drawConstruction(site, in, lit);
    return;
  }
  switch (static_cast<town::Building>(site.building)) {
    case town::Building::Corral: drawCorral(site, in, lit); break;
    case town::Building::WhimHouse: drawWhimHouse(in, lit); break;
    case town::Building::Storehouse: break;  // drawn with the lift, which feeds its heaps
    case town::Building::CarpentersShed: drawCarpentersShed(site, in, lit); break;
    // Takes the Forge, the Infirmary and the LampMaker, and also a kind this switch doesn't know,
    // which appears as an empty house.
    default: drawWalledHouse(site, in, lit, glow); break;
  }
}

}  // namespace render
