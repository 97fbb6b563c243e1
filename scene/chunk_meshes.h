#pragma once
// What the App keeps of the cave's chunk meshes, and the headless pieces of
// keeping them in step with the grid: the occupancy texels the world shaders
// read, the chunk jobs' bounds, the far ground ring, and the culling of
// chunks by the view and by the solid ground seen from above.
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "scene/cave_mesher.h"

namespace game {
class WorkerPool;
}

namespace render {

struct ChunkMeshes {
  bool meshesReady = false;                        // the full upload of this world is done
  std::map<int, int> slots;                        // chunk key -> renderer mesh slot
  std::map<int, std::vector<ColliderSphere>> colliders;
  std::map<int, ChunkBox> boxes;
  TakenLumps takenLumps;
  std::vector<glm::ivec3> pendingChunks;           // re-mesh besides the grid's dirty chunks
  int farGroundSlot = -1;
  int meshedChunks = 0;                            // this frame
  // Per chunk key, which of its faces open into each other through the
  // cave (chunkPassages); 0 until the chunk is meshed.
  std::array<std::uint16_t, game::kChunkCount> passages{};
  // Per chunk key, its solid rock as boxes (chunkPassages); empty until meshed.
  std::array<std::vector<ChunkBox>, game::kChunkCount> rock;
};

// The key of chunk (cx, cy, cz): cx + 8 cz + 64 cy.
inline int chunkKey(const glm::ivec3& c) { return c.x + 8 * c.z + 64 * c.y; }

// The two occupancy bytes of a cell as the grid reads it (outside included).
std::array<std::uint8_t, 2> occupancyTexel(const game::CellGrid& grid, const glm::ivec3& cell);
// Every texel of the 256 x 320 x 256 volume, z outermost, then y, then x.
void buildOccupancy(const game::CellGrid& grid, std::vector<std::uint8_t>& texels);
// The same written to `texels` (kCellCount * 2 bytes) by the pool's threads.
void buildOccupancy(const game::CellGrid& grid, std::uint8_t* texels, game::WorkerPool& pool);

// The lump spheres of every chunk whose centre lies within `reach` of
// `centre`, as (centre, radius), appended to `out` in chunk key order. Only
// chunks within a metre of that reach are looked into: a lump stands a
// little out of the wall whose chunk made it.
void nearbyColliderSpheres(const std::map<int, std::vector<ColliderSphere>>& colliders, const glm::vec3& centre,
                           float reach, std::vector<glm::vec4>& out);

// The flat ring of far ground about the central 128 m, at y = 0.
std::vector<StaticVertex> farGroundVertices();
// The bounds of a list of vertices; false for an empty list.
bool vertexBounds(const std::vector<StaticVertex>& vertices, ChunkBox& box);

// One chunk job's result. Its triangles are `indices` into `vertices`, three
// a triangle (appendTriangleList gives them as drawn); the rock's vertices
// are shared, stored once however many triangles use them.
struct ChunkResult {
  std::vector<StaticVertex> vertices;
  std::vector<std::uint32_t> indices;
  std::vector<ColliderSphere> colliders;
  std::uint16_t passages = 0;  // chunkPassages of the chunk
  std::vector<ChunkBox> rock;  // and its solid rock
};
// Meshes every chunk of the list on the pool; results[i] belongs to chunks[i]
// whatever order the jobs finish in. The results' vectors are reused.
void meshChunks(const game::CellGrid& grid, const std::vector<glm::ivec3>& chunks, std::uint64_t seed,
                const TakenLumps& taken, std::vector<ChunkResult>& results, game::WorkerPool& pool);

// [SECTION] Culling

using FrustumPlanes = std::array<glm::vec4, 6>;
// Left, right, bottom, top, near, far of M = proj * view (unnormalised; a
// point x is inside when dot(plane, (x, 1)) >= 0).
FrustumPlanes frustumPlanes(const glm::mat4& viewProjection);

// The summed-area table of open cells in the grid's top layer (257 x 257);
// returns the number of open columns.
int buildSurfaceOpenings(const game::CellGrid& grid, std::vector<std::int32_t>& table);
// "surface openings: N of 65536 columns" and a newline.
std::string surfaceOpeningsLine(int open);
// Whether a chunk's box can be seen: inside the frustum and, from above the
// surface, over an opening in the ground.
bool chunkVisible(const ChunkBox& box, const FrustumPlanes& planes, const glm::vec3& eye,
                  const std::vector<std::int32_t>& openings);

// [SECTION] Seeing through the cave
//
// Underground, rock hides most of what the frustum holds. A line of sight
// runs through the cave's open space, so a chunk can only be seen through a
// chain of chunks, each entered by one face and left by another face that
// its open space joins to the first. The chain of a straight line never
// steps back along an axis it has moved along, which keeps the search small.
//
// Open space is taken generously, so that nothing seen is ever culled: a
// cell counts when it or any of its 26 neighbours lies on the air side of
// the smooth surface (the surface runs between cell centres, so a line that
// sees a wall may pass through a solid cell's corner), or when it lies in
// the top layer under a sky that shows through it.

// Faces of a chunk: 0 +X, 1 -X, 2 +Y, 3 -Y, 4 +Z, 5 -Z. Bit pairIndex(a, b)
// of a passage mask says faces a and b open into each other.
int passagePairIndex(int a, int b);
// The passage mask of chunk (cx, cy, cz): 15 bits, one per pair of faces.
// With `rock`, also the chunk's solid rock as boxes (in metres): its cells
// that are not passable, below the grid's top layer. No smooth surface
// enters them, so a line of sight that reaches one has passed a drawn wall
// (see render/occlusion_map.h).
std::uint16_t chunkPassages(const game::CellGrid& grid, const glm::ivec3& chunk, std::vector<ChunkBox>* rock = nullptr);
// The same from the open cells the chunk's extraction read (buildTriangles'
// openOut for the chunk's cells), without reading the grid again but for
// the sky over the top chunks.
std::uint16_t chunkPassages(const game::CellGrid& grid, const glm::ivec3& chunk,
                            const std::vector<std::uint64_t>& open, std::vector<ChunkBox>* rock = nullptr);
// Marks `seen[key]` for every chunk a line of sight from the eye may reach
// inside the frustum, and for the chunks beside them into which their open
// space runs (so ore lumps that stand out of a wall into a seen chunk show).
// From above the ground the lines come down through the top chunks, which
// are all seen where in view. Returns false, marking nothing, when the eye
// is underground outside the cave's box: then only the frustum decides.
bool chunksSeenThroughCave(const std::array<std::uint16_t, game::kChunkCount>& passages,
                           const FrustumPlanes& planes, const glm::vec3& eye,
                           std::array<bool, game::kChunkCount>& seen);

}  // namespace render
