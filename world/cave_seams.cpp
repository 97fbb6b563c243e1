/*
 * Turns random draws into seam records and touches no cells. placeVeinSeams picks cave points,
 * shifts a centre away from each and appends the seams, with makeIronSeam supplying the tilted
 * frame of the iron ones. Each draw moves the stream on for the seams after it, so adding,
 * dropping or reordering one changes them.
 */
#include "world/cave_seams.h"

#include "world/cave_random.h"
#include "world/fixed_math.h"

namespace game {

IronSeam makeIronSeam(std::uint64_t& state, const glm::vec3& centre, float alongU, float up,
                      float down, float thickness) {
  IronSeam seam;
  seam.centre = centre;
  const float theta = drawUnit(state) * kFullTurn + 0.0f;
  const glm::vec3 u{fixedCos(theta), 0.0f, fixedSin(theta)};
  const float s = drawUnit(state) < 0.5f ? 1.0f : -1.0f;
  const float phi = drawUnit(state) * kIronTiltRange + 1.05f;  // 60 to 85 degrees
  const float cosPhi = fixedCos(phi), sinPhi = fixedSin(phi);
  // The horizontal direction square to u, raised by phi: with theta = 0 and s = 1, v is (0, sin
  // phi, cos phi). Adding 0.0f turns a negative zero into a positive one.
  const glm::vec3 v{cosPhi * ((-u.z) * s) + 0.0f, sinPhi + (s * 0.0f) * cosPhi,
                    cosPhi * (s * u.x) + 0.0f};
  const glm::vec3 c{v.z * u.y - u.z * v.y, v.x * u.z - v.z * u.x, u.x * v.y - v.x * u.y};
  // c is the cross product of u and v, whose length is already near 1; the division removes the
  // rounding error.
  const float length = fixedSqrt((c.y * c.y + c.x * c.x) + c.z * c.z);
  const float inverse = 1.0f / length;
  seam.u = u;
  seam.v = v;
  seam.w = {inverse * c.x, inverse * c.y, inverse * c.z};
  seam.alongU = alongU;
  seam.up = up;
  seam.down = down;
  seam.thickness = thickness;
  seam.seed = drawInt(state);
  return seam;
}

void placeVeinSeams(std::uint64_t& vein, const std::vector<glm::vec3>& allPoints,
                    std::vector<IronSeam>& ironSeams, std::vector<CoalSeam>& coalSeams) {
  std::vector<glm::vec3> lowPoints;
  for (const glm::vec3& p : allPoints)
    if (p.y < -28.0f) lowPoints.push_back(p);

  // Iron near the walkable caves; only the first may sit in the top 16 m.
  for (int l = 0; l < 5 && !allPoints.empty(); ++l) {
    const glm::vec3 p = allPoints[drawInt(vein) % allPoints.size()];
    // A skipped seam has spent one draw, a kept one spends twelve, so this test also decides which
    // draws the later seams get.
    if (p.y > -16.0f && l != 0) continue;
    const float thickness = drawUnit(vein) * 0.5f + 0.9f;
    const float down = drawUnit(vein) * 4.0f + 5.0f;
    const float up = drawUnit(vein) * 4.0f + 5.0f;
    const float alongU = drawUnit(vein) * 8.0f + 8.0f;
    // Separate statements fix the draw order as z, y, x.
    const float z = (drawUnit(vein) * 5.0f - 2.5f) + p.z;
    const float y = (drawUnit(vein) * 3.0f - 1.0f) + p.y;
    const float x = (drawUnit(vein) * 5.0f - 2.5f) + p.x;
    ironSeams.push_back(makeIronSeam(vein, {x, y, z}, alongU, up, down, thickness));
  }

  // These keep the point's own height, so their centres stay below -28.
  for (int l = 0; l < 2 && !lowPoints.empty(); ++l) {
    const glm::vec3 p = lowPoints[drawInt(vein) % lowPoints.size()];
    const float thickness = drawUnit(vein) * 0.6f + 1.0f;
    const float down = drawUnit(vein) * 4.0f + 5.0f;
    const float up = drawUnit(vein) * 4.0f + 5.0f;
    const float alongU = drawUnit(vein) * 8.0f + 10.0f;
    const float z = (drawUnit(vein) * 5.0f - 2.5f) + p.z;
    const float x = (drawUnit(vein) * 5.0f - 2.5f) + p.x;
    ironSeams.push_back(makeIronSeam(vein, {x, p.y, z}, alongU, up, down, thickness));
  }

  // Every coal record takes its nine draws, kept or not, so that dropping
  // one never shifts the seams after it.
  for (int l = 0; l < 7 && !allPoints.empty(); ++l) {
    const glm::vec3 p = allPoints[drawInt(vein) % allPoints.size()];
    CoalSeam seam;
    const float z = (drawUnit(vein) * 8.0f - 4.0f) + p.z;
    const float y = (drawUnit(vein) * 2.7f - 2.2f) + p.y;
    const float x = (drawUnit(vein) * 8.0f - 4.0f) + p.x;
    seam.centre = {x, y, z};
    seam.radius = drawUnit(vein) * 8.0f + 10.0f;
    seam.thickness = drawUnit(vein) * kCoalThickRange + 1.2f;
    seam.amplitude = 0.6f;
    seam.slopeZ = drawUnit(vein) * 0.16f - 0.08f;
    seam.slopeX = drawUnit(vein) * 0.16f - 0.08f;
    seam.seed = drawInt(vein);
    // The shifted height is tested, not the point's: from p.y = -11, a height draw of 0 gives
    // -13.2 and is kept, while 0.9 gives -10.77 and is dropped.
    if (y >= -68.0f && y <= -12.0f) coalSeams.push_back(seam);
  }
}

}  // namespace game
