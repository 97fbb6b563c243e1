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

// A lump in its own space: its corners, and its faces as three corners and
// a shade. The shape depends only on the kind and the variant's shape bits;
// a nugget's face shades also on the whole variant, so they are set when it
// is drawn.
struct LumpShape {
  struct Face {
    std::uint8_t a, b, c;
    float shade;
  };
  std::array<glm::vec3, 14> points{};
  std::array<Face, 24> faces{};
  int pointCount = 0, faceCount = 0;

  std::uint8_t point(const glm::vec3& p) {
    points[static_cast<std::size_t>(pointCount)] = p;
    return static_cast<std::uint8_t>(pointCount++);
  }
  void face(int a, int b, int c, float shade) {
    faces[static_cast<std::size_t>(faceCount++)] = {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b),
                                                    static_cast<std::uint8_t>(c), shade};
  }
};

void coalSlab(LumpShape& shape, const ShapeStream& s) {
  const float b = s.range(2, 0.32f, 0.42f) * 0.175f;
  // Points 0..5 the top ring, 6..11 the bottom ring, then the two centres.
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
  for (const glm::vec3& p : top) shape.point(p);
  for (const glm::vec3& p : bottom) shape.point(p);
  const int topCentre = shape.point(glm::vec3(0.0f, 0.55f * b, 0.0f));
  const int bottomCentre = shape.point(glm::vec3(0.0f, -b / 2.0f, 0.0f));
  for (int i = 0; i < 6; ++i) {
    const int j = (i + 1) % 6;
    shape.face(topCentre, i, j, 1.15f + 0.1f * static_cast<float>(i % 2));
    shape.face(bottomCentre, 6 + i, 6 + j, 0.7f);
    const float side = 0.85f + 0.08f * static_cast<float>(i % 3);
    shape.face(i, 6 + i, 6 + j, side);
    shape.face(i, j, 6 + j, side);
  }
}

void glassCrystal(LumpShape& shape, const ShapeStream& s) {
  const float r = s.range(2, 0.28f, 0.36f) * 0.25f;
  // Points 0..4 the ring, then the tip and the back point.
  for (int i = 0; i < 5; ++i) {
    const float x = s.range(3 + 3 * i, -0.15f, 0.15f) * 0.25f;
    const float g = s.range(4 + 3 * i, 0.7f, 1.1f) * r;
    const float a = static_cast<float>(i) * kTwoPi / 5.0f + s.range(5 + 3 * i, -0.3f, 0.3f);
    shape.point(glm::vec3(x, 0.7f * g * game::fixedSin(a), g * game::fixedCos(a)));
  }
  const int tip = shape.point(glm::vec3(s.range(18, 0.9f, 1.1f) * 0.25f, s.range(19, -0.1f, 0.15f) * 0.25f,
                                        s.range(20, -0.15f, 0.15f) * 0.25f));
  const int back = shape.point(glm::vec3(-s.range(21, 0.55f, 0.8f) * 0.25f, s.range(22, -0.1f, 0.1f) * 0.25f,
                                         s.range(23, -0.1f, 0.1f) * 0.25f));
  for (int i = 0; i < 5; ++i) {
    const int j = (i + 1) % 5;
    shape.face(tip, i, j, 0.8f + 0.1f * static_cast<float>(i % 3));
    shape.face(back, j, i, 0.65f + 0.1f * static_cast<float>(i % 2));
  }
}

