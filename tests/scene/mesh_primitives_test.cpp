// The shapes scene building is made of: how many vertices each appends, the
// degenerate cases that append nothing, and that every triangle faces out.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

#include "scene/mesh_primitives.h"

namespace {

using render::VertexList;

// Every triangle of a closed convex shape winds counter-clockwise seen from
// outside: its geometric normal agrees with the stored one and points away
// from the shape's inner point.
void expectOutward(const VertexList& list, const glm::vec3& inside, const char* what) {
  // The loop reads i + 1 and i + 2, so a partial triangle has to stop it. A fatal failure returns
  // from this helper only; the calling test goes on.
  ASSERT_EQ(list.size() % 3, 0u) << what;
  for (std::size_t i = 0; i < list.size(); i += 3) {
    const glm::vec3 a = list[i].position, b = list[i + 1].position, c = list[i + 2].position;
    const glm::vec3 n = glm::cross(b - a, c - a);
    // The cross product is twice the triangle's area in length. A sliver has no usable direction,
    // and normalizing it below would divide by nearly zero.
    if (glm::length(n) < 1e-9f) continue;
    const glm::vec3 centroid = (a + b + c) / 3.0f;
    EXPECT_GT(glm::dot(n, centroid - inside), 0.0f) << what << " triangle " << i / 3;
    // Only the first vertex's normal is compared; 0.99 allows about 8 degrees between it and the
    // geometric one.
    EXPECT_GT(glm::dot(glm::normalize(n), list[i].normal), 0.99f) << what << " triangle " << i / 3;
  }
}

// The minimum is taken per component, so the result is a corner of the bounding box and need not
// be a vertex. An empty list gives 1e9 in each component.
glm::vec3 lowest(const VertexList& list) {
  glm::vec3 m(1e9f);
  for (const auto& v : list) m = glm::min(m, v.position);
  return m;
}
glm::vec3 highest(const VertexList& list) {
  glm::vec3 m(-1e9f);
  for (const auto& v : list) m = glm::max(m, v.position);
  return m;
}

TEST(MeshPrimitives, BoxFacesOutwardInTheTableOrder) {
  VertexList list;
  render::addBoxAt(list, glm::vec3(1, 2, 3), glm::vec3(0.5f, 1.0f, 2.0f), glm::vec3(0.3f));
  ASSERT_EQ(list.size(), 36u);
  expectOutward(list, glm::vec3(1, 2, 3), "box");
  // Six vertices per face in this fixed order, so vertex i belongs to face i / 6: vertex 13, for
  // example, is on the +x face.
  const glm::vec3 normals[6] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
  for (int f = 0; f < 6; ++f) {
    for (int k = 0; k < 6; ++k) EXPECT_EQ(list[f * 6 + k].normal, normals[f]) << "face " << f;
  }
  // Face 1 is c4 c5 c6 c7: its first vertex is the (-,-,+) corner.
  EXPECT_EQ(list[0].position, glm::vec3(0.5f, 1.0f, 5.0f));
  // The third argument holds half extents: centre (1, 2, 3) minus (0.5, 1, 2) gives this corner,
  // and adding them gives the highest.
  EXPECT_EQ(lowest(list), glm::vec3(0.5f, 1.0f, 1.0f));
  EXPECT_EQ(highest(list), glm::vec3(1.5f, 3.0f, 5.0f));
}

TEST(MeshPrimitives, YawOfExactlyZeroIsAPureTranslation) {
  VertexList a, b;
  render::addBoxAt(a, glm::vec3(0.3f, -2.0f, 7.0f), glm::vec3(0.2f, 0.1f, 0.4f), glm::vec3(1.0f), 0.0f);
  render::addBox(b, glm::translate(glm::mat4(1.0f), glm::vec3(0.3f, -2.0f, 7.0f)), glm::vec3(0.2f, 0.1f, 0.4f),
                 glm::vec3(1.0f));
  ASSERT_EQ(a.size(), b.size());
  // Compared exactly, with no tolerance: a zero yaw must not bring in any rounding from a
  // rotation.
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].position, b[i].position);
  // A positive yaw takes +X toward -Z.
  VertexList turned;
  // The long half extent of 1 swings from x onto z, leaving 0.1 along x.
  render::addBoxAt(turned, glm::vec3(0.0f), glm::vec3(1.0f, 0.1f, 0.1f), glm::vec3(1.0f), 1.5707964f);
  EXPECT_NEAR(lowest(turned).z, -1.0f, 1e-5f);
  EXPECT_NEAR(highest(turned).x, 0.1f, 1e-5f);
}

