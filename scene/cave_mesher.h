#pragma once
// The chunk mesher's ore: raised veins where coal, iron or ancient glass
// reaches the cave surface, and lumps growing from every open face of an ore
// cell, with a collider sphere per lump. Placement depends only on the
// cells, the world seed and the lumps already taken, so every peer builds
// the same ore. Everything here only reads the grid; chunk jobs run it for
// several chunks at once.
//
// The normal's length tells the world shader what a vertex is: 1 rock
// (colour = rock colour), 5 an ore vein (r tint, g 0 on the top and 0.5 on
// the side walls, b richness), 9 an ore lump (r tint, g shade, b richness).
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "render/static_vertex.h"
#include "world/cave_surface.h"
#include "world/cell_grid.h"

namespace render {

struct ChunkBox {
  glm::vec3 min{0.0f};
  glm::vec3 max{0.0f};
};

struct ColliderSphere {
  glm::vec3 centre{0.0f};
  float radius = 0.0f;
};

struct LumpAnchor {
  std::int32_t lumpNumber = 0;
  glm::vec3 position{0.0f};
};

// The vein pass's working vertex.
struct OreVertex {
  glm::vec3 position{0.0f};
  glm::vec3 normal{0.0f, 1.0f, 0.0f};
  float mask = 0.0f;       // the vein is where this is above 0
  float thickness = 0.0f;  // metres the vein stands above the rock
  float richness = 0.0f;
};

// Columns 0..2 the lump's axes (scaled by its size), column 3 its origin.
using LumpFrame = glm::mat4;

// Lumps broken away by blows: (cell index, lump number 0..11).
using TakenLumps = std::set<std::pair<std::uint64_t, std::int32_t>>;

// 0.2 coal, 0.6 iron, 1.0 ancient glass, 0 anything else.
float oreTint(std::uint8_t material);
// The lump shape of an ore: 1 coal slab, 3 glass crystal, 2 nugget.
int lumpKind(std::uint8_t material);

// (share of `material` in the rock around p, richness), from the eight cells
// whose centres enclose p.
glm::vec2 oreWeight(const game::CellGrid& grid, const glm::vec3& p, std::uint8_t material);
// Iron-red, coal-black or glass-green rock colours.
bool isOreColoured(const glm::vec3& colour);

OreVertex oreSurfaceVertex(const game::CellGrid& grid, const glm::vec3& p, const glm::vec3& normal,
                           std::uint8_t material, std::uint64_t seed);
// One sub-triangle of a vein: its raised top where the mask is above 0 and,
// where the zero line cuts it, the wall down to the rock. The top's
// triangles face `outOfRock` (the rock triangle's face direction).
void emitOreVein(const OreVertex& a, const OreVertex& b, const OreVertex& c, std::uint8_t material,
                 std::vector<StaticVertex>& out, const glm::vec3& outOfRock);

LumpFrame oreLumpFrame(const glm::vec3& origin, const glm::vec3& axis, float spin, float size);
// One lump, recoloured as an ore lump vertex, and its collider when a list is given.
void emitOreLump(std::uint8_t material, int variant, const LumpFrame& frame, float richness,
                 std::vector<StaticVertex>& out, std::vector<ColliderSphere>* colliders);

// Adds the chunk's ore veins and then its lumps to `vertices` and
// `indices` (which hold the chunk's rock surface on entry: its triangles
// by index into `vertices`) and a collider per lump made; taken lumps are
// left out. The ore's vertices are appended three a triangle, each with an
// index of its own.
void meshChunk(const game::CellGrid& grid, const glm::ivec3& chunk, std::uint64_t seed,
               std::vector<StaticVertex>& vertices, std::vector<std::uint32_t>& indices, const TakenLumps& taken,
               std::vector<ColliderSphere>& colliders);

// The lumps of one ore cell (taken ones included), without geometry.
void oreLumpAnchors(const game::CellGrid& grid, const glm::ivec3& cell, std::uint64_t seed,
                    std::vector<LumpAnchor>& anchors);

// The chunk's whole mesh as a chunk job builds it: the rock surface of its
// cells, then the ore, appended to `vertices` and `indices` (one per
// triangle corner, into `vertices`): the rock's vertices each once however
// many triangles share them. With `open`, also the open cells the surface
// read (buildTriangles' openOut), for chunkPassages.
void buildChunkMesh(const game::CellGrid& grid, const glm::ivec3& chunk, std::uint64_t seed,
                    const TakenLumps& taken, std::vector<StaticVertex>& vertices, std::vector<std::uint32_t>& indices,
                    std::vector<ColliderSphere>& colliders, std::vector<std::uint64_t>* open = nullptr);
// The same triangles as a list, three vertices each, appended to `vertices`.
void buildChunkMesh(const game::CellGrid& grid, const glm::ivec3& chunk, std::uint64_t seed,
                    const TakenLumps& taken, std::vector<StaticVertex>& vertices,
                    std::vector<ColliderSphere>& colliders, std::vector<std::uint64_t>* open = nullptr);

// Appends the triangles of `indices` into `vertices` to `out`, three
// vertices a triangle: the mesh as drawn.
void appendTriangleList(const std::vector<StaticVertex>& vertices, const std::vector<std::uint32_t>& indices,
                        std::vector<StaticVertex>& out);

}  // namespace render
