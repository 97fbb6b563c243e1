/*
 * Turns simple shapes into separate triangles, each corner carrying its own position, normal and
 * colour. Beams and plot markers build a matrix and hand it to addBox, and the twisted rope is a
 * chain of beams; the round rope, quads and outward triangles write their vertices directly.
 * Winding comes from the order in which corners are listed, while normals are worked out or passed
 * in separately, so a change to one has to be matched in the other.
 */
#include "scene/mesh_primitives.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace render {
namespace {

constexpr float kTwoPi = 6.2831855f;

// The side axis of a frame around a unit direction: cross the direction with
// +Y unless it runs nearly along Y, then with +X.
glm::vec3 referenceAxis(const glm::vec3& u, float threshold) {
  // Crossing a direction with an axis parallel to it gives zero, which cannot be normalized. With
  // a threshold of 0.9, a direction whose y is 0.95 is crossed with +X instead.
  return std::fabs(u.y) < threshold ? glm::vec3(0.0f, 1.0f, 0.0f) : glm::vec3(1.0f, 0.0f, 0.0f);
}

// Corners by the signs of (x, y, z): 0 (-,-,-), 1 (+,-,-), 2 (+,+,-),
// 3 (-,+,-), 4 (-,-,+), 5 (+,-,+), 6 (+,+,+), 7 (-,+,+).
constexpr int kCornerSign[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                   {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};

struct BoxFace {
  glm::vec3 normal;
  int corner[4];  // a b c d: triangles (a, b, c) and (a, c, d)
};
// Each row goes counter-clockwise seen from outside. For +Z, corners 4, 5, 6, 7 run (-,-), (+,-),
// (+,+), (-,+) in x and y. Reversing a row would turn its triangles inside out while the normal
// stayed the same.
const BoxFace kBoxFaces[6] = {
    {{0, 0, 1}, {4, 5, 6, 7}},  {{0, 0, -1}, {1, 0, 3, 2}}, {{1, 0, 0}, {5, 1, 2, 6}},
    {{-1, 0, 0}, {0, 4, 7, 3}}, {{0, 1, 0}, {7, 6, 2, 3}},  {{0, -1, 0}, {0, 1, 5, 4}},
};

StaticVertex vertex(const glm::vec3& p, const glm::vec3& n, const glm::vec3& c) { return StaticVertex{p, n, c}; }

}  // namespace

void addBox(VertexList& list, const glm::mat4& transform, const glm::vec3& half, const glm::vec3& colour) {
  // Each corner is transformed once and used by three faces, so neighbouring faces meet at
  // identical positions and leave no cracks.
  glm::vec3 corners[8];
  for (int i = 0; i < 8; ++i) {
    const glm::vec4 local(kCornerSign[i][0] * half.x, kCornerSign[i][1] * half.y, kCornerSign[i][2] * half.z, 1.0f);
    corners[i] = glm::vec3(transform * local);
  }
  // The 3x3 part leaves out the translation, which must not affect a direction; the normalize
  // below removes a uniform scale.
  const glm::mat3 turn(transform);
  for (const BoxFace& face : kBoxFaces) {
    const glm::vec3 n = glm::normalize(turn * face.normal);
    const glm::vec3& a = corners[face.corner[0]];
    const glm::vec3& b = corners[face.corner[1]];
    const glm::vec3& c = corners[face.corner[2]];
    const glm::vec3& d = corners[face.corner[3]];
    const std::array<StaticVertex, 6> six = {vertex(a, n, colour), vertex(b, n, colour), vertex(c, n, colour),
                                             vertex(a, n, colour), vertex(c, n, colour), vertex(d, n, colour)};
    list.insert(list.end(), six.begin(), six.end());
  }
}

void addBoxAt(VertexList& list, const glm::vec3& centre, const glm::vec3& half, const glm::vec3& colour, float yaw) {
  glm::mat4 m = glm::translate(glm::mat4(1.0f), centre);
  // The rotation is on the right and so acts first, turning the box about its own centre rather
  // than about the world origin.
  if (yaw != 0.0f) m = m * glm::rotate(glm::mat4(1.0f), yaw, glm::vec3(0.0f, 1.0f, 0.0f));
  addBox(list, m, half, colour);
}

void addBeam(VertexList& list, const glm::vec3& a, const glm::vec3& b, float halfWidth, const glm::vec3& colour) {
  const glm::vec3 d = b - a;
  const float length = glm::length(d);
  // Written as a negated comparison so that a NaN length is refused too, before the division
  // below.
  if (!(length >= 1e-4f)) return;
  const glm::vec3 u = d / length;
  const glm::vec3 x = glm::normalize(glm::cross(referenceAxis(u, 0.9f), u));
  const glm::vec3 z = glm::cross(x, u);
  // The columns are the box's three axes and its midpoint. Since z is x cross u the frame is
  // right-handed, which keeps addBox's winding outward; half the length along u puts the box's
  // ends on a and b.
  glm::mat4 m(glm::vec4(x, 0.0f), glm::vec4(u, 0.0f), glm::vec4(z, 0.0f), glm::vec4((a + b) * 0.5f, 1.0f));
  addBox(list, m, glm::vec3(halfWidth, length * 0.5f, halfWidth), colour);
}

void addRope(VertexList& list, const glm::vec3& a, const glm::vec3& b, float radius, const glm::vec3& sideColour,
             const glm::vec3& capColour, int sides) {
  // With two sides, o0 and o1 would be opposite and their sum zero, leaving no side normal to
  // normalize.
  const int n = std::max(sides, 3);
  const glm::vec3 d = b - a;
  const float length = glm::length(d);
  if (!(length >= 1e-5f) || !(radius > 0.0f)) return;
  const glm::vec3 u = d / length;
  const glm::vec3 x = glm::normalize(glm::cross(referenceAxis(u, 0.9f), u));
  const glm::vec3 up = glm::cross(x, u);
  // Because up is x cross u, theta runs clockwise seen from b towards a. That is why corner 1
  // comes before corner 0 in the sides and in b's cap, and after it in a's cap.
  auto around = [&](float theta) { return std::cos(theta) * x + std::sin(theta) * up; };
  for (int i = 0; i < n; ++i) {
    const float t0 = static_cast<float>(i) * kTwoPi / static_cast<float>(n);
    const float t1 = static_cast<float>(i + 1) * kTwoPi / static_cast<float>(n);
    const glm::vec3 o0 = around(t0), o1 = around(t1);
    const glm::vec3 a0 = a + radius * o0, a1 = a + radius * o1, b0 = b + radius * o0, b1 = b + radius * o1;
    // The direction halfway between the two edges is the true normal of the flat side between
    // them.
    const glm::vec3 side = glm::normalize(o0 + o1);
    const std::array<StaticVertex, 12> twelve = {
        vertex(a1, side, sideColour), vertex(a0, side, sideColour), vertex(b0, side, sideColour),
        vertex(a1, side, sideColour), vertex(b0, side, sideColour), vertex(b1, side, sideColour),
        vertex(b, u, capColour),      vertex(b1, u, capColour),     vertex(b0, u, capColour),
        vertex(a, -u, capColour),     vertex(a0, -u, capColour),    vertex(a1, -u, capColour)};
    list.insert(list.end(), twelve.begin(), twelve.end());
  }
}

// The corners must go round the quad in order, counter-clockwise from the side the normal points
// to; the split runs from p0 to p2. The normal is stored as given, neither normalized nor compared
// with the winding.
void addQuad(VertexList& list, const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2, const glm::vec3& p3,
             const glm::vec3& normal, const glm::vec3& colour) {
  const std::array<StaticVertex, 6> six = {vertex(p0, normal, colour), vertex(p1, normal, colour),
                                           vertex(p2, normal, colour), vertex(p0, normal, colour),
                                           vertex(p2, normal, colour), vertex(p3, normal, colour)};
  list.insert(list.end(), six.begin(), six.end());
}

void addTwistedRope(VertexList& list, const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2, float thickness,
                    const glm::vec3& colour) {
  // The path through the control point p1 is at least as long as the curve itself, so segment
  // count and twist are based on a slight overestimate when the rope sags.
  const float length = glm::length(p2 - p1) + glm::length(p1 - p0);
  if (!(length >= 0.001f)) return;
  // The cap comes before the cast because a huge float would not fit an int. A path of 2 m gives
  // 22 segments.
  int n = static_cast<int>(std::min(length / 0.09f, 400.0f));
  n = std::max(n, 2);
  auto curve = [&](float t) {
    const float s = 1.0f - t;
    return s * s * p0 + 2.0f * s * t * p1 + t * t * p2;
  };
  glm::vec3 previousPoint(0.0f), previousOffset(0.0f);
  for (int i = 0; i <= n; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(n);
    const glm::vec3 p = curve(t);
    // The first point has no predecessor, so it looks ahead to the next one; the others look back.
    // Points that coincide, as on a curve that doubles back, fall to +Y below so that normalize
    // never gets a zero vector.
    glm::vec3 tangent = i == 0 ? curve(1.0f / static_cast<float>(n)) - p : p - previousPoint;
    tangent = glm::length(tangent) < 1e-5f ? glm::vec3(0.0f, 1.0f, 0.0f) : glm::normalize(tangent);
    const glm::vec3 x = glm::normalize(glm::cross(referenceAxis(tangent, 0.9f), tangent));
    const glm::vec3 b = glm::cross(x, tangent);
    // One full turn for each 0.32 m of path: a path of 0.64 m twists twice from end to end.
    const float phi = t * length / 0.32f * kTwoPi;
    const glm::vec3 offset = (std::sin(phi) * b + std::cos(phi) * x) * (0.45f * thickness);
    if (i > 0) {
      // The strands lie on opposite sides of the core, at plus and minus the same offset, and the
      // three shades keep them apart to the eye.
      addBeam(list, previousPoint, p, 0.6f * thickness, 0.62f * colour);
      addBeam(list, previousPoint + previousOffset, p + offset, 0.55f * thickness, colour);
      addBeam(list, previousPoint - previousOffset, p - offset, 0.55f * thickness, 0.86f * colour);
    }
    previousPoint = p;
    previousOffset = offset;
  }
}

glm::mat3 orientAlong(const glm::vec3& direction, float spin) {
  // The direction may have any length but zero.
  const glm::vec3 d = glm::normalize(direction);
  const glm::vec3 x = glm::normalize(glm::cross(d, referenceAxis(d, 0.95f)));
  const glm::vec3 z = glm::cross(x, d);
  const glm::mat3 basis(x, d, z);
  // The spin acts first, about the model's own +Y, so it becomes a turn about the direction. With
  // direction +Y and no spin the result is not the identity: model +X goes to -Z.
  return basis * glm::mat3(glm::rotate(glm::mat4(1.0f), spin, glm::vec3(0.0f, 1.0f, 0.0f)));
}

void addPlotMarker(VertexList& list, int plotX, int plotZ, int quarterTurns, const glm::vec3& colour) {
  struct MarkerBox {
    glm::vec3 centre, half;
    float shade, extraYaw;
  };
  // Unturned, the door is on the +Z side: four edge strips with the +Z one brighter, two posts and
  // the bar across them, then the arrow's shaft and its two slanted barbs.
  static const MarkerBox kBoxes[10] = {
      {{0.0f, 0.05f, -2.9f}, {2.9f, 0.05f, 0.05f}, 0.6f, 0.0f},
      {{-2.9f, 0.05f, 0.0f}, {0.05f, 0.05f, 2.9f}, 0.6f, 0.0f},
      {{2.9f, 0.05f, 0.0f}, {0.05f, 0.05f, 2.9f}, 0.6f, 0.0f},
      {{0.0f, 0.05f, 2.9f}, {2.9f, 0.05f, 0.05f}, 0.9f, 0.0f},
      {{-0.55f, 0.5f, 2.2f}, {0.05f, 0.5f, 0.05f}, 1.2f, 0.0f},
      {{0.55f, 0.5f, 2.2f}, {0.05f, 0.5f, 0.05f}, 1.2f, 0.0f},
      {{0.0f, 1.0f, 2.2f}, {0.6f, 0.04f, 0.04f}, 1.2f, 0.0f},
      {{0.0f, 0.07f, 2.75f}, {0.07f, 0.03f, 0.55f}, 1.3f, 0.0f},
      {{-0.17f, 0.07f, 3.12f}, {0.06f, 0.03f, 0.26f}, 1.3f, -0.75f},
      {{0.17f, 0.07f, 3.12f}, {0.06f, 0.03f, 0.26f}, 1.3f, 0.75f},
  };
  // The mask also wraps negative turns: -1 becomes 3.
  const int q = quarterTurns & 3;
  // Plot 2 covers 12 to 18 and is centred on 15; plot -1 is centred on -3.
  const float cx = (static_cast<float>(plotX) + 0.5f) * 6.0f, cz = (static_cast<float>(plotZ) + 0.5f) * 6.0f;
  for (const MarkerBox& box : kBoxes) {
    const float x = box.centre.x, z = box.centre.z;
    float tx = x, tz = z;
    if (q == 1) tx = -z, tz = x;
    if (q == 2) tx = -x, tz = -z;
    if (q == 3) tx = z, tz = -x;
    // This must match the swaps above. One turn is -90 degrees, which takes the door's (0, 2.2) to
    // (-2.2, 0), facing -X; extraYaw then slants a barb about its own centre.
    const float yaw = static_cast<float>(q) * -1.5707963f + box.extraYaw;
    const glm::mat4 m = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(cx + tx, box.centre.y, cz + tz)), yaw,
                                    glm::vec3(0.0f, 1.0f, 0.0f));
    addBox(list, m, box.half, colour * box.shade);
  }
}

void addOutwardTriangle(VertexList& list, const glm::vec3& a, const glm::vec3& b, const glm::vec3& c,
                        const glm::vec3& reference, const glm::vec3& colour) {
  // Copies, because faceAwayFrom may swap them; n is set only when it returns true.
  glm::vec3 second = b, third = c, n;
  if (!faceAwayFrom(a, second, third, reference, n)) return;
  const glm::vec3 clamped = glm::min(colour, glm::vec3(1.0f));
  const std::array<StaticVertex, 3> three = {vertex(a, n, clamped), vertex(second, n, clamped),
                                             vertex(third, n, clamped)};
  list.insert(list.end(), three.begin(), three.end());
}

}  // namespace render