TEST(MeshPrimitives, BeamsAndRopesInEveryDirection) {
  struct Case {
    const char* name;
    glm::vec3 a, b;
  };
  // A cross product with +Y vanishes for the two vertical cases, so they need another helper axis.
  // The last case comes close to that, its unit direction having a y of about 0.995.
  const Case cases[] = {{"along x", {0, 0, 0}, {2, 0, 0}},   {"along +y", {0, 0, 0}, {0, 3, 0}},
                        {"along -y", {0, 3, 0}, {0, 0, 0}},  {"slanted", {1, 1, 1}, {-1, 2, 0.5f}},
                        {"nearly y", {0, 0, 0}, {0.1f, 1, 0}}};
  for (const Case& c : cases) {
    VertexList beam;
    render::addBeam(beam, c.a, c.b, 0.1f, glm::vec3(1.0f));
    ASSERT_EQ(beam.size(), 36u) << c.name;
    expectOutward(beam, (c.a + c.b) * 0.5f, c.name);
    // Square in section: every corner lies 0.1 * sqrt(2) off the axis.
    const glm::vec3 u = glm::normalize(c.b - c.a);
    for (const auto& v : beam) {
      const glm::vec3 off = v.position - c.a;
      // Taking away the part along u leaves the offset at right angles to the axis, whose length
      // is the corner's distance from it.
      EXPECT_NEAR(glm::length(off - glm::dot(off, u) * u), 0.1f * std::sqrt(2.0f), 1e-5f) << c.name;
    }
    VertexList rope;
    render::addRope(rope, c.a, c.b, 0.05f, glm::vec3(1.0f), glm::vec3(0.5f), 6);
    // Each of the 6 sides takes two side triangles and one cap triangle at either end: 6 * 4 * 3 =
    // 72 vertices.
    ASSERT_EQ(rope.size(), 72u) << c.name;
    expectOutward(rope, (c.a + c.b) * 0.5f, c.name);
  }
}

TEST(MeshPrimitives, DegenerateShapesAppendNothing) {
  // All the calls share this list, so a single vertex from any of them fails the check at the end.
  VertexList list;
  const glm::vec3 p(1.0f, 2.0f, 3.0f);
  render::addBeam(list, p, p, 0.1f, glm::vec3(1.0f));
  // The ends differ here, yet 0.00005 m still counts as no length.
  render::addBeam(list, p, p + glm::vec3(0.00005f, 0, 0), 0.1f, glm::vec3(1.0f));
  render::addRope(list, p, p, 0.1f, glm::vec3(1.0f), glm::vec3(1.0f), 8);
  render::addRope(list, p, p + glm::vec3(1, 0, 0), 0.0f, glm::vec3(1.0f), glm::vec3(1.0f), 8);
  render::addRope(list, p, p + glm::vec3(1, 0, 0), -1.0f, glm::vec3(1.0f), glm::vec3(1.0f), 8);
  render::addTwistedRope(list, p, p, p + glm::vec3(0.0005f, 0, 0), 0.02f, glm::vec3(1.0f));
  // Three points on one line span no area, so there is no normal to turn outward.
  render::addOutwardTriangle(list, p, p + glm::vec3(1, 0, 0), p + glm::vec3(2, 0, 0), glm::vec3(0.0f),
                             glm::vec3(1.0f));
  EXPECT_TRUE(list.empty());
}

