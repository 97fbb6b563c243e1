#include "scene/ore_lumps.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "core/random.h"
#include "player/items.h"
#include "player/pebbles.h"
#include "world/fixed_math.h"
#include "scene/mesh_primitives.h"

namespace render {

namespace {

constexpr float kTwoPi = 6.28318530718f;

// The lump's own stream: u(k) for k = 2, 3, ... is an independent value of
// the shape seed, so each point reads its own numbers.
class ShapeStream {
public:
  ShapeStream(int kind, int variant)
      : seed_(game::mix64(40625ull + 131ull * static_cast<std::uint64_t>(variant & 3) +
                          977ull * static_cast<std::uint64_t>(kind & 0xFF))) {}
  float u(int k) const {
    const std::uint64_t draw = game::mix64(seed_ + static_cast<std::uint64_t>(k - 1) * game::kGolden);
    return static_cast<float>(draw >> 40) * (1.0f / 16777216.0f);
  }
  float range(int k, float a, float b) const { return a + u(k) * (b - a); }

private:
  std::uint64_t seed_;
};

class Emitter {
public:
  Emitter(std::vector<StaticVertex>& out, const glm::mat4& frame, const glm::vec3& colour)
      : out_(out), frame_(frame), colour_(colour), centre_(frame * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f)) {}
  glm::vec3 place(const glm::vec3& p) const { return glm::vec3(frame_ * glm::vec4(p, 1.0f)); }
  void face(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, float shade) {
    addOutwardTriangle(out_, place(a), place(b), place(c), centre_, colour_ * shade);
  }

private:
  std::vector<StaticVertex>& out_;
  const glm::mat4& frame_;
  glm::vec3 colour_;
  glm::vec3 centre_;
};

void coalSlab(Emitter& e, const ShapeStream& s) {
  const float b = s.range(2, 0.32f, 0.42f) * 0.175f;
  std::array<glm::vec3, 6> top{}, bottom{};
  for (int i = 0; i < 6; ++i) {
    const float a = static_cast<float>(i) * kTwoPi / 6.0f + s.range(3 + 5 * i, -0.25f, 0.25f);
    float r = s.range(4 + 5 * i, 0.72f, 1.05f) * 0.175f;
    if (i % 3 != 0) r *= 0.85f;
    const float ca = game::fixedCos(a), sa = game::fixedSin(a);
    top[i] = glm::vec3(s.range(5 + 5 * i, 0.8f, 0.95f) * r * ca, b / 2.0f + s.range(6 + 5 * i, -0.15f, 0.15f) * b,
                       s.range(7 + 5 * i, 0.8f, 0.95f) * 0.75f * r * sa);
    bottom[i] = glm::vec3(r * ca, -b / 2.0f, 0.75f * r * sa);
  }
  const glm::vec3 topCentre(0.0f, 0.55f * b, 0.0f), bottomCentre(0.0f, -b / 2.0f, 0.0f);
  for (int i = 0; i < 6; ++i) {
    const int j = (i + 1) % 6;
    e.face(topCentre, top[i], top[j], 1.15f + 0.1f * static_cast<float>(i % 2));
    e.face(bottomCentre, bottom[i], bottom[j], 0.7f);
    const float side = 0.85f + 0.08f * static_cast<float>(i % 3);
    e.face(top[i], bottom[i], bottom[j], side);
    e.face(top[i], top[j], bottom[j], side);
  }
}

void glassCrystal(Emitter& e, const ShapeStream& s) {
  const float r = s.range(2, 0.28f, 0.36f) * 0.25f;
  std::array<glm::vec3, 5> ring{};
  for (int i = 0; i < 5; ++i) {
    const float x = s.range(3 + 3 * i, -0.15f, 0.15f) * 0.25f;
    const float g = s.range(4 + 3 * i, 0.7f, 1.1f) * r;
    const float a = static_cast<float>(i) * kTwoPi / 5.0f + s.range(5 + 3 * i, -0.3f, 0.3f);
    ring[i] = glm::vec3(x, 0.7f * g * game::fixedSin(a), g * game::fixedCos(a));
  }
  const glm::vec3 tip(s.range(18, 0.9f, 1.1f) * 0.25f, s.range(19, -0.1f, 0.15f) * 0.25f,
                      s.range(20, -0.15f, 0.15f) * 0.25f);
  const glm::vec3 back(-s.range(21, 0.55f, 0.8f) * 0.25f, s.range(22, -0.1f, 0.1f) * 0.25f,
                       s.range(23, -0.1f, 0.1f) * 0.25f);
  for (int i = 0; i < 5; ++i) {
    const int j = (i + 1) % 5;
    e.face(tip, ring[i], ring[j], 0.8f + 0.1f * static_cast<float>(i % 3));
    e.face(back, ring[j], ring[i], 0.65f + 0.1f * static_cast<float>(i % 2));
  }
}

void nugget(Emitter& e, const ShapeStream& s, int variant) {
  constexpr float phi = 1.618034f;
  static constexpr float corners[12][3] = {{-1, phi, 0}, {1, phi, 0}, {-1, -phi, 0}, {1, -phi, 0},
                                           {0, -1, phi}, {0, 1, phi}, {0, -1, -phi}, {0, 1, -phi},
                                           {phi, 0, -1}, {phi, 0, 1}, {-phi, 0, -1}, {-phi, 0, 1}};
  static constexpr int faces[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                       {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                       {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                       {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
  std::array<glm::vec3, 12> p{};
  for (int k = 0; k < 12; ++k) {
    p[k] = glm::normalize(glm::vec3(corners[k][0], corners[k][1], corners[k][2])) * (0.15f * s.range(2 + k, 0.72f, 1.08f));
    p[k].y *= 0.72f;
  }
  for (int f = 0; f < 20; ++f) {
    // The whole variant (not only its shape bits) picks the face shades.
    const int step = ((variant + 7 * f) % 5 + 5) % 5;
    e.face(p[faces[f][0]], p[faces[f][1]], p[faces[f][2]], 0.82f + 0.09f * static_cast<float>(step));
  }
}

}  // namespace

void addLump(std::vector<StaticVertex>& vertices, int kind, int variant, const glm::mat4& frame,
             const glm::vec3& colour) {
  const ShapeStream stream(kind, variant);
  Emitter emitter(vertices, frame, colour);
  if (kind == kLumpCoalSlab) {
    coalSlab(emitter, stream);
  } else if (kind == kLumpGlassCrystal) {
    glassCrystal(emitter, stream);
  } else {
    nugget(emitter, stream, variant);
  }
}

}  // namespace render

namespace render {

void addOrePiece(std::vector<StaticVertex>& vertices, int kind, int variant, const glm::vec3& position,
                 const glm::vec4& orientation, float scale, float pebbleSize) {
  const float e = std::clamp(pebbleSize, 0.2f, 10.0f);
  const glm::vec3 at = position + glm::vec3(0.0f, (e - 1.0f) * game::pebbleParams(kind).halfHeight, 0.0f);
  const glm::quat turn(orientation.w, orientation.x, orientation.y, orientation.z);
  const glm::mat4 model = glm::scale(glm::translate(glm::mat4(1.0f), at) * glm::mat4_cast(turn), glm::vec3(e * scale));
  const std::size_t first = vertices.size();
  if (kind == 1) {
    addLump(vertices, kLumpCoalSlab, variant, model, glm::vec3(1.0f));
    // The slab's sides are a shade darker than its faces.
    const glm::vec3 up = glm::normalize(glm::vec3(model[1]));
    for (std::size_t t = first; t < vertices.size(); t += 3) {
      const float shade = std::fabs(glm::dot(up, vertices[t].normal)) < 0.55f ? 0.75f : 1.0f;
      for (std::size_t i = t; i < t + 3; ++i) {
        vertices[i].normal *= 9.0f;
        vertices[i].color = glm::vec3(0.2f, shade, 1.0f);
      }
    }
    return;
  }
  if (kind == 3) {
    addLump(vertices, kLumpGlassCrystal, variant, model, glm::vec3(1.0f));
    for (std::size_t i = first; i < vertices.size(); ++i) {
      vertices[i].normal *= 9.0f;
      vertices[i].color = glm::vec3(1.0f, 1.0f, 0.6f);
    }
    return;
  }
  addLump(vertices, kind, variant, model, game::itemColor(kind) * (0.9f + 0.1f * static_cast<float>(variant)));
}

}  // namespace render
