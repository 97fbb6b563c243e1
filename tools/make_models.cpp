// Makes the models and tool materials the game ships, at build time, from
// the game's own mesh primitives, SMC writer, block encoders and MAT1
// writer: the knife and the pickaxe, the 22 props and the four tool
// materials. Nothing it writes is kept in the source tree.
//
//   orvane_make_models <asset folder>
//
// Every model is built in metres with +Y up. Tools and the long props stand
// along +Y with the grip at the origin, as the tool drawer and the props'
// lay-along orientations expect; props rest on y = 0.
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "asset_formats/bc_encoder.h"
#include "asset_formats/material_maps.h"
#include "asset_formats/model.h"
#include "scene/mesh_primitives.h"
#include "scene/minecart_model.h"
#include "scene/props.h"

namespace {

using glm::vec3;
using render::VertexList;

constexpr float kPi = 3.14159265f;
// Shared palette. Parts that need a lighter or darker tone multiply one of these instead of naming
// a new colour, so changing kDarkIron or kWood shifts many models at once.
const vec3 kWood(0.42f, 0.3f, 0.18f), kDarkWood(0.3f, 0.2f, 0.11f), kDarkIron(0.16f, 0.16f, 0.18f),
    kSteel(0.5f, 0.5f, 0.52f), kBrass(0.62f, 0.45f, 0.16f), kRope(0.55f, 0.44f, 0.27f), kStone(0.42f, 0.4f, 0.37f),
    kFlame(1.0f, 0.55f, 0.16f), kFlameCore(1.0f, 0.82f, 0.42f), kGlass(0.55f, 0.62f, 0.6f), kChar(0.06f, 0.05f, 0.045f);

// A model made a piece at a time; named groups cover what is added between
// their begin and end.
struct Builder {
  VertexList v;
  std::vector<assets::ModelGroup> groups;
  std::vector<assets::ModelBox> boxes;

  // Opens a group at the current vertex count. Groups can't nest, because end() closes the one
  // opened last; geometry that must stay outside a group has to be added before begin() or after
  // end().
  void begin(const char* name) { groups.push_back({name, static_cast<std::uint32_t>(v.size()), 0}); }
  // Needs an earlier begin(), since back() on an empty vector is undefined. The count is the
  // growth since then: a group begun at vertex 300 and ended at 420 gets first 300, count 120.
  void end() { groups.back().count = static_cast<std::uint32_t>(v.size()) - groups.back().first; }

  void box(const vec3& centre, const vec3& half, const vec3& colour, float yaw = 0.0f) {
    render::addBoxAt(v, centre, half, colour, yaw);
  }
  void beam(const vec3& a, const vec3& b, float halfWidth, const vec3& colour) { render::addBeam(v, a, b, halfWidth, colour); }
  // capShade scales the colour handed over for the ends, so 1.0 leaves them as bright as the side
  // and low values darken them. The radius takes the same argument place as the thickness in
  // ring().
  void cylinder(const vec3& a, const vec3& b, float radius, const vec3& colour, int sides = 10, float capShade = 0.8f) {
    render::addRope(v, a, b, radius, colour, colour * capShade, sides);
  }
  // A ring of beams around `centre` in the plane of the unit vectors u, w.
  void ring(const vec3& centre, const vec3& u, const vec3& w, float radius, float thickness, const vec3& colour,
            int segments = 14) {
    // Neighbouring pieces work out their shared corner from the same angle, so they meet. The last
    // one ends at 2 pi, which brings it back to the start of the first and closes the loop.
    for (int i = 0; i < segments; ++i) {
      const float a0 = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(segments);
      const float a1 = 2.0f * kPi * static_cast<float>(i + 1) / static_cast<float>(segments);
      render::addRope(v, centre + radius * (std::cos(a0) * u + std::sin(a0) * w),
                      centre + radius * (std::cos(a1) * u + std::sin(a1) * w), thickness, colour, colour, 6);
    }
  }