TEST(MeshPrimitives, RopeSidesAreAtLeastThree) {
  // Counts below three, negative ones included, are raised to three: 3 sides * 12 vertices = 36.
  for (int sides : {-4, 0, 1, 2, 3}) {
    VertexList list;
    render::addRope(list, glm::vec3(0.0f), glm::vec3(0, 0, 1), 0.1f, glm::vec3(1.0f), glm::vec3(1.0f), sides);
    EXPECT_EQ(list.size(), 36u) << sides << " sides";
  }
  VertexList caps;
  render::addRope(caps, glm::vec3(0.0f), glm::vec3(0, 0, 1), 0.1f, glm::vec3(1.0f), glm::vec3(0.25f), 5);
  // Per side: two side triangles, then the cap at b (normal +u), then at a.
  EXPECT_EQ(caps[6].normal, glm::vec3(0, 0, 1));
  // The cap triangle starts at the cap's centre, which is the rope's end point b itself.
  EXPECT_EQ(caps[6].position, glm::vec3(0, 0, 1));
  EXPECT_EQ(caps[9].normal, glm::vec3(0, 0, -1));
  EXPECT_EQ(caps[9].color, glm::vec3(0.25f));
  EXPECT_EQ(caps[0].color, glm::vec3(1.0f));
}

TEST(MeshPrimitives, TwistedRopeSegmentsFollowTheControlPolygon) {
  struct Case {
    float length;
    std::size_t segments;
  };
  // 0.1 m gives trunc(1.1) = 1, raised to 2; 1 m gives 11; 50 m would be
  // 555 and is capped at 400.
  const Case cases[] = {{0.1f, 2}, {1.0f, 11}, {50.0f, 400}};
  for (const Case& c : cases) {
    VertexList list;
    const glm::vec3 top(0.0f, 10.0f, 0.0f);
    // The middle control point lies halfway down a straight line, so the two legs of the polygon
    // add up to exactly c.length.
    render::addTwistedRope(list, top, top - glm::vec3(0, c.length * 0.5f, 0), top - glm::vec3(0, c.length, 0), 0.02f,
                           glm::vec3(0.8f, 0.7f, 0.5f));
    // A segment is three ropes, the core and two strands, at 36 vertices each: 108. For 1 m that
    // makes 11 * 108 = 1188.
    EXPECT_EQ(list.size(), c.segments * 108) << c.length;
  }
  VertexList list;
  render::addTwistedRope(list, glm::vec3(0, 1, 0), glm::vec3(0.5f, 0.2f, 0), glm::vec3(1, 1, 0), 0.02f,
                         glm::vec3(1.0f));
  // The core is drawn darker than the strands: 0.62, 1 and 0.86 of the colour.
  EXPECT_FLOAT_EQ(list[0].color.x, 0.62f);
  EXPECT_FLOAT_EQ(list[36].color.x, 1.0f);
  EXPECT_FLOAT_EQ(list[72].color.x, 0.86f);
}

TEST(MeshPrimitives, OrientAlongStandsYOnTheDirection) {
  // The last two directions are not of unit length, so they also check that the input is
  // normalized.
  const glm::vec3 directions[] = {{1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0.3f, 0.2f, -0.9f}, {0, 0.97f, 0.1f}};
  for (const glm::vec3& d : directions) {
    for (float spin : {0.0f, 0.7f}) {
      const glm::mat3 m = render::orientAlong(d, spin);
      const glm::vec3 y = m * glm::vec3(0, 1, 0);
      EXPECT_NEAR(glm::distance(y, glm::normalize(d)), 0.0f, 1e-5f);
      // A determinant of 1 rules out mirroring, which would turn the winding of a placed model
      // inside out.
      EXPECT_NEAR(glm::determinant(m), 1.0f, 1e-5f);
    }
  }
  // The spin turns the model about its own +Y.
  const glm::mat3 a = render::orientAlong(glm::vec3(1, 0, 0), 0.0f);
  const glm::mat3 b = render::orientAlong(glm::vec3(1, 0, 0), 1.5707964f);
  EXPECT_NEAR(glm::distance(b * glm::vec3(0, 0, 1), a * glm::vec3(1, 0, 0)), 0.0f, 1e-5f);
}