constexpr int kNuggetFaces[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                     {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                     {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                     {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};

void nugget(LumpShape& shape, const ShapeStream& s) {
  constexpr float phi = 1.618034f;
  static constexpr float corners[12][3] = {{-1, phi, 0}, {1, phi, 0}, {-1, -phi, 0}, {1, -phi, 0},
                                           {0, -1, phi}, {0, 1, phi}, {0, -1, -phi}, {0, 1, -phi},
                                           {phi, 0, -1}, {phi, 0, 1}, {-phi, 0, -1}, {-phi, 0, 1}};
  for (int k = 0; k < 12; ++k) {
    glm::vec3 p = glm::normalize(glm::vec3(corners[k][0], corners[k][1], corners[k][2])) * (0.15f * s.range(2 + k, 0.72f, 1.08f));
    p.y *= 0.72f;
    shape.point(p);
  }
  for (const auto& f : kNuggetFaces) shape.face(f[0], f[1], f[2], 0.0f);
}

LumpShape makeShape(int kind, int variant) {
  const ShapeStream stream(kind, variant);
  LumpShape shape;
  if (kind == kLumpCoalSlab) {
    coalSlab(shape, stream);
  } else if (kind == kLumpGlassCrystal) {
    glassCrystal(shape, stream);
  } else {
    nugget(shape, stream);
  }
  return shape;
}

// The shapes of the ore lumps (kinds 1 to 3, four variants each) are made
// once; a nugget of another item kind is made when drawn.
const LumpShape* cachedShape(int kind, int variant) {
  static const std::array<LumpShape, 12> shapes = [] {
    std::array<LumpShape, 12> out{};
    for (int k = 1; k <= 3; ++k)
      for (int v = 0; v < 4; ++v) out[static_cast<std::size_t>((k - 1) * 4 + v)] = makeShape(k, v);
    return out;
  }();
  if (kind < 1 || kind > 3) return nullptr;
  return &shapes[static_cast<std::size_t>((kind - 1) * 4 + (variant & 3))];
}

// A shape's corners through the frame, into `placed`; the lump's centre.
glm::vec3 placeCorners(const LumpShape& shape, const glm::mat4& frame, std::array<glm::vec3, 14>& placed) {
  for (int k = 0; k < shape.pointCount; ++k)
    placed[static_cast<std::size_t>(k)] = glm::vec3(frame * glm::vec4(shape.points[static_cast<std::size_t>(k)], 1.0f));
  return glm::vec3(frame * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
}

}  // namespace

void addLump(std::vector<StaticVertex>& vertices, int kind, int variant, const glm::mat4& frame,
             const glm::vec3& colour) {
  LumpShape made;
  const LumpShape* shape = cachedShape(kind, variant);
  if (!shape) {
    made = makeShape(kind, variant);
    shape = &made;
  }
  const bool isNugget = kind != kLumpCoalSlab && kind != kLumpGlassCrystal;
  // Each corner through the frame once; every face uses the same numbers.
  std::array<glm::vec3, 14> placed{};
  const glm::vec3 centre = placeCorners(*shape, frame, placed);
  for (int f = 0; f < shape->faceCount; ++f) {
    const LumpShape::Face& face = shape->faces[static_cast<std::size_t>(f)];
    float shade = face.shade;
    if (isNugget) {
      // The whole variant (not only its shape bits) picks the face shades.
      const int step = ((variant + 7 * f) % 5 + 5) % 5;
      shade = 0.82f + 0.09f * static_cast<float>(step);
    }
    addOutwardTriangle(vertices, placed[face.a], placed[face.b], placed[face.c], centre, colour * shade);
  }
}

namespace {

void addOreLumpOf(std::vector<StaticVertex>& vertices, const LumpShape* shape, const glm::mat4& frame, float tint,
                  float richness, const glm::vec3* sides) {
  // As addLump: each corner through the frame once, each face turned away
  // from the lump's centre as addOutwardTriangle turns it; the face's look
  // is set as it is made instead of over the vertices after.
  std::array<glm::vec3, 14> placed{};
  const glm::vec3 centre = placeCorners(*shape, frame, placed);
  for (int f = 0; f < shape->faceCount; ++f) {
    const LumpShape::Face& face = shape->faces[static_cast<std::size_t>(f)];
    const glm::vec3& a = placed[face.a];
    glm::vec3 second = placed[face.b], third = placed[face.c], n;
    if (!faceAwayFrom(a, second, third, centre, n)) continue;
    const float shade = sides && std::abs(glm::dot(*sides, n)) < 0.55f ? 0.75f : 1.0f;
    const glm::vec3 normal = n * 9.0f, colour(tint, shade, richness);
    vertices.push_back({a, normal, colour});
    vertices.push_back({second, normal, colour});
    vertices.push_back({third, normal, colour});
  }
}

}  // namespace

void addOreLump(std::vector<StaticVertex>& vertices, int kind, int variant, const glm::mat4& frame, float tint,
                float richness, const glm::vec3* sides) {
  if (const LumpShape* shape = cachedShape(kind, variant)) {
    addOreLumpOf(vertices, shape, frame, tint, richness, sides);
    return;
  }
  const LumpShape made = makeShape(kind, variant);
  addOreLumpOf(vertices, &made, frame, tint, richness, sides);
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