  // Copies the builder's state into a model, leaving the builder unchanged. Vertices aren't
  // shared: index i is simply vertex i, so a group's first and count, taken from vertex counts,
  // describe the same range in the index list.
  assets::Model model() const {
    assets::Model m;
    m.vertices = v;
    m.indices.resize(v.size());
    for (std::uint32_t i = 0; i < m.indices.size(); ++i) m.indices[i] = i;
    m.groups = groups;
    m.boxes = boxes;
    return m;
  }
};

// --- the two tools ------------------------------------------------------------

assets::Model knife() {
  // Held with its depth axis (+z) pointing down, so the blade's width runs
  // along z: spine up, edge down, the flats to the sides.
  Builder b;
  b.cylinder({0, -0.02f, 0}, {0, 0.1f, 0}, 0.014f, kDarkWood, 8);
  b.box({0, 0.107f, 0}, {0.013f, 0.007f, 0.026f}, kDarkIron);
  b.begin("blade");
  // The blade ends at y = 0.19 + 0.076 = 0.266 with a half depth of 0.011, which is where `spine`
  // and `edge` sit. Change this box and those two points must follow, or the point comes away from
  // the blade.
  b.box({0, 0.19f, 0}, {0.0025f, 0.076f, 0.011f}, kSteel);
  // The point: two thin wedges from the blade's end to the tip.
  const vec3 tip(0.0f, 0.29f, 0.0f), spine(0, 0.266f, -0.011f), edge(0, 0.266f, 0.011f);
  for (float x : {0.0025f, -0.0025f}) {
    // One triangle for each flat of the point. The fifth argument is a reference position on the
    // opposite side of the blade: for x = 0.0025 it lies at x = -0.01, so the two flats are given
    // mirrored references.
    render::addOutwardTriangle(b.v, spine + vec3(x, 0, 0), edge + vec3(x, 0, 0), tip, vec3(-x * 4, 0.27f, 0), kSteel);
  }
  b.end();
  return b.model();
}

assets::Model pickaxe() {
  Builder b;
  b.cylinder({0, -0.03f, 0}, {0, 0.38f, 0}, 0.015f, kWood, 8);
  b.cylinder({0, -0.03f, 0}, {0, 0.05f, 0}, 0.018f, kDarkWood, 8);  // the worn grip
  // The haft and grip are added before this, so the group covers the head alone and can be told
  // apart from the wood.
  b.begin("head");
  const vec3 g(0.0f, 0.36f, 0.0f);
  b.beam(g - vec3(0, 0.035f, 0), g + vec3(0, 0.035f, 0), 0.024f, kDarkIron);
  // Two prongs along the depth axis (+z forward, the longer), bending back
  // toward the grip and thinning to their points.
  for (const auto& [j, reach] : {std::pair{-1.0f, 0.17f}, std::pair{1.0f, 0.22f}}) {
    vec3 previous = g;
    for (int k = 1; k <= 6; ++k) {
      const float f = static_cast<float>(k) / 6.0f;
      // Depth grows evenly with f while the drop grows with its square, so a prong leaves the head
      // almost level and curves more toward its point. At f = 0.5 it has dropped 0.0175, at f = 1
      // the full 0.07.
      const vec3 p = g + vec3(0.0f, -0.07f * f * f, j * reach * f);
      // The half width shrinks from 0.01575 on the first piece to 0.0045 on the last. Starting
      // from `previous` keeps the six pieces joined end to end.
      b.beam(previous, p, (1.0f - 0.75f * f) * 0.018f, kDarkIron);
      previous = p;
    }
  }
  b.end();
  return b.model();
}

// --- the props ------------------------------------------------------------------

assets::Model anvil() {
  Builder b;
  // Three blocks stacked without gaps, each 0.1 high: 0 to 0.1, 0.1 to 0.2 and 0.2 to 0.3.
  // Changing one half height means moving the centres above it.
  b.box({0, 0.05f, 0}, {0.17f, 0.05f, 0.13f}, kDarkIron);
  b.box({0, 0.15f, 0}, {0.09f, 0.05f, 0.07f}, kDarkIron * 0.9f);
  b.box({0, 0.25f, 0}, {0.21f, 0.05f, 0.095f}, kDarkIron * 1.1f);
  b.cylinder({0.21f, 0.26f, 0}, {0.37f, 0.275f, 0}, 0.035f, kDarkIron, 8);
  b.cylinder({0.37f, 0.275f, 0}, {0.43f, 0.28f, 0}, 0.015f, kDarkIron, 6);
  b.box({-0.23f, 0.26f, 0}, {0.03f, 0.035f, 0.07f}, kDarkIron);
  return b.model();
}

assets::Model hammer() {
  Builder b;
  b.cylinder({0, 0, 0}, {0, 0.3f, 0}, 0.013f, kWood, 8);
  b.box({0, 0.315f, 0}, {0.055f, 0.022f, 0.022f}, kDarkIron);
  // The striking face reaches x = -0.053 while the head ends at -0.055, so the two overlap by 2 mm
  // and no gap shows between them.
  b.box({-0.065f, 0.315f, 0}, {0.012f, 0.018f, 0.018f}, kDarkIron * 1.2f);
  return b.model();
}

assets::Model tongs() {
  Builder b;
  for (float s : {-1.0f, 1.0f}) {
    b.beam({s * 0.012f, 0, 0}, {s * 0.006f, 0.2f, 0}, 0.006f, kDarkIron);
    // The sign of x flips on this stretch, so the arm that starts on one side ends on the other.
    // Both pass x = 0 at y = 0.2225, which makes the pair cross.
    b.beam({s * 0.006f, 0.2f, 0}, {-s * 0.01f, 0.26f, 0}, 0.006f, kDarkIron);
    b.beam({-s * 0.01f, 0.26f, 0}, {-s * 0.004f, 0.3f, 0}, 0.007f, kDarkIron * 1.2f);
  }
  b.cylinder({0, 0.2f, -0.012f}, {0, 0.2f, 0.012f}, 0.008f, kDarkIron * 1.4f, 6);
  return b.model();
}

assets::Model file() {
  Builder b;
  b.cylinder({0, 0, 0}, {0, 0.1f, 0}, 0.012f, kWood, 8);
  b.box({0, 0.19f, 0}, {0.011f, 0.09f, 0.003f}, kSteel * 0.8f);
  return b.model();
}

assets::Model chisel() {
  Builder b;
  b.cylinder({0, 0, 0}, {0, 0.09f, 0}, 0.013f, kWood, 8);
  b.box({0, 0.145f, 0}, {0.007f, 0.055f, 0.007f}, kSteel);
  b.box({0, 0.205f, 0}, {0.01f, 0.008f, 0.003f}, kSteel * 1.1f);
  return b.model();
}

assets::Model grindstone() {
  Builder b;
  // The wheel's lowest point is 0.45 - 0.25 = 0.2. The trough below spans y = 0.13 to 0.23, so the
  // wheel dips 3 cm into it; radius, axle height and trough depend on one another.
  b.cylinder({-0.04f, 0.45f, 0}, {0.04f, 0.45f, 0}, 0.25f, kStone, 18, 0.9f);
  b.cylinder({-0.16f, 0.45f, 0}, {0.16f, 0.45f, 0}, 0.015f, kDarkIron, 6);
  b.beam({0.16f, 0.45f, 0}, {0.16f, 0.45f, 0.1f}, 0.01f, kDarkIron);
  b.cylinder({0.16f, 0.45f, 0.1f}, {0.22f, 0.45f, 0.1f}, 0.015f, kWood, 6);
  for (float s : {-1.0f, 1.0f}) {
    // The legs stand at x = 0.1, between the wheel's side at 0.04 and the axle's end at 0.16. Each
    // pair leans together and meets at y = 0.47, just above the axle.
    b.beam({s * 0.1f, 0, -0.22f}, {s * 0.1f, 0.47f, 0}, 0.025f, kWood);
    b.beam({s * 0.1f, 0, 0.22f}, {s * 0.1f, 0.47f, 0}, 0.025f, kWood);
  }
  b.box({0, 0.18f, 0}, {0.06f, 0.05f, 0.2f}, kWood * 0.8f);  // the water trough
  return b.model();
}

assets::Model magnifyingGlass() {
  Builder b;
  b.cylinder({0, 0, 0}, {0, 0.1f, 0}, 0.01f, kDarkWood, 8);
  b.beam({0, 0.1f, 0}, {0, 0.108f, 0}, 0.007f, kBrass);
  b.ring({0, 0.155f, 0}, {1, 0, 0}, {0, 1, 0}, 0.047f, 0.005f, kBrass);
  // The lens radius of 0.044 is a little more than the rim's inner radius, 0.047 - 0.005 = 0.042,
  // so its edge is buried in the brass. A cap shade of 1.0 keeps the faces the plain glass colour.
  b.cylinder({0, 0.155f, -0.003f}, {0, 0.155f, 0.003f}, 0.044f, kGlass, 16, 1.0f);
  return b.model();
}

assets::Model lantern() {
  Builder b;
  b.box({0, 0.015f, 0}, {0.075f, 0.015f, 0.075f}, kDarkIron);
  for (float x : {-0.065f, 0.065f}) {
    for (float z : {-0.065f, 0.065f}) b.beam({x, 0.03f, z}, {x, 0.2f, z}, 0.006f, kDarkIron);
  }
  b.box({0, 0.21f, 0}, {0.08f, 0.012f, 0.08f}, kDarkIron);
  b.box({0, 0.235f, 0}, {0.045f, 0.015f, 0.045f}, kDarkIron * 1.2f);
  b.ring({0, 0.275f, 0}, {1, 0, 0}, {0, 1, 0}, 0.025f, 0.004f, kDarkIron, 10);
  b.cylinder({0, 0.03f, 0}, {0, 0.06f, 0}, 0.02f, kBrass * 0.8f, 8);  // the burner
  // The frame and the burner stay outside this group; it holds the glass and the flame.
  b.begin("glow");
  // The glass fills the height between base and lid, 0.03 to 0.2, and its half width of 0.058
  // stops just short of the posts, whose inner faces are at 0.059.
  b.box({0, 0.115f, 0}, {0.058f, 0.085f, 0.058f}, kGlass * 0.5f);
  b.box({0, 0.085f, 0}, {0.012f, 0.025f, 0.012f}, kFlameCore);
  b.end();
  return b.model();
}

assets::Model saw() {
  Builder b;
  b.box({0, 0.05f, 0}, {0.045f, 0.05f, 0.013f}, kWood);
  b.box({0.005f, 0.3f, 0}, {0.055f, 0.2f, 0.0015f}, kSteel);
  // This strip is slightly thicker than the blade, 0.002 against 0.0015, so its faces stand proud
  // of the steel instead of lying in the same plane and flickering.
  b.box({-0.045f, 0.3f, 0}, {0.004f, 0.2f, 0.002f}, kSteel * 0.7f);  // the toothed edge
  return b.model();
}

assets::Model mallet() {
  Builder b;
  b.cylinder({0, 0, 0}, {0, 0.27f, 0}, 0.013f, kWood, 8);
  b.cylinder({-0.075f, 0.3f, 0}, {0.075f, 0.3f, 0}, 0.042f, kDarkWood, 10, 0.9f);
  return b.model();
}

assets::Model handPlane() {
  Builder b;
  b.box({0, 0.035f, 0}, {0.035f, 0.035f, 0.12f}, kWood);
  b.box({0, 0.075f, 0.01f}, {0.022f, 0.006f, 0.03f}, kSteel, 0.0f);
  b.cylinder({0, 0.07f, -0.07f}, {0, 0.11f, -0.08f}, 0.016f, kDarkWood, 8);
  b.box({0, 0.09f, 0.06f}, {0.012f, 0.025f, 0.03f}, kDarkWood);
  return b.model();
}

assets::Model handDrill() {
  Builder b;
  // A carpenter's brace: the bit at the bottom, the crank in the middle,
  // the head knob on top.
  b.beam({0, 0, 0}, {0, 0.08f, 0}, 0.004f, kSteel);
  b.cylinder({0, 0.08f, 0}, {0, 0.11f, 0}, 0.012f, kDarkIron, 8);
  b.beam({0, 0.11f, 0}, {0, 0.15f, 0}, 0.006f, kDarkIron);
  // The crank steps out to x = 0.09 and comes back at y = 0.27, so the bit below and the knob
  // above stay on the same axis, x = 0.
  b.beam({0, 0.15f, 0}, {0.09f, 0.15f, 0}, 0.006f, kDarkIron);
  b.beam({0.09f, 0.15f, 0}, {0.09f, 0.27f, 0}, 0.006f, kDarkIron);
  b.cylinder({0.09f, 0.17f, 0}, {0.09f, 0.25f, 0}, 0.014f, kWood, 8);
  b.beam({0.09f, 0.27f, 0}, {0, 0.27f, 0}, 0.006f, kDarkIron);
  b.beam({0, 0.27f, 0}, {0, 0.31f, 0}, 0.006f, kDarkIron);
  b.cylinder({0, 0.31f, 0}, {0, 0.34f, 0}, 0.03f, kWood, 10);
  return b.model();
}

assets::Model nail() {
  Builder b;
  b.cylinder({0, 0, 0}, {0, 0.06f, 0}, 0.0022f, kDarkIron * 1.3f, 6);
  b.cylinder({0, 0.06f, 0}, {0, 0.064f, 0}, 0.005f, kDarkIron * 1.3f, 6);
  return b.model();
}

// Rope laid in turns round a coil.
void coil(Builder& b, const vec3& centre, float radius, int turns, float thickness, const vec3& colour) {
  for (int t = 0; t < turns; ++t) {
    const float r = radius - 0.012f * static_cast<float>(t % 2);
    // The first turn's centre is one thickness up, so it rests on the ground. Later turns rise by
    // 1.8 thicknesses, less than a full rope diameter, because the radius offset lets them nest:
    // at 0.014 the centres are about 0.028 apart, just touching.
    b.ring(centre + vec3(0, thickness * (1.0f + 1.8f * static_cast<float>(t)), 0), {1, 0, 0}, {0, 0, 1}, r, thickness,
           colour * (0.9f + 0.05f * static_cast<float>(t % 3)), 16);
  }
}

assets::Model ropeBundleA() {
  Builder b;
  coil(b, {0, 0, 0}, 0.17f, 5, 0.014f, kRope);
  render::addTwistedRope(b.v, {0.17f, 0.02f, 0}, {0.26f, 0.0f, 0.04f}, {0.33f, 0.01f, 0.12f}, 0.012f, kRope);
  return b.model();
}

assets::Model ropeBundleB() {
  Builder b;
  coil(b, {0, 0, 0}, 0.22f, 3, 0.016f, kRope * 0.85f);
  // A tie round the bundle.
  b.beam({-0.22f, 0.0f, 0}, {-0.22f, 0.11f, 0}, 0.012f, kRope * 0.6f);
  b.beam({0.22f, 0.0f, 0}, {0.22f, 0.11f, 0}, 0.012f, kRope * 0.6f);
  return b.model();
}

assets::Model bucketMetal() {
  Builder b;
  const vec3 metal(0.38f, 0.39f, 0.41f);
  b.cylinder({0, 0, 0}, {0, 0.28f, 0}, 0.14f, metal, 14, 0.25f);  // the dark cap on top reads as the inside
  b.ring({0, 0.28f, 0}, {1, 0, 0}, {0, 0, 1}, 0.142f, 0.008f, metal * 1.3f, 14);
  b.ring({0, 0.04f, 0}, {1, 0, 0}, {0, 0, 1}, 0.142f, 0.006f, metal * 0.8f, 14);
  // The bail: a half ring over the top.
  for (int i = 0; i < 8; ++i) {
    // Eight pieces of 22.5 degrees run from x = 0.145 to x = -0.145 at the rim, peaking 0.14 above
    // it at y = 0.42.
    const float a0 = kPi * static_cast<float>(i) / 8.0f, a1 = kPi * static_cast<float>(i + 1) / 8.0f;
    b.beam({0.145f * std::cos(a0), 0.28f + 0.14f * std::sin(a0), 0}, {0.145f * std::cos(a1), 0.28f + 0.14f * std::sin(a1), 0},
           0.004f, kDarkIron);
  }
  return b.model();
}

assets::Model axe() {
  Builder b;
  b.cylinder({0, 0, 0}, {0, 0.62f, 0}, 0.016f, kWood, 8);
  b.box({0.02f, 0.58f, 0}, {0.045f, 0.04f, 0.014f}, kDarkIron);
  b.box({0.085f, 0.58f, 0}, {0.022f, 0.055f, 0.006f}, kSteel);
  return b.model();
}

assets::Model shovel() {
  Builder b;
  b.cylinder({0, 0, 0}, {0, 0.78f, 0}, 0.016f, kWood, 8);
  b.cylinder({-0.06f, 0.0f, 0}, {0.06f, 0.0f, 0}, 0.014f, kWood * 0.8f, 8);  // the grip
  b.box({0, 0.81f, 0}, {0.03f, 0.04f, 0.018f}, kDarkIron);
  // The blade is at the far end from the origin, spanning y = 0.82 to 1.08, because the grip has
  // to sit at y = 0. The socket below reaches 0.85 and covers the joint.
  b.box({0, 0.95f, 0}, {0.115f, 0.13f, 0.006f}, kSteel * 0.8f);
  b.box({0, 1.085f, 0}, {0.09f, 0.012f, 0.005f}, kSteel * 0.8f);
  return b.model();
}

assets::Model trowel() {
  Builder b;
  b.cylinder({0, 0, 0}, {0, 0.1f, 0}, 0.012f, kWood, 8);
  // The neck steps out to z = 0.02, so the blade lies in a plane beside the handle's axis; both
  // blade boxes must keep that z.
  b.beam({0, 0.1f, 0}, {0, 0.11f, 0.02f}, 0.004f, kDarkIron);
  b.box({0, 0.18f, 0.02f}, {0.045f, 0.07f, 0.002f}, kSteel);
  b.box({0, 0.26f, 0.02f}, {0.02f, 0.012f, 0.002f}, kSteel);
  return b.model();
}

assets::Model torch() {
  Builder b;
  b.cylinder({0, 0, 0}, {0, 0.44f, 0}, 0.017f, kWood, 8);
  b.cylinder({0, 0.38f, 0}, {0, 0.48f, 0}, 0.027f, kRope * 0.45f, 8);  // pitch-soaked wrapping
  // Only the flame boxes go in the group. The outer one starts at y = 0.48, exactly where the
  // wrapping ends.
  b.begin("glow");
  b.box({0, 0.53f, 0}, {0.026f, 0.05f, 0.026f}, kFlame, 0.4f);
  b.box({0, 0.52f, 0}, {0.014f, 0.035f, 0.014f}, kFlameCore, 1.2f);
  b.end();
  return b.model();
}

// Has no "glow" group, unlike the lit torch, and stands 4 cm lower at the top of its wrapping.
assets::Model torchBurnt() {
  Builder b;
  b.cylinder({0, 0, 0}, {0, 0.4f, 0}, 0.017f, kWood * 0.7f, 8);
  b.cylinder({0, 0.36f, 0}, {0, 0.44f, 0}, 0.024f, kChar, 8);
  return b.model();
}

// --- the tool materials ----------------------------------------------------------

// A seeded value noise that tiles over `period` lattice steps.
float smoothNoise(float x, float y, int period, std::uint32_t seed) {
  auto lattice = [&](int i, int j) {
    // The double remainder wraps negative indices as well: with period 8, -1 becomes 7 and 8
    // becomes 0. The products may overflow, which is well defined for unsigned numbers.
    std::uint32_t h = static_cast<std::uint32_t>((i % period + period) % period) * 73856093u ^
                      static_cast<std::uint32_t>((j % period + period) % period) * 19349663u ^ seed * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<float>(h & 0xFFFF) / 65535.0f;
  };
  // floor, not a plain cast, keeps fx and fy in 0 to 1 for negative coordinates, as a cast would
  // round toward zero.
  const int i = static_cast<int>(std::floor(x)), j = static_cast<int>(std::floor(y));
  const float fx = x - static_cast<float>(i), fy = y - static_cast<float>(j);
  // Smoothstep weights have zero slope at both ends, so cell borders don't show as creases. A
  // fraction of 0.25 becomes 0.15625.
  const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const float a = lattice(i, j), b = lattice(i + 1, j), c = lattice(i, j + 1), d = lattice(i + 1, j + 1);
  return (a + (b - a) * sx) * (1 - sy) + (c + (d - c) * sx) * sy;
}

// Filled by position in the materials table in main(), so reordering these fields silently changes
// what the numbers there mean.
struct MetalLook {
  vec3 base;         // linear colour of the metal
  float scratches;   // how strongly fine streaks show
  float pitting;     // dark spots of a rough forging
  float roughness;   // 0 polished .. 1 rough
  std::uint32_t seed;
};

// 64 x 64 texels: the metal's colour with forging noise and fine streaks
// along the blade, a normal map from the same height, and roughness.
assets::MaterialMaps metalMaterial(const MetalLook& look) {
  constexpr int kSize = 64;
  // Heights are finished for the whole tile before any map is made, because the normals read
  // neighbours to the right and below as well.
  std::vector<float> height(kSize * kSize);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const float coarse = smoothNoise(x / 8.0f, y / 8.0f, 8, look.seed);
      // Dividing x by 2 and y by 16 stretches the noise, giving features about 2 texels wide and
      // 16 long.
      const float fine = smoothNoise(x / 2.0f, y / 16.0f, 32, look.seed + 7);  // streaks along one axis
      // Noise up to 0.72 gives no pit at all; the rest is scaled by 3.5, so the deepest pit is
      // 0.28 * 3.5 = 0.98.
      const float pits = std::max(0.0f, smoothNoise(x / 3.0f, y / 3.0f, 21, look.seed + 3) - 0.72f) * 3.5f;
      height[y * kSize + x] = 0.55f * coarse + look.scratches * fine - look.pitting * pits;
    }
  }
  std::vector<std::uint8_t> colour(kSize * kSize * 4), normal(kSize * kSize * 4), rough(kSize * kSize * 4);
  // Clamps before converting, since a value outside 0 to 255 would not fit the byte. 0.5 becomes
  // 128.
  auto toByte = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  // The colour map is stored as sRGB: linear values are encoded on the way in.
  auto srgb = [](float v) {
    v = std::clamp(v, 0.0f, 1.0f);
    return v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
  };
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const int i = y * kSize + x;
      const float h = height[i];
      // Higher spots are brighter and pits darker. For the knife, whose height runs from 0 to 0.9,
      // the factor runs from 0.75 to 1.2; at height 0.5 it is 1, and the red base of 0.5 is stored
      // as 188.
      const float shade = 0.75f + 0.5f * h;
      for (int c = 0; c < 3; ++c) colour[i * 4 + c] = toByte(srgb(look.base[c] * shade));
      colour[i * 4 + 3] = 255;
      // Slope across the two neighbours, with the index wrapped round the tile. Adding kSize - 1
      // instead of subtracting 1 keeps it from going negative at the edge.
      const float dx = height[y * kSize + (x + 1) % kSize] - height[y * kSize + (x + kSize - 1) % kSize];
      const float dy = height[((y + 1) % kSize) * kSize + x] - height[((y + kSize - 1) % kSize) * kSize + x];
      const vec3 n = glm::normalize(vec3(-dx * 2.0f, -dy * 2.0f, 1.0f));
      // Maps -1..1 to 0..1, so flat metal is stored as 128, 128. z isn't written; as the normal
      // has unit length and points outward, it follows from x and y.
      normal[i * 4 + 0] = toByte(n.x * 0.5f + 0.5f);
      normal[i * 4 + 1] = toByte(n.y * 0.5f + 0.5f);
      normal[i * 4 + 3] = 255;
      // Low spots come out rougher than high ones. With a base of 0.3, a height of 0.9 gives 0.2
      // and a height of 0 gives 0.425.
      const std::uint8_t r = toByte(look.roughness + 0.25f * (0.5f - h));
      rough[i * 4 + 0] = rough[i * 4 + 1] = rough[i * 4 + 2] = r;
      rough[i * 4 + 3] = 255;
    }
  }
  assets::MaterialMaps maps;
  maps.tileSize = 0.08f;  // in the tool model's own units (metres of a full-size tool)
  maps.color = assets::encodeBlockMap(1, colour, kSize, kSize, 0);
  maps.normal = assets::encodeBlockMap(5, normal, kSize, kSize, 0);
  maps.roughness = assets::encodeBlockMap(4, rough, kSize, kSize, 0);
  return maps;
}

