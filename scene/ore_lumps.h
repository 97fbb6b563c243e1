#pragma once
// Small irregular lumps of ore and rock: coal slabs, glass crystals and
// rounded nuggets. A lump's shape depends only on its kind and variant, so a
// piece looks the same every time it is drawn and on every machine; the
// shapes of the three ore kinds are made once and only read after.
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <vector>

#include "render/static_vertex.h"

namespace render {

// Lump shape kinds: 1 a coal slab, 3 a glass crystal, anything else a nugget.
inline constexpr int kLumpCoalSlab = 1;
inline constexpr int kLumpNugget = 2;
inline constexpr int kLumpGlassCrystal = 3;

// Triangles of each shape.
inline constexpr int kCoalSlabTriangles = 24;
inline constexpr int kGlassCrystalTriangles = 10;
inline constexpr int kNuggetTriangles = 20;

// Appends the lump's flat-shaded triangles, every point taken through
// `frame`, each face in `colour` times its shade (clamped to 1), normals of
// unit length facing away from the lump's centre. Triangles that the frame
// squashes to nothing are left out.
void addLump(std::vector<StaticVertex>& vertices, int kind, int variant, const glm::mat4& frame,
             const glm::vec3& colour);

// The lump of addLump as the cave's ore draws it: bit for bit addLump's
// vertices, each normal then nine times its length, each colour (tint,
// shade, richness), where shade is 0.75 on the faces standing across
// `sides` (|dot(sides, unit normal)| < 0.55) when it is given, else 1.
void addOreLump(std::vector<StaticVertex>& vertices, int kind, int variant, const glm::mat4& frame, float tint,
                float richness, const glm::vec3* sides);

// One ore piece of the game (a pebble, a piece in the crate or on a heap) of
// item kind `kind` and shape variant `variant`, centred at `position` and
// turned by the unit quaternion (x, y, z, w), `scale` times its size and
// `pebbleSize` (the player's setting, 0.2 to 10) larger again, raised so a
// larger piece still rests on the ground. Coal and ancient glass take the
// ore lump look; anything else is a nugget in the item's colour.
void addOrePiece(std::vector<StaticVertex>& vertices, int kind, int variant, const glm::vec3& position,
                 const glm::vec4& orientation, float scale, float pebbleSize);

}  // namespace render
