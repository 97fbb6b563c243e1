#pragma once
// The shapes everything drawn from code is made of: boxes, beams between two
// points, ropes and logs (prisms with end caps), quads, the twisted hanging
// rope, the outline of a building plot and the outward-facing triangles of
// rock lumps. Each appends flat-shaded triangles (three vertices each, no
// index list) to the end of a vertex list and never reads what is there.
// Triangles wind counter-clockwise seen from the side their normal points to.
// Headless: the model tool and the tests use them without a window.
#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <utility>
#include <vector>

#include "render/scene.h"

namespace render {

using VertexList = std::vector<StaticVertex>;

// A box of half extents h in the frame of `transform`: 36 vertices, face
// normals through the plain upper 3x3 (not exact under a non-uniform scale).
void addBox(VertexList& list, const glm::mat4& transform, const glm::vec3& half, const glm::vec3& colour);
// A box at `centre`, turned by `yaw` about +Y (a positive yaw takes +X toward -Z).
void addBoxAt(VertexList& list, const glm::vec3& centre, const glm::vec3& half, const glm::vec3& colour,
              float yaw = 0.0f);
// A box of square section (halfWidth either side of the axis) from a to b;
// nothing when the ends are closer than 1e-4 m.
void addBeam(VertexList& list, const glm::vec3& a, const glm::vec3& b, float halfWidth, const glm::vec3& colour);
// An n-sided prism (n at least 3) with end caps from a to b: 12 vertices a
// side; nothing when the ends are closer than 1e-5 m or the radius is not positive.
void addRope(VertexList& list, const glm::vec3& a, const glm::vec3& b, float radius, const glm::vec3& sideColour,
             const glm::vec3& capColour, int sides);
void addQuad(VertexList& list, const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2, const glm::vec3& p3,
             const glm::vec3& normal, const glm::vec3& colour);
// A core and two strands twisted about it along the quadratic curve p0, p1,
// p2: 108 vertices a segment, a segment about every 0.09 m (2 to 400).
void addTwistedRope(VertexList& list, const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2, float thickness,
                    const glm::vec3& colour);
// The rotation that stands a model's +Y along `direction`, spun about it.
glm::mat3 orientAlong(const glm::vec3& direction, float spin);
// The outline of a 6 m building plot with its door posts and an arrow out of
// the door side, turned by the low two bits of quarterTurns: 10 boxes.
void addPlotMarker(VertexList& list, int plotX, int plotZ, int quarterTurns, const glm::vec3& colour);
// The winding and unit normal of the triangle a b c that face away from
// `reference`: b and c swapped where they must be. False for a degenerate
// triangle, which is left out.
inline bool faceAwayFrom(const glm::vec3& a, glm::vec3& b, glm::vec3& c, const glm::vec3& reference, glm::vec3& n) {
  const glm::vec3 cross = glm::cross(b - a, c - a);
  const float length = glm::length(cross);
  if (!(length >= 1e-10f)) return false;
  n = cross / length;
  const glm::vec3 centroid = (a + b + c) / 3.0f;
  if (glm::dot(centroid - reference, n) < 0.0f) {
    std::swap(b, c);
    n = -n;
  }
  return true;
}
// A triangle facing away from `reference`, colour channels clamped to 1;
// nothing for a degenerate triangle.
void addOutwardTriangle(VertexList& list, const glm::vec3& a, const glm::vec3& b, const glm::vec3& c,
                        const glm::vec3& reference, const glm::vec3& colour);

// The vertex count of each primitive, for callers that reserve.
constexpr int kBoxVertices = 36;
constexpr int kTwistedRopeSegmentVertices = 108;

}  // namespace render