// Prints the reason for a failure here, so callers need just the result to decide whether to go
// on. `name` is relative to the asset folder.
bool write(const std::filesystem::path& root, const std::string& name, const assets::Model& model) {
  std::string error;
  if (!assets::writeModel((root / name).string(), model, &error)) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: orvane_make_models <asset folder>\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];
  std::error_code ec;
  // Makes missing parents too, so this also provides the "models" folder the two tools are written
  // to. Folders that already exist are no error, and this overload reports through `ec` instead of
  // throwing.
  std::filesystem::create_directories(root / "models" / "props", ec);
  std::filesystem::create_directories(root / "materials", ec);
  if (ec) {
    std::fprintf(stderr, "can't make %s: %s\n", (root / "models").string().c_str(), ec.message().c_str());
    return 3;
  }

  // && stops at the first failure, so the pickaxe isn't attempted if the knife couldn't be
  // written.
  bool ok = write(root, "models/knife.smc", knife()) && write(root, "models/pickaxe.smc", pickaxe());
  using Maker = assets::Model (*)();
  // Matched to render::kPropFiles by position alone, so the order must be the same there or a
  // model lands under another prop's name. Too many entries won't compile, but too few leave null
  // pointers that the loop below would call.
  const Maker props[render::kPropCount] = {
      anvil, hammer, tongs, file, chisel, grindstone, magnifyingGlass, lantern, saw, mallet, handPlane,
      handDrill, nail, ropeBundleA, ropeBundleB, bucketMetal, axe, shovel, trowel, torch, torchBurnt,
      render::buildMinecartModel,
  };
  for (int k = 0; k < render::kPropCount && ok; ++k) ok = write(root, render::kPropFiles[k], props[k]());

  const struct {
    const char* name;
    MetalLook look;
  } materials[4] = {
      {"materials/tool_knife.mat", {{0.5f, 0.5f, 0.52f}, 0.35f, 0.0f, 0.3f, 11}},
      {"materials/tool_pickaxe_1.mat", {{0.33f, 0.31f, 0.29f}, 0.15f, 0.5f, 0.75f, 23}},
      {"materials/tool_pickaxe_2.mat", {{0.55f, 0.57f, 0.6f}, 0.3f, 0.15f, 0.45f, 37}},
      {"materials/tool_pickaxe_3.mat", {{0.3f, 0.34f, 0.48f}, 0.25f, 0.05f, 0.3f, 41}},
  };
  // Skipped as soon as `ok` is false, whether from a model or an earlier material. Files already
  // written stay on disk.
  for (const auto& m : materials) {
    if (!ok) break;
    std::string error;
    if (!assets::writeMaterialMaps((root / m.name).string(), metalMaterial(m.look), &error)) {
      std::fprintf(stderr, "%s: %s\n", m.name, error.c_str());
      ok = false;
    }
  }
  // Exit codes: 0 when everything was written, 2 for a missing argument, 3 when a folder or file
  // couldn't be made, so a build step can stop on failure.
  return ok ? 0 : 3;
}