TEST(MeshPrimitives, PlotMarkerUsesTheLowTwoBitsOfItsTurns) {
  VertexList one, five, zero;
  // Turns of 1 and 5 (binary 101) share the low bits 01, so both markers must match exactly.
  render::addPlotMarker(one, 2, -3, 1, glm::vec3(0.5f));
  render::addPlotMarker(five, 2, -3, 5, glm::vec3(0.5f));
  render::addPlotMarker(zero, 2, -3, 0, glm::vec3(0.5f));
  ASSERT_EQ(one.size(), 360u);
  ASSERT_EQ(five.size(), one.size());
  for (std::size_t i = 0; i < one.size(); ++i) EXPECT_EQ(one[i].position, five[i].position);
  // Unturned, the bright edge (box 4) lies on the plot's +z side; the plot's
  // centre is (15, 0, -15). One quarter turn takes local +z to world -x.
  const glm::vec3 centre(15.0f, 0.0f, -15.0f);
  // Vertices 108 to 143 are the fourth box, 3 * 36 onwards. Its lowest z is the face nearest the
  // centre; after the quarter turn that face has the highest x instead.
  EXPECT_NEAR(lowest(VertexList(zero.begin() + 108, zero.begin() + 144)).z - centre.z, 2.85f, 1e-4f);
  EXPECT_NEAR(highest(VertexList(one.begin() + 108, one.begin() + 144)).x - centre.x, -2.85f, 1e-4f);
  // With an input of 0.5 the factors are 0.9 for this box, 0.6 for the first and 1.3 for the last.
  EXPECT_FLOAT_EQ(zero[108].color.x, 0.45f);
  EXPECT_FLOAT_EQ(zero[0].color.x, 0.3f);
  EXPECT_FLOAT_EQ(zero[359].color.x, 0.65f);
}

TEST(MeshPrimitives, OutwardTriangleTurnsAwayFromItsReference) {
  const glm::vec3 a(0, 0, 0), b(1, 0, 0), c(0, 0, 1);
  // The corners as given wind towards -y. That already faces away from the upper reference, while
  // the lower one needs the winding reversed.
  for (const glm::vec3& ref : {glm::vec3(0.2f, 1.0f, 0.2f), glm::vec3(0.2f, -1.0f, 0.2f)}) {
    VertexList list;
    render::addOutwardTriangle(list, a, b, c, ref, glm::vec3(2.0f, 0.5f, 1.0f));
    ASSERT_EQ(list.size(), 3u);
    expectOutward(list, ref, "lump face");
    // Whichever way the triangle is turned, a stays first.
    EXPECT_EQ(list[0].position, a);
    // Red comes in as 2.0 and is clamped to 1; the components within range pass unchanged.
    EXPECT_EQ(list[0].color, glm::vec3(1.0f, 0.5f, 1.0f));
  }
}

TEST(MeshPrimitives, QuadIsTwoTrianglesWithTheGivenNormal) {
  VertexList list;
  render::addQuad(list, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, glm::vec3(0.5f));
  ASSERT_EQ(list.size(), 6u);
  // The second triangle starts again at the first corner and ends at the fourth.
  EXPECT_EQ(list[3].position, glm::vec3(0.0f));
  EXPECT_EQ(list[5].position, glm::vec3(0, 1, 0));
  // A flat quad encloses nothing, so a point behind it, on the side away from its +z normal,
  // stands for the inside.
  expectOutward(list, glm::vec3(0.5f, 0.5f, -1.0f), "quad");
}

}  // namespace
