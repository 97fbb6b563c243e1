#pragma once
// The ray test of the cave's surface: where a segment meets one triangle,
// and the normal of the triangle it hits. Every caster (the walk's and the
// tools' raycastTriangles, the ore lumps' filed rock) goes through these,
// so they find the same hits to the bit. Written out by component, with no
// library vector helpers, so the operations stay in this order.
#include <cmath>

#include <glm/vec3.hpp>

namespace game::segment {

inline glm::vec3 sub(const glm::vec3& a, const glm::vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline glm::vec3 cross(const glm::vec3& a, const glm::vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float dot(const glm::vec3& a, const glm::vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float length(const glm::vec3& a) { return std::sqrt(dot(a, a)); }

// How far along the segment from `from` by `d` (as a share of d) it meets
// the triangle p0 p1 p2, either side; -1 where it does not.
inline float meets(const glm::vec3& from, const glm::vec3& d, const glm::vec3& p0, const glm::vec3& p1,
                   const glm::vec3& p2) {
  const glm::vec3 e1 = sub(p1, p0), e2 = sub(p2, p0);
  const glm::vec3 pv = cross(d, e2);
  const float det = dot(e1, pv);
  if (std::abs(det) < 1e-9f) return -1.0f;
  const float inv = 1.0f / det;
  const glm::vec3 tv = sub(from, p0);
  const float u = dot(tv, pv) * inv;
  if (!(u >= 0.0f && u <= 1.0f)) return -1.0f;
  const glm::vec3 qv = cross(tv, e1);
  const float v = dot(d, qv) * inv;
  if (!(v >= 0.0f) || u + v > 1.0f) return -1.0f;
  const float along = dot(e2, qv) * inv;
  if (!(along >= 0.0f && along <= 1.0f)) return -1.0f;
  return along;
}

// The point `along` of the way by d from `from`.
inline glm::vec3 pointAlong(const glm::vec3& from, const glm::vec3& d, float along) {
  return {from.x + along * d.x, from.y + along * d.y, from.z + along * d.z};
}

// The triangle's unit normal facing the segment's start (against d); a
// triangle too thin to have one faces straight back along the segment.
inline glm::vec3 facingNormal(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2, const glm::vec3& d) {
  const glm::vec3 c = cross(sub(p1, p0), sub(p2, p0));
  const float cl = length(c);
  glm::vec3 n;
  if (cl > 1e-9f) {
    n = glm::vec3(c.x / cl, c.y / cl, c.z / cl);
  } else {
    const float dl = length(d);
    n = glm::vec3(-d.x / dl, -d.y / dl, -d.z / dl);
  }
  if (dot(n, d) > 0.0f) n = -n;
  return n;
}

}  // namespace game::segment
